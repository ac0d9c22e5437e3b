#include "mainwindow/gui/TfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "mainwindow/StartUp.h"
#include "mainwindow/gui/FitToContents.h"
#include "mainwindow/gui/HelpWindow.h"
#include "mainwindow/gui/Keyboard.h"
#include "mainwindow/gui/Pictures.h"
#include "mainwindow/gui/WidgetNames.h"

namespace taxloom {

namespace {

using gui::q;

// A tile's caption breaks after a "/" ("1095-C/" over "1094-C"), never at
// a hyphen inside a form's name ("1095-C/1094-" over "C"): its hyphens do
// not break and the "/" is followed by a break opportunity.
QString tileText(const std::string& caption) {
    QString t = q(caption);
    if (!t.contains(QLatin1Char('/'))) return t;
    t.replace(QLatin1Char('-'), QChar(0x2011));
    t.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    return t;
}

// A pick list that asks the board for its entries each time it opens, as the
// grid's pick-list event does.
class PickListBox : public QComboBox {
public:
    PickListBox(Board& board, std::string caption, QWidget* parent)
        : QComboBox(parent), board_(board), caption_(std::move(caption)) {}
    void showPopup() override {
        const QString current = currentText();
        clear();
        for (const auto& e : board_.veRptGetPickList(caption_)) addItem(q(e));
        setCurrentIndex(findText(current));
        QComboBox::showPopup();
    }

private:
    Board& board_;
    std::string caption_;
};

// Editors of the grid's value column: free text, or a read-only pick list.
class ParamDelegate : public QStyledItemDelegate {
public:
    ParamDelegate(Board& board, TfrmMain* window) : QStyledItemDelegate(window), board_(board), window_(window) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const auto row = static_cast<size_t>(index.row());
        if (index.column() != 1 || row >= board_.veRpt.rowCount()) return nullptr;
        const ParamRow& r = board_.veRpt.rows()[row];
        if (!r.readOnly) return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new PickListBox(board_, r.caption, parent);
        for (const auto& e : r.pickList) box->addItem(q(e));
        box->setCurrentIndex(box->findText(q(r.value)));
        connect(box, &QComboBox::activated, this, [this, box] {
            emit const_cast<ParamDelegate*>(this)->commitData(box);
            emit const_cast<ParamDelegate*>(this)->closeEditor(box);
        });
        QTimer::singleShot(0, box, [box] {
            if (box->isVisible()) box->showPopup();
        });
        return box;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const auto row = static_cast<size_t>(index.row());
        if (row >= board_.veRpt.rowCount()) return;
        QString text;
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            if (box->currentIndex() < 0) return;  // nothing chosen: the value stays
            text = box->currentText();
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            text = line->text();
        } else {
            return;
        }
        if (text.toStdString() == board_.veRpt.rows()[row].value) return;
        model->setData(index, text);
        board_.veRptEdit(row, text.toStdString());
        QMetaObject::invokeMethod(window_, "syncFromBoard", Qt::QueuedConnection);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto row = static_cast<size_t>(index.row());
        if (index.column() == 1 && row < board_.veRpt.rowCount() && board_.veRpt.rows()[row].readOnly) {
            // A pick-list cell looks like a drop-down list.
            QStyleOptionComboBox box;
            box.rect = option.rect.adjusted(1, 1, -1, -1);
            box.state = option.state | QStyle::State_Enabled;
            box.currentText = index.data().toString();
            box.frame = false;
            const QWidget* w = option.widget;
            QStyle* style = w ? w->style() : QApplication::style();
            if (option.state & QStyle::State_Selected) painter->fillRect(option.rect, option.palette.highlight());
            style->drawComplexControl(QStyle::CC_ComboBox, &box, painter, w);
            style->drawControl(QStyle::CE_ComboBoxLabel, &box, painter, w);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    Board& board_;
    TfrmMain* window_;
};

}  // namespace

TfrmMain::TfrmMain(Board& board, QWidget* parent) : QMainWindow(parent), board_(board) {
    setObjectName(QStringLiteral("frmMain"));
    EnterPressesFocusedButton();
    build();
    installSmallWindows(board_, this);
    InstallHelpWindow(board_, this);
    board_.onChanged = [this] { syncFromBoard(); };
    syncFromBoard();
}

TfrmMain::~TfrmMain() { board_.onChanged = nullptr; }

// ---- Building ---------------------------------------------------------------

void TfrmMain::build() {
    resize(1120, 720);
    // Never larger than the screen the window opens on, whatever its
    // scaling: a window taller than the screen hides its buttons and status.
    FitToScreen(this);
    buildMenus();

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(6);
    row->addWidget(buildLeftColumn());
    row->addWidget(buildCentre(), 1);
    rightColumn_ = buildRightColumn();
    row->addWidget(rightColumn_);
    setCentralWidget(central);

    // Tab goes as the eye does: the report lists, the load and the grid,
    // then the report's settings down to its buttons.
    static const char* const tabOrder[] = {
        "pnlUnemploy", "lvUnemploy", "pnlYearly", "lvYearly",   "btnLoadFile", "txtLateYr", "cboFile",
        "veRpt",       "cboQtr",     "txtYear",   "txtRate",    "txtExcess",   "cboReport", "chkHeader1",
        "chkHeader2",  "chkPaper",   "chkSSN",    "txtMo1",     "txtMo2",      "txtMo3",    "chkIgnore",
        "chkElecFile", "txtTop",     "txtLeft",   "btnProcess", "btnPrint",    "btnExport", "btnEditReport"};
    std::vector<QWidget*> chain;
    for (const char* name : tabOrder) chain.push_back(findChild<QWidget*>(QString::fromLatin1(name)));
    SetTabOrder(chain);

    stbMain_ = new QLabel(this);
    stbMain_->setObjectName(QStringLiteral("stbMain"));
    stbMain_->setMinimumWidth(300);
    statusBar()->setObjectName(QStringLiteral("stbMainBar"));
    statusBar()->addWidget(stbMain_, 1);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("pbMain"));
    progress_->setMaximumWidth(200);
    progress_->setVisible(false);
    statusBar()->addPermanentWidget(progress_);
}

