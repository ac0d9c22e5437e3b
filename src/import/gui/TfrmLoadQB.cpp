#include "import/gui/TfrmLoadQB.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

#include "import/gui/TfrmWebConnector.h"
#include "mainwindow/UserFolders.h"
#include "mainwindow/gui/FileDialogs.h"
#include "mainwindow/gui/Keyboard.h"
#include "mainwindow/gui/WidgetNames.h"
#include "platform/ini/IniFile.h"
#include "import/LoadChoices.h"
#include "platform/qbfc/QBSessionManager.h"
#include "platform/qbwc/Settings.h"
#include "platform/qbwc/WebConnectorProcessor.h"

namespace taxloom {

using gui::named;
using gui::q;

TfrmLoadQB::TfrmLoadQB(Board& board, QWidget* parent) : QDialog(parent), board_(board) {
    setObjectName(QStringLiteral("frmLoadQB"));
    setWindowTitle(QStringLiteral("Load QuickBooks"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    lblInstr_ = named(new QLabel(QStringLiteral("Instructions:"), this), "lblInstr");
    pbFileLoad_ = named(new QProgressBar(this), "pbFileLoad");
    pbFileLoad_->setTextVisible(false);
    pbFileLoad_->setFixedHeight(12);
    pbFileLoad_->hide();
    memInstr_ = named(new QTextBrowser(this), "memInstr");
    memInstr_->setMinimumSize(507, 366);
    memInstr_->setReadOnly(true);
    memInstr_->setOpenExternalLinks(true);
    memInstr_->setFocusPolicy(Qt::NoFocus);
    memInstr_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memInstr_->setBackgroundRole(QPalette::Button);
    {
        QPalette p = memInstr_->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        memInstr_->setPalette(p);
    }
    lblItemList_ = named(new QLabel(QStringLiteral("Payroll Item Listing File Name:"), this), "lblItemList");
    txtQBItemList_ = named(new QLineEdit(this), "txtQBItemList");
    lblPayDetail_ = named(new QLabel(QStringLiteral("Payroll Report Drive:"), this), "lblPayDetail");
    txtPayDetail_ = named(new QLineEdit(this), "txtPayDetail");
    chkHours_ = named(new QCheckBox(QStringLiteral("Hours Worked"), this), "chkHours");
    lbl1099_ = named(new QLabel(QStringLiteral("1099 Summary File Name:"), this), "lbl1099");
    txt1099_ = named(new QLineEdit(this), "txt1099");
    chk1099_ = named(new QCheckBox(QStringLiteral("Load 1099"), this), "chk1099");
    chkPayroll_ = named(new QCheckBox(QStringLiteral("Load Payroll"), this), "chkPayroll");
    chkBigFile_ = named(new QCheckBox(QStringLiteral("Large File"), this), "chkBigFile");
    chkMulti_ = named(new QCheckBox(QStringLiteral("Multiple Files"), this), "chkMulti");
    chkWebConnector_ =
        named(new QCheckBox(QStringLiteral("QuickBooks on another computer (Web Connector)"), this), "chkWebConnector");
    lblWCAddress_ = named(new QLabel(this), "lblWCAddress");
    lblWCAddress_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnWCSettings_ = named(new QPushButton(QStringLiteral("Web Connector..."), this), "btnWCSettings");
    btnQBLoadRun_ = named(new QPushButton(QStringLiteral("Run"), this), "btnQBLoadRun");
    btnQBCancel_ = named(new QPushButton(QStringLiteral("Cancel"), this), "btnQBCancel");
    btnQBCancel_->setEnabled(false);
    btnQBSave_ = named(new QPushButton(QStringLiteral("Save Responses..."), this), "btnQBSave");
    btnQBSave_->setToolTip(QStringLiteral("Save what QuickBooks answered as a company data file"));
    btnQBSave_->setEnabled(false);
    btnQBClose_ = named(new QPushButton(QStringLiteral("Close"), this), "btnQBClose");
    btnQBLoadRun_->setDefault(true);
    const QString csv = QStringLiteral("Comma-separated files (*.csv *.CSV);;All files (*)");
    btnBrowseItemList_ = BrowseButton(board_, txtQBItemList_,
                                      {PickKind::OpenFile, QStringLiteral("Payroll Item Listing File Name"), {}, csv},
                                      "btnBrowseItemList");
    btnBrowsePayDetail_ =
        BrowseButton(board_, txtPayDetail_, {PickKind::Folder, QStringLiteral("Payroll Report Drive"), {}, {}},
                     "btnBrowsePayDetail");
    btnBrowse1099_ = BrowseButton(
        board_, txt1099_, {PickKind::OpenFile, QStringLiteral("1099 Summary File Name"), {}, csv}, "btnBrowse1099");
    // An employer's lists are exported together: each Browse opens where the
    // clerk last picked any of them.
    ShareBrowseFolder({btnBrowseItemList_, btnBrowsePayDetail_, btnBrowse1099_});

    // Laid out by the texts' own sizes, so that no caption is cut whatever
    // font the desktop uses; the path rows keep their place while hidden, so
    // the window does not jump as the check boxes change.
    auto* top = new QHBoxLayout;
    top->addWidget(lblInstr_);
    top->addWidget(pbFileLoad_, 1);
    auto* paths = new QGridLayout;
    paths->setColumnStretch(1, 1);
    paths->addWidget(lblItemList_, 0, 0);
    paths->addWidget(txtQBItemList_, 0, 1, 1, 2);
    paths->addWidget(btnBrowseItemList_, 0, 3);
    paths->addWidget(lblPayDetail_, 1, 0);
    paths->addWidget(txtPayDetail_, 1, 1);
    paths->addWidget(chkHours_, 1, 2);
    paths->addWidget(btnBrowsePayDetail_, 1, 3);
    paths->addWidget(lbl1099_, 2, 0);
    paths->addWidget(txt1099_, 2, 1, 1, 2);
    paths->addWidget(btnBrowse1099_, 2, 3);
    for (QWidget* w : pathRowControls()) {
        QSizePolicy sp = w->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        w->setSizePolicy(sp);
    }
    auto* remote = new QHBoxLayout;
    remote->addWidget(chkWebConnector_);
    remote->addWidget(lblWCAddress_, 1);
    remote->addWidget(btnWCSettings_);
    auto* bottom = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(chk1099_), static_cast<QWidget*>(chkPayroll_),
                       static_cast<QWidget*>(chkBigFile_), static_cast<QWidget*>(chkMulti_)})
        bottom->addWidget(w);
    bottom->addStretch(1);
    bottom->addWidget(btnQBLoadRun_);
    bottom->addWidget(btnQBCancel_);
    bottom->addWidget(btnQBSave_);
    bottom->addWidget(btnQBClose_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 5, 4, 5);
    layout->addLayout(top);
    layout->addWidget(memInstr_, 1);
    layout->addLayout(paths);
    layout->addLayout(remote);
    layout->addLayout(bottom);
    // A fixed window, at least as large as its designed client area.
    const QSize hint = layout->totalSizeHint();
    setFixedSize(std::max(523, hint.width()), std::max(514, hint.height()));

    for (QWidget* w : pathRowControls())
        if (w != lblItemList_ && w != txtQBItemList_ && w != btnBrowseItemList_) w->hide();
    chkPayroll_->setChecked(true);

    // Tab goes down the path rows, each box then its Browse button, then
    // the Web Connector's row, then along the check boxes to Run and Close.
    SetTabOrder({txtQBItemList_, btnBrowseItemList_, txtPayDetail_, btnBrowsePayDetail_, chkHours_, txt1099_,
                 btnBrowse1099_, chkWebConnector_, btnWCSettings_, chk1099_, chkPayroll_, chkBigFile_, chkMulti_,
                 btnQBLoadRun_, btnQBCancel_, btnQBSave_, btnQBClose_});

    connect(chkPayroll_, &QCheckBox::clicked, this, [this] { chkPayrollClick(); });
    connect(chkBigFile_, &QCheckBox::clicked, this, [this] { chkBigFileClick(); });
    connect(chk1099_, &QCheckBox::clicked, this, [this] { chk1099Click(); });
    connect(chkMulti_, &QCheckBox::clicked, this, [this] { chkMultiClick(); });
    connect(btnQBLoadRun_, &QPushButton::clicked, this, [this] { btnQBLoadRunClick(); });
    connect(btnQBClose_, &QPushButton::clicked, this, &TfrmLoadQB::reject);
    connect(btnQBCancel_, &QPushButton::clicked, this, [this] { btnQBCancelClick(); });
    connect(chkWebConnector_, &QCheckBox::clicked, this, [this] { chkWebConnectorClick(); });
    connect(btnWCSettings_, &QPushButton::clicked, this, [this] {
        TfrmWebConnector w(board_, this);
        w.exec();
        showWebConnectorAddress();
    });
    connect(btnQBSave_, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save Responses"),
                                                          QDir::homePath() + QStringLiteral("/company.qbxml"),
                                                          QStringLiteral("Company data files (*.qbxml)"));
        if (!file.isEmpty()) saveResponses(file.toStdString());
    });

    // The lists and boxes of the last run, so that the next load starts
    // from them and each Browse opens where its list was picked; at first
    // the lists are proposed in the folder the user last picked a file in
    // (the home folder at first).
    const QDir folder(q(LastFolder(board_).string()));
    txtQBItemList_->setText(folder.filePath(QStringLiteral("list.csv")));
    txtPayDetail_->setText(folder.path() + QStringLiteral("/"));
    txt1099_->setText(folder.filePath(QStringLiteral("1099.csv")));
    if (const auto kept = import::ReadLoadChoices(board_.folders.IniPath)) {
        const import::LoadQBOptions& o = kept->options;
        chkPayroll_->setChecked(o.loadPayroll);
        chkBigFile_->setChecked(o.largeFile);
        chk1099_->setChecked(o.load1099);
        chkHours_->setChecked(o.hoursWorked);
        chkWebConnector_->setChecked(kept->webConnector);
        if (!o.itemListPath.empty()) txtQBItemList_->setText(q(o.itemListPath));
        if (!o.payDetailPath.empty()) txtPayDetail_->setText(q(o.payDetailPath));
        if (!o.summary1099Path.empty()) txt1099_->setText(q(o.summary1099Path));
    }

    // The lists the ticked boxes load.
    FocusFirstEmpty(this, {{txtQBItemList_, [this] { return chkPayroll_->isChecked(); }},
                           {txtPayDetail_, [this] { return chkPayroll_->isChecked() && chkBigFile_->isChecked(); }},
                           {txt1099_, [this] { return chk1099_->isChecked(); }}});

    if (QScreen* s = (parent ? parent->screen() : QApplication::primaryScreen())) {
        QRect r = s->availableGeometry();
        move(r.center() - rect().center());
    }
    SetLoadQBLayout();
    showWebConnectorAddress();
    showNoticeOnce();
}

