// The print entries rendered to PDF: every template of the payroll tax report
// and the 1099 reports, filled by the program's own variables and statements
// from a small employer, read back with poppler's pdfinfo and pdftotext. Set
// TAXLOOM_PRINTING_PDF_DIR to keep the PDFs for a look at the pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "editing/gui/PrintingWindows.h"
#include "printing/PrintingFixture.h"

namespace taxloom::testing {
namespace {

QString outputDir() {
    static QTemporaryDir temp;
    QByteArray keep = qgetenv("TAXLOOM_PRINTING_PDF_DIR");
    if (!keep.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(keep));
        return QString::fromLocal8Bit(keep);
    }
    return temp.path();
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct PdfFacts {
    int pages = -1;
    QString text;
};

PdfFacts readPdf(const QString& path) {
    PdfFacts f;
    auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(run("pdfinfo", {path}));
    if (m.hasMatch()) f.pages = m.captured(1).toInt();
    f.text = run("pdftotext", {path, "-"}).simplified();
    return f;
}

class PrintingPdf : public PrintingFixture {
protected:
    void SetUp() override {
        PrintingFixture::SetUp();
        // The quarter of a Kentucky employer: four employees, one over the wage base.
        chooseState(18, "KY");
        setParam("Account No.", "987654-3");
        page2(1, 11, "400001111", "Anne", "M", "Carter", "12500", "1700");
        page2(2, 12, "400002222", "Brian", "", "O'Neal", "10234.50", "0");
        page2(3, 13, "400003333", "Dora", "", "Whitfield", "8500", "0");
        page2(4, 14, "400004444", "Eli", "J", "Moss", "0.50", "0");
        board->qtr.QtrWagesTotal = *Currency::parse("31235");
        board->qtr.QtrExcessTotal = *Currency::parse("1700");
        board->qtr.QtrTaxableTotal = *Currency::parse("29535");
        board->qtr.QtrContribution = *Currency::parse("797.445");
        // Four payees, three in Kentucky.
        payee(1, "Delgado Consulting", "Delgado Consulting Group", db::Value(), db::Value(), "KY", "12-3456789",
              "12345.67");
        payee(2, "Okafor, Ruth", db::Value(), "Ruth", "Okafor", "KY", "123-45-6789", "4800", "250", true);
        payee(3, "Tri-County Landscaping", "Tri-County Landscaping Inc", db::Value(), db::Value(), "KY", "98-7654321",
              "655.10");
        payee(4, "Buckeye Hauling", "Buckeye Hauling Co", db::Value(), db::Value(), "OH", "31-1111111", "900");
        // The same amounts as nonemployee compensation, which the 1099-NEC
        // forms print in their box 1; a tax withheld is on the 1099-NEC (as
        // the clerk answered at Process).
        db::execSql(db, "UPDATE Misc1099 SET Box7 = Box1, WithheldOn = 'NEC'");
    }

