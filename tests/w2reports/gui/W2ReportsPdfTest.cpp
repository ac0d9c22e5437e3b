// The W-2 reports rendered to PDF from the fixture's year: every template,
// read back with poppler's pdfinfo and pdftotext, and the "Print Reports"
// window driven offscreen. Set TAXLOOM_W2REPORTS_PDF_DIR to keep the PDFs
// for a look at the pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "editing/gui/PrintingWindows.h"
#include "editing/gui/W2ReportsWindows.h"
#include "platform/report/gui/ReportRenderer.h"
#include "w2reports/W2Fixture.h"

namespace taxloom::testing {
namespace {

QString outputDir() {
    static QTemporaryDir temp;
    QByteArray keep = qgetenv("TAXLOOM_W2REPORTS_PDF_DIR");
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
    // The PDF keeps the font's ligatures ("Whitfield" reads back with U+FB01).
    f.text.replace(QChar(0xFB00), "ff").replace(QChar(0xFB01), "fi").replace(QChar(0xFB02), "fl");
    return f;
}

QString pdfPath(const std::string& name) {
    QString pdf = outputDir() + "/" + QString::fromStdString(name) + ".pdf";
    QFile::remove(pdf);
    return pdf;
}

class W2ReportsPdf : public W2Fixture {
protected:
    PdfFacts printReport(const std::string& toPrint) {
        setParam("Report To Print", toPrint);
        std::string name = "W2 " + toPrint;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
        const QString pdf = pdfPath(name);
        PrintW2Reports(*board, PdfOutput(pdf), {});
        for (const auto& m : ui.messages) ADD_FAILURE() << "message: " << m.text;
        if (!QFile::exists(pdf)) {
            ADD_FAILURE() << "no PDF written for " << toPrint;
            return {};
        }
        return readPdf(pdf);
    }
};

void expectShows(const PdfFacts& f, const std::vector<std::string>& texts) {
    for (const std::string& s : texts)
        EXPECT_TRUE(f.text.contains(QString::fromStdString(s))) << "missing \"" << s << "\" in\n"
                                                                << f.text.toStdString();
}

TEST_F(W2ReportsPdf, EveryReport) {
    setParam("Employer Contact Name", "Ann Smith");
    struct Case {
        std::string toPrint;
        int pages;
        std::vector<std::string> mustShow;
    };
    const std::vector<Case> cases = {
        {"Soc Sec Summary",
         1,
         {"W2 Social Security Summary", kEmployerName, "Carter, Anne", "XXX-XX-6789", "250,000.00", "450.00",
          "480,000.55", "Totals: 3 employees"}},
        {"Soc Sec Summary (SSN)", 1, {kEmployerName, "O'Neal, Brian", "400-00-2222", "20,500.00"}},
        {"Soc Sec Summary by State",
         1,
         {"Wages - Social Security", kEmployerName, "State: KY", "State: OH", "Whitfield, Dora", "30,000.55",
          "450,000.00"}},
        {"State Summary",
         1,
         {"W2 State Detail", kEmployerName, "O'Neal, Brian", "30,000.55", "481,000.55", "21,620.00"}},
        {"Local Summary", 1, {"W2 Local Detail", "Wage - See State Report", "KY -- Lexington", "5,625.00"}},
        {"W3",
         1,
         {"Form W-3", kEmployerName, "61-1234567", "1200 Paris Pike", "480,000.55", "481,000.55", "21,620.00",
          "250,000.00", "5,625.00", "22,250.00", "Ann Smith"}},
        {"Instructions", 1, {"Notice to Employee", "Codes used in box 12", "Designated Roth contributions"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toPrint);
        PdfFacts f = printReport(c.toPrint);
        EXPECT_EQ(f.pages, c.pages);
        expectShows(f, c.mustShow);
        if (c.toPrint != "Soc Sec Summary (SSN)") {
            EXPECT_FALSE(f.text.contains("123-45-6789"));
        }
    }
}

// The column captions of the summaries print at their own size: a caption
// too long for its column (the Medicare ones) takes two lines rather than a
// font too small to read.
TEST_F(W2ReportsPdf, SummaryCaptionsKeepTheirSize) {
    for (const char* toPrint : {"Soc Sec Summary", "Soc Sec Summary by State"}) {
        SCOPED_TRACE(toPrint);
        setParam("Report To Print", toPrint);
        int printed = 0;
        PrintW2Reports(*board,
                       [&](const report::ReportTemplate& r, const std::string&) {
                           ++printed;
                           const report::RenderedReport pages = r.render();
                           ASSERT_FALSE(pages.pages.empty());
                           const std::string all = pages.allText();
                           EXPECT_NE(all.find("Box 5 Medicare Wages"), std::string::npos);
                           for (const std::string& t : report::shrunkTexts(pages, 0))
                               ADD_FAILURE() << "set smaller: " << t;
                       },
                       {});
        EXPECT_EQ(printed, 1);
    }
}

TEST_F(W2ReportsPdf, FormsThroughThePrintReportsWindow) {
    setParam("Report To Print", "W2 Universal");
    const QString onePdf = pdfPath("W2-Universal-Whitfield");
    {
        auto* w = new TfrmPrintEmpSel(*board, PdfOutput(onePdf));
        EXPECT_EQ(w->objectName(), "frmPrintEmpSel");
        EXPECT_EQ(w->windowTitle(), "Print Reports");
        auto* list = w->findChild<QListWidget*>("lstPeople");
        auto* all = w->findChild<QCheckBox*>("chkPrintAll");
        auto* print = w->findChild<QPushButton*>("btnPrint");
        ASSERT_TRUE(list && all && print);
        EXPECT_FALSE(list->isEnabled());
        EXPECT_TRUE(all->isChecked());
        EXPECT_EQ(all->text(), "Print ALL");
        EXPECT_EQ(print->text(), "Print");
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), "Carter, Anne");
        EXPECT_EQ(list->item(2)->text(), "Whitfield, Dora");
        all->click();  // unticks "Print ALL"
        EXPECT_TRUE(list->isEnabled());
        all->click();
        EXPECT_FALSE(list->isEnabled());
        all->click();
        list->item(2)->setCheckState(Qt::Checked);
        QPointer<TfrmPrintEmpSel> guard(w);
        print->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull()) << "the window did not free itself";
    }
    for (const auto& m : ui.messages) ADD_FAILURE() << "message: " << m.text;
    PdfFacts one = readPdf(onePdf);
    EXPECT_EQ(one.pages, 1);
    expectShows(one, {"Form W-2", "Wage and Tax Statement", "2021", kEmployerName, "61-1234567", "Dora Whitfield",
                      "400-00-3333", "300 River Drive", "Cincinnati, OH 45202", "30,000.55", "1,500.00", "250.00",
                      "Copy B", "Copy C", "55-1234", "600.00"});
    EXPECT_FALSE(one.text.contains("Carter"));

