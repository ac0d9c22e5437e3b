// screenshots: a picture of every window and of the first page of every
// report of the sample company, as PNG files in a folder, so that anyone can
// look at them all after a change.
//
//   screenshots --samples DIR --out DIR [--reports DIR]
//
// The sample company (DIR/company.qbxml with copies of its two exported
// lists) is loaded for 2021 as the Load QuickBooks window loads it; New York's
// second quarter is processed, then the W-2 and the 1099 of each kind. Each
// window is opened offscreen over that data and grabbed; each report entry
// ("Report To Print", "1099 Report to Print", the state's report kinds) is
// printed and its first page painted straight into an image. A fresh home
// gets a sample submitter so that the W-2 and the 1099 can be processed.
// Prints the files written, one a line.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

#include <filesystem>
#include <iostream>
#include <memory>

#include "Scenario.h"
#include "editing/Printing.h"
#include "editing/W2Reports.h"
#include "editing/gui/EditorWindows.h"
#include "editing/gui/ExportArchiveWindows.h"
#include "editing/gui/TfrmW2Edit.h"
#include "editing/gui/W2ReportsWindows.h"
#include "import/LoadQuickBooks.h"
#include "import/gui/TfrmLoadQB.h"
#include "import/gui/TfrmWebConnector.h"
#include "mainwindow/SmallWindows.h"
#include "mainwindow/gui/SmallDialogs.h"
#include "mainwindow/gui/HelpWindow.h"
#include "mainwindow/gui/TfrmMain.h"
#include "platform/qbfc/CompanyFileProcessor.h"
#include "platform/report/gui/ReportRenderer.h"
#include "mainwindow/gui/TfrmBuildW2.h"

namespace {

using namespace taxloom;
using namespace taxloom::scenario;
namespace fs = std::filesystem;

// A file name from a caption: "Soc Sec Summary (SSN)" -> "soc-sec-summary-ssn".
std::string slug(const std::string& text) {
    std::string s;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!s.empty() && s.back() != '-') s += '-';
    }
    while (!s.empty() && s.back() == '-') s.pop_back();
    return s;
}

class Pictures {
public:
    explicit Pictures(fs::path folder) : folder_(std::move(folder)) {}

    void window(QWidget& w, const std::string& name) {
        w.show();
        QApplication::processEvents();
        save(w.grab().toImage(), "window-" + name);
    }
    // Each page of a tab widget in turn.
    void pages(QWidget& w, const std::string& name) {
        auto* tabs = w.findChild<QTabWidget*>();
        if (!tabs) return window(w, name);
        w.show();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            window(w, name + "-" + slug(tabs->tabText(i).toStdString()));
        }
    }
    // The first page of a report, painted at screen resolution on white.
    void report(const report::ReportTemplate& r, const std::string& name) {
        const report::RenderedReport pages = r.render();
        if (pages.pages.empty()) {
            std::cerr << "warning: the report " << name << " has no page\n";
            return;
        }
        constexpr double dpi = 110;
        QImage img(static_cast<int>(pages.widthMm / 25.4 * dpi), static_cast<int>(pages.heightMm / 25.4 * dpi),
                   QImage::Format_RGB32);
        img.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
        img.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
        img.fill(Qt::white);
        QPainter p(&img);
        report::paintPage(p, pages, 0);
        p.end();
        for (const std::string& t : report::shrunkTexts(pages, 0))
            std::cerr << "note: " << name << ": \"" << t << "\" is set smaller to fit its box\n";
        save(img, "report-" + name);
    }
    int count() const { return count_; }

private:
    void save(const QImage& img, const std::string& name) {
        const fs::path file = folder_ / (name + ".png");
        if (!img.save(QString::fromStdString(file.string()))) {
            std::cerr << "error: " << file.string() << " could not be written\n";
            failed_ = true;
            return;
        }
        ++count_;
        std::cout << file.string() << "\n";
    }

    fs::path folder_;
    int count_ = 0;
    bool failed_ = false;

public:
    bool failed() const { return failed_; }
};

