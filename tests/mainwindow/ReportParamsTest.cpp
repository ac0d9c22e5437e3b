// The parameter grid: rows, filing codes, the W-2 and 1099 set-ups, their
// stored values and the grid's events.
#include <gtest/gtest.h>

#include "BoardFixture.h"
#include "platform/ini/IniFile.h"

namespace taxloom::testing {

TEST(ParamGrid, FilingCodesOfPickListRowsOnly) {
    ParamGrid g;
    AddParamRow(g, "Preparer Code", "Self-Prepared", "Preparer");
    AddParamRow(g, "Terminating Business", "No", "YesNo");
    AddParamRow(g, "1099 Report Type", "1099-INT", "1099Type");
    AddParamRow(g, "Tax Jurisdiction Code", "W-2", "TaxJuri");
    AddParamRow(g, "Kind of Employer", "State and Local Tax Exempt", "KindOfEmp");
    AddParamRow(g, "Filing Cycle", "Split Monthly", "FilingCycle");
    AddParamRow(g, "Contact Name", "Other");  // free text that happens to be a pick-list entry
    AddParamRow(g, "Account No.", "Yes");
    AddParamRow(g, "Preparer Code", "Service Bureau", "Preparer");  // a second copy: lookups read the first
    EXPECT_EQ(GetParamValue(g, "Preparer Code"), "L");
    EXPECT_EQ(GetParamValue(g, "preparer code"), "L");
    EXPECT_EQ(GetParamValue(g, "Terminating Business"), "0");
    EXPECT_EQ(GetParamValue(g, "1099 Report Type"), "6");
    EXPECT_EQ(GetParamValue(g, "Tax Jurisdiction Code"), " ");
    EXPECT_EQ(GetParamValue(g, "Kind of Employer"), "Y");
    EXPECT_EQ(GetParamValue(g, "Filing Cycle"), "B");
    EXPECT_EQ(GetParamValue(g, "Contact Name"), "Other");
    EXPECT_EQ(GetParamValue(g, "Account No."), "Yes");
    EXPECT_EQ(GetParamValue(g, "Time Period"), "");
}

TEST(ParamGrid, KindsGiveReadOnlyPickLists) {
    ParamGrid g;
    int changes = 0;
    g.onChange = [&] { ++changes; };
    AddParamRow(g, "W2 File", "", "States");
    AddParamRow(g, "1099 File", "", "1099States");
    AddParamRow(g, "Contact", "x");
    AddParamRow(g, "Odd", "", "NoSuchKind");
    EXPECT_EQ(changes, 4);  // every append is a change of the grid
    const auto& states = g.rows()[0].pickList;
    ASSERT_EQ(states.size(), 44u);
    EXPECT_EQ(states.front(), "Social Security");
    EXPECT_NE(std::find(states.begin(), states.end(), "PR"), states.end());
    const auto& irs = g.rows()[1].pickList;
    EXPECT_EQ(irs.front(), "IRS");
    EXPECT_EQ(std::find(irs.begin(), irs.end(), "PR"), irs.end());
    EXPECT_FALSE(g.rows()[2].readOnly);
    EXPECT_TRUE(g.rows()[3].readOnly);
    EXPECT_TRUE(g.rows()[3].pickList.empty());
}

TEST_F(BoardTest, W2SetUpRowsAndStoredValues) {
    // Stored by an earlier Process; the submitter keys share the section.
    {
        IniFile ini(board->folders.IniPath);
        ini.writeString("Data", "City", "Dover");
        ini.writeString("Data", "Preparer Code", "Self-Prepared");
        ini.writeString("Data", "Kind of Employer", "None Apply");
        ini.writeString("Data", "Submitter EIN", "999999999");  // never loaded into the grid
    }
    board->W2Processed = false;
    ASSERT_TRUE(board->chooseYearly("W2"));
    auto c = captions();
    ASSERT_EQ(c.size(), 26u);
    EXPECT_EQ(c.front(), "Submitter EIN");
    EXPECT_EQ(c[22], "Employer Signature PIN");
    EXPECT_EQ(c[23], "W2 File");
    EXPECT_EQ(c.back(), "Tax Year");
    EXPECT_EQ(board->veRpt.value("Tax Year"), "2021");
    EXPECT_EQ(board->veRpt.value("Submitter EIN"), "123456789");
    EXPECT_EQ(board->veRpt.value("Contact Name"), "Ann Smith");
    EXPECT_EQ(board->veRpt.value("City"), "Dover");
    EXPECT_EQ(board->veRpt.value("State"), "");  // not stored under Data: comes back empty
    EXPECT_EQ(board->GetParamValue("Preparer Code"), "L");
    EXPECT_EQ(board->GetParamValue("Kind of Employer"), "N");
    // Not excluded from loading: the employer contact loses its default.
    EXPECT_EQ(board->veRpt.value("Employer Contact Name"), "");
    EXPECT_TRUE(board->UseEFW2Format);
    EXPECT_EQ(board->CurrentReport, 100);
    EXPECT_EQ(board->lblVal.text, "W2 Filing Parameters:");
    EXPECT_TRUE(board->veRpt.visible);
    EXPECT_TRUE(board->btnProcess.visible && board->btnProcess.enabled);
    EXPECT_TRUE(board->btnExport.visible);
    EXPECT_FALSE(board->btnExport.enabled);
    EXPECT_FALSE(board->btnPrint.enabled);
    EXPECT_FALSE(board->grpPrint.visible);
    EXPECT_TRUE(board->chkElecFile.checked);
    EXPECT_EQ(ui.lastStatus(), "Enter W2 Reports data in the fields as necessary and click Process");
}

TEST_F(BoardTest, SaveKeepsSubmitterKeysAndSkipsExcludedRows) {
    {
        IniFile ini(board->folders.IniPath);
        ini.writeString("Data", "City", "Dover");
        ini.writeString("Data", "State", "DE");
        ini.writeString("Data", "Zip", "19901");
    }
    board->chooseYearly("W2");
    board->veRpt.setValue("City", "Elsewhere");
    board->veRpt.setValue("Submitter EIN", "111111111");
    board->veRpt.setValue("Report To Print", "W3");
    board->veRpt.setValue("Terminating Business", "No");
    board->SaveParamsToIni(board->veRpt, "Data");
    IniFile ini(board->folders.IniPath);
    EXPECT_EQ(ini.readString("Data", "City"), "Dover");
    EXPECT_EQ(ini.readString("Data", "State"), "DE");
    EXPECT_FALSE(ini.valueExists("Data", "Submitter EIN"));
    EXPECT_FALSE(ini.valueExists("Data", "Tax Year"));
    EXPECT_EQ(ini.readString("Data", "Report To Print"), "W3");
    EXPECT_EQ(ini.readString("Data", "Terminating Business"), "No");  // as shown, not mapped
}

TEST_F(BoardTest, W2FileAddsItsRowsOnce) {
    board->chooseYearly("W2");
    const size_t base = board->veRpt.rowCount();
    board->btnProcess.enabled = false;
    board->veRpt.setValue("W2 File", "IN");
    EXPECT_TRUE(board->btnProcess.enabled);
    EXPECT_EQ(board->veRpt.rowCount(), base + 1);
    board->veRpt.setValue("W2 File", "MD");
    EXPECT_EQ(board->veRpt.rowCount(), base + 1 + 9);
    board->veRpt.setValue("W2 File", "IN");
    board->veRpt.setValue("W2 File", "MD");
    EXPECT_EQ(board->veRpt.rowCount(), base + 10);  // nothing appended twice
    EXPECT_EQ(board->veRpt.value("MD MW508 2. Withholding Tax"), "0");
    EXPECT_TRUE(board->veRpt.row("MD Central Reg No")->readOnly);
    board->veRpt.setValue("W2 File", "ID");
    EXPECT_TRUE(board->veRpt.row("Filing Cycle")->readOnly);
    board->veRpt.setValue("W2 File", "Social Security");
    EXPECT_EQ(board->veRpt.rowCount(), base + 10 + 8);
}

TEST_F(BoardTest, StoredW2FileAppendsRowsThatKeepInitialValues) {
    {
        IniFile ini(board->folders.IniPath);
        ini.writeString("Data", "W2 File", "MD");
        ini.writeString("Data", "MD MW508 Rep Name", "Bob");
    }
    board->chooseYearly("W2");
    EXPECT_EQ(board->veRpt.value("W2 File"), "MD");
    ASSERT_GE(board->veRpt.find("MD MW508 Rep Name"), 25);
    EXPECT_EQ(board->veRpt.value("MD MW508 Rep Name"), "");
}

TEST_F(BoardTest, W2RowChangesAndArchiveMode) {
    board->chooseYearly("W2");
    board->btnProcess.enabled = false;
    board->btnPrint.enabled = board->btnExport.enabled = true;
    board->veRpt.setValue("Contact Phone Ext.", "12");  // not a row that forces a new Process
    EXPECT_FALSE(board->btnProcess.enabled);
    EXPECT_TRUE(board->btnPrint.enabled);
    board->veRpt.setValue("Employment Code", "Household");
    EXPECT_TRUE(board->btnProcess.enabled);
    EXPECT_FALSE(board->btnPrint.enabled);
    EXPECT_FALSE(board->btnExport.enabled);

    board->ArchiveMode = true;
    board->chooseYearly("W2");
    EXPECT_FALSE(board->btnProcess.enabled);
    EXPECT_TRUE(board->btnPrint.enabled);
    EXPECT_TRUE(board->btnExport.enabled);
    board->veRpt.setValue("Preparer Code", "Other");
    EXPECT_FALSE(board->btnProcess.enabled);
    EXPECT_TRUE(board->btnExport.enabled);
}

TEST_F(BoardTest, SuspendedChangesDoNothing) {
    board->chooseYearly("W2");
    board->ParamChangeSuspended = true;
    const size_t n = board->veRpt.rowCount();
    board->veRpt.setValue("W2 File", "MD");
    EXPECT_EQ(board->veRpt.rowCount(), n);
}

TEST_F(BoardTest, W2ChoiceWithProcessedRecordsDisablesExportAndPrint) {
    db::execSql(db, "INSERT INTO [W2-RW] (EmpKey) VALUES (1)");
    board->chooseYearly("W2");
    EXPECT_FALSE(board->btnPrint.enabled);
    EXPECT_FALSE(board->btnExport.enabled);
}

// The W-2 and 1099 "Tax Year" is any year of the year rules and starts as
// the load year; a year they do not hold is refused naming those they do.
TEST_F(BoardTest, TaxYearValidation) {
    board->txtLateYr.text = "2025";
    for (const char* report : {"W2", "1099"}) {
        board->chooseYearly(report);
        EXPECT_EQ(board->veRpt.value("Tax Year"), "2025") << report;
    }
    struct Case {
        const char* report;
        const char* typed;
        const char* refusal;  // part of the message, nullptr when accepted
    } cases[] = {
        {"W2", "2026", nullptr},
        {"W2", "2010", nullptr},
        {"W2", "2003",
         "The W-2 Tax Year \"2003\" is not a year of this program's year rules: they cover 2004 to 2026."},
        {"W2", "2027", "they cover 2004 to 2026"},
        {"1099", "2022", nullptr},
        {"1099", "2026", nullptr},
        {"1099", "2027",
         "The 1099 Tax Year \"2027\" is not a year of this program's year rules: they cover 2021 to 2026, and the "
         "forms of 2027 are not in them yet. Enter one of those years."},
        {"1099", "2020", "they cover 2021 to 2026"},
    };
    for (const auto& c : cases) {
        board->chooseYearly(c.report);
        ui.messages.clear();
        board->veRptEdit(static_cast<size_t>(board->veRpt.find("Tax Year")), c.typed);
        // The year stays as typed: Process refuses it too.
        EXPECT_EQ(board->veRpt.value("Tax Year"), c.typed);
        if (c.refusal) {
            ASSERT_EQ(ui.messages.size(), 1u) << c.report << " " << c.typed;
            EXPECT_NE(ui.messages[0].text.find(c.refusal), std::string::npos) << ui.messages[0].text;
        }
        if (!c.refusal) {
            EXPECT_TRUE(ui.messages.empty()) << c.report << " " << c.typed;
        }
        EXPECT_EQ(TaxYearRefusal(c.report == std::string("W2") ? 100 : 1099, c.typed).empty(), c.refusal == nullptr);
    }
    board->chooseYearly("W2");
    board->veRptEdit(static_cast<size_t>(board->veRpt.find("Tax Year")), "20x1");
    EXPECT_TRUE(ui.hasMessage("\"20x1\" is not a valid year: type it with four digits such as 2021."));
    EXPECT_EQ(SSWageBaseOfYear(2025), "176100");
    EXPECT_EQ(SSWageBaseOfYear(2030), "");
}

TEST_F(BoardTest, Setup1099AndItsPickLists) {
    ASSERT_TRUE(board->chooseYearly("1099"));
    auto c = captions();
    ASSERT_EQ(c.size(), 16u);
    EXPECT_EQ(c[3], "Transmitter TIN");
    EXPECT_EQ(c[14], "IRIS Software ID");
    EXPECT_EQ(c[15], "IRIS Schema Version");
    EXPECT_EQ(board->veRpt.value("Transmitter Control Code"), "12ABC");
    EXPECT_EQ(board->lblVal.text, "1099 Misc Report Parameters:");
    EXPECT_TRUE(board->btnExport.visible);

    board->veRpt.setValue("1099 Report Type", "1099-MISC");
    auto list = board->veRptGetPickList("1099 Report to Print");
    EXPECT_EQ(list, (std::vector<std::string>{"Summary", "Summary (SSN)", "MISC Universal", "MISC 2UP"}));
    board->veRpt.setValue("1099 Report to Print", "MISC 2UP");
    // Opening the type's list empties the report to print, even when the type stays.
    board->veRptGetPickList("1099 Report Type");
    EXPECT_EQ(board->veRpt.value("1099 Report to Print"), "");
    board->veRpt.setValue("1099 Report Type", "1099-NEC");
    EXPECT_EQ(board->veRptGetPickList("1099 Report to Print").back(), "NEC 2UP");
    board->veRpt.setValue("1099 Report Type", "1099-INT");
    EXPECT_EQ(board->veRptGetPickList("1099 Report to Print").back(), "Interest Universal");

    // After a Process (which keeps the rows it read) another report to print,
    // or an e-file identity that Export asks for, keeps Print and Export.
    board->btnProcess.enabled = false;
    board->btnPrint.enabled = board->btnExport.enabled = true;
    board->PrevParamValues.Processed1099Rows = Rows1099ForProcess(board->veRpt);
    board->veRpt.setValue("1099 Report to Print", "Summary");
    EXPECT_FALSE(board->btnProcess.enabled);
    EXPECT_TRUE(board->btnPrint.enabled);
    for (const char* row : {"IRIS Software ID", "IRIS Schema Version", "Contact E-mail", "Transmitter TIN"}) {
        board->veRpt.setValue(row, "26ABC");
        EXPECT_FALSE(board->btnProcess.enabled) << row;
        EXPECT_TRUE(board->btnExport.enabled) << row;
    }
    board->veRpt.setValue("Test File", "Yes");
    EXPECT_TRUE(board->btnProcess.enabled);
    EXPECT_FALSE(board->btnPrint.enabled);
}

// The W-2 and 1099 rows that a Process stored are facts of its employer:
// another employer's grid keeps their initial values and the status line
// names them; the preparer's own choices carry over.
TEST_F(BoardTest, StoredRowsOfAnotherEmployerAreNotCarriedOver) {
    auto employer = [&](const char* name, const char* fedId) {
        db::execSql(db, "DELETE FROM Company");
        db::execSql(db, "INSERT INTO Company (Id, sCompanyName, sFederalNum) VALUES (1, ?, ?)", {name, fedId});
    };
    employer("Harbor Co", "12-3456789");
    ASSERT_TRUE(board->chooseYearly("W2"));
    board->veRpt.setValue("Terminating Business", "Yes");
    board->veRpt.setValue("Kind of Employer", "Tax Exempt");
    board->veRpt.setValue("Preparer Code", "Service Bureau");
    board->veRpt.setValue("Report To Print", "W3");
    board->SaveParamsToIni(board->veRpt, "Data");
    ASSERT_TRUE(board->chooseYearly("1099"));
    board->veRpt.setValue("Last year to file 1099s", "Yes");
    board->veRpt.setValue("Test File", "Yes");
    board->SaveParamsToIni(board->veRpt, "1099");

    // The same employer gets every row back.
    ASSERT_TRUE(board->chooseYearly("W2"));
    EXPECT_EQ(board->veRpt.value("Terminating Business"), "Yes");
    EXPECT_EQ(board->veRpt.value("Kind of Employer"), "Tax Exempt");

    employer("Bluestone Provisions", "98-7654321");
    ASSERT_TRUE(board->chooseYearly("W2"));
    // The common answers, not the other employer's.
    EXPECT_EQ(board->veRpt.value("Terminating Business"), "No");
    EXPECT_EQ(board->veRpt.value("Kind of Employer"), "None Apply");
    EXPECT_EQ(board->veRpt.value("Employment Code"), "Regular");
    EXPECT_EQ(board->veRpt.value("Employer Contact Name"), "Ann Smith");  // the set-up's own value
    EXPECT_EQ(board->veRpt.value("Preparer Code"), "Service Bureau");
    EXPECT_EQ(board->veRpt.value("Report To Print"), "W3");
    EXPECT_EQ(ui.lastStatus(),
              "The rows kept from the Process of 12-3456789 were not filled in for 98-7654321: check Terminating "
              "Business, Kind of Employer");
    ASSERT_TRUE(board->chooseYearly("1099"));
    EXPECT_EQ(board->veRpt.value("Last year to file 1099s"), "");
    EXPECT_EQ(board->veRpt.value("Test File"), "Yes");
}

// The submitter of the W-2 file is the firm that files; its contact has
// rows of its own.
TEST_F(BoardTest, W2SubmitterNameIsTheFirm) {
    ASSERT_TRUE(board->chooseYearly("W2"));
    EXPECT_EQ(board->veRpt.value("Submitter Name"), "Ledger & Sons");
    EXPECT_EQ(board->veRpt.value("Contact Name"), "Ann Smith");
    board->submitter.SubmitterCompany = " ";  // as a start reads an empty Company
    ASSERT_TRUE(board->chooseYearly("W2"));
    EXPECT_EQ(board->veRpt.value("Submitter Name"), "Ann Smith");
}

TEST_F(BoardTest, Stored1099Values) {
    {
        IniFile ini(board->folders.IniPath);
        ini.writeString("1099", "1099 File", "IRS");
        ini.writeString("1099", "Transmitter TIN", "000000000");
    }
    board->chooseYearly("1099");
    EXPECT_EQ(board->veRpt.value("1099 File"), "IRS");
    EXPECT_EQ(board->veRpt.value("Transmitter TIN"), "123456789");
    EXPECT_EQ(board->veRpt.value("Prior Year"), "");
}

TEST_F(BoardTest, CompanyInfo) {
    db::execSql(db,
                "INSERT INTO Company (Id, sCompanyName, sLegalName, sLegalCity, sLegalState, sLegalZip, sFederalNum, "
                "SSN) VALUES (1, ' Acme ', 'Acme Inc', 'Dover', 'DE', '19901', '  ', '123-45-6789')");
    board->LoadCompanyInfo();
    const auto& e = board->employer;
    EXPECT_EQ(e.EmployerTradeName, "Acme");
    EXPECT_EQ(e.EmployerAddr1, " ");
    EXPECT_EQ(e.EmployerCityStateZip, "Dover, DE 19901");
    EXPECT_EQ(e.EmployerFedId, "123-45-6789");  // no federal id: the SSN
    EXPECT_EQ(e.EmployerPhone, " ");
}

}  // namespace taxloom::testing
