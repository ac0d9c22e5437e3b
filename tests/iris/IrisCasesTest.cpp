// The IRIS returns of the payees a January filing meets: a withholding with
// payments on two forms, interest with tax withheld, a payee abroad, the
// street on either address line, the employer's second line, names at the
// limits, payees under the threshold, a Tax Year not the data's. Every file
// written is read back and checked against the schema facts
// (IrisSchemaCheck.h) and the portal's template (PortalTemplateCheck.h).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "IrisFixture.h"
#include "IrisSchemaCheck.h"
#include "PortalTemplateCheck.h"
#include "mainwindow/LoadedYear.h"

namespace taxloom::testing {
namespace {

class IrisCases : public IrisTest {
public:
    // The cases' data steps reach the fixture through a reference.
    using IrisTest::amounts;
    using IrisTest::db;

    // A payee with the address lines and country given.
    void payee(int id, const std::string& name, const std::string& first, const std::string& last,
               const std::string& tin, const std::vector<std::string>& lines, const std::string& city,
               const std::string& state, const std::string& zip, const std::string& country = "") {
        std::vector<std::string> l = lines;
        l.resize(4);
        db::execSql(db,
                    "INSERT INTO Vendor (Id, Name, FirstName, LastName, TaxId, Add1, Add2, Add3, Add4, City, State, "
                    "Zip, Country) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {id, name, first, last, tin, l[0], l[1], l[2], l[3], city, state, zip, country});
    }

protected:
    // The XML written and its details by recipient TIN; both files checked.
    struct Written {
        pugi::xml_document doc;
        std::map<std::string, pugi::xml_node> byTin;
        std::map<std::string, std::map<std::string, std::string>> csvByTin;
        pugi::xml_node totals;
    };
    void read(Written& w, const std::string& form) {
        const std::string xml = slurp(proposal.path);
        EXPECT_EQ(irischeck::Problems(xml, "1099" + form), std::vector<std::string>{});
        ASSERT_TRUE(w.doc.load_string(xml.c_str()));
        pugi::xml_node grp = w.doc.document_element().child("IRSubmission1Grp");
        for (pugi::xml_node d : grp.child("IRSubmission1Detail").children())
            w.byTin[d.child("RecipientDetail").child_value("TIN")] = d;
        w.totals = grp.child("IRSubmission1Header").child("IRSubmission1FormTotals").first_child();
        const std::string csv = slurp(csvFiles().at(0));
        if (form != "INT") {
            EXPECT_EQ(portalcheck::Problems(csv, "1099-" + form), std::vector<std::string>{});
        }
        for (const auto& row : csvRows(csv)) {
            std::string tin;
            for (char c : row.at("Recipient Taxpayer ID Number"))
                if (c != '-') tin += c;
            w.csvByTin[tin] = row;
        }
    }
    void clearFiles() {
        for (const auto& f : std::filesystem::directory_iterator(dir))
            if (f.path().extension() == ".csv" || f.path().extension() == ".xml") std::filesystem::remove(f.path());
    }
};

// ---- Withholding: once, on the form it was withheld from ---------------------------

TEST_F(IrisCases, AWithholdingSharedByTwoFormsIsReportedOnceOnTheFormTheClerkNames) {
    payee(1, "Cobalt Studio LLC", "", "", "31-1234567", {"Cobalt Studio LLC", "12 Pier Rd"}, "Dover", "DE", "19901");
    amounts(1, {{7, "9600"}, {1, "2800"}, {4, "7323.45"}, {15, "1900"}});
    ui.answers.push_back(false);  // not from the 1099-NEC payments: from the 1099-MISC ones
    ASSERT_TRUE(processAndExport()) << (ui.messages.empty() ? "" : ui.messages.back().text);
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_NE(ui.questions[0].find("payee \"Cobalt Studio LLC\" (vendor 1)"), std::string::npos) << ui.questions[0];
    EXPECT_NE(ui.questions[0].find("federal income tax withheld of 7,323.45 and state tax withheld of 1,900.00"),
              std::string::npos);
    Written nec;
    read(nec, "NEC");
    pugi::xml_node d = nec.byTin.at("311234567");
    EXPECT_STREQ(d.child_value("NonemployeeCompensationAmt"), "9600.00");
    EXPECT_FALSE(d.child("FederalIncomeTaxWithheldAmt"));
    EXPECT_FALSE(d.child("StateLocalTaxGrp"));
    EXPECT_FALSE(nec.totals.child("FederalIncomeTaxWithheldAmt"));
    EXPECT_EQ(nec.csvByTin.at("311234567").at("Box 4 - Federal income tax withheld"), "");
    EXPECT_EQ(nec.csvByTin.at("311234567").at("State 1 - State Tax Withheld"), "");

    clearFiles();
    set("1099 Report Type", "1099-MISC");
    set("1099 Report to Print", "Summary");
    ASSERT_TRUE(processAndExport());
    EXPECT_EQ(ui.questions.size(), 1u);  // the answer is kept
    Written misc;
    read(misc, "MISC");
    d = misc.byTin.at("311234567");
    EXPECT_STREQ(d.child_value("RentAmt"), "2800.00");
    EXPECT_STREQ(d.child_value("FederalIncomeTaxWithheldAmt"), "7323.45");
    EXPECT_STREQ(d.child("StateLocalTaxGrp").child("StateTaxGrp").child_value("StateTaxWithheldAmt"), "1900.00");
    EXPECT_STREQ(misc.totals.child_value("FederalIncomeTaxWithheldAmt"), "7323.45");
    EXPECT_EQ(misc.csvByTin.at("311234567").at("Box 4 - Federal income tax withheld"), "7323.45");
    EXPECT_EQ(misc.csvByTin.at("311234567").at("State 1 - State Tax Withheld"), "1900.00");
    EXPECT_EQ(misc.csvByTin.at("311234567").at("State 1"), "DE");
}

// ---- One payee each: what its return carries ----------------------------------------

TEST_F(IrisCases, EachPayeeReturnCarriesItsAddressNameAndAmounts) {
    struct Case {
        const char* what;
        const char* kind;  // the 1099 Report Type
        std::function<void(IrisCases&)> data;
        // The payee's XML detail and CSV row.
        std::function<void(pugi::xml_node, const std::map<std::string, std::string>&, pugi::xml_node)> check;
    };
    const std::vector<Case> cases = {
        {"interest with tax withheld", "1099-INT",
         [](IrisCases& t) {
             t.payee(1, "Harbor Savings", "", "", "31-1234567", {"9 Bank St"}, "Dover", "DE", "19901");
             db::execSql(t.db, "INSERT INTO Misc1099 (Id, Interest, Box4) VALUES (1, 812.40, 123.45)");
         },
         [](pugi::xml_node d, const std::map<std::string, std::string>& row, pugi::xml_node totals) {
             EXPECT_STREQ(d.child_value("InterestIncomeAmt"), "812.40");
             EXPECT_STREQ(d.child_value("FederalIncomeTaxWithheldAmt"), "123.45");
             EXPECT_STREQ(totals.child_value("FederalIncomeTaxWithheldAmt"), "123.45");
             EXPECT_EQ(row.at("Box 1 - Interest income"), "812.40");
             EXPECT_EQ(row.at("Box 4 - Federal income tax withheld"), "123.45");
         }},
        {"a payee abroad", "1099-NEC",
         [](IrisCases& t) {
             t.payee(1, "Maple Leaf Design", "", "", "31-1234567", {"Maple Leaf Design", "200 King St W"}, "Toronto",
                     "ON", "M5V 2T6", "Canada");
             t.amounts(1, {{7, "4100"}});
         },
         [](pugi::xml_node d, const std::map<std::string, std::string>& row, pugi::xml_node) {
             pugi::xml_node a = d.child("RecipientDetail").child("MailingAddressGrp").child("ForeignAddress");
             ASSERT_TRUE(a);
             EXPECT_STREQ(a.child_value("AddressLine1Txt"), "200 King St W");
             EXPECT_STREQ(a.child_value("CityNm"), "Toronto");
             EXPECT_STREQ(a.child_value("ProvinceOrStateNm"), "ON");
             EXPECT_STREQ(a.child_value("CountryCd"), "CA");
             EXPECT_STREQ(a.child_value("ForeignPostalCd"), "M5V 2T6");
             EXPECT_EQ(row.at("Recipient Country"), "CA");
             EXPECT_EQ(row.at("Recipient State/Province/Territory"), "ON");
             EXPECT_EQ(row.at("Recipient ZIP/Postal Code"), "M5V 2T6");
         }},
        {"a payee in Germany (an IRS code other than the ISO one)", "1099-NEC",
         [](IrisCases& t) {
             t.payee(1, "Berg GmbH", "", "", "31-1234567", {"Hauptstrasse 5"}, "Berlin", "", "10115", "Germany");
             t.amounts(1, {{7, "4100"}});
         },
         [](pugi::xml_node d, const std::map<std::string, std::string>& row, pugi::xml_node) {
             pugi::xml_node a = d.child("RecipientDetail").child("MailingAddressGrp").child("ForeignAddress");
             EXPECT_STREQ(a.child_value("CountryCd"), "GM");
             EXPECT_FALSE(a.child("ProvinceOrStateNm"));
             EXPECT_EQ(row.at("Recipient Country"), "GM");
         }},
        {"the street on line 1, the suite on line 2", "1099-NEC",
         [](IrisCases& t) {
             t.payee(1, "Oak Partners", "", "", "31-1234567", {"500 Oak Avenue", "Suite 210"}, "Dover", "DE", "19901");
             t.amounts(1, {{7, "4100"}});
         },
         [](pugi::xml_node d, const std::map<std::string, std::string>& row, pugi::xml_node) {
             pugi::xml_node a = d.child("RecipientDetail").child("MailingAddressGrp").child("USAddress");
             EXPECT_STREQ(a.child_value("AddressLine1Txt"), "500 Oak Avenue");
             EXPECT_STREQ(a.child_value("AddressLine2Txt"), "Suite 210");
             EXPECT_EQ(row.at("Recipient Address Line 1"), "500 Oak Avenue");
             EXPECT_EQ(row.at("Recipient Address Line 2"), "Suite 210");
         }},
        {"the name on line 1 (with other signs), the street on line 2", "1099-NEC",
         [](IrisCases& t) {
             t.payee(1, "Smith & Sons, Inc.", "", "", "31-1234567", {"SMITH & SONS INC", "77 Elm St"}, "Dover", "DE",
                     "19901");
             t.amounts(1, {{7, "4100"}});
         },
         [](pugi::xml_node d, const std::map<std::string, std::string>&, pugi::xml_node) {
             pugi::xml_node a = d.child("RecipientDetail").child("MailingAddressGrp").child("USAddress");
             EXPECT_STREQ(a.child_value("AddressLine1Txt"), "77 Elm St");
             EXPECT_FALSE(a.child("AddressLine2Txt"));
         }},
        {"three street lines over two", "1099-NEC",
         [](IrisCases& t) {
             t.payee(1, "Oak Partners", "", "", "31-1234567",
                     {"Oak Partners", "500 Oak Avenue", "Building C East Wing", "Suite 210"}, "Dover", "DE", "19901");
             t.amounts(1, {{7, "4100"}});
         },
         [](pugi::xml_node d, const std::map<std::string, std::string>&, pugi::xml_node) {
             pugi::xml_node a = d.child("RecipientDetail").child("MailingAddressGrp").child("USAddress");
             EXPECT_STREQ(a.child_value("AddressLine1Txt"), "500 Oak Avenue Building C East Wing");
             EXPECT_STREQ(a.child_value("AddressLine2Txt"), "Suite 210");
         }},
        {"a person's names of 20 letters", "1099-NEC",
         [](IrisCases& t) {
             t.payee(1, "", "Maximiliana-Theodora", "Featherstonehaughsen", "311-23-4567", {"4 Elm St"}, "Dover", "DE",
                     "19901");
             t.amounts(1, {{7, "4100"}});
         },
         [](pugi::xml_node d, const std::map<std::string, std::string>& row, pugi::xml_node) {
             EXPECT_STREQ(d.child("RecipientDetail").child("PersonName").child_value("PersonFirstNm"),
                          "Maximiliana-Theodora");
             EXPECT_EQ(row.at("Recipient Name Type"), "I");
             EXPECT_EQ(row.at("Recipient TIN Type"), "SSN");
             EXPECT_EQ(row.at("Recipient Taxpayer ID Number"), "311-23-4567");
             EXPECT_EQ(row.at("Recipient Last Name (Surname)"), "Featherstonehaughsen");
         }},
        {"a business name of 41 characters, over the portal's 40", "1099-NEC",
         [](IrisCases& t) {
             t.payee(1, "Northeastern Regional Landscaping Service", "", "", "31-1234567", {"4 Elm St"}, "Dover", "DE",
                     "19901");
             t.amounts(1, {{7, "4100"}});
         },
         [](pugi::xml_node d, const std::map<std::string, std::string>& row, pugi::xml_node) {
             EXPECT_STREQ(d.child("RecipientDetail").child("BusinessName").child_value("BusinessNameLine1Txt"),
                          "Northeastern Regional Landscaping Service");
             EXPECT_EQ(row.at("Recipient Business or Entity Name Line 1") + " " +
                           row.at("Recipient Business or Entity Name Line 2"),
                       "Northeastern Regional Landscaping Service");
             EXPECT_EQ(row.at("Recipient Name Type"), "B");
             EXPECT_EQ(row.at("Recipient TIN Type"), "EIN");
             EXPECT_EQ(row.at("Recipient Taxpayer ID Number"), "31-1234567");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        set("1099 Report Type", c.kind);
        set("1099 Report to Print", "Summary");
        // The employer's address on two lines, its street on the first.
        db::execSql(db, "UPDATE Company SET sLegalAddr2 = 'Suite 200'");
        c.data(*this);
        ASSERT_TRUE(processAndExport()) << (ui.messages.empty() ? "" : ui.messages.back().text);
        const std::string form = std::string(c.kind).substr(5);
        Written w;
        read(w, form);
        ASSERT_EQ(w.byTin.size(), 1u);
        c.check(w.byTin.begin()->second, w.csvByTin.begin()->second, w.totals);
        pugi::xml_node issuer = w.doc.document_element()
                                    .child("IRSubmission1Grp")
                                    .child("IRSubmission1Header")
                                    .child("IssuerDetail")
                                    .child("MailingAddressGrp")
                                    .child("USAddress");
        EXPECT_STREQ(issuer.child_value("AddressLine1Txt"), "400 Harbor Rd");
        EXPECT_STREQ(issuer.child_value("AddressLine2Txt"), "Suite 200");
        const auto& row = w.csvByTin.begin()->second;
        EXPECT_EQ(row.at("Form Type"), "1099-" + form);
        EXPECT_EQ(row.at("Payer TIN Type"), "EIN");
        EXPECT_EQ(row.at("Payer Taxpayer ID Number"), "51-2345678");
        EXPECT_EQ(row.at("Payer Address Line 2"), "Suite 200");
    }
}

// ---- What is refused, naming the payee ----------------------------------------------

TEST_F(IrisCases, APayeeThatCannotBeFiledIsNamedAndNoFileIsWritten) {
    struct Case {
        const char* what;
        std::function<void(IrisCases&)> data;
        const char* named;
    };
    const std::vector<Case> cases = {
        {"a first name of 21 letters",
         [](IrisCases& t) {
             t.payee(1, "", "Maximiliana-Theodoras", "Lee", "311-23-4567", {"4 Elm St"}, "Dover", "DE", "19901");
         },
         "The first name of payee \"Maximiliana-Theodoras Lee\" (vendor 1), \"Maximiliana-Theodoras\", has 21 "
         "characters"},
        {"a country the program has no code of",
         [](IrisCases& t) {
             t.payee(1, "Far Away Ltd", "", "", "31-1234567", {"1 Road"}, "Nowhere", "", "99", "Atlantis");
         },
         "payee \"Far Away Ltd\" (vendor 1)'s country \"Atlantis\""},
        {"an address of the name alone",
         [](IrisCases& t) {
             t.payee(1, "Cobalt Studio LLC", "", "", "31-1234567", {"Cobalt Studio LLC"}, "Dover", "DE", "19901");
         },
         "payee \"Cobalt Studio LLC\" (vendor 1)'s address has no street line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.data(*this);
        amounts(1, {{7, "4100"}});
        board->btnProcess.enabled = true;
        board->btnProcessClick();
        EXPECT_FALSE(board->btnExport.enabled);
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_NE(ui.messages.back().text.find(c.named), std::string::npos) << ui.messages.back().text;
        EXPECT_TRUE(csvFiles().empty());
    }
}

// ---- Process's questions ----------------------------------------------------------------

TEST_F(IrisCases, PayeesUnderTheThresholdAreNamedAndFiledOnlyWhenTheClerkSaysSo) {
    payee(1, "Small Job Co", "", "", "31-1111111", {"1 Elm St"}, "Dover", "DE", "19901");
    payee(2, "Almost There Co", "", "", "31-2222222", {"2 Elm St"}, "Dover", "DE", "19901");
    payee(3, "Threshold Co", "", "", "31-3333333", {"3 Elm St"}, "Dover", "DE", "19901");
    payee(4, "Withheld Co", "", "", "31-4444444", {"4 Elm St"}, "Dover", "DE", "19901");
    amounts(1, {{7, "599.99"}});
    amounts(2, {{7, "1999.99"}});
    amounts(3, {{7, "2000"}});
    amounts(4, {{7, "300"}, {4, "72"}});  // tax withheld: a return is required
    for (const bool file : {false, true}) {
        SCOPED_TRACE(file ? "Yes" : "No");
        clearFiles();
        ui.questions.clear();
        ui.answers.push_back(file);
        ASSERT_TRUE(processAndExport()) << (ui.messages.empty() ? "" : ui.messages.back().text);
        ASSERT_EQ(ui.questions.size(), 1u);
        const std::string& q = ui.questions[0];
        EXPECT_NE(q.find("2 payees were paid less than 2,000.00 on the 1099-NEC in 2026"), std::string::npos) << q;
        EXPECT_NE(q.find("payee \"Small Job Co\" (vendor 1) 599.99"), std::string::npos) << q;
        EXPECT_NE(q.find("payee \"Almost There Co\" (vendor 2) 1,999.99"), std::string::npos) << q;
        EXPECT_EQ(q.find("Threshold Co"), std::string::npos);
        EXPECT_EQ(q.find("Withheld Co"), std::string::npos);
        Written w;
        read(w, "NEC");
        EXPECT_EQ(w.byTin.size(), file ? 4u : 2u);
        EXPECT_EQ(w.byTin.count("311111111") + w.byTin.count("312222222"), file ? 2u : 0u);
        EXPECT_EQ(w.csvByTin.size(), w.byTin.size());
        EXPECT_STREQ(w.totals.child_value("NonemployeeCompensationAmt"), file ? "4899.98" : "2300.00");
    }
}

TEST_F(IrisCases, ATaxYearOtherThanTheDataLoadedAsksNamingBoth) {
    payee(1, "Cobalt Studio LLC", "", "", "31-1234567", {"12 Pier Rd"}, "Dover", "DE", "19901");
    amounts(1, {{7, "4100"}});
    // Data of 2026, the Tax Year 2025: a FIRE file of 2026 payments.
    board->txtLateYr.text = "2026";
    KeepLoadYear(*board, 2026);
    set("Tax Year", "2025");
    ui.answers.push_back(false);
    board->btnProcess.enabled = true;
    board->btnProcessClick();
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_NE(ui.questions[0].find("The 1099 data loaded is of 2026, and the \"Tax Year\" is 2025"), std::string::npos)
        << ui.questions[0];
    EXPECT_FALSE(board->btnExport.enabled);
    EXPECT_EQ(db::scalar(db, "SELECT count(*) FROM wrkFileOut").asInt(), 0);
    // The year of the data asks nothing.
    ui.questions.clear();
    set("Tax Year", "2026");
    board->btnProcess.enabled = true;
    board->btnProcessClick();
    EXPECT_TRUE(ui.questions.empty()) << ui.questions.front();
    EXPECT_TRUE(board->btnExport.enabled);
}

// ---- Export: the portal files need no A2A identity -------------------------------

TEST_F(IrisCases, WithoutASoftwareIdThePortalFilesAreWrittenAloneAndTypingItNeedsNoNewProcess) {
    payee(1, "Cobalt Studio LLC", "", "", "31-1234567", {"12 Pier Rd"}, "Dover", "DE", "19901");
    amounts(1, {{7, "4100"}});
    set("IRIS Software ID", "");
    set("Transmitter Control Code", "");
    board->btnProcess.enabled = true;
    board->btnProcessClick();
    ASSERT_TRUE(board->btnExport.enabled);
    ui.answers.push_back(true);  // the portal files alone
    result = {};
    board->btnExportClick();
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_FALSE(std::filesystem::exists(proposal.path));
    ASSERT_EQ(csvFiles().size(), 1u);
    EXPECT_EQ(portalcheck::Problems(slurp(csvFiles()[0]), "1099-NEC"), std::vector<std::string>{});
    EXPECT_NE(ui.questions.back().find("Write the Taxpayer Portal CSV files alone?"), std::string::npos);
    EXPECT_NE(result.message.find("no A2A XML"), std::string::npos) << result.message;

    // The Software ID typed after Process: Export stays, and builds the XML.
    clearFiles();
    set("IRIS Software ID", "26TLS001");
    set("Transmitter Control Code", "12ABC");
    EXPECT_TRUE(board->btnExport.enabled);
    EXPECT_FALSE(board->btnProcess.enabled);
    result = {};
    board->btnExportClick();
    ASSERT_TRUE(result.ok) << result.message << (ui.messages.empty() ? "" : ui.messages.back().text);
    EXPECT_EQ(irischeck::Problems(slurp(proposal.path), "1099NEC"), std::vector<std::string>{});
    // A Software ID of another year is refused, naming its row.
    set("IRIS Software ID", "25TLS001");
    result = {};
    board->btnExportClick();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(ui.messages.back().text.find("beginning with 26"), std::string::npos) << ui.messages.back().text;
}

}  // namespace
}  // namespace taxloom::testing