// The sample company's 2021 payroll and 1099 lists, loaded as the window does.
bool loadSample(Board& b, const fs::path& samples, const fs::path& home) {
    const fs::path lists = home / "sample-lists";
    fs::create_directories(lists);
    // A completed load moves the lists it read to the trash: load copies.
    for (const char* f : {"Payroll Item Listing.csv", "1099 Summary.csv"})
        fs::copy_file(samples / f, lists / f, fs::copy_options::overwrite_existing);
    const fs::path company = fs::absolute(samples / "company.qbxml");
    ::setenv(qbfc::CompanyFileProcessor::kEnvironmentVariable, company.c_str(), 1);
    b.txtLateYr.text = "2021";
    import::LoadQBOptions o;
    o.loadPayroll = true;
    o.load1099 = true;
    o.itemListPath = (lists / "Payroll Item Listing.csv").string();
    o.summary1099Path = (lists / "1099 Summary.csv").string();
    import::LoadQBSink sink;
    sink.log = [](const std::string&) {};
    if (!import::LoadQuickBooksData(b, o, sink).completed()) {
        std::cerr << "error: the sample company did not load\n";
        return false;
    }
    return true;
}

// Sets a row and processes again when the change turned Print off.
bool setRow(Board& b, const std::string& row) {
    if (!applyParams(b, {row})) return false;
    if (!b.btnPrint.enabled) b.btnProcessClick();
    return b.btnPrint.enabled;
}