QAction* TfrmMain::action(QMenu* menu, MenuItem& item, const char* name, void (Board::*onClick)(),
                          const BoardAction* window) {
    QAction* a = menu->addAction(q(item.caption));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [this, onClick] { run(onClick); });
    actions_.push_back({a, {&item, window}});
    return a;
}

void TfrmMain::buildMenus() {
    Board& b = board_;
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    file->setToolTipsVisible(true);
    action(file, b.UnLockStates1, "UnLockStates1", &Board::UnLockStates1Click, &b.hooks.TfrmHideStates);
    action(file, b.mnuCompressDB, "mnuCompressDB", &Board::mnuCompressDBClick);
    action(file, b.mnuExportData, "mnuExportData", &Board::mnuExportDataClick, &b.hooks.TfrmW2FileSave);
    action(file, b.mnuArchive, "mnuArchive", &Board::mnuArchiveClick, &b.hooks.TfrmArchive);
    file->addSeparator();
    action(file, b.Exit1, "Exit1", &Board::Exit1Click)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    edit->setToolTipsVisible(true);
    action(edit, b.Options1, "Options1", &Board::Options1Click, &b.hooks.TfrmOptions);
    action(edit, b.mnuEditCo, "mnuEditCo", &Board::mnuEditCoClick, &b.hooks.TfrmEditCompany);
    action(edit, b.PayrollData1, "PayrollData1", &Board::PayrollData1Click, &b.hooks.TfrmEdit);
    action(edit, b.mnuBox14, "mnuBox14", &Board::mnuBox14Click, &b.hooks.TfrmW2Edit);
    action(edit, b.mnuEdit1099, "mnuEdit1099", &Board::mnuEdit1099Click, &b.hooks.TfrmEdit1099);

    QMenu* sort = menuBar()->addMenu(QStringLiteral("&Sort"));
    sort->setObjectName(QStringLiteral("mnuSort"));
    for (QAction* a : {action(sort, b.mnuLastFirst, "mnuLastFirst", &Board::mnuLastFirstClick),
                       action(sort, b.mnuSSN, "mnuSSN", &Board::mnuSSNClick),
                       action(sort, b.mnuClass, "mnuClass", &Board::mnuClassClick),
                       action(sort, b.mnuState, "mnuState", &Board::mnuStateClick)})
        a->setCheckable(true);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    action(help, b.About1, "About1", &Board::About1Click, &b.hooks.TfrmAbout);
    action(help, b.Paymarchhelp1, "Paymarchhelp1", &Board::Paymarchhelp1Click)->setShortcut(QKeySequence(Qt::Key_F1));
    action(help, b.mnuContact, "mnuContact", &Board::mnuContactClick);
    action(help, b.mnuCheckforUpdates, "mnuCheckforUpdates", &Board::mnuCheckforUpdatesClick);
}

