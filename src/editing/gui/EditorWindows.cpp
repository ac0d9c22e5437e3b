/*
 * Builds the Qt windows of three editors: the 1099 payees, the employer, and the payroll data of
 * employees. Each window is a thin view over its `model`, which holds the texts, flags and
 * actions. Widgets are found by object name. ShowBoundForm and ReadBoundForm copy a BoundForm's
 * entries to and from same-named line edits or check boxes, and TfrmEdit maps its boxes to
 * PayrollEditor members through tables of member pointers. Each user action first reads the
 * widgets into the model, then calls the model's handler, then writes the model back to the
 * widgets. InstallEditorWindowHooks puts the three windows into the board's hooks.
 */
#include "editing/gui/EditorWindows.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "mainwindow/Board.h"
#include "mainwindow/gui/WidgetNames.h"
#include "mainwindow/gui/FitToContents.h"
#include "mainwindow/gui/Keyboard.h"
#include "mainwindow/QuarterOfBoard.h"
#include "platform/db/Database.h"

namespace taxloom {

namespace {

// Converters between std::string and QString, both through UTF-8 as Qt's fromStdString and
// toStdString define.
QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// A captioned edit bound by name; hidden for key fields.
QLineEdit* boundEdit(QFormLayout* form, QWidget* owner, const char* name, const char* caption) {
    auto* e = new QLineEdit(owner);
    e->setObjectName(QString::fromLatin1(name));
    // With a null caption the edit joins no layout and is hidden, but it stays a child of `owner`,
    // so a lookup by name still finds it; the hidden k1_Id and k2_Id boxes carry the row's key
    // this way. An empty caption ("") is not null: it adds a row with no label, as for the second
    // address line.
    if (caption) form->addRow(QString::fromLatin1(caption), e);
    else e->hide();
    return e;
}

QCheckBox* check(QWidget* owner, const char* name, const char* caption) {
    auto* c = new QCheckBox(QString::fromLatin1(caption), owner);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QPushButton* button(QWidget* owner, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromLatin1(caption), owner);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

}  // namespace

// findChild searches recursively, so edits inside tab pages and the scroll area are found. A name
// is tried first as a line edit and then as a check box, and an entry naming neither is skipped.
void ShowBoundForm(const BoundForm& form, QWidget* root) {
    for (const auto& c : form) {
        if (auto* e = root->findChild<QLineEdit*>(qs(c.name))) e->setText(qs(c.text));
        else if (auto* b = root->findChild<QCheckBox*>(qs(c.name))) b->setChecked(c.checked);
    }
}

// The mirror of ShowBoundForm: a line edit fills only `text` and a check box fills only `checked`;
// entries with no widget keep their values.
void ReadBoundForm(BoundForm& form, QWidget* root) {
    for (auto& c : form) {
        if (auto* e = root->findChild<QLineEdit*>(qs(c.name))) c.text = ss(e->text());
        else if (auto* b = root->findChild<QCheckBox*>(qs(c.name))) c.checked = b->isChecked();
    }
}

// ---- 1099 Edit ---------------------------------------------------------------

TfrmEdit1099::TfrmEdit1099(Board& board, QWidget* parent) : QDialog(parent), model(board) {
    setObjectName(QStringLiteral("frmEdit1099"));
    setWindowTitle(gui::titled(board, "1099 Edit"));
    setModal(true);
    auto* top = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    top->addLayout(body);
    lstPeople_ = new QListWidget(this);
    lstPeople_->setObjectName(QStringLiteral("lstPeople"));
    lstPeople_->setMinimumWidth(200);
    body->addWidget(lstPeople_, 1);
    pgMain_ = new QTabWidget(this);
    pgMain_->setObjectName(QStringLiteral("pgMain"));
    body->addWidget(pgMain_, 2);

    auto* demo = new QWidget(pgMain_);
    auto* df = new QFormLayout(demo);
    boundEdit(df, demo, "s1_Name", "Name:");
    boundEdit(df, demo, "s1_Add2", "Address:");
    // The empty caption gives the third address line an unlabelled row under "Address:".
    boundEdit(df, demo, "s1_Add3", "");
    boundEdit(df, demo, "s1_City", "City:");
    boundEdit(df, demo, "s1_State", "State:");
    boundEdit(df, demo, "s1_Zip", "Zip:");
    boundEdit(df, demo, "s1_Contact", "Contact:");
    boundEdit(df, demo, "s1_Phone", "Phone:");
    boundEdit(df, demo, "s1_TaxId", "Tax ID:");
    boundEdit(df, demo, "k1_Id", nullptr);
    auto* btnDemoSave = button(demo, "btnDemoSave", "Save");
    df->addRow(btnDemoSave);
    pgMain_->addTab(demo, QStringLiteral("Demographics"));

    auto* page = new QWidget(pgMain_);
    auto* pf = new QFormLayout(page);
    // Each payment labelled as the tax year's forms name it.
    const std::string year = Edit1099TaxYear(board);
    // The long box names would squeeze the amounts to a few digits: each
    // amount keeps room for a seven-figure sum.
    const int amountWidth = fontMetrics().horizontalAdvance(QStringLiteral("9,999,999.99")) + 16;
    // The amount boxes are built here rather than through boundEdit so they get the wider minimum
    // and right alignment. The "c2_" prefix gives the names ShowBoundForm and ReadBoundForm look
    // up, and the labels follow the tax year.
    for (const std::string& field : Edit1099AmountFields()) {
        auto* e = new QLineEdit(page);
        e->setObjectName(qs("c2_" + field));
        e->setMinimumWidth(amountWidth);
        e->setAlignment(Qt::AlignRight);
        pf->addRow(qs(Edit1099FieldLabel(field, year)), e);
    }
    // These three boxes go through boundEdit, so they keep the default width and left alignment.
    boundEdit(pf, page, "s2_Box16", Edit1099FieldLabel("Box16", year).c_str());
    boundEdit(pf, page, "c2_Box17", Edit1099FieldLabel("Box17", year).c_str());
    boundEdit(pf, page, "c2_Box18", Edit1099FieldLabel("Box18", year).c_str());
    pf->addRow(check(page, "b2_DirectSales", "Direct Sales of $5000 or More"));
    pf->addRow(check(page, "b2_TINnot", "2nd TIN not."));
    // Hidden key of the 1099 page, like k1_Id on the Demographics page.
    boundEdit(pf, page, "k2_Id", nullptr);
    auto* btn1099Save = button(page, "btn1099Save", "Save");
    pf->addRow(btn1099Save);
    // The boxes scroll on a low screen (1366x768 at 125%).
    auto* scroll = new QScrollArea(pgMain_);
    scroll->setObjectName(QStringLiteral("scr1099"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The scroll area takes no focus, so Tab moves between the boxes rather than stopping on the
    // frame.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(page);
    // The minimum width is the page's own minimum plus a vertical scroll bar, so that a scroll
    // bar, when shown, neither covers the boxes nor forces horizontal scrolling.
    scroll->setMinimumWidth(page->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
    pgMain_->addTab(scroll, QStringLiteral("1099"));

    // The two status panels show model.sbMain[0] and [1]; sync refreshes them after every action.
    auto* sbMain = new QStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sb0_ = new QLabel(sbMain);
    sb0_->setObjectName(QStringLiteral("sbMainPanel0"));
    sb1_ = new QLabel(sbMain);
    sb1_->setObjectName(QStringLiteral("sbMainPanel1"));
    sbMain->addWidget(sb0_, 1);
    sbMain->addWidget(sb1_, 1);
    top->addWidget(sbMain);

    // Enter saves the page in view; on the payee list it chooses the payee.
    DefaultButtonFollowsFocus(this, {{demo, btnDemoSave}, {page, btn1099Save}});
    // The widgets are read first so the model sees any unsaved typing before it switches payees.
    // The page and row shown afterwards come from the model, which may keep the previous payee.
    auto choosePayee = [this](QListWidgetItem* item) {
        ReadBoundForm(model.form, this);
        try {
            model.lstPeopleClick(lstPeople_->row(item));
        } catch (const std::exception& e) {
            model.board.ui.showMessage(MessageKind::Error, db::CauseText(e));
        }
        // Choosing a payee shows the first page; a save keeps the page in view.
        pgMain_->setCurrentIndex(model.pgMainPage);
        // The payee kept when the user kept typing not saved.
        lstPeople_->setCurrentRow(model.lstPeopleIndex);
        sync();
    };
    // The same handler serves a mouse click and the keyboard choice, so both paths behave alike.
    connect(lstPeople_, &QListWidget::itemClicked, this, choosePayee);
    ChooseWithKeys(lstPeople_, choosePayee);
    connect(btnDemoSave, &QPushButton::clicked, this, [this] {
        ReadBoundForm(model.form, this);
        model.btnDemoSaveClick();
        sync();
    });
    // Both Save buttons read the whole window, not only their own page, before calling the model.
    connect(btn1099Save, &QPushButton::clicked, this, [this] {
        ReadBoundForm(model.form, this);
        model.btn1099SaveClick();
        sync();
    });
}

// The window is reused across openings, so the model reloads on every showing and the list is
// rebuilt from model.lstPeople. After a load error the list is still rebuilt from whatever the
// model holds.
void TfrmEdit1099::FormShow() {
    try {
        model.FormCreate();
    } catch (const std::exception& e) {
        model.board.ui.showMessage(MessageKind::Error, db::CauseText(e));
    }
    lstPeople_->clear();
    for (const auto& p : model.lstPeople) lstPeople_->addItem(qs(p.text));
    sync();
    FitToContents(this);
}

// Only the texts of existing items are updated, up to the smaller of the two counts. Items are
// added or removed only in FormShow. For example, with 5 items shown and 6 in the model, the sixth
// stays unseen until the next showing.
void TfrmEdit1099::sync() {
    ShowBoundForm(model.form, this);
    for (int i = 0; i < lstPeople_->count() && i < static_cast<int>(model.lstPeople.size()); ++i)
        lstPeople_->item(i)->setText(qs(model.lstPeople[static_cast<size_t>(i)].text));
    sb0_->setText(qs(model.sbMain[0]));
    sb1_->setText(qs(model.sbMain[1]));
}

void TfrmEdit1099::reject() {
    // Escape and the close button both go through the rebuild, and first
    // through the question about typing not saved.
    ReadBoundForm(model.form, this);
    // FormCloseQuery may change the form, for instance by saving or discarding, so sync shows the
    // result even when the window stays open.
    bool ok = model.FormCloseQuery();
    sync();
    if (ok) QDialog::reject();
}

// ---- Employer Edit -----------------------------------------------------------

TfrmEditCompany::TfrmEditCompany(Board& board, QWidget* parent) : QDialog(parent), model(board) {
    setObjectName(QStringLiteral("frmEditCompany"));
    setWindowTitle(gui::titled(board, "Employer Edit"));
    setModal(true);
    auto* f = new QFormLayout(this);
    boundEdit(f, this, "s1_sCompanyName", "Company Name:");
    boundEdit(f, this, "s1_sLegalName", "Legal Name:");
    boundEdit(f, this, "s1_sLegalAddr1", "Address:");
    boundEdit(f, this, "s1_sLegalAddr2", "");
    boundEdit(f, this, "s1_sLegalCity", "City:");
    boundEdit(f, this, "s1_sLegalState", "State:");
    boundEdit(f, this, "s1_sLegalZip", "Zip:");
    boundEdit(f, this, "s1_sPhone", "Phone:");
    boundEdit(f, this, "s1_sFederalNum", "Federal ID:");
    boundEdit(f, this, "k1_Id", nullptr);
    auto* btnSave = button(this, "btnSave", "Save");
    // Enter anywhere in the window saves, since no box consumes Return.
    btnSave->setDefault(true);
    f->addRow(btnSave);
    // The employer window is built for each opening, so the model loads here in the constructor
    // rather than on show.
    try {
        model.FormCreate();
    } catch (const std::exception& e) {
        model.board.ui.showMessage(MessageKind::Error, db::CauseText(e));
    }
    ShowBoundForm(model.form, this);
    FitToContents(this);
    connect(btnSave, &QPushButton::clicked, this, [this] {
        ReadBoundForm(model.form, this);
        // On a refused save the model's form is shown again, so the boxes show what the model
        // kept.
        if (model.btnSaveClick()) accept();
        else ShowBoundForm(model.form, this);
    });
}

void TfrmEditCompany::reject() {
    ReadBoundForm(model.form, this);
    if (model.FormCloseQuery()) QDialog::reject();
}

// ---- Edit Payroll Data -------------------------------------------------------

namespace {

// A box's object name paired with a pointer to the PayrollEditor member it mirrors, so that
// syncToWidgets and syncFromWidgets can walk one table. The quarter boxes are absent because they
// sit in the arrays txtAmt and txtExcess and are handled by index loops.
struct BoxRef {
    const char* name;
    Control PayrollEditor::*member;
};

// Each name here must match an object name given to a box by the constructor; syncToWidgets and
// syncFromWidgets look each one up by that name.
const BoxRef kBoxes[] = {
    {"txtId", &PayrollEditor::txtId},
    {"txtLast", &PayrollEditor::txtLast},
    {"txtFirst", &PayrollEditor::txtFirst},
    {"txtMI", &PayrollEditor::txtMI},
    {"txtSSN", &PayrollEditor::txtSSN},
    {"txtTtlAmt", &PayrollEditor::txtTtlAmt},
    {"txtTtlExcess", &PayrollEditor::txtTtlExcess},
    {"txtWeeks", &PayrollEditor::txtWeeks},
    {"txtWithHold", &PayrollEditor::txtWithHold},
    {"txtHourRate", &PayrollEditor::txtHourRate},
    {"txtTitle", &PayrollEditor::txtTitle},
};

const BoxRef kChecks[] = {
    {"chkCalc", &PayrollEditor::chkCalc}, {"chkGfield", &PayrollEditor::chkGfield},
    {"chkMo1", &PayrollEditor::chkMo1},   {"chkMo2", &PayrollEditor::chkMo2},
    {"chkMo3", &PayrollEditor::chkMo3},   {"chkSeeSSN", &PayrollEditor::chkSeeSSN},
};

// Only the enabled state of these buttons comes from the model.
const BoxRef kButtons[] = {
    {"btnAdd", &PayrollEditor::btnAdd},
    {"btnDelete", &PayrollEditor::btnDelete},
    {"btnSave", &PayrollEditor::btnSave},
    {"btnClose", &PayrollEditor::btnClose},
};

}  // namespace

TfrmEdit::TfrmEdit(Board& board, QWidget* parent) : QDialog(parent), model(board) {
    setObjectName(QStringLiteral("frmEdit"));
    setWindowTitle(gui::titled(board, "Edit Payroll Data"));
    setModal(true);
    auto* top = new QVBoxLayout(this);
    auto* banner = new QLabel(QString::fromLatin1(PayrollEditor::Banner), this);
    banner->setObjectName(QStringLiteral("lblBanner"));
    banner->setWordWrap(true);
    banner->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    top->addWidget(banner);
    auto* body = new QHBoxLayout;
    top->addLayout(body);
    lstStaff_ = new QListWidget(this);
    lstStaff_->setObjectName(QStringLiteral("lstStaff"));
    lstStaff_->setMinimumWidth(180);
    body->addWidget(lstStaff_, 1);
    // A starting size of 820x440, which is then passed to FitToScreen.
    resize(820, 440);
    FitToScreen(this);
    auto* g = new QGridLayout;
    body->addLayout(g, 2);
    // Each box gets the dialog as its event filter, so its FocusOut reaches eventFilter, which
    // runs the model's exit handler for that box.
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->installEventFilter(this);
        return e;
    };
    int r = 0;
    // A label goes in column `col` and its widget in `col + 1`, so one grid row holds two pairs,
    // in columns 0-1 and 2-3. Callers advance `r` themselves.
    auto row = [&](const char* caption, QWidget* w, int col = 0) {
        g->addWidget(new QLabel(QString::fromLatin1(caption), this), r, col);
        g->addWidget(w, r, col + 1);
    };
    // The key box gets no row and stays hidden.
    edit("txtId")->hide();
    row("Last Name:", edit("txtLast"));
    row("First:", edit("txtFirst"), 2);
    ++r;
    row("MI:", edit("txtMI"));
    row("SSN:", edit("txtSSN"), 2);
    ++r;
    // Each quarter takes one grid row, with names built from q: q = 2 gives "txt2Amt" and
    // "txt2Excess". The excess boxes are read-only because the model computes them.
    for (int q = 1; q <= 4; ++q, ++r) {
        std::string a = "txt" + std::to_string(q) + "Amt", x = "txt" + std::to_string(q) + "Excess";
        std::string cap = "Qtr " + std::to_string(q) + " Wages:";
        row(cap.c_str(), edit(a.c_str()));
        auto* ex = edit(x.c_str());
        ShowReadOnly(ex);
        row("Excess:", ex, 2);
    }
    auto* ta = edit("txtTtlAmt");
    ShowReadOnly(ta);
    auto* tx = edit("txtTtlExcess");
    ShowReadOnly(tx);
    row("Total:", ta);
    row("Total Excess:", tx, 2);
    ++r;
    row("Extra Field:", edit("txtWeeks"));
    row("Withholding:", edit("txtWithHold"), 2);
    ++r;
    row("Job Title:", edit("txtTitle"));
    row("Hourly Rate:", edit("txtHourRate"), 2);
    ++r;
    // Only the edit columns 1 and 3 stretch, so the labels stay at their natural width.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    auto* checks = new QHBoxLayout;
    g->addLayout(checks, r, 0, 1, 4);
    // Check boxes are filtered too, so the exit handlers of chkGfield and chkMo1 to chkMo3 run
    // when they lose focus.
    auto addCheck = [&](const char* name, const char* caption) {
        auto* c = check(this, name, caption);
        c->installEventFilter(this);
        checks->addWidget(c);
        return c;
    };
    addCheck("chkCalc", "Calculate Excess");
    addCheck("chkGfield", "Seasonal Wages");
    addCheck("chkMo1", "Mo 1");
    addCheck("chkMo2", "Mo 2");
    addCheck("chkMo3", "Mo 3");
    auto* seeSSN = addCheck("chkSeeSSN", "See Complete SSN");
    // Showing the full SSN acts at once on click rather than on leaving the box.
    connect(seeSSN, &QCheckBox::clicked, this, [this] {
        syncFromWidgets();
        model.chkSeeSSNClick();
        syncToWidgets();
    });
    ++r;
    auto* buttons = new QHBoxLayout;
    top->addLayout(buttons);
    auto* btnAdd = button(this, "btnAdd", "Add");
    auto* btnDelete = button(this, "btnDelete", "Delete");
    auto* btnSave = button(this, "btnSave", "Save");
    auto* btnClose = button(this, "btnClose", "Close");
    for (auto* b : {btnAdd, btnDelete, btnSave, btnClose}) buttons->addWidget(b);
    // Enter in a box saves a new employee (see keyPressEvent); Escape closes.
    btnSave->setDefault(true);

    // Wraps a model action as read widgets, run, report any exception as an error message, write
    // widgets. This keeps the model and the window in step around every button.
    auto guarded = [this](auto fn) {
        return [this, fn] {
            syncFromWidgets();
            try {
                fn();
            } catch (const std::exception& e) {
                model.board.ui.showMessage(MessageKind::Error, db::CauseText(e));
            }
            syncToWidgets();
        };
    };
    auto chooseEmployee = [this](QListWidgetItem* item) {
        syncFromWidgets();
        model.lstStaffClick(lstStaff_->row(item));
        syncToWidgets();
    };
    connect(lstStaff_, &QListWidget::itemClicked, this, chooseEmployee);
    ChooseWithKeys(lstStaff_, chooseEmployee);
    connect(btnAdd, &QPushButton::clicked, this, guarded([this] { model.btnAddClick(); }));
    connect(btnSave, &QPushButton::clicked, this, guarded([this] { model.btnSaveClick(); }));
    // The row is passed only when something is selected; with no selection the model gets -1, even
    // though currentRow may still name a row.
    connect(btnDelete, &QPushButton::clicked, this, guarded([this] {
                model.lstStaffIndex = lstStaff_->currentRow();
                if (lstStaff_->selectedItems().isEmpty()) model.lstStaffIndex = -1;
                model.btnDeleteClick();
            }));
    // Close goes through reject, so it passes the same checks as Escape and the title bar.
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

// Returns the model's result, and false when loading threw; the hook then skips showing the
// window.
bool TfrmEdit::FormCreate() {
    bool ok = false;
    try {
        ok = model.FormCreate();
    } catch (const std::exception& e) {
        model.board.ui.showMessage(MessageKind::Error, db::CauseText(e));
    }
    syncToWidgets();
    // Every employee's name shows whole in the list.
    FitToContents(this);
    return ok;
}

// Order matters. Texts, quarters, checks, buttons and the list are set first, and a pending focus
// request is used once. rememberTexts then records every shown text as the last accepted value.
void TfrmEdit::syncToWidgets() {
    for (const auto& b : kBoxes)
        findChild<QLineEdit*>(QString::fromLatin1(b.name))->setText(qs((model.*b.member).text));
    for (int q = 0; q < 4; ++q) {
        findChild<QLineEdit*>(QStringLiteral("txt%1Amt").arg(q + 1))->setText(qs(model.txtAmt[q].text));
        findChild<QLineEdit*>(QStringLiteral("txt%1Excess").arg(q + 1))->setText(qs(model.txtExcess[q].text));
    }
    for (const auto& c : kChecks) {
        auto* w = findChild<QCheckBox*>(QString::fromLatin1(c.name));
        w->setChecked((model.*c.member).checked);
        // A check box's caption is replaced only when the model gives one; an empty text keeps the
        // caption set in the constructor.
        if (!(model.*c.member).text.empty()) w->setText(qs((model.*c.member).text));
        w->setVisible((model.*c.member).visible);
    }
    for (const auto& b : kButtons)
        findChild<QPushButton*>(QString::fromLatin1(b.name))->setEnabled((model.*b.member).enabled);
    // A masked SSN cannot be typed over.
    findChild<QLineEdit*>(QStringLiteral("txtSSN"))->setEnabled(model.ssnShown());
    lstStaff_->setEnabled(model.lstStaff.enabled);
    // The list is cleared and refilled on every sync, so the selection is restored from
    // lstStaffIndex.
    lstStaff_->clear();
    for (const auto& it : model.lstStaffItems) lstStaff_->addItem(qs(it.text));
    if (model.lstStaffIndex >= 0 && model.lstStaffIndex < lstStaff_->count())
        lstStaff_->setCurrentRow(model.lstStaffIndex);
    if (!model.focusRequest.empty()) {
        if (auto* w = findChild<QWidget*>(qs(model.focusRequest))) w->setFocus();
        model.focusRequest.clear();
    }
    rememberTexts();
}

// accepted_ maps each box's object name to its text; leave restores from it after a text is
// refused as an amount.
void TfrmEdit::rememberTexts() {
    for (QLineEdit* e : findChildren<QLineEdit*>()) accepted_[e->objectName()] = e->text();
}

// Quarter amounts are read back but quarter excess boxes are not; the totals are read through
// kBoxes.
void TfrmEdit::syncFromWidgets() {
    for (const auto& b : kBoxes)
        (model.*b.member).text = ss(findChild<QLineEdit*>(QString::fromLatin1(b.name))->text());
    for (int q = 0; q < 4; ++q)
        model.txtAmt[q].text = ss(findChild<QLineEdit*>(QStringLiteral("txt%1Amt").arg(q + 1))->text());
    for (const auto& c : kChecks)
        (model.*c.member).checked = findChild<QCheckBox*>(QString::fromLatin1(c.name))->isChecked();
}

namespace {

// The caption a box shows beside it, for messages about its text.
QString fieldCaption(const QString& name) {
    // For example "txt3Amt" gives "Qtr 3 Wages"; names it does not know, such as "txtWeeks", are
    // returned unchanged.
    for (int q = 1; q <= 4; ++q)
        if (name == QStringLiteral("txt%1Amt").arg(q)) return QStringLiteral("Qtr %1 Wages").arg(q);
    if (name == QLatin1String("txtWithHold")) return QStringLiteral("Withholding");
    if (name == QLatin1String("txtHourRate")) return QStringLiteral("Hourly Rate");
    return name;
}

}  // namespace

// The exit handlers run when a box loses the focus.
bool TfrmEdit::leave(QObject* box) {
    // reject sets closing_ before FormClose, so focus-out events from the closing window run no
    // handler. Names not matched below, such as txtTtlAmt or chkCalc, run no handler but still
    // refresh the computed boxes.
    if (closing_) return true;
    bool ok = true;
    const QString n = box->objectName();
    // The whole window is read first so the handler sees the current text of every box.
    syncFromWidgets();
    try {
        if (n == QLatin1String("txtLast")) model.txtLastExit();
        else if (n == QLatin1String("txtFirst")) model.txtFirstExit();
        else if (n == QLatin1String("txtMI")) model.txtMIExit();
        else if (n == QLatin1String("txtSSN")) model.txtSSNExit();
        else if (n == QLatin1String("txtTitle")) model.txtTitleExit();
        else if (n == QLatin1String("txtWeeks")) model.txtWeeksExit();
        else if (n == QLatin1String("txtHourRate")) model.txtHourRateExit();
        else if (n == QLatin1String("txtWithHold")) model.txtWithHoldExit();
        else if (n == QLatin1String("chkGfield")) model.chkGfieldExit();
        else if (n == QLatin1String("chkMo1")) model.chkMoExit(1);
        else if (n == QLatin1String("chkMo2")) model.chkMoExit(2);
        else if (n == QLatin1String("chkMo3")) model.chkMoExit(3);
        else
            for (int q = 1; q <= 4; ++q)
                if (n == QStringLiteral("txt%1Amt").arg(q)) model.txtAmtExit(q);
    } catch (const ConversionError&) {
        // The box goes back to its last good amount, so that nothing shows
        // a value the row does not hold; the user retypes it.
        auto* e = qobject_cast<QLineEdit*>(box);
        // For example, typing "12x" into txt2Amt when "500.00" was last accepted puts "500.00"
        // back and reports: Qtr 2 Wages: "12x" is not an amount ... back to 500.00. With nothing
        // accepted yet the message says "empty".
        const QString bad = e ? e->text() : QString();
        const QString good = accepted_[n];
        if (e) e->setText(good);
        // Read again so the model holds the restored text rather than the refused one.
        syncFromWidgets();
        model.board.ui.showMessage(
            MessageKind::Error,
            ss(QStringLiteral("%1: \"%2\" is not an amount. Type a number such "
                              "as 1234.56; the box is back to %3.")
                   .arg(fieldCaption(n), bad.trimmed(), good.isEmpty() ? QStringLiteral("empty") : good)));
        // The caller uses focusRequest to put the cursor back into this box.
        model.focusRequest = ss(n);
        ok = false;
    } catch (const std::exception& e) {
        model.board.ui.showMessage(MessageKind::Error, db::CauseText(e));
        if (auto* w = qobject_cast<QWidget*>(box)) model.focusRequest = ss(w->objectName());
        ok = false;
    }
    // Only the computed boxes change on leaving; the list keeps its state.
    for (int q = 0; q < 4; ++q) {
        findChild<QLineEdit*>(QStringLiteral("txt%1Amt").arg(q + 1))->setText(qs(model.txtAmt[q].text));
        findChild<QLineEdit*>(QStringLiteral("txt%1Excess").arg(q + 1))->setText(qs(model.txtExcess[q].text));
    }
    findChild<QLineEdit*>(QStringLiteral("txtTtlAmt"))->setText(qs(model.txtTtlAmt.text));
    findChild<QLineEdit*>(QStringLiteral("txtTtlExcess"))->setText(qs(model.txtTtlExcess.text));
    // After a refusal accepted_ is left alone, so it keeps the last good values.
    if (ok) rememberTexts();
    return ok;
}

// Enter takes the box's value as leaving it would, then saves a new
// employee; with no new employee to save it only takes the value.
void TfrmEdit::keyPressEvent(QKeyEvent* event) {
    // Both Return and keypad Enter count. Keypad Enter carries KeypadModifier, so that modifier is
    // allowed and any other modifier makes the key an ordinary one.
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       !(event->modifiers() & ~Qt::KeypadModifier);
    QWidget* f = focusWidget();
    // Other keys, no focused widget, or a focused button take the dialog's usual handling, where
    // Enter presses the button.
    if (!enter || !f || qobject_cast<QPushButton*>(f)) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!leave(f)) {
        // A refused text keeps the cursor in the box named by focusRequest, and no save follows.
        if (auto* w = findChild<QWidget*>(qs(model.focusRequest))) w->setFocus();
        model.focusRequest.clear();
        return;
    }
    auto* save = findChild<QPushButton*>(QStringLiteral("btnSave"));
    // Save's enabled state comes from the model through syncToWidgets, so it acts only when the
    // model allows a save.
    if (save->isEnabled()) save->click();
}

bool TfrmEdit::eventFilter(QObject* watched, QEvent* event) {
    // The event is not consumed; leave runs alongside the normal focus handling.
    if (event->type() == QEvent::FocusOut && !leave(watched)) {
        // A refused text: the cursor goes back to its box to type it again.
        if (auto* box = qobject_cast<QWidget*>(watched))
            QTimer::singleShot(0, box, [box] { box->setFocus(Qt::OtherFocusReason); });
        // The timer restores the focus here, so the request is dropped to keep syncToWidgets from
        // acting on it later.
        model.focusRequest.clear();
    }
    return QDialog::eventFilter(watched, event);
}

// Every way of closing (Close, Escape, the title bar) comes here through
// reject(): the focused box is left first, then everything is written back.
void TfrmEdit::reject() {
    if (!model.btnClose.enabled) return;  // a new row must be saved first
    // A box holding a text that is not a number keeps the window open.
    if (QWidget* f = focusWidget(); f && !leave(f)) {
        f->setFocus();
        return;
    }
    // Set before FormClose so focus-out events during the close skip leave.
    closing_ = true;
    model.FormClose();
    QDialog::reject();
}

// ---- Hooks -------------------------------------------------------------------

void InstallEditorWindowHooks(Board& board, QWidget* parent) {
    // The 1099 window lives as long as the main window and is only hidden.
    auto frm1099 = std::make_shared<TfrmEdit1099*>(nullptr);
    // The pointer is shared by every copy of the hook, so the window is created on the first call
    // and reused. It has `parent` as its Qt parent, which deletes it with that parent.
    board.hooks.TfrmEdit1099 = [frm1099, parent](Board& b) {
        if (!*frm1099) *frm1099 = new TfrmEdit1099(b, parent);
        (*frm1099)->FormShow();
        (*frm1099)->exec();
    };
    // The employer window lives on the stack for one opening only.
    board.hooks.TfrmEditCompany = [parent](Board& b) {
        TfrmEditCompany frm(b, parent);
        frm.exec();
    };
    board.hooks.TfrmEdit = [parent](Board& b) {
        TfrmEdit frm(b, parent);
        // A failed load shows no window.
        if (!frm.FormCreate()) return;
        frm.exec();
    };
}

}  // namespace taxloom