// The Payroll Item Listing must be exported with the columns the load
// reads; QuickBooks' default listing lacks some. The notice says so the
// first time the window opens; the instructions in the window say it for
// good, and a listing without the columns is refused with their names.
void TfrmLoadQB::showNoticeOnce() {
    bool shown = false;
    try {
        if (!board_.folders.IniPath.empty()) {
            IniFile ini(board_.folders.IniPath);
            shown = ini.readBool("Load", "ColumnNoticeShown", false);
            if (!shown) ini.writeBool("Load", "ColumnNoticeShown", true);
        }
    } catch (const std::exception&) {
        // A settings file that cannot be read or written: show the notice.
    }
    if (!shown) board_.ui.showMessage(MessageKind::Information, kNotice);
}

std::vector<QWidget*> TfrmLoadQB::pathRowControls() const {
    return {lblItemList_, txtQBItemList_,      btnBrowseItemList_, lblPayDetail_, txtPayDetail_,
            chkHours_,    btnBrowsePayDetail_, lbl1099_,           txt1099_,      btnBrowse1099_};
}

void TfrmLoadQB::showWebConnectorAddress() {
    if (!chkWebConnector_->isChecked()) {
        lblWCAddress_->clear();
        return;
    }
    try {
        auto s = qbwc::WebConnectorSettings::read(IniFile(board_.iniPath()));
        std::string p = s.problem();
        lblWCAddress_->setText(q(p.empty() ? s.url() : "Set up the Web Connector first"));
    } catch (const std::exception& e) {
        lblWCAddress_->setText(q(e.what()));
    }
}