QWidget* TfrmMain::buildLeftColumn() {
    auto* col = new QWidget(this);
    col->setObjectName(QStringLiteral("pnlLeft"));
    col->setFixedWidth(212);
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto header = [&](const Panel& p, const char* name) {
        auto* h = new QPushButton(q(p.text), col);
        h->setObjectName(QString::fromLatin1(name));
        h->setFlat(true);
        h->setMinimumHeight(30);
        h->setStyleSheet(QStringLiteral(
            "QPushButton { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #4a6a94, stop:1 #2c4468);"
            " color: white; font-weight: bold; border: 1px solid #1d2f4a; text-align: left; padding-left: 8px; }"
            "QPushButton:disabled { color: #b8c2d0; }"));
        return h;
    };
    auto list = [&](const char* name) {
        auto* l = new QListWidget(col);
        l->setObjectName(QString::fromLatin1(name));
        l->setViewMode(QListView::IconMode);
        l->setIconSize(QSize(kPictureSize, kPictureSize));
        l->setGridSize(QSize(96, 100));
        l->setMovement(QListView::Static);
        l->setResizeMode(QListView::Adjust);
        l->setWrapping(true);
        l->setWordWrap(true);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setEditTriggers(QAbstractItemView::NoEditTriggers);
        l->setStyleSheet(
            QStringLiteral("QListWidget { background: black; color: silver; border: 1px solid #333; }"
                           "QListWidget::item:selected { background: #28446e; color: white; }"));
        l->viewport()->installEventFilter(this);
        return l;
    };
    pnlUnemploy_ = header(board_.pnlUnemploy, "pnlUnemploy");
    lvUnemploy_ = list("lvUnemploy");
    pnlYearly_ = header(board_.pnlYearly, "pnlYearly");
    lvYearly_ = list("lvYearly");
    // The arrow keys move over the reports; Enter or Space chooses one.
    ChooseWithKeys(lvUnemploy_,
                   [this](QListWidgetItem*) { listClicked(lvUnemploy_, board_.lvUnemploy, &Board::lvUnemployClick); });
    ChooseWithKeys(lvYearly_,
                   [this](QListWidgetItem*) { listClicked(lvYearly_, board_.lvYearly, &Board::lvYearlyClick); });
    v->addWidget(pnlUnemploy_);
    v->addWidget(lvUnemploy_, 1);
    v->addWidget(pnlYearly_);
    v->addWidget(lvYearly_, 1);
    connect(pnlUnemploy_, &QPushButton::clicked, this, [this] { run(&Board::pnlUnemployClick); });
    connect(pnlYearly_, &QPushButton::clicked, this, [this] { run(&Board::pnlYearlyClick); });
    return col;
}

QLineEdit* TfrmMain::edit(Control& c, const char* name, void (Board::*onExit)()) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    controls_.push_back({e, &c});
    connect(e, &QLineEdit::textEdited, this, [&c](const QString& t) {
        c.text = t.toStdString();
        c.modified = true;
    });
    if (onExit) {
        e->installEventFilter(this);
        exitHandlers_[e] = onExit;
        // Enter takes the value as leaving the box does.
        connect(e, &QLineEdit::returnPressed, this, [this, onExit] { run(onExit); });
    }
    return e;
}

QCheckBox* TfrmMain::check(Control& c, const char* name, void (Board::*onClick)()) {
    auto* box = new QCheckBox(q(c.text), this);
    box->setObjectName(QString::fromLatin1(name));
    controls_.push_back({box, &c});
    connect(box, &QCheckBox::clicked, this, [this, &c, onClick](bool on) {
        c.checked = on;
        if (onClick) run(onClick);
    });
    return box;
}

