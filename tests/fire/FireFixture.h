/*
 * Sets up an employer company and a board with the yearly 1099 report chosen and its contact and
 * filing parameters filled. Tests then add payees with vendor and amounts, or all at once with
 * sampleVendors. They finish with processAndWrite, which runs Process and then writes the filing
 * file and reads it back. writtenFileBytes skips Process and builds the file only from the work
 * records already present.
 */
#pragma once
// A board with the 1099 report chosen and filled in, an employer, and
// helpers that add payees and their 1099 amounts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../mainwindow/BoardFixture.h"
#include "mainwindow/BuildFileOfBoard.h"
#include <fstream>
#include <sstream>

#include "datastore/Values.h"
#include "reports/file/BuildFile.h"
#include "platform/db/Query.h"
#include "platform/shell/CodePage.h"
#include "wiring/Wiring.h"

namespace taxloom::testing {

class FireTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        // The employer row goes in before the hooks are installed and the report is chosen; the
        // parameter edits that follow need the chosen report's rows, which the two assertions
        // check first.
        db::execSql(db,
                    "INSERT INTO Company (Id, sCompanyName, sLegalName, sLegalAddr1, sLegalCity, sLegalState, "
                    "sLegalZip, sPhone, sFederalNum) VALUES (1, 'Smith and Sons', 'Smith & Sons, Inc.', "
                    "'400 Harbor Rd', 'Dover', 'DE', '19901', '302-555-0100', '51-2345678')");
        InstallCoreHooks(*board);
        ASSERT_TRUE(board->chooseYearly("1099"));
        ASSERT_EQ(board->CurrentReport, 1099);
        set("Contact Name", "Ann Lee");
        set("Contact Phone", "302-555-0199");
        set("Contact E-mail", "ann.lee@my-firm.com");
        set("1099 File", "IRS");
        set("1099 Report Type", "1099-NEC");
        set("1099 Report to Print", "Summary");
    }

    // A user's edit of a parameter row.
    void set(const std::string& caption, const std::string& value) {
        // A negative row means no parameter row has this caption. ASSERT_GE then returns from this
        // helper only, so the test goes on and fails with the caption in its message.
        int row = board->veRpt.find(caption);
        ASSERT_GE(row, 0) << caption;
        board->veRptEdit(static_cast<size_t>(row), value);
    }

    void vendor(int id, const std::string& name, const std::string& first, const std::string& last,
                const std::string& taxId, const std::string& add2, const std::string& city, const std::string& state,
                const std::string& zip) {
        // The name is bound twice, so Add1 repeats the payee name and add2 is the street line.
        db::execSql(db,
                    "INSERT INTO Vendor (Id, Name, FirstName, LastName, TaxId, Add1, Add2, City, State, Zip) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {id, name, first, last, taxId, name, add2, city, state, zip});
    }

    // A Misc1099 row: box number -> amount text.
    void amounts(int id, const std::map<int, std::string>& boxes, bool directSales = false) {
        // Columns and placeholders grow in step with the bound values. Each amount is text
        // converted by money(?).
        std::string cols = "Id, DirectSales", marks = "?, ?";
        std::vector<db::Value> values = {id, directSales};
        // The std::map iterates by box number, so {{1,"2175.89"},{7,"17574.67"},{4,"500"}} gives
        // columns Box1, Box4, Box7 in that order.
        for (const auto& [box, amount] : boxes) {
            cols += ", Box" + std::to_string(box);
            marks += ", money(?)";
            values.emplace_back(amount);
        }
        db::execSql(db, "INSERT INTO Misc1099 (" + cols + ") VALUES (" + marks + ")", values);
    }

    // The sample company's 1099 payees (samples/company.qbxml and its
    // "1099 Summary.csv"), with a backup withholding added to one of them.
    void sampleVendors() {
        vendor(1, "Dana Whitfield", "Dana", "Whitfield", "311-87-5844", "7703 Sunset Court", "Birmingham", "AL",
               "35203");
        vendor(2, "Harborview Properties", "", "", "46-9139860", "9485 Maple Avenue", "Wichita", "KS", "67202");
        vendor(3, "Keller & Brandt, Attorneys at Law", "", "", "39-8265245", "171 Oak Street", "Sacramento", "CA",
               "95814");
        vendor(4, "Marcus Oyelaran", "Marcus", "Oyelaran", "523-61-0937", "88 Birch Lane", "Columbus", "OH", "43215");
        vendor(5, "O'Malley Plumbing", "", "", "27-4410583", "19 Canal Street", "Providence", "RI", "02903");
        vendor(6, "Rivera Landscaping LLC", "", "", "84-2231907", "402 Mesa Drive", "Tucson", "AZ", "85701");
        vendor(7, "Summit IT Consulting", "", "", "61-7781230", "1 Summit Plaza", "Denver", "CO", "80202");
        amounts(1, {{7, "19580.74"}});
        amounts(2, {{1, "12124.31"}});
        amounts(3, {{10, "4199.85"}});
        // Box 4 is the added backup withholding; this payee also has payments in boxes 1 and 7.
        amounts(4, {{1, "2175.89"}, {7, "17574.67"}, {4, "500"}});
        amounts(5, {{1, "4885.23"}, {7, "38105.24"}});
        amounts(6, {{7, "22315.64"}});
        amounts(7, {{7, "3887.37"}});
    }

    // The filing file as the Build File window writes it from the records
    // of wrkFileOut, at the path it proposes for the 1099; its bytes.
    std::string writtenFileBytes() {
        BuildFileInputs in = BuildFileInputsFromBoard(*board);
        FileProposal p = ProposeFilingFile(in, dir);
        // EXPECT rather than ASSERT, so a wrong proposal is reported and the file is still built
        // at the proposed path.
        EXPECT_EQ(p.kind, FilingFileKind::Records);
        EXPECT_EQ(p.path, dir / "IRSTax.txt");
        BuildFileResult r = BuildFilingFile(db, in, p, p.path, false);
        EXPECT_TRUE(r.ok) << r.message;
        // Binary mode keeps the CR LF record endings byte for byte.
        std::ifstream file(p.path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    // Process of the 1099 as the button does it, then the file.
    std::string processAndWrite() {
        // The button is enabled before the simulated click, as a user can only press an enabled
        // button.
        board->btnProcess.enabled = true;
        board->btnProcessClick();
        // The status text must match exactly. A failed process still goes on to build and return
        // the file.
        EXPECT_EQ(ui.lastStatus(), "1099 data has been processed successfully");
        return writtenFileBytes();
    }
};

}  // namespace taxloom::testing