int runScreenshots(Scenario& s, const Args& args) {
    Board& b = s.board;
    const fs::path out = args.require("--out");
    const fs::path samples = args.require("--samples");
    if (!fs::is_regular_file(samples / "company.qbxml"))
        throw UsageError("--samples must be the folder of the sample company (company.qbxml), not " + samples.string());
    if (auto dir = args.get("--reports")) b.folders.ReportsDir = fs::path(*dir);
    fs::create_directories(out);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "taxloom-scenario";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    if (b.submitter.SubmitterCompany.empty() || b.submitter.SubmitterCompany == " ") {
        SubmitterEntries e;
        e.txtCompany = "Sample Submitter";
        e.txtName = "Ann Smith";
        e.txtAdd1 = "12 Main St";
        e.txtCity = "Dover";
        e.txtState = "DE";
        e.txtZip = "19901";
        e.txtPhone = "3025550100";
        e.txtEIN = "123456789";
        e.txtPIN = "ABCD1234";
        e.txtTCC = "12ABC";
        e.txtEmail = "ann@example.com";
        SaveSubmitterEntries(b, e);
    }
    const fs::path home = qEnvironmentVariable("HOME").toStdString();
    if (!loadSample(b, samples, home)) return 1;

    Pictures shots(out);
    std::string reportName;
    ReportOutput capture = [&](const report::ReportTemplate& r, const std::string&) { shots.report(r, reportName); };
    InstallPrintingHooks(b, capture);
    InstallW2ReportHooks(b, capture, [&](Board& board) { PrintW2Forms(board, true, {}, capture); });

    TfrmMain frmMain(b);
    frmMain.resize(1180, 760);
    frmMain.syncFromBoard();
    shots.window(frmMain, "main");
    {
        TfrmLoadQB w(b);
        shots.window(w, "load-quickbooks");
        // The live road: the address the Web Connector is to call.
        if (auto* live = w.findChild<QCheckBox*>(QStringLiteral("chkWebConnector"))) {
            live->click();
            shots.window(w, "load-quickbooks-web-connector");
        }
    }
    {
        TfrmWebConnector w(b);
        shots.window(w, "web-connector-settings");
    }

    // New York's second quarter: the state's report kinds and its windows.
    if (!processStateReport(b, Args({"--state", "NY", "--quarter", "2", "--year", "2021"}))) return 1;
    frmMain.syncFromBoard();
    shots.window(frmMain, "main-new-york");
    for (size_t i = 0; i < b.cboReport.items.size(); ++i) {
        b.cboReport.itemIndex = static_cast<int>(i);
        b.cboReportChange();
        reportName = "new-york-" + slug(b.cboReport.items[i]);
        b.btnPrintClick();
    }
    b.cboReport.itemIndex = 0;
    b.cboReportChange();
    {
        TfrmEdit w(b);
        if (w.FormCreate()) {
            auto* list = w.findChild<QListWidget*>(QStringLiteral("lstStaff"));
            if (list && list->count() > 0) emit list->itemClicked(list->item(0));
            shots.window(w, "payroll-edit");
        }
    }
    {
        TfrmBuildW2 w(b, nullptr, home);
        shots.window(w, "build-file-new-york");
    }

    // The W-2: every "Report To Print".
    b.pnlYearlyClick();
    if (!b.chooseYearly("W2")) {
        std::cerr << "error: the yearly list has no W2\n";
        return 1;
    }
    if (!applyParams(b, {"W2 File=Social Security", "Tax Year=2021", "Preparer Code=Self-Prepared",
                         "Terminating Business=No", "Employment Code=Regular", "Kind of Employer=None Apply"}))
        return 1;
    for (const std::string& entry : b.veRptGetPickList("Report To Print")) {
        if (!setRow(b, "Report To Print=" + entry)) {
            std::cerr << "error: the W2 could not be processed for \"" << entry << "\"\n";
            return 1;
        }
        reportName = "w2-" + slug(entry);
        b.btnPrintClick();
    }
    frmMain.syncFromBoard();
    shots.window(frmMain, "main-w2");
    {
        TfrmW2Edit w(b);
        auto* list = w.findChild<QListWidget*>(QStringLiteral("lstPeople"));
        if (list && list->count() > 0) emit list->itemClicked(list->item(0));
        shots.pages(w, "w2-edit");
        // The employees added by hand, opened from their header.
        if (auto* manual = w.findChild<QPushButton*>(QStringLiteral("pnlMan"))) {
            manual->click();
            w.findChild<QTabWidget*>()->setCurrentIndex(0);
            shots.window(w, "w2-edit-manual-employees");
        }
    }
    {
        TfrmPrintEmpSel w(b, capture);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        shots.window(w, "print-reports");
    }
    {
        TfrmBuildW2 w(b, nullptr, home);
        shots.window(w, "build-file-w2");
    }
    {
        TfrmArchive w(b);
        shots.window(w, "archive-restore");
    }
    {
        TfrmW2FileSave w(b);
        shots.window(w, "csv-file-creation");
    }

    // The 1099: every kind with every "1099 Report to Print". The sample's
    // 1099 Summary holds no interest, and a 1099-INT is built from interest
    // alone: one payee gets interest so that its pictures show a filled form.
    db::execSql(b.dbMain, "UPDATE Misc1099 SET Interest = 412.50 WHERE Id = (SELECT min(Id) FROM Misc1099)");
    if (!b.chooseYearly("1099")) {
        std::cerr << "error: the yearly list has no 1099\n";
        return 1;
    }
    if (!applyParams(b, {"1099 File=IRS"})) return 1;
    for (const std::string& kind : b.veRptGetPickList("1099 Report Type")) {
        if (!applyParams(b, {"1099 Report Type=" + kind})) return 1;
        for (const std::string& entry : b.veRptGetPickList("1099 Report to Print")) {
            if (!setRow(b, "1099 Report to Print=" + entry)) {
                std::cerr << "error: the 1099 could not be processed for " << kind << " \"" << entry << "\"\n";
                return 1;
            }
            reportName = "1099-" + slug(kind) + "-" + slug(entry);
            b.btnPrintClick();
        }
    }
    // Process builds the 1099-NEC file of the sample and shows its totals.
    if (!applyParams(b, {"1099 Report Type=1099-NEC", "1099 Report to Print=NEC 2UP"})) return 1;
    b.btnProcessClick();
    frmMain.syncFromBoard();
    shots.window(frmMain, "main-1099");
    {
        TfrmEdit1099 w(b);
        w.FormShow();
        auto* list = w.findChild<QListWidget*>(QStringLiteral("lstPeople"));
        if (list && list->count() > 0) emit list->itemClicked(list->item(0));
        shots.pages(w, "1099-edit");
    }

    {
        TfrmEditCompany w(b);
        shots.window(w, "employer-edit");
    }
    {
        TfrmHideStates w(b);
        shots.window(w, "hide-states");
    }
    {
        TfrmOptions w(b);
        shots.window(w, "submitter-edit");
    }
    {
        TfrmAbout w(b);
        shots.window(w, "about");
    }
    // The program's own help, as F1 in the W2 Edit window opens it.
    if (const fs::path page = fs::path(b.folders.AppPath) / "help" / "editors.html"; fs::is_regular_file(page)) {
        HelpWindow w(page, "w2", nullptr);
        shots.window(w, "help");
    } else {
        std::cerr << "warning: no help page " << page.string() << "\n";
    }
    frmMain.hide();

    std::cerr << shots.count() << " pictures in " << out.string() << "\n";
    return shots.failed() ? 1 : 0;
}

}  // namespace

TAXLOOM_SCENARIO_COMMAND("screenshots",
                         "--samples DIR --out DIR [--reports DIR]\n"
                         "      (a PNG of every window and of the first page of every report of the sample company)",
                         runScreenshots);