QPushButton* TfrmMain::button(Control& c, const char* name, void (Board::*onClick)()) {
    auto* b = new QPushButton(q(c.text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumHeight(30);
    controls_.push_back({b, &c});
    connect(b, &QPushButton::clicked, this, [this, onClick] { run(onClick); });
    return b;
}

QLabel* TfrmMain::label(Control& c, const char* name) {
    auto* l = new QLabel(q(c.text), this);
    l->setObjectName(QString::fromLatin1(name));
    controls_.push_back({l, &c});
    return l;
}

// Under "In Excess Of", wrapped to the column: the employer's Limit beside
// the published base of the year, read where it stays (the status line is
// cut off and overwritten).
QLabel* TfrmMain::wageBaseNote() {
    QLabel* note = label(board_.lblWageBase, "lblWageBase");
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note->setStyleSheet(QStringLiteral("color: #8a4b00;"));
    return note;
}

QWidget* TfrmMain::buildCentre() {
    Board& b = board_;
    auto* w = new QWidget(this);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);

    grpLoad_ = new QGroupBox(q(b.grpLoad.text), w);
    grpLoad_->setObjectName(QStringLiteral("grpLoad"));
    controls_.push_back({grpLoad_, &b.grpLoad});
    auto* g = new QGridLayout(grpLoad_);
    QPushButton* load = button(b.btnLoadFile, "btnLoadFile", &Board::btnLoadFileClick);
    load->setMinimumWidth(110);
    g->addWidget(load, 0, 0, 2, 1);
    g->addWidget(label(b.lblLateYr, "lblLateYr"), 0, 1);
    QLineEdit* year = edit(b.txtLateYr, "txtLateYr");
    year->setMaximumWidth(70);
    g->addWidget(year, 0, 2);
    QLabel* hint = label(b.lblQBLoad, "lblQBLoad");
    hint->setWordWrap(true);
    g->addWidget(hint, 0, 3, 2, 1);
    g->addWidget(label(b.lblName, "lblName"), 1, 1);
    cboFile_ = new QComboBox(grpLoad_);
    cboFile_->setObjectName(QStringLiteral("cboFile"));
    controls_.push_back({cboFile_, &b.cboFile});
    g->addWidget(cboFile_, 1, 2);
    g->setColumnStretch(3, 1);
    grpLoad_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    v->addWidget(grpLoad_);

    QLabel* caption = label(b.lblVal, "lblVal");
    QFont f = caption->font();
    f.setBold(true);
    caption->setFont(f);
    v->addWidget(caption);

    veRpt_ = new QTableWidget(0, 2, w);
    veRpt_->setObjectName(QStringLiteral("veRpt"));
    veRpt_->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Value")});
    veRpt_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    veRpt_->horizontalHeader()->setStretchLastSection(true);
    veRpt_->setColumnWidth(0, 260);
    veRpt_->verticalHeader()->setVisible(false);
    veRpt_->verticalHeader()->setDefaultSectionSize(24);
    veRpt_->setSelectionMode(QAbstractItemView::SingleSelection);
    veRpt_->setAlternatingRowColors(true);
    veRpt_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    veRpt_->setItemDelegate(new ParamDelegate(board_, this));
    // Tab leaves the grid for the next control; the arrow keys move between
    // its rows and F2 or typing edits a value.
    veRpt_->setTabKeyNavigation(false);
    ShowFocusOfGrid(veRpt_);
    // One click on a value starts its editing: a pick list opens its list
    // at once, as the drop-down it looks like.
    connect(veRpt_, &QTableWidget::cellClicked, this, [this](int row, int column) {
        QTableWidgetItem* item = veRpt_->item(row, column);
        if (column == 1 && item) veRpt_->editItem(item);
    });
    v->addWidget(veRpt_, 1);
    // Takes the room while no report is chosen and the grid is hidden.
    v->addStretch(0);

    // The figures of the last Process, in the window's own text: copied
    // from, never typed in.
    QLabel* totals = label(b.lblTotals, "lblTotals");
    totals->setWordWrap(true);
    totals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    totals->setFrameShape(QFrame::StyledPanel);
    totals->setMargin(4);
    v->addWidget(totals);

    QLabel* excel = label(b.lblExcel, "lblExcel");
    excel->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    v->addWidget(excel);
    return w;
}

QWidget* TfrmMain::buildRightColumn() {
    Board& b = board_;
    auto* col = new QWidget(this);
    col->setObjectName(QStringLiteral("pnlRight"));
    col->setFixedWidth(250);
    auto* outer = new QVBoxLayout(col);
    outer->setContentsMargins(0, 0, 0, 0);
    // The report's settings scroll when the screen is too low for them all
    // (1366x768 at 125%); Process, Print and Export below them stay in view.
    auto* settings = new QWidget;
    settings->setObjectName(QStringLiteral("pnlSettings"));
    auto* v = new QVBoxLayout(settings);
    v->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(col);
    scroll->setObjectName(QStringLiteral("scrSettings"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll, 1);

    grpPrint_ = new QGroupBox(q(b.grpPrint.text), col);
    grpPrint_->setObjectName(QStringLiteral("grpPrint"));
    controls_.push_back({grpPrint_, &b.grpPrint});
    auto* form = new QFormLayout(grpPrint_);
    cboQtr_ = new QComboBox(grpPrint_);
    cboQtr_->setObjectName(QStringLiteral("cboQtr"));
    controls_.push_back({cboQtr_, &b.cboQtr});
    connect(cboQtr_, &QComboBox::activated, this, [this](int i) {
        board_.cboQtr.itemIndex = i;
        run(&Board::cboQtrChange);
    });
    form->addRow(QStringLiteral("Quarter:"), cboQtr_);
    form->addRow(QStringLiteral("Year:"), edit(b.txtYear, "txtYear", &Board::txtYearExit));
    form->addRow(QStringLiteral("Rate:"), edit(b.txtRate, "txtRate", &Board::txtRateExit));
    form->addRow(QStringLiteral("In Excess Of:"), edit(b.txtExcess, "txtExcess", &Board::txtExcessExit));
    form->addRow(wageBaseNote());
    cboReport_ = new QComboBox(grpPrint_);
    cboReport_->setObjectName(QStringLiteral("cboReport"));
    controls_.push_back({cboReport_, &b.cboReport});
    connect(cboReport_, &QComboBox::activated, this, [this](int i) {
        board_.cboReport.itemIndex = i;
        run(&Board::cboReportChange);
    });
    form->addRow(label(b.lblReport, "lblReport"), cboReport_);
    form->addRow(check(b.chkHeader1, "chkHeader1"));
    form->addRow(check(b.chkHeader2, "chkHeader2"));
    form->addRow(check(b.chkPaper, "chkPaper"));
    form->addRow(check(b.chkSSN, "chkSSN"));
    v->addWidget(grpPrint_);

    grpEmployee_ = new QGroupBox(q(b.grpEmployee.text), col);
    grpEmployee_->setObjectName(QStringLiteral("grpEmployee"));
    controls_.push_back({grpEmployee_, &b.grpEmployee});
    auto* months = new QFormLayout(grpEmployee_);
    months->addRow(QStringLiteral("Mo1:"), edit(b.txtMo1, "txtMo1", &Board::txtMo1Exit));
    months->addRow(QStringLiteral("Mo2:"), edit(b.txtMo2, "txtMo2", &Board::txtMo2Exit));
    months->addRow(QStringLiteral("Mo3:"), edit(b.txtMo3, "txtMo3", &Board::txtMo3Exit));
    v->addWidget(grpEmployee_);

    v->addWidget(check(b.chkIgnore, "chkIgnore", &Board::chkIgnoreClick));
    v->addWidget(check(b.chkElecFile, "chkElecFile"));

    auto* adjust = new QGridLayout;
    adjust->addWidget(label(b.lblRptAdj, "lblRptAdj"), 0, 0, 1, 2);
    adjust->addWidget(label(b.lblHeight, "lblHeight"), 1, 0);
    adjust->addWidget(edit(b.txtTop, "txtTop"), 1, 1);
    adjust->addWidget(label(b.lblWidth, "lblWidth"), 2, 0);
    adjust->addWidget(edit(b.txtLeft, "txtLeft"), 2, 1);
    v->addLayout(adjust);

    v->addStretch(1);
    scroll->setWidget(settings);
    outer->addWidget(button(b.btnProcess, "btnProcess", &Board::btnProcessClick));
    outer->addWidget(button(b.btnPrint, "btnPrint", &Board::btnPrintClick));
    outer->addWidget(button(b.btnExport, "btnExport", &Board::btnExportClick));
    outer->addSpacing(12);
    outer->addWidget(button(b.btnEditReport, "btnEditReport", &Board::btnEditReportClick));
    // The usual key for printing. The box being typed in is left first, as
    // a click on Print leaves it: a year or rate just changed turns Print
    // off until the next Process, so no stale figures print.
    QPushButton* print = findChild<QPushButton*>(QStringLiteral("btnPrint"));
    print->setToolTip(QStringLiteral("Print (Ctrl+P)"));
    auto* printKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    connect(printKey, &QShortcut::activated, this, [this, print] {
        leaveFocusedBox();
        if (print->isVisible() && print->isEnabled()) run(&Board::btnPrintClick);
    });
    return col;
}

// ---- Events -----------------------------------------------------------------

void TfrmMain::run(void (Board::*handler)()) {
    if (inHandler_) return;
    inHandler_ = true;
    try {
        (board_.*handler)();
    } catch (const std::exception& e) {
        board_.ui.setBusy(false);
        // "Processing Data..." and the like are over: the message says why.
        board_.ShowStatus("");
        board_.ui.showMessage(MessageKind::Error, e.what());
    }
    inHandler_ = false;
    syncFromBoard();
}

void TfrmMain::leaveFocusedBox() {
    auto it = exitHandlers_.find(QApplication::focusWidget());
    if (it != exitHandlers_.end()) run(it->second);
}

void TfrmMain::listClicked(QListWidget* w, ListView& l, void (Board::*handler)()) {
    auto sel = w->selectedItems();
    l.selected = sel.isEmpty() ? -1 : w->row(sel.first());
    run(handler);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        for (auto [w, l, h] : {std::tuple{lvUnemploy_, &board_.lvUnemploy, &Board::lvUnemployClick},
                               std::tuple{lvYearly_, &board_.lvYearly, &Board::lvYearlyClick}}) {
            if (watched == w->viewport()) {
                if (!w->itemAt(me->position().toPoint())) w->clearSelection();
                // Let the list select first, then hand the click to the board.
                QTimer::singleShot(0, this, [this, w = w, l = l, h = h] { listClicked(w, *l, h); });
            }
        }
    } else if (event->type() == QEvent::FocusOut) {
        auto reason = static_cast<QFocusEvent*>(event)->reason();
        auto it = exitHandlers_.find(watched);
        // Leaving the field for another control of this window; a message box
        // or a menu taking the focus is no exit.
        if (it != exitHandlers_.end() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            run(it->second);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (shownOnce_) return;
    shownOnce_ = true;
    QTimer::singleShot(0, this, [this] {
        FormShow(board_);
        syncFromBoard();
    });
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    FormClose(board_);
    QMainWindow::closeEvent(e);
}

// ---- Drawing from the board -------------------------------------------------

void TfrmMain::syncList(QListWidget* w, const ListView& l, bool states) {
    bool same = w->count() == static_cast<int>(l.items.size());
    for (int i = 0; same && i < w->count(); ++i)
        same = w->item(i)->text() == tileText(l.items[static_cast<size_t>(i)].caption) &&
               w->item(i)->data(Qt::UserRole).toInt() == l.items[static_cast<size_t>(i)].imageIndex;
    if (!same) {
        w->clear();
        for (const auto& item : l.items) {
            auto* it = new QListWidgetItem(states ? statePicture(item.imageIndex) : reportIcon(item.imageIndex),
                                           tileText(item.caption));
            it->setData(Qt::UserRole, item.imageIndex);
            it->setToolTip(q(item.caption));  // the whole name where the tile cuts it
            it->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
            w->addItem(it);
        }
    }
    const int shown = w->selectedItems().isEmpty() ? -1 : w->row(w->selectedItems().first());
    if (shown != l.selected) {
        w->clearSelection();
        if (l.selected >= 0 && l.selected < w->count()) w->item(l.selected)->setSelected(true);
    }
    w->setVisible(l.visible);
    w->setEnabled(l.enabled);
}

void TfrmMain::syncGrid() {
    const auto& rows = board_.veRpt.rows();
    if (veRpt_->rowCount() != static_cast<int>(rows.size())) veRpt_->setRowCount(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        for (int c = 0; c < 2; ++c) {
            const QString text = q(c == 0 ? rows[i].caption : rows[i].value);
            QTableWidgetItem* item = veRpt_->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                veRpt_->setItem(r, c, item);
            }
            if (item->text() != text) item->setText(text);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (c == 1) flags |= Qt::ItemIsEditable;
            if (item->flags() != flags) item->setFlags(flags);
        }
    }
    veRpt_->setVisible(board_.veRpt.visible);
    veRpt_->setEnabled(board_.veRpt.enabled);
    veRpt_->viewport()->update();
}

void TfrmMain::syncFromBoard() {
    if (syncing_) return;
    syncing_ = true;
    Board& b = board_;
    setWindowTitle(q(b.Caption.empty() ? std::string("Taxloom") : b.Caption));
    for (auto& [w, c] : controls_) {
        QSignalBlocker block(w);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (e->text().toStdString() != c->text) e->setText(q(c->text));
            QPalette pal = e->palette();
            pal.setColor(QPalette::Text, c->red ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text));
            e->setPalette(pal);
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            box->setText(q(c->text));
            box->setChecked(c->checked);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStringList items;
            for (const auto& s : c->items) items << q(s);
            QStringList shown;
            for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
            if (items != shown) {
                combo->clear();
                combo->addItems(items);
            }
            combo->setCurrentIndex(c->itemIndex < combo->count() ? c->itemIndex : -1);
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            button->setText(q(c->text));
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            l->setText(q(c->text));
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            g->setTitle(q(c->text));
        }
        w->setVisible(c->visible);
        w->setEnabled(c->enabled);
    }
    // Windows that this build does not have leave their commands disabled.
    findChild<QPushButton*>(QStringLiteral("btnLoadFile"))
        ->setEnabled(b.btnLoadFile.enabled && static_cast<bool>(b.hooks.TfrmLoadQB));
    findChild<QPushButton*>(QStringLiteral("btnEditReport"))
        ->setEnabled(b.btnEditReport.enabled && static_cast<bool>(b.hooks.EditReport));
    for (auto& [a, item] : actions_) {
        const MenuItem& m = *item.first;
        const bool windowThere = !item.second || static_cast<bool>(*item.second);
        a->setText(q(m.caption));
        a->setEnabled(m.enabled && windowThere);
        // A greyed item says what it waits for, on the pointer and in the status line.
        const QString why = m.enabled || !windowThere ? QString() : q(m.waitsFor);
        if (a->statusTip() != why) {
            a->setToolTip(why.isEmpty() ? a->text() : why);
            a->setStatusTip(why);
        }
        if (a->isCheckable()) a->setChecked(m.checked);
    }
    // A greyed button says what it waits for, on the pointer.
    auto waits = [this](const char* name, bool enabled, const char* why) {
        if (auto* button = findChild<QPushButton*>(QString::fromLatin1(name)))
            button->setToolTip(enabled ? QString() : QString::fromLatin1(why));
    };
    waits("btnProcess", b.btnProcess.enabled,
          "Processed: change the quarter, the year, the rate or a row to process again.");
    waits("btnPrint", b.btnPrint.enabled, "Waits for Process: Print shows what Process computed.");
    waits("btnExport", b.btnExport.enabled,
          b.chkElecFile.visible && !b.chkElecFile.checked
              ? "Tick \"Create Electronic File\" and click Process to build the electronic file."
              : "Waits for Process: Export files what Process computed.");
    // Figures that no longer are those Print would print are not shown.
    findChild<QLabel*>(QStringLiteral("lblTotals"))
        ->setVisible(b.lblTotals.visible && !b.lblTotals.text.empty() && b.btnPrint.enabled);
    pnlUnemploy_->setEnabled(b.pnlUnemploy.enabled);
    pnlYearly_->setEnabled(b.pnlYearly.enabled);
    syncList(lvUnemploy_, b.lvUnemploy, true);
    syncList(lvYearly_, b.lvYearly, false);
    syncGrid();
    stbMain_->setText(q(b.stbMain.text));
    syncing_ = false;

    if (!b.focusRequest.empty()) {
        const QString request = q(b.focusRequest);
        if (request.startsWith(QStringLiteral("veRpt:"))) {
            // A row of the grid: brought into view and made current.
            const QString caption = request.mid(6);
            for (int r = 0; r < veRpt_->rowCount(); ++r)
                if (QTableWidgetItem* it = veRpt_->item(r, 0);
                    it && it->text().compare(caption, Qt::CaseInsensitive) == 0) {
                    veRpt_->setCurrentCell(r, 1);
                    veRpt_->scrollToItem(veRpt_->item(r, 1) ? veRpt_->item(r, 1) : it);
                    break;
                }
            veRpt_->setFocus(Qt::OtherFocusReason);
        } else if (auto* w = findChild<QWidget*>(request)) {
            w->setFocus(Qt::OtherFocusReason);
        }
        b.focusRequest.clear();
    }
    if (b.closeRequested) {
        b.closeRequested = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

}  // namespace taxloom