void TfrmLoadQB::chkWebConnectorClick() { showWebConnectorAddress(); }

bool TfrmLoadQB::saveResponses(const std::filesystem::path& file) {
    if (!webConnector_) return false;
    try {
        webConnector_->saveResponses(file);
        board_.ui.showMessage(MessageKind::Information,
                              "The responses of the load were saved as the company data file " + file.string() + ".");
        return true;
    } catch (const std::exception& e) {
        board_.ui.showMessage(MessageKind::Error, std::string("The responses could not be saved: ") + e.what());
        return false;
    }
}

void TfrmLoadQB::SetLoadQBLayout() {
    const bool pay = chkPayroll_->isChecked(), big = chkBigFile_->isChecked(), m1099 = chk1099_->isChecked();
    const char* doc = nullptr;
    if (pay && !big && !m1099) doc = "instrPay";
    else if (pay && big && !m1099) doc = "instrPayLarge";
    else if (!pay && !big && m1099) doc = "instr1099";
    else if (pay && !big && m1099) doc = "instrPay1099";
    else if (pay && big && m1099) doc = "instrPayLarge1099";
    if (!doc) return;  // nothing ticked, or "Large File" without "Load Payroll"
    for (QWidget* w : std::initializer_list<QWidget*>{lblItemList_, txtQBItemList_, btnBrowseItemList_})
        w->setVisible(pay);
    for (QWidget* w : std::initializer_list<QWidget*>{lblPayDetail_, txtPayDetail_, chkHours_, btnBrowsePayDetail_})
        w->setVisible(big);
    for (QWidget* w : std::initializer_list<QWidget*>{lbl1099_, txt1099_, btnBrowse1099_}) w->setVisible(m1099);
    showDocument(doc);
}

