// The state and local rows of the W-2 data build: each employee's state
// wages on the paychecks with state withholding, the [W2-RS] rows with the
// state tax and the [W2-Local] rows with the local wages and tax.
#include <cstdint>
#include <map>
#include <utility>

#include "reports/w2/W2BuildSteps.h"

namespace taxloom::w2build {

namespace {

// The paychecks of the period with a state-withholding line: employee, pay
// date and state.
void buildStateDates(Database& db, const std::string& start, const std::string& end) {
    memoryTable(db, "state", "EmpId INTEGER, TrxDt DATE TEXT, State VARCHAR(2)", "EmpId, TrxDt");
    exec(db,
         "INSERT INTO memory.state (EmpId, TrxDt, State)\n"
         "SELECT DISTINCT EmpId, TrxDt, W2State\n"
         "FROM QBPayroll\n"
         "WHERE TaxTrack = 'SWH'\n"
         "  AND TrxDt BETWEEN ? AND ?",
         {start, end});
}

// The paychecks of the period with a local tax line: employee, pay date and
// local item.
void buildLocalDates(Database& db, const std::string& start, const std::string& end) {
    memoryTable(db, "tmpLoc", "EmpId INTEGER, TrxDt DATE TEXT, PayrollItem VARCHAR(31)", "EmpId, TrxDt");
    exec(db,
         "INSERT INTO memory.tmpLoc (EmpId, TrxDt, PayrollItem)\n"
         "SELECT DISTINCT EmpId, TrxDt, PayrollItem\n"
         "FROM QBPayroll\n"
         "WHERE TaxTrack IN ('Local Income Tax','Secondary Loc. Tax')\n"
         "  AND TrxDt BETWEEN ? AND ?",
         {start, end});
}

}  // namespace

void buildStateWages(Database& db, const std::string& start, const std::string& end, const PeriodSums& period) {
    exec(db, "DELETE FROM W2");
    const auto& sums = stateSums();
    memoryTable(db, "tmpW2", "EmpKey INTEGER, RecType VARCHAR(40), Amount MONEY REAL", "EmpKey, RecType");
    if (period.plain) {
        // Each employee's state wages as the statements would sum the rows
        // of W2 (one per state sum): the money column holds each sum as a
        // real, and the grouped sum adds what it holds. No step reads those
        // rows of W2 but that sum, so they are not written.
        std::map<std::pair<std::int64_t, std::string>, db::MoneySum> wages;
        for (std::size_t i = 0; i < sums.size(); ++i)
            period.states.forEach(i, [&](const NamedKey& key, const db::MoneySum& total) {
                Value sum = total.result();
                if (sum.isInteger()) sum = Value(static_cast<double>(sum.asInt()));
                wages[{key.first, period.stateNames[key.second]}].add(sum);
            });
        db::PreparedInsert insert(db, "INSERT INTO memory.tmpW2 (EmpKey, RecType, Amount)\nVALUES (?, ?, ?)");
        for (const auto& [key, total] : wages) {
            insert.value(1, Value(static_cast<long long>(key.first))).text(2, key.second).value(3, total.result());
            insert.run();
        }
        return;
    }
    buildStateDates(db, start, end);
    for (const auto& s : sums) {
        std::string sql =
            "INSERT INTO W2 (EmpKey, RecType, Amount)\n"
            "SELECT q.EmpId, s.State, sum(" +
            std::string(kAmt) +
            ")\n"
            "FROM memory.state AS s\n"
            "JOIN QBPayroll AS q ON q.EmpId = s.EmpId AND q.TrxDt = s.TrxDt\n"
            "WHERE q.TaxTrack IN (" +
            placeholders(s.types.size()) +
            ")\n"
            "  AND " +
            s.stateCondition +
            "\n"
            "GROUP BY q.EmpId, s.State";
        std::vector<Value> params;
        append(params, s.types);
        exec(db, sql, std::move(params));
    }
    exec(db,
         "INSERT INTO memory.tmpW2 (EmpKey, RecType, Amount)\n"
         "SELECT EmpKey, RecType, sum(Amount) FROM W2 GROUP BY EmpKey, RecType");
}

void buildStateRows(Database& db, const std::string& target, bool oneState, const YearSums& year,
                    WidthTriggersAside& triggers) {
    // The withholding covers every state-withholding line of the load year;
    // withheld tax is negative in the payroll, refunds of it positive.
    if (year.plain) {
        StagedRows rows(db, "[W2-RS]", "EmpKey, State, AcctNo, TaxWages, IncomeTax, NYLocTax", 6);
        year.withholding.forEach(0, [&](const RsKey& key, const db::MoneySum& total) {
            if (oneState && std::get<1>(key) != target) return;
            rows.add({optionalValue(std::get<0>(key)), optionalValue(std::get<1>(key)), optionalValue(std::get<2>(key)),
                      Value(0), negated(total.result()), Value(0)});
        });
        rows.write();
    } else {
        memoryTable(db, "acct", "PayrollItem VARCHAR(31), AccountId VARCHAR(20)", "PayrollItem");
        exec(db,
             "INSERT INTO memory.acct (PayrollItem, AccountId)\n"
             "SELECT DISTINCT PayrollItem, AccountId FROM wrkQBPI");
        std::string sql =
            "INSERT INTO [W2-RS] (EmpKey, State, AcctNo, TaxWages, IncomeTax, NYLocTax)\n"
            "SELECT q.EmpId, q.W2State, a.AccountId, 0, -sum(q.Amt), 0\n"
            "FROM QBPayroll AS q\n"
            "JOIN memory.acct AS a ON a.PayrollItem = q.PayrollItem\n"
            "WHERE q.TaxTrack = 'SWH'\n"
            "GROUP BY q.EmpId, q.W2State, a.AccountId";
        std::vector<Value> params;
        if (oneState) {
            sql += "\nHAVING q.W2State = ?";
            params.emplace_back(target);
        }
        exec(db, sql, std::move(params));
        exec(db, "DROP TABLE memory.acct");
    }
    triggers.cut("W2-RS");
    exec(db, "UPDATE [W2-RS] SET IncomeTax = 0 WHERE IncomeTax IS NULL");

    // The state wages summed before.
    exec(db,
         "UPDATE [W2-RS] SET TaxWages = t.Amount\n"
         "FROM memory.tmpW2 AS t\n"
         "WHERE t.EmpKey = [W2-RS].EmpKey\n"
         "  AND t.RecType = [W2-RS].State");
    // Montana state wages leave out the tips, once: only this run's rows
    // (their LoadType is still empty) are adjusted.
    exec(db,
         "UPDATE [W2-RS] SET TaxWages = money([W2-RS].TaxWages - w.SSTips)\n"
         "FROM [W2-RW] AS w\n"
         "WHERE w.EmpKey = [W2-RS].EmpKey\n"
         "  AND [W2-RS].State = 'MT'\n"
         "  AND [W2-RS].LoadType IS NULL\n"
         "  AND w.SSTips IS NOT NULL");
}

void buildLocalRows(Database& db, const std::string& start, const std::string& end, const std::string& target,
                    bool oneState, const PeriodSums& period, const YearSums& year, WidthTriggersAside& triggers) {
    exec(db, "DELETE FROM W2");

    const List wageTypes = localWageTypes(oneState);
    if (period.plain && period.localPlain) {
        W2Rows rows(db);
        period.locals.forEach(0, [&](const NamedKey& key, const db::MoneySum& total) {
            rows.add(Value(static_cast<long long>(key.first)), period.localNames[key.second], total.result());
        });
        rows.write();
    } else {
        buildLocalDates(db, start, end);
        std::string sql =
            "INSERT INTO W2 (EmpKey, RecType, Amount)\n"
            "SELECT q.EmpId, l.PayrollItem, sum(" +
            std::string(kAmt) +
            ")\n"
            "FROM memory.tmpLoc AS l\n"
            "JOIN QBPayroll AS q ON q.EmpId = l.EmpId AND q.TrxDt = l.TrxDt\n"
            "WHERE q.TaxTrack IN (" +
            placeholders(wageTypes.size()) +
            ")\n"
            "GROUP BY q.EmpId, l.PayrollItem";
        std::vector<Value> params;
        append(params, wageTypes);
        exec(db, sql, std::move(params));
    }
    memoryTable(db, "tmpW2", "EmpKey INTEGER, RecType VARCHAR(40), Amount MONEY REAL", "EmpKey, RecType");
    exec(db,
         "INSERT INTO memory.tmpW2 (EmpKey, RecType, Amount)\n"
         "SELECT EmpKey, RecType, sum(Amount) FROM W2 GROUP BY EmpKey, RecType");

    // The local tax covers every local line of the load year, withheld tax
    // (negative in the payroll) turned positive.
    if (year.plain) {
        StagedRows rows(db, "[W2-Local]", "EmpKey, State, LocName, LocType, LocalWage, LocalTax", 6);
        year.localTax.forEach(0, [&](const LocalKey& key, const db::MoneySum& total) {
            // A build for one state: its local income tax alone.
            if (oneState && (std::get<1>(key) != target || std::get<3>(key) != "Local Income Tax")) return;
            rows.add({optionalValue(std::get<0>(key)), optionalValue(std::get<1>(key)), optionalValue(std::get<2>(key)),
                      optionalValue(std::get<3>(key)), Value(0), negated(total.result())});
        });
        rows.write();
    } else {
        std::string sql =
            "INSERT INTO [W2-Local] (EmpKey, State, LocName, LocType, LocalWage, LocalTax)\n"
            "SELECT EmpId, W2State, PayrollItem, TaxTrack, 0, -sum(Amt)\n"
            "FROM QBPayroll\n";
        std::vector<Value> params;
        if (oneState) {
            sql +=
                "WHERE TaxTrack = 'Local Income Tax'\n"
                "  AND W2State = ?\n";
            params.emplace_back(target);
        } else {
            sql += "WHERE TaxTrack IN ('Local Income Tax','Secondary Loc. Tax')\n";
        }
        sql += "GROUP BY EmpId, W2State, PayrollItem, TaxTrack";
        exec(db, sql, std::move(params));
    }
    triggers.cut("W2-Local");
    exec(db, "UPDATE [W2-Local] SET LocalTax = 0 WHERE LocalTax IS NULL");
    exec(db,
         "UPDATE [W2-Local] SET LocalWage = t.Amount\n"
         "FROM memory.tmpW2 AS t\n"
         "WHERE t.EmpKey = [W2-Local].EmpKey\n"
         "  AND t.RecType = [W2-Local].LocName");
    exec(db,
         "UPDATE [W2-Local] SET LocalWage = money([W2-Local].LocalWage - w.SSTips)\n"
         "FROM [W2-RW] AS w\n"
         "WHERE w.EmpKey = [W2-Local].EmpKey\n"
         "  AND [W2-Local].State = 'MT'\n"
         "  AND [W2-Local].LoadType IS NULL\n"
         "  AND w.SSTips IS NOT NULL");

    // Kentucky local wages add back the section-125 premiums (negative lines).
    memoryTable(db, "tmpKY", "EmpId INTEGER, Amount MONEY REAL", "EmpId");
    if (year.plain) {
        db::PreparedInsert insert(db, "INSERT INTO memory.tmpKY (EmpId, Amount)\nVALUES (?, ?)");
        (oneState ? year.kentuckyW2 : year.kentucky).forEach(0, [&](const EmpKey& key, const db::MoneySum& total) {
            insert.value(1, key.null ? Value() : Value(static_cast<long long>(key.id))).value(2, total.result());
            insert.run();
        });
    } else {
        exec(db, std::string("INSERT INTO memory.tmpKY (EmpId, Amount)\n"
                             "SELECT EmpId, sum(Amt)\n"
                             "FROM QBPayroll\n"
                             "WHERE TaxTrack = 'Premium Only/125'\n"
                             "  AND ") +
                     (oneState ? "W2State" : "State") +
                     " = 'KY'\n"
                     "GROUP BY EmpId");
    }
    exec(db,
         "UPDATE [W2-Local] SET LocalWage = money([W2-Local].LocalWage - k.Amount)\n"
         "FROM memory.tmpKY AS k\n"
         "WHERE k.EmpId = [W2-Local].EmpKey\n"
         "  AND [W2-Local].State = 'KY'\n"
         "  AND k.Amount IS NOT NULL");
    exec(db,
         "UPDATE [W2-Local] SET LocalWage = s.TaxWages\n"
         "FROM [W2-RS] AS s\n"
         "WHERE s.EmpKey = [W2-Local].EmpKey\n"
         "  AND s.State = 'PA'\n"
         "  AND [W2-Local].State = 'PA'");
}

}  // namespace taxloom::w2build