    // Every employee, state and locality: Carter has two states.
    const QString allPdf = pdfPath("W2-Universal-All");
    PrintW2Forms(*board, true, {}, PdfOutput(allPdf));
    PdfFacts every = readPdf(allPdf);
    EXPECT_EQ(every.pages, 4);
    expectShows(every, {"Anne M Carter", "Brian O'Neal", "19,500.00", "250,000.00", "Lexington", "5,625.00",
                        "Box 12 (continued): DD 7200.50", "KY OCC 1250.00"});

    setParam("Report To Print", "W2 2up Preprinted");
    const QString upPdf = pdfPath("W2-2up-All");
    PrintW2Forms(*board, true, {}, PdfOutput(upPdf));
    PdfFacts up = readPdf(upPdf);
    EXPECT_EQ(up.pages, 2);
    expectShows(up, {kEmployerName, "Anne M Carter", "Dora Whitfield", "200,000.00"});
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(W2ReportsPdf, UntickedListWithNobodyChosenWarnsAndPrintsNothing) {
    setParam("Report To Print", "W2 Universal");
    const QString pdf = pdfPath("W2-nobody");
    auto* w = new TfrmPrintEmpSel(*board, PdfOutput(pdf));
    w->chkPrintAll->click();
    w->btnPrint->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFile::exists(pdf));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, MessageKind::Information);
}

}  // namespace
}  // namespace taxloom::testing

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