    // Prints through the entry that `print` calls into a PDF named `name`.
    PdfFacts printToPdf(const std::string& name, const std::function<void(const ReportOutput&)>& print) {
        QString pdf = outputDir() + "/" + QString::fromStdString(name) + ".pdf";
        QFile::remove(pdf);
        print(PdfOutput(pdf));
        for (const auto& m : ui.messages) ADD_FAILURE() << "message: " << m.text;
        if (!QFile::exists(pdf)) {
            ADD_FAILURE() << "no PDF written for " << name;
            return {};
        }
        return readPdf(pdf);
    }
};

TEST_F(PrintingPdf, PayrollTaxReport) {
    board->chkSSN.checked = false;
    board->mnuLastFirstClick();
    PdfFacts f = printToPdf("PayTax", [&](const ReportOutput& out) { PrintPayTax(*board, out); });
    EXPECT_EQ(f.pages, 1);
    for (const char* s :
         {kEmployerName, "987654-3", "4th Quarter 2021", "Kentucky", "OCTOBER", "NOVEMBER", "DECEMBER",
          "Carter, Anne M", "O'Neal, Brian", "XXX-XX-1111", "10,800.00", "31,235.00", "29,535.00", "797.45",
          // Kentucky's surcharge: 29535 x 0.075% = 22.15125.
          "Surcharge (0.075% of taxable wages)", "22.15", "Totals (4 employees)"})
        EXPECT_TRUE(f.text.contains(QString::fromUtf8(s))) << "missing \"" << s << "\" in\n" << f.text.toStdString();
    EXPECT_FALSE(f.text.contains("400001111"));
    // Sorted by name: Carter, Moss, O'Neal, Whitfield.
    EXPECT_LT(f.text.indexOf("Moss, Eli J"), f.text.indexOf("O'Neal, Brian"));
}

TEST_F(PrintingPdf, Every1099Report) {
    struct Case {
        std::string type, toPrint, file;
        int pages;
        std::vector<std::string> mustShow;
    };
    const std::vector<Case> cases = {
        {"1099-NEC",
         "NEC Universal",
         "IRS",
         4,
         {kEmployerName, "Ruth Okafor", "Buckeye Hauling", "12,345.67", "250.00"}},
        {"1099-NEC", "NEC 2UP", "KY", 2, {kEmployerName, "Ruth Okafor", "Delgado Consulting", "12,345.67"}},
        {"1099-MISC", "MISC Universal", "IRS", 4, {kEmployerName, "Tri-County Landscaping", "655.10"}},
        {"1099-MISC", "MISC 2UP", "IRS", 2, {kEmployerName, "Ruth Okafor", "4,800.00"}},
        {"1099-INT", "Interest Universal", "KY", 3, {kEmployerName, "Delgado Consulting", "12,345.67"}},
        // The summary names a payee by its company name.
        {"1099-NEC",
         "Summary",
         "IRS",
         1,
         {kEmployerName, "Delgado Consulting Group", "Ruth Okafor", "XXX-XX-6789", "18,700.77"}},
        {"1099-NEC", "Summary (SSN)", "KY", 1, {kEmployerName, "Ruth Okafor", "123-45-6789", "17,800.77"}},
        {"1099-NEC", "NEC Instructions", "KY", 3, {"Instructions for Recipient", "Ruth Okafor", "4,800.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toPrint + " " + c.file);
        choose1099(c.type, c.file, c.toPrint);
        std::string name = "1099 " + c.toPrint + " " + c.file;
        std::replace(name.begin(), name.end(), ' ', '-');
        PdfFacts f = printToPdf(name, [&](const ReportOutput& out) { Print1099Reports(*board, out); });
        EXPECT_EQ(f.pages, c.pages);
        for (const std::string& s : c.mustShow)
            EXPECT_TRUE(f.text.contains(QString::fromStdString(s))) << "missing \"" << s << "\"";
        if (c.file == "KY") {
            EXPECT_FALSE(f.text.contains("Buckeye")) << "payee of another state printed";
        }
        if (c.toPrint == "Summary") {
            EXPECT_FALSE(f.text.contains("123-45-6789"));
        }
    }
}

// A form on blank paper carries the calendar year of its "Tax Year" row.
TEST_F(PrintingPdf, FormsShowTheirCalendarYear) {
    for (auto [type, toPrint] : {std::pair{"1099-NEC", "NEC Universal"}, std::pair{"1099-NEC", "NEC 2UP"},
                                 std::pair{"1099-MISC", "MISC Universal"}, std::pair{"1099-MISC", "MISC 2UP"},
                                 std::pair{"1099-INT", "Interest Universal"}}) {
        SCOPED_TRACE(toPrint);
        choose1099(type, "IRS", toPrint);
        setParam("Tax Year", "2019");
        std::string name = std::string("1099-year-") + toPrint;
        std::replace(name.begin(), name.end(), ' ', '-');
        PdfFacts f = printToPdf(name, [&](const ReportOutput& out) { Print1099Reports(*board, out); });
        EXPECT_TRUE(f.text.contains("For calendar year")) << f.text.toStdString();
        EXPECT_TRUE(f.text.contains("2019")) << "no calendar year on the form";
    }
}

// A vendor address as exported: the payee's name again, the street, a suite.
// Every street line reaches the summary and the forms, then city, state, ZIP.
TEST_F(PrintingPdf, PayeeAddressShowsEveryLine) {
    db::execSql(db,
                "UPDATE Vendor SET Add1 = 'Ruth Okafor', Add2 = '6142 Pine Street', Add3 = 'Suite 166', "
                "Add4 = 'Building C' WHERE Id = 2");
    for (const char* toPrint : {"Summary", "NEC Universal", "MISC Universal"}) {
        SCOPED_TRACE(toPrint);
        choose1099(std::string(toPrint) == "MISC Universal" ? "1099-MISC" : "1099-NEC", "KY", toPrint);
        PdfFacts f = printToPdf(std::string("address-") + (toPrint[0] == 'S'   ? "sum"
                                                           : toPrint[0] == 'N' ? "nec"
                                                                               : "misc"),
                                [&](const ReportOutput& out) { Print1099Reports(*board, out); });
        for (const char* line : {"6142 Pine Street", "Suite 166", "Building C", "Frankfort, KY 40601"})
            EXPECT_TRUE(f.text.contains(QString::fromUtf8(line))) << "missing \"" << line << "\" in\n"
                                                                  << f.text.toStdString();
        // The name line of the address is not printed a second time.
        if (toPrint[0] == 'S') {
            EXPECT_EQ(f.text.count("Ruth Okafor"), 1) << f.text.toStdString();
        }
    }
}

TEST_F(PrintingPdf, MissingTemplateGivesAnEmptyReport) {
    board->folders.ReportsDir = QDir::tempPath().toStdString() + "/taxloom-no-reports-here";
    PdfFacts f = printToPdf("Missing", [&](const ReportOutput& out) { PrintPayTax(*board, out); });
    EXPECT_EQ(f.pages, 1);
    EXPECT_TRUE(f.text.trimmed().isEmpty()) << f.text.toStdString();

    // Edit Report has no template to open and says so.
    InstallPrintingWindowHooks(*board);
    board->btnEditReportClick();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("rptPayTax.fr3"), std::string::npos) << ui.messages[0].text;
}

TEST_F(PrintingPdf, EditReportSaysWhenNoProgramOpensTheTemplate) {
    printToPdf("EditReport", [&](const ReportOutput& out) { PrintPayTax(*board, out); });
    // A desktop whose opener finds no program for the template.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString opener = bin.path() + "/xdg-open";
    {
        QFile f(opener);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 3\n");
    }
    QFile::setPermissions(opener, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit() + ":/usr/bin:/bin");
    InstallPrintingWindowHooks(*board);
    ui.messages.clear();
    board->btnEditReportClick();
    qputenv("PATH", path);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
    EXPECT_NE(ui.messages[0].text.find("rptPayTax.fr3 could not be opened for editing"), std::string::npos)
        << ui.messages[0].text;
    EXPECT_NE(ui.messages[0].text.find("no program to open it is installed"), std::string::npos) << ui.messages[0].text;
}

TEST_F(PrintingPdf, PrintButtonShowsTheModalPreview) {
    InstallPrintingWindowHooks(*board);
    board->cboReport.itemIndex = 0;
    QString seenTitle;
    bool wasModal = false;
    QTimer::singleShot(200, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        seenTitle = w->windowTitle();
        wasModal = w->isModal();
        w->close();
    });
    board->btnPrintClick();
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(seenTitle.toStdString(), "Kentucky Payroll Tax Report");
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace taxloom::testing

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
