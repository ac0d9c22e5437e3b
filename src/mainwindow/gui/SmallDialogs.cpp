#include "mainwindow/gui/SmallDialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "mainwindow/SmallWindows.h"
#include "mainwindow/gui/Pictures.h"
#include "mainwindow/gui/TfrmMain.h"
#include "mainwindow/gui/FitToContents.h"
#include "mainwindow/gui/Keyboard.h"
#include "mainwindow/gui/WidgetNames.h"

namespace taxloom {

using gui::q;

TfrmHideStates::TfrmHideStates(Board& board, QWidget* parent) : QDialog(parent), board_(board) {
    setObjectName(QStringLiteral("frmHideStates"));
    setWindowTitle(QStringLiteral("Hide States"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Available States:"), this));
    lstStates_ = new QListWidget(this);
    lstStates_->setObjectName(QStringLiteral("lstStates"));
    for (const auto& item : ReadHideStates(board_)) {
        auto* it = new QListWidgetItem(q(item.StateName), lstStates_);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        it->setCheckState(item.Visible ? Qt::Checked : Qt::Unchecked);
    }
    v->addWidget(lstStates_, 1);
    auto* row = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Clear All"), this);
    clear->setObjectName(QStringLiteral("btnClear"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    row->addWidget(clear);
    row->addStretch(1);
    row->addWidget(ok);
    v->addLayout(row);
    connect(clear, &QPushButton::clicked, this, &TfrmHideStates::btnClearClick);
    connect(ok, &QPushButton::clicked, this, &TfrmHideStates::btnOkClick);
    resize(300, 480);
    FitToScreen(this);
}

void TfrmHideStates::btnClearClick() {
    for (int i = 0; i < lstStates_->count(); ++i) lstStates_->item(i)->setCheckState(Qt::Unchecked);
}

void TfrmHideStates::btnOkClick() {
    std::vector<HideStatesItem> items;
    for (int i = 0; i < lstStates_->count(); ++i)
        items.push_back({lstStates_->item(i)->text().toStdString(), lstStates_->item(i)->checkState() == Qt::Checked});
    try {
        SaveHideStates(board_, items);
    } catch (const std::exception& e) {
        board_.ui.showMessage(MessageKind::Error, e.what());
        return;
    }
    accept();
}

TfrmOptions::TfrmOptions(Board& board, QWidget* parent) : QDialog(parent), board_(board) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Submitter Edit"));
    auto* form = new QFormLayout;
    const SubmitterEntries e = ReadSubmitterEntries(board_);
    struct Box {
        const char* name;
        const char* label;
        const std::string* value;
    };
    const Box boxes[] = {
        {"txtCompany", "Company:", &e.txtCompany},
        {"txtName", "Contact:", &e.txtName},
        {"txtAdd1", "Address:", &e.txtAdd1},
        {"txtAdd2", "", &e.txtAdd2},
        {"txtCity", "City:", &e.txtCity},
        {"txtState", "State:", &e.txtState},
        {"txtZip", "Zip:", &e.txtZip},
        {"txtPhone", "Phone:", &e.txtPhone},
        {"txtEmail", "Email:", &e.txtEmail},
        {"txtEIN", "Submitter EIN:", &e.txtEIN},
        {"txtPIN", "SSA BSO User ID:", &e.txtPIN},
        {"txtTCC", "TCC No. (1099):", &e.txtTCC},
    };
    for (const auto& b : boxes) {
        auto* line = new QLineEdit(q(*b.value), this);
        line->setObjectName(QString::fromLatin1(b.name));
        line->setMinimumWidth(260);
        boxes_[b.name] = line;
        // A required box is marked on its label, and says why on the pointer.
        const std::string why = SubmitterBoxRequirement(b.name);
        QString label = QString::fromLatin1(b.label);
        if (!why.empty()) {
            label = label.left(label.size() - 1) + QStringLiteral(" *:");
            line->setToolTip(q(why));
            line->setPlaceholderText(QStringLiteral("required"));
        }
        form->addRow(label, line);
    }
    std::vector<RequiredBox> required;
    for (const auto& b : boxes)
        if (!SubmitterBoxRequirement(b.name).empty()) required.push_back({boxes_[b.name], {}});
    FocusFirstEmpty(this, std::move(required));
    auto* note = new QLabel(QStringLiteral("* required: the Company always; the Submitter EIN, SSA BSO User ID and "
                                           "Email for the W-2 files (the EIN also for the state UI files that name "
                                           "their transmitter); the TCC No. for the electronic 1099 file."),
                            this);
    note->setObjectName(QStringLiteral("lblRequired"));
    note->setWordWrap(true);
    form->addRow(note);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(ok, &QPushButton::clicked, this, &TfrmOptions::btnOKClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(buttons);
}

void TfrmOptions::btnOKClick() {
    SubmitterEntries e;
    auto text = [this](const char* name) { return boxes_.at(name)->text().toStdString(); };
    e.txtCompany = text("txtCompany");
    e.txtAdd1 = text("txtAdd1");
    e.txtAdd2 = text("txtAdd2");
    e.txtCity = text("txtCity");
    e.txtState = text("txtState");
    e.txtZip = text("txtZip");
    e.txtTCC = text("txtTCC");
    e.txtPhone = text("txtPhone");
    e.txtPIN = text("txtPIN");
    e.txtEIN = text("txtEIN");
    e.txtEmail = text("txtEmail");
    e.txtName = text("txtName");
    bool saved = false;
    try {
        saved = SaveSubmitterEntries(board_, e);
    } catch (const std::exception& ex) {
        board_.ui.showMessage(MessageKind::Error, ex.what());
        return;
    }
    if (!saved) {
        if (board_.focusRequest == "txtEmail") boxes_.at("txtEmail")->setFocus();
        board_.focusRequest.clear();
        return;
    }
    accept();
}

TfrmAbout::TfrmAbout(Board& board, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Taxloom"));
    const AboutTexts t = ReadAboutTexts(board);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(reportIcon(2).pixmap(kPictureSize, kPictureSize));
    top->addWidget(icon);
    auto* names = new QVBoxLayout;
    auto* prod = new QLabel(q(t.lblProdName), this);
    prod->setObjectName(QStringLiteral("lblProdName"));
    QFont f = prod->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    prod->setFont(f);
    auto* build = new QLabel(QStringLiteral("Version ") + q(t.lblBuild), this);
    build->setObjectName(QStringLiteral("lblBuild"));
    names->addWidget(prod);
    names->addWidget(build);
    names->addWidget(new QLabel(q(t.maker), this));
    top->addLayout(names, 1);
    v->addLayout(top);
    auto* warning = new QLabel(q(t.warning), this);
    warning->setObjectName(QStringLiteral("lblWarning"));
    warning->setWordWrap(true);
    // A wrapped text of a fixed width takes the height it needs.
    warning->setFixedWidth(400);
    // A fixed-size layout asks the label for its plain size hint, which does
    // not follow the wrapping; give it the height its lines need.
    warning->setMinimumHeight(warning->heightForWidth(400));
    v->addWidget(warning);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    v->addWidget(ok, 0, Qt::AlignRight);
    v->setSizeConstraint(QLayout::SetFixedSize);
}

void installSmallWindows(Board& board, QWidget* parent) {
    board.hooks.TfrmHideStates = [parent](Board& b) {
        TfrmHideStates w(b, parent);
        w.exec();
    };
    board.hooks.TfrmOptions = [parent](Board& b) {
        TfrmOptions w(b, parent);
        w.exec();
    };
    board.hooks.TfrmAbout = [parent](Board& b) {
        TfrmAbout w(b, parent);
        w.exec();
    };
}

}  // namespace taxloom
