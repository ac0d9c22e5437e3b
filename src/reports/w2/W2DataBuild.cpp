// The W-2 data build: the steps in order. The sums over the payroll lines
// are taken in the program in two or three passes over the lines (sumLines,
// W2BuildSums), with the statements' own money sum and in the order their
// grouped statements give; where a key is of a type those statements would
// order their own way, the statements take the sums. The federal rows are
// worked out from the program's sums and written once each (W2BuildColumns);
// the other steps that work on the W-2 tables are SQL (W2BuildSteps).
#include "reports/w2/W2DataBuild.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "datastore/Values.h"
#include "platform/db/PreparedInsert.h"
#include "platform/db/Query.h"
#include "platform/money/Currency.h"
#include "platform/shell/FreedMemory.h"
#include "reports/w2/W2BuildSteps.h"
#include "reports/w2/W2SumsAhead.h"

namespace taxloom {

using namespace w2build;

namespace {

// The four W-2 tables.
const List kW2Tables = {"W2-RW", "W2-RO", "W2-RS", "W2-Local"};

W2BuildTotals buildTables(Database& db, const std::string& StartDate, const std::string& EndDate,
                          const std::string& Target, const std::string& CurrentWageBase,
                          std::optional<BuildSums> taken) {
    const std::string start = SQLDateText(StartDate);
    const std::string end = SQLDateText(EndDate);
    const bool oneState = !Target.empty() && Target != "Social Security";
    auto wageBase = Currency::parse(CurrentWageBase);
    if (!wageBase) throw std::invalid_argument("'" + CurrentWageBase + "' is not a valid wage base");

    W2BuildTotals totals;
    Database::Transaction tx(db);
    WidthTriggersAside triggers(db, {"W2", "W2-RW", "W2-RO", "W2-RS", "W2-Local"});

    // The rows of the last build from QuickBooks data go.
    exec(db, "DELETE FROM W2");
    for (const auto& t : kW2Tables) exec(db, "DELETE FROM [" + t + "] WHERE LoadType = 'E'");
    // The W-2 item sums; the state wage sums are taken in the same pass.
    // Sums taken ahead (W2SumsAhead) are of the lines as they are now; the
    // items carried negative are written here as well, for the steps that
    // sum with statements.
    BuildSums sums;
    if (taken) {
        sums = std::move(*taken);
        keepFlipItems(db);
    } else {
        sums = takeBuildSums(db, start, end, Target, heldYearSums(db));
    }
    if (sums.freshYear) keepYearSums(db, sums.year);
    const PeriodSums& period = sums.period;
    const YearSums& year = *sums.year;
    // The federal boxes: [W2-RW] and [W2-RO] rows with their columns.
    if (!federalRowsFromSums(db, start, end, period)) buildFederalRows(db, start, end, period);

    // State wages, state rows, local rows.
    buildStateWages(db, start, end, period);
    buildStateRows(db, Target, oneState, year, triggers);
    buildLocalRows(db, start, end, Target, oneState, period, year, triggers);

    // Retirement plan: any such line of the load year counts.
    if (year.plain) {
        memoryTable(db, "retire", "EmpId INTEGER", "");
        db::PreparedInsert insert(db, "INSERT INTO memory.retire (EmpId)\nVALUES (?)");
        if (year.retirementNull) {
            insert.null(1);
            insert.run();
        }
        for (std::int64_t emp : year.retirement) {
            insert.integer(1, emp);
            insert.run();
        }
        exec(db,
             "UPDATE [W2-RW] SET RetirePlan = 1\n"
             "WHERE EmpKey IN (SELECT EmpId FROM memory.retire)");
        exec(db, "DROP TABLE memory.retire");
    } else {
        std::vector<Value> params;
        append(params, kRetirementTypes);
        exec(db,
             "UPDATE [W2-RW] SET RetirePlan = 1\n"
             "WHERE EmpKey IN (SELECT EmpId FROM QBPayroll\n"
             "                 WHERE TaxTrack IN (" +
                 placeholders(kRetirementTypes.size()) +
                 ")\n"
                 "                   AND Amt <> 0)",
             std::move(params));
    }

    // Box 14, and the codes of 2026.
    buildBox14(db, year);
    buildCodes2026(db, start, end);

    // Box 6 is the Medicare tax withheld, Additional Medicare Tax included, as
    // the lines give it: an employer who withheld too little corrects that
    // with the IRS, the W-2 does not show a tax that was never withheld.

    // Social Security wages capped at the year's wage base; load types.
    // The base limits boxes 3 and 7 together: where an employee has Social
    // Security tips, the wages take what the tips leave of the base.
    // A row whose wages stand as capped already is left as it is (a 0 is
    // written again: its sign may be a negative zero's).
    exec(db,
         "UPDATE [W2-RW] SET SSWages = iif(money(SSWages) > ?, ?, money(SSWages))\n"
         "WHERE SSWages IS NOT iif(money(SSWages) > ?, ?, money(SSWages))\n"
         "   OR SSWages = 0",
         {*wageBase, *wageBase, *wageBase, *wageBase});
    exec(db,
         "UPDATE [W2-RW] SET SSTips = ?\n"
         "WHERE money(SSTips) > ?",
         {*wageBase, *wageBase});
    exec(db,
         "UPDATE [W2-RW] SET SSWages = max(money(? - money(SSTips)), 0)\n"
         "WHERE money(SSTips) > 0\n"
         "  AND money(money(SSWages) + money(SSTips)) > ?",
         {*wageBase, *wageBase});
    // A row that has its employee's load type already (the federal rows
    // written with their values) is left as it is.
    for (const auto& t : kW2Tables) {
        exec(db, "UPDATE [" + t +
                     "] SET LoadType = e.LoadType\n"
                     "FROM Employee AS e\n"
                     "WHERE e.nKey = [" +
                     t +
                     "].EmpKey\n"
                     "  AND [" +
                     t + "].LoadType IS NOT e.LoadType");
    }

    // Exemptions are a fact of the W-4, not of a W-2: none is carried over.
    exec(db, "UPDATE Employee SET iExemptions = 0 WHERE iExemptions IS NOT 0");

    // Clean-ups of a build for a file.
    if (!Target.empty()) {
        exec(db, "DELETE FROM W2");
        exec(db, "INSERT INTO W2 (EmpKey) SELECT DISTINCT EmpKey FROM [W2-RW] WHERE FedWages = 0");
        for (const auto& t : kW2Tables) exec(db, "DELETE FROM [" + t + "] WHERE EmpKey IN (SELECT EmpKey FROM W2)");
        exec(db, "UPDATE [W2-RW] SET SSWages = 0, SSTips = 0 WHERE SSTax = 0");
        exec(db, "UPDATE [W2-RW] SET McareWages = 0 WHERE McareTax = 0");
        memoryTable(db, "tmpNYLoc", "EmpKey INTEGER, Amount MONEY REAL", "EmpKey");
        exec(db,
             "INSERT INTO memory.tmpNYLoc (EmpKey, Amount)\n"
             "SELECT EmpKey, sum(LocalTax)\n"
             "FROM [W2-Local]\n"
             "WHERE LocName IN ('NY - City Resident','NY - Yonkers City Resident')\n"
             "GROUP BY EmpKey");
        exec(db,
             "UPDATE [W2-RS] SET NYLocTax = t.Amount\n"
             "FROM memory.tmpNYLoc AS t\n"
             "WHERE t.EmpKey = [W2-RS].EmpKey\n"
             "  AND [W2-RS].State = 'NY'");
    }

    // A build for one state keeps only that state's employees.
    if (oneState) {
        exec(db, "DELETE FROM W2");
        exec(db, "INSERT INTO W2 (EmpKey) SELECT DISTINCT EmpKey FROM [W2-RS]");
        for (const char* t : {"[W2-RW]", "[W2-RO]"}) {
            exec(db, std::string("DELETE FROM ") + t +
                         "\n"
                         "WHERE NOT EXISTS (SELECT 1 FROM W2 WHERE W2.EmpKey = " +
                         t + ".EmpKey)");
        }
        auto wages = db::scalar(db, "SELECT sum(TaxWages) AS Wages FROM [W2-RS]");
        auto tax = db::scalar(db, "SELECT sum(IncomeTax) AS Tax FROM [W2-RS]");
        totals.W2StateWagesTotal = wages.isNull() ? "0" : wages.asCurrency().toGeneral();
        totals.W2StateTaxTotal = tax.isNull() ? "0" : tax.asCurrency().toGeneral();
    }

    totals.NegativeBoxes = negativeBoxes(db);
    triggers.restore();
    tx.commit();
    return totals;
}

}  // namespace

W2BuildTotals BuildW2Data(Database& db, const std::string& StartDate, const std::string& EndDate,
                          const std::string& Target, const std::string& CurrentWageBase, W2SumsAhead* ahead) {
    // Sums taken ahead are taken up before the build writes a row: they hold
    // only while the tables they were read from are as they were.
    std::optional<BuildSums> taken;
    if (ahead) taken = ahead->take(db, SQLDateText(StartDate), SQLDateText(EndDate), Target);
    W2BuildTotals totals = buildTables(db, StartDate, EndDate, Target, CurrentWageBase, std::move(taken));
    // The period's sums are freed: what a year of a large payroll took goes
    // back to the system rather than staying with the program until exit.
    shell::returnFreedMemory();
    return totals;
}

}  // namespace taxloom