void TfrmLoadQB::showDocument(const std::string& baseName) {
    document_ = baseName;
    const QString path = QDir(q(board_.folders.AppPath.string())).filePath(q(baseName) + QStringLiteral(".html"));
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        memInstr_->setHtml(QString::fromUtf8(f.readAll()));
    } else {
        memInstr_->setPlainText(QStringLiteral("The instructions for this choice (%1) were not found beside the "
                                               "program. Reinstall the program to restore them.")
                                    .arg(path));
    }
}

void TfrmLoadQB::chkMultiClick() {
    if (chkMulti_->isChecked()) board_.ui.showMessage(MessageKind::Information, kMultiNotice);
}

// The paths as typed, "~" standing for the home folder.
taxloom::import::LoadQBOptions TfrmLoadQB::options() const {
    import::LoadQBOptions o;
    o.loadPayroll = chkPayroll_->isChecked();
    o.largeFile = chkBigFile_->isChecked();
    o.load1099 = chk1099_->isChecked();
    o.multipleFiles = chkMulti_->isChecked();
    o.hoursWorked = chkHours_->isChecked();
    o.itemListPath = ExpandHome(txtQBItemList_->text().toStdString());
    o.payDetailPath = ExpandHome(txtPayDetail_->text().toStdString());
    o.summary1099Path = ExpandHome(txt1099_->text().toStdString());
    return o;
}

// While a run is under way, nothing can start it again, change its options
// or close the window.
void TfrmLoadQB::setRunning(bool running) {
    running_ = running;
    for (QWidget* w :
         {static_cast<QWidget*>(btnQBLoadRun_), static_cast<QWidget*>(btnQBClose_), static_cast<QWidget*>(chkPayroll_),
          static_cast<QWidget*>(chkBigFile_), static_cast<QWidget*>(chk1099_), static_cast<QWidget*>(chkMulti_),
          static_cast<QWidget*>(chkHours_), static_cast<QWidget*>(txtQBItemList_), static_cast<QWidget*>(txtPayDetail_),
          static_cast<QWidget*>(txt1099_), static_cast<QWidget*>(chkWebConnector_),
          static_cast<QWidget*>(btnWCSettings_), static_cast<QWidget*>(btnBrowseItemList_),
          static_cast<QWidget*>(btnBrowsePayDetail_), static_cast<QWidget*>(btnBrowse1099_)})
        w->setEnabled(!running);
    btnQBCancel_->setEnabled(running && chkWebConnector_->isChecked());
    btnQBSave_->setEnabled(!running && webConnector_ != nullptr);
}

void TfrmLoadQB::btnQBLoadRunClick() {
    if (running_) return;
    board_.ui.setBusy(true);
    lblInstr_->setText(QStringLiteral("Log:"));
    memInstr_->clear();
    setRunning(true);
    board_.ui.processEvents();

    import::LoadQBSink sink;
    QPointer<QTextBrowser> log = memInstr_;
    sink.log = [log](const std::string& line) {
        if (!log) return;
        // Plain text, whatever characters the line holds.
        QTextCursor c(log->document());
        c.movePosition(QTextCursor::End);
        if (!log->document()->isEmpty()) c.insertBlock();
        c.insertText(q(line));
        log->moveCursor(QTextCursor::End);
    };
    QPointer<QProgressBar> bar = pbFileLoad_;
    sink.progress = [bar](const import::LoadQBProgress& p) {
        if (!bar) return;
        bar->setVisible(p.visible);
        if (bar->minimum() != p.minimum || bar->maximum() != p.maximum) bar->setRange(p.minimum, p.maximum);
        bar->setValue(p.position);
    };
    sink.focus = [this](const std::string& control) {
        if (QWidget* w = findChild<QWidget*>(q(control))) w->setFocus();
    };

    // QuickBooks on another computer: this run's processor is the Web
    // Connector service, listening only while the run waits for it.
    webConnector_.reset();
    cancelRequested_ = false;
    std::unique_ptr<qbfc::ScopedRequestProcessor> scoped;
    if (chkWebConnector_->isChecked()) {
        qbwc::WebConnectorOptions o;
        try {
            o.service =
                qbwc::WebConnectorSettings::read(IniFile(board_.iniPath())).serviceConfig(board_.folders.DataDir);
        } catch (const std::exception& e) {
            setRunning(false);
            board_.ui.setBusy(false);
            sink.log(std::string("The Web Connector cannot be used: ") + e.what());
            board_.ui.showMessage(MessageKind::Error, std::string("The Web Connector cannot be used: ") + e.what());
            return;
        }
        o.idle = [this] {
            board_.ui.processEvents();
            return !cancelRequested_;
        };
        o.listening = [log = sink.log](const std::string& url) {
            log("Web Connector address: " + url);
            log(kWaitingLine);
        };
        o.log = sink.log;
        webConnector_ = std::make_shared<qbwc::WebConnectorProcessor>(o);
        scoped = std::make_unique<qbfc::ScopedRequestProcessor>(webConnector_);
    }
    import::KeepLoadChoices(board_.folders.IniPath, {options(), chkWebConnector_->isChecked()});
    lastResult_ = import::LoadQuickBooksData(board_, options(), sink);
    scoped.reset();
    if (!lastResult_.completed()) webConnector_.reset();

    setRunning(false);
    board_.ui.setBusy(false);
    if (!board_.focusRequest.empty()) board_.notifyChanged();
}

// FormClose: the Close button, the close box and Escape all end here.
void TfrmLoadQB::done(int result) {
    if (running_) return;
    // After a load the status line names what is loaded now.
    if (lastResult_.completed()) board_.ShowLoadedData();
    else board_.ShowStatus("Select a report...");
    QDialog::done(result);
}

void TfrmLoadQB::closeEvent(QCloseEvent* e) {
    if (running_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void InstallImportWindowHooks(Board& board, QWidget* parent) {
    QPointer<QWidget> owner = parent;
    board.hooks.TfrmLoadQB = [owner](Board& b) {
        TfrmLoadQB w(b, owner ? owner.data() : QApplication::activeWindow());
        w.exec();
    };
}

}  // namespace taxloom
