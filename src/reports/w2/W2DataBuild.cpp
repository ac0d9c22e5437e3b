// The W-2 data build. Every step is set-based SQL over the payroll lines;
// the only rows read into the program are the two state totals at the end.
#include "reports/w2/W2DataBuild.h"

#include <cctype>
#include <stdexcept>

#include "datastore/Values.h"
#include "platform/db/Query.h"
#include "platform/money/Currency.h"

namespace taxloom {

using db::Database;
using db::Value;
using List = std::vector<std::string>;

namespace {

// A payroll line's amount as the W-2 sums count it. These five types are
// taken as absolute values: a negative line of them means the same box
// amount as a positive one. The imported line itself is never changed.
constexpr const char* kAmt =
    "(CASE WHEN q.Amt < 0 AND q.TaxTrack IN ('Allocated Tips','SCorp Pd Med Premium','Fringe Benefits',"
    "'Taxable Grp Trm Life','Sec 83i Tax Deferral') THEN -q.Amt ELSE q.Amt END)";

std::string placeholders(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
    return s;
}

void append(std::vector<Value>& params, const List& list) {
    for (const auto& v : list) params.emplace_back(v);
}

// Column and table names come from this file's constants; refuse anything
// else so that no outside text can reach a statement as SQL.
const std::string& checkedName(const std::string& name) {
    if (name.empty()) throw std::invalid_argument("empty column name");
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') throw std::invalid_argument("bad column name: " + name);
    }
    return name;
}

void exec(Database& db, const std::string& sql, std::vector<Value> params = {}) {
    db::execSql(db, sql, std::move(params));
}

// A typed work table in the in-memory schema, replacing one of that name
// (a table created from a SELECT would lose the declared types).
void memoryTable(Database& db, const std::string& name, const std::string& columns, const std::string& index) {
    exec(db, "DROP TABLE IF EXISTS memory." + name + ";\n"
             "CREATE TABLE memory." + name + " (" + columns + ")");
    if (!index.empty()) exec(db, "CREATE INDEX memory." + name + "__ix ON " + name + " (" + index + ")");
}

void insertW2(Database& db, const std::string& start, const std::string& end, const std::string& recType,
              const List& list, const char* field, bool positiveOnly) {
    std::string sql =
        "INSERT INTO W2 (EmpKey, RecType, Amount)\n"
        "SELECT q.EmpId, ?, sum(" + std::string(kAmt) + ")\n"
        "FROM QBPayroll AS q\n"
        "WHERE q." + std::string(field) + " IN (" + placeholders(list.size()) + ")\n"
        "  AND q.TrxDt BETWEEN ? AND ?\n" +
        (positiveOnly ? "  AND " + std::string(kAmt) + " > 0\n" : std::string()) +
        "GROUP BY q.EmpId";
    std::vector<Value> params{recType};
    append(params, list);
    params.emplace_back(start);
    params.emplace_back(end);
    exec(db, sql, std::move(params));
}

struct ItemSum {
    const char* recType;
    bool positive;
    bool byItem;
    List list;
};

// Step 3: one sum per employee and W-2 item, in this order.
const std::vector<ItemSum>& itemSums() {
    static const std::vector<ItemSum> sums = {
        {"FedWage", false, false, {"Compensation", "Reported Tips", "Fringe Benefits"}},
        {"SSWage", false, false, {"Compensation", "Fringe Benefits"}},
        {"SSTips", true, false, {"Reported Tips"}},
        {"FedDed", false, false, {"Med Care Flex Spend", "Premium Only/125", "Premium Only Plan"}},
        {"AggDefer", false, false, {"Sec 83i Tax Deferral"}},
        {"TermLife", true, false, {"Taxable Grp Trm Life"}},
        {"AllocTips", true, false, {"Allocated Tips"}},
        {"SCorp", true, false, {"SCorp Pd Med Premium"}},
        {"Simple", false, false, {"SIMPLE IRA"}},
        {"FedTax", false, false, {"Federal"}},
        {"SSTax", false, false, {"SS Tax"}},
        {"McareTax", false, false, {"Medicare"}},
        {"EarnedIncome", false, false, {"Advance EIC Payment"}},
        {"DepCare", false, false, {"Dependent Care FSA"}},
        {"DepCarComp", false, false, {"Co. Paid Dep. Care"}},
        {"401k", false, false, {"401(k)"}},
        {"403b", false, false, {"403(b)"}},
        {"408k", false, false, {"408(k)(6) SEP"}},
        {"457b", false, false, {"Elective 457(b)"}},
        {"501c", false, false, {"501(c)(18)(D)"}},
        {"Roth401k", false, false, {"Roth 401(k)"}},
        {"Roth403b", false, false, {"Roth 403(b)"}},
        {"Sec457", false, false, {"SEC 457 Distribution"}},
        {"NQPD", false, false, {"Non-qual. Plan Distr"}},
        {"AdoptBnft", false, false, {"Adoption Benefits"}},
        {"MedSavBnft", false, false, {"Co. Paid Med Savings"}},
        {"OthMovExp", false, false, {"Other Moving Expenses"}},
        {"NTSP", false, false, {"Non-taxable Sick Pay"}},
        {"QualMovExp", false, false, {"Qual. Moving Expense"}},
        {"HealthSav", false, false, {"HSA Emp. (Pretax)"}},
        {"HealthSav2", false, false, {"HSA Co. (Nontaxable)"}},
        {"HealthCoverage", false, false, {"Health Coverage Cost"}},
        {"PaidLeave", false, false, {"National Paid Leave-Emp"}},
        {"PaidLeave", false, false, {"National Paid Leave-FMLA"}},
        {"PaidLeave", false, false, {"National Paid Leave-Famil"}},
        {"PerDiem", false, true, {"Per Diem"}},
    };
    return sums;
}

// Step 5: absolute columns of [W2-RW].
const std::vector<std::pair<const char*, List>>& absoluteRwColumns() {
    static const std::vector<std::pair<const char*, List>> cols = {
        {"SSTips", {"SSTips"}},       {"TermLife", {"TermLife"}},
        {"Simple", {"Simple"}},       {"FedTax", {"FedTax"}},
        {"SSTax", {"SSTax"}},         {"McareTax", {"McareTax"}},
        {"AEIC", {"EarnedIncome"}},   {"DepCare", {"DepCare", "DepCarComp"}},
        {"k401", {"401k"}},           {"b403", {"403b"}},
        {"k408", {"408k"}},           {"b457", {"457b"}},
        {"c501", {"501c"}},           {"Roth401k", {"Roth401k"}},
        {"Roth403b", {"Roth403b"}},   {"Sec457", {"Sec457"}},
        {"NQPD", {"NQPD"}},           {"MovExp", {"QualMovExp"}},
        {"HealthSavings", {"HealthSav", "HealthSav2"}},
        {"NTSP", {"NTSP"}},           {"HealthCoverage", {"HealthCoverage"}},
        {"PerDiem", {"PerDiem"}},
    };
    return cols;
}

// The four W-2 tables.
const List kW2Tables = {"W2-RW", "W2-RO", "W2-RS", "W2-Local"};

// Step 9: each employee's state wages, counted on the pay dates on which the
// employee has a state-withholding line for that state.
void buildStateWages(Database& db, const std::string& start, const std::string& end) {
    exec(db, "DELETE FROM W2");
    memoryTable(db, "state", "EmpId INTEGER, TrxDt DATE TEXT, State VARCHAR(2)", "EmpId, TrxDt");
    exec(db,
         "INSERT INTO memory.state (EmpId, TrxDt, State)\n"
         "SELECT DISTINCT EmpId, TrxDt, W2State\n"
         "FROM QBPayroll\n"
         "WHERE TaxTrack = 'SWH'\n"
         "  AND TrxDt BETWEEN ? AND ?",
         {start, end});

    struct StateSum {
        const char* stateCondition;
        List types;
        bool positiveOnly;
    };
    const std::vector<StateSum> sums = {
        {"s.State NOT IN ('PA','TX')",
         {"Compensation", "Reported Tips", "National Paid Leave-Emp", "National Paid Leave-FMLA",
          "National Paid Leave-Famil", "Dependent Care FSA", "Med Care Flex Spend", "Premium Only/125", "401(k)",
          "403(b)", "408(k)(6) SEP", "Elective 457(b)", "SIMPLE IRA", "Other Moving Expenses", "Non-qual. Plan Distr",
          "SEC 457 Distribution", "HSA Emp. (Pretax)"},
         false},
        {"s.State = 'PA'",
         {"Compensation", "Reported Tips", "Dependent Care FSA", "Med Care Flex Spend", "Premium Only/125",
          "Other Moving Expenses", "Non-qual. Plan Distr", "SEC 457 Distribution", "HSA Emp. (Pretax)",
          "HSA Co. (Nontaxable)"},
         false},
        {"s.State = 'PA'", {"Taxable Grp Trm Life"}, true},
        {"s.State <> 'PA'", {"SCorp Pd Med Premium", "Fringe Benefits", "Taxable Grp Trm Life"}, true},
    };
    for (const auto& s : sums) {
        std::string sql =
            "INSERT INTO W2 (EmpKey, RecType, Amount)\n"
            "SELECT q.EmpId, s.State, sum(" + std::string(kAmt) + ")\n"
            "FROM memory.state AS s\n"
            "JOIN QBPayroll AS q ON q.EmpId = s.EmpId AND q.TrxDt = s.TrxDt\n"
            "WHERE q.TaxTrack IN (" + placeholders(s.types.size()) + ")\n"
            "  AND " + s.stateCondition + "\n" +
            (s.positiveOnly ? "  AND " + std::string(kAmt) + " > 0\n" : std::string()) +
            "GROUP BY q.EmpId, s.State";
        std::vector<Value> params;
        append(params, s.types);
        exec(db, sql, std::move(params));
    }
}

// Step 10: one [W2-RS] row per employee, state and state account id.
void buildStateRows(Database& db, const std::string& target, bool oneState) {
    memoryTable(db, "acct", "PayrollItem VARCHAR(31), AccountId VARCHAR(20)", "PayrollItem");
    exec(db,
         "INSERT INTO memory.acct (PayrollItem, AccountId)\n"
         "SELECT DISTINCT PayrollItem, AccountId FROM wrkQBPI");
    // The withholding covers every state-withholding line of the load year.
    std::string sql =
        "INSERT INTO [W2-RS] (EmpKey, State, AcctNo, TaxWages, IncomeTax, NYLocTax)\n"
        "SELECT q.EmpId, q.W2State, a.AccountId, 0, sum(q.Amt), 0\n"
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
    exec(db, "UPDATE [W2-RS] SET IncomeTax = 0 WHERE IncomeTax IS NULL");

    memoryTable(db, "tmpW2", "EmpKey INTEGER, RecType VARCHAR(40), Amount MONEY REAL", "EmpKey, RecType");
    exec(db,
         "INSERT INTO memory.tmpW2 (EmpKey, RecType, Amount)\n"
         "SELECT EmpKey, RecType, sum(Amount) FROM W2 GROUP BY EmpKey, RecType");
    exec(db,
         "UPDATE [W2-RS] SET TaxWages = t.Amount\n"
         "FROM memory.tmpW2 AS t\n"
         "WHERE t.EmpKey = [W2-RS].EmpKey\n"
         "  AND t.RecType = [W2-RS].State");
    exec(db, "UPDATE [W2-RS] SET IncomeTax = abs(IncomeTax), TaxWages = abs(TaxWages)");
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

// Step 11: one [W2-Local] row per employee, state, local item and type.
void buildLocalRows(Database& db, const std::string& start, const std::string& end, const std::string& target,
                    bool oneState) {
    exec(db, "DELETE FROM W2");
    memoryTable(db, "tmpLoc", "EmpId INTEGER, TrxDt DATE TEXT, PayrollItem VARCHAR(31)", "EmpId, TrxDt");
    exec(db,
         "INSERT INTO memory.tmpLoc (EmpId, TrxDt, PayrollItem)\n"
         "SELECT DISTINCT EmpId, TrxDt, PayrollItem\n"
         "FROM QBPayroll\n"
         "WHERE TaxTrack IN ('Local Income Tax','Secondary Loc. Tax')\n"
         "  AND TrxDt BETWEEN ? AND ?",
         {start, end});

    List wageTypes = {"Compensation", "Reported Tips", "Dependent Care FSA", "Med Care Flex Spend",
                      oneState ? "Premium Only Plan" : "Premium Only/125", "401(k)", "403(b)", "408(k)(6) SEP",
                      "Elective 457(b)", "SIMPLE IRA", "Other Moving Expenses", "Non-qual. Plan Distr",
                      "SEC 457 Distribution", "HSA Emp. (Pretax)"};
    if (oneState) wageTypes.push_back("HSA Co. (Nontaxable)");
    const List positiveTypes = {"SCorp Pd Med Premium", "Fringe Benefits", "Taxable Grp Trm Life"};
    for (int pass = 0; pass < 2; ++pass) {
        const List& types = pass == 0 ? wageTypes : positiveTypes;
        std::string sql =
            "INSERT INTO W2 (EmpKey, RecType, Amount)\n"
            "SELECT q.EmpId, l.PayrollItem, sum(" + std::string(kAmt) + ")\n"
            "FROM memory.tmpLoc AS l\n"
            "JOIN QBPayroll AS q ON q.EmpId = l.EmpId AND q.TrxDt = l.TrxDt\n"
            "WHERE q.TaxTrack IN (" + placeholders(types.size()) + ")\n" +
            (pass == 1 ? "  AND " + std::string(kAmt) + " > 0\n" : std::string()) +
            "GROUP BY q.EmpId, l.PayrollItem";
        std::vector<Value> params;
        append(params, types);
        exec(db, sql, std::move(params));
    }
    memoryTable(db, "tmpW2", "EmpKey INTEGER, RecType VARCHAR(40), Amount MONEY REAL", "EmpKey, RecType");
    exec(db,
         "INSERT INTO memory.tmpW2 (EmpKey, RecType, Amount)\n"
         "SELECT EmpKey, RecType, sum(Amount) FROM W2 GROUP BY EmpKey, RecType");

    // The local tax covers every local line of the load year.
    std::string sql =
        "INSERT INTO [W2-Local] (EmpKey, State, LocName, LocType, LocalWage, LocalTax)\n"
        "SELECT EmpId, W2State, PayrollItem, TaxTrack, 0, sum(Amt)\n"
        "FROM QBPayroll\n";
    std::vector<Value> params;
    if (oneState) {
        sql += "WHERE TaxTrack = 'Local Income Tax'\n"
               "  AND W2State = ?\n";
        params.emplace_back(target);
    } else {
        sql += "WHERE TaxTrack IN ('Local Income Tax','Secondary Loc. Tax')\n";
    }
    sql += "GROUP BY EmpId, W2State, PayrollItem, TaxTrack";
    exec(db, sql, std::move(params));
    exec(db, "UPDATE [W2-Local] SET LocalTax = 0 WHERE LocalTax IS NULL");
    exec(db, "UPDATE [W2-Local] SET LocalTax = abs(LocalTax)");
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
    exec(db, std::string("INSERT INTO memory.tmpKY (EmpId, Amount)\n"
                         "SELECT EmpId, sum(Amt)\n"
                         "FROM QBPayroll\n"
                         "WHERE TaxTrack = 'Premium Only/125'\n"
                         "  AND ") + (oneState ? "W2State" : "State") + " = 'KY'\n"
                         "GROUP BY EmpId");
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

// Step 13: the box-14 texts, one kind after another.
void buildBox14(Database& db) {
    struct Kind {
        const char* taxTrack;
        bool negate;
        bool keepWhenPositive;  // else: kept when not 0
        const char* label;
        bool lineEnd;
    };
    const std::vector<Kind> kinds = {
        {"SDI", true, true, " SDI ", true},
        {"SUI", true, true, " SUI ", true},
        {"SCorp Pd Med Premium", false, true, " S Corp Medical ", true},
        {"Fringe Benefits", false, true, " Fringe ", true},
        {"Secondary Loc. Tax", true, false, " Loc Srv Tax ", true},
        {"National Paid Leave-Emp", false, false, " Emp Pd Lv ", true},
        {"National Paid Leave-FMLA", false, false, " FMLA Pd Lv ", true},
        {"National Paid Leave-Famil", false, false, " Famil Pd Lv ", false},
    };
    bool first = true;
    for (const auto& k : kinds) {
        memoryTable(db, "Box14", "EmpId INTEGER, Amount MONEY REAL", "EmpId");
        std::string amount = std::string(k.negate ? "-" : "") + "sum(" + kAmt + ")";
        exec(db,
             "INSERT INTO memory.Box14 (EmpId, Amount)\n"
             "SELECT q.EmpId, " + amount + "\n"
             "FROM QBPayroll AS q\n"
             "WHERE q.TaxTrack = ?\n"
             "GROUP BY q.EmpId\n"
             "HAVING " + amount + (k.keepWhenPositive ? " > 0" : " <> 0"),
             {k.taxTrack});
        // The amount truncated to cents: "1250", "12.50", "12.34".
        const char* text =
            "(CASE WHEN substr(money_text(money_trunc(b.Amount, 2), 2), -3) = '.00'"
            " THEN substr(money_text(money_trunc(b.Amount, 2), 2), 1, length(money_text(money_trunc(b.Amount, 2), 2)) - 3)"
            " ELSE money_text(money_trunc(b.Amount, 2), 2) END)";
        exec(db,
             std::string("UPDATE [W2-RW] SET Box14 = ") + (first ? "" : "ifnull([W2-RW].Box14, '') || ") + "? || " +
                 text + (k.lineEnd ? " || char(13, 10)" : "") + "\n"
                 "FROM memory.Box14 AS b\n"
                 "WHERE b.EmpId = [W2-RW].EmpKey",
             {k.label});
        exec(db, "DROP TABLE memory.Box14");
        first = false;
    }
}

}  // namespace

void InsertW2ByTaxTrack(Database& db, const std::string& StartDate, const std::string& EndDate,
                        const std::string& RecType, const List& TaxTrackList) {
    insertW2(db, StartDate, EndDate, RecType, TaxTrackList, "TaxTrack", false);
}

void InsertW2ByTaxTrackPositive(Database& db, const std::string& StartDate, const std::string& EndDate,
                                const std::string& RecType, const List& TaxTrackList) {
    insertW2(db, StartDate, EndDate, RecType, TaxTrackList, "TaxTrack", true);
}

void InsertW2ByItem(Database& db, const std::string& StartDate, const std::string& EndDate, const std::string& RecType,
                    const List& ItemList) {
    insertW2(db, StartDate, EndDate, RecType, ItemList, "PayrollItem", false);
}

void SetW2Column(Database& db, const List& RecTypeList, const std::string& Column, const std::string& Table) {
    if (Table != "W2-RW" && Table != "W2-RO") throw std::invalid_argument("SetW2Column: table " + Table);
    const std::string t = "[" + Table + "]";
    memoryTable(db, "tmpW2", "EmpKey INTEGER, Amount MONEY REAL", "EmpKey");
    std::vector<Value> params;
    append(params, RecTypeList);
    // Each item counts with its own absolute value: where a box draws on an
    // employee deduction (negative) and a company amount (positive), such as
    // dependent care (box 10) or the HSA contributions of box 12 code W, the
    // box shows both, never their difference.
    exec(db,
         "INSERT INTO memory.tmpW2 (EmpKey, Amount)\n"
         "SELECT EmpKey, sum(abs(Amount))\n"
         "FROM (SELECT EmpKey, RecType, sum(Amount) AS Amount\n"
         "      FROM W2\n"
         "      WHERE RecType IN (" + placeholders(RecTypeList.size()) + ")\n"
         "      GROUP BY EmpKey, RecType)\n"
         "GROUP BY EmpKey",
         std::move(params));
    exec(db,
         "UPDATE " + t + " SET " + checkedName(Column) + " = abs(w2.Amount)\n"
         "FROM memory.tmpW2 AS w2\n"
         "WHERE w2.EmpKey = " + t + ".EmpKey");
    exec(db, "DROP TABLE memory.tmpW2");
}

void RollUpW2Column(Database& db, const List& RecTypeList, const std::string& Column) {
    exec(db, "DELETE FROM W2sub");
    std::vector<Value> params;
    append(params, RecTypeList);
    exec(db,
         "INSERT INTO W2sub (EmpKey, Amount)\n"
         "SELECT EmpKey, sum(Amount)\n"
         "FROM W2\n"
         "WHERE RecType IN (" + placeholders(RecTypeList.size()) + ")\n"
         "GROUP BY EmpKey",
         std::move(params));
    exec(db,
         "UPDATE [W2-RW] SET " + checkedName(Column) + " = s.Amount\n"
         "FROM W2sub AS s\n"
         "WHERE s.EmpKey = [W2-RW].EmpKey");
}

W2BuildTotals BuildW2Data(Database& db, const std::string& StartDate, const std::string& EndDate,
                          const std::string& Target, const std::string& CurrentWageBase) {
    const std::string start = SQLDateText(StartDate);
    const std::string end = SQLDateText(EndDate);
    const bool oneState = !Target.empty() && Target != "Social Security";
    auto wageBase = Currency::parse(CurrentWageBase);
    if (!wageBase) throw std::invalid_argument("'" + CurrentWageBase + "' is not a valid wage base");

    W2BuildTotals totals;
    Database::Transaction tx(db);

    // 1. Reset: the rows of the last build from QuickBooks data go.
    exec(db, "DELETE FROM W2");
    for (const auto& t : kW2Tables) exec(db, "DELETE FROM [" + t + "] WHERE LoadType = 'E'");

    // 3. W-2 item sums.
    for (const auto& s : itemSums()) {
        if (s.byItem) InsertW2ByItem(db, start, end, s.recType, s.list);
        else if (s.positive) InsertW2ByTaxTrackPositive(db, start, end, s.recType, s.list);
        else InsertW2ByTaxTrack(db, start, end, s.recType, s.list);
    }

    // 4. One wage row per employee, one optional row where needed.
    exec(db,
         "INSERT INTO [W2-RW] (EmpKey, FedWages, SSWages, McareWages, k401, FedTax, AEIC, SSTax, McareTax, SSTips,\n"
         "                     TermLife, DepCare, b403, k408, b457, c501, Sec457, NQPD, MovExp, HealthSavings, NTSP,\n"
         "                     Roth401k, Roth403b)\n"
         "SELECT DISTINCT EmpKey, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\n"
         "FROM W2\n"
         "ORDER BY EmpKey");
    exec(db,
         "INSERT INTO [W2-RO] (EmpKey, AllocTips, MedSav, Simple, Adoption, HIRE, QualEquity, AggDefer)\n"
         "SELECT DISTINCT EmpKey, 0, 0, 0, 0, 0, 0, 0\n"
         "FROM W2\n"
         "WHERE RecType IN ('AllocTips','Simple','MedSavBnft','AdoptBnft','AggDefer')\n"
         "  AND Amount <> 0\n"
         "ORDER BY EmpKey");

    // 5. Absolute columns of [W2-RW].
    for (const auto& [column, items] : absoluteRwColumns()) SetW2Column(db, items, column, "W2-RW");

    // 6. Signed wage columns.
    RollUpW2Column(db,
                   {"FedWage", "FedDed", "DepCare", "401k", "403b", "408k", "457b", "NQPD", "PaidLeave", "SCorp",
                    "Sec457", "Simple", "TermLife", "OthMovExp", "HealthSav"},
                   "FedWages");
    RollUpW2Column(db,
                   {"SSWage", "FedDed", "TermLife", "NQPD", "DepCare", "AdoptBnft", "OthMovExp", "PaidLeave",
                    "HealthSav", "AggDefer"},
                   "SSWages");
    RollUpW2Column(db,
                   {"FedWage", "FedDed", "TermLife", "NQPD", "DepCare", "AdoptBnft", "OthMovExp", "PaidLeave",
                    "HealthSav", "AggDefer"},
                   "McareWages");

    // 7. Flags.
    exec(db,
         "UPDATE [W2-RW] SET Statutory = iif(e.sEmpType = 'Statutory', 1, 0)\n"
         "FROM Employee AS e\n"
         "WHERE e.nKey = [W2-RW].EmpKey");
    exec(db, "UPDATE [W2-RW] SET ThirdParty = '0'");
    exec(db,
         "UPDATE [W2-RW] SET ThirdParty = '1'\n"
         "WHERE EmpKey IN (SELECT EmpKey FROM W2 WHERE RecType = 'NTSP' AND Amount > 0)");

    // 8. Absolute columns of [W2-RO].
    SetW2Column(db, {"AllocTips"}, "AllocTips", "W2-RO");
    SetW2Column(db, {"MedSavBnft"}, "MedSav", "W2-RO");
    SetW2Column(db, {"Simple"}, "Simple", "W2-RO");
    SetW2Column(db, {"AdoptBnft"}, "Adoption", "W2-RO");
    SetW2Column(db, {"AggDefer"}, "AggDefer", "W2-RO");

    // 9.-11. State wages, state rows, local rows.
    buildStateWages(db, start, end);
    buildStateRows(db, Target, oneState);
    buildLocalRows(db, start, end, Target, oneState);

    // 12. Retirement plan: any such line of the load year counts.
    exec(db,
         "UPDATE [W2-RW] SET RetirePlan = 1\n"
         "WHERE EmpKey IN (SELECT EmpId FROM QBPayroll\n"
         "                 WHERE TaxTrack IN ('401(k)','Roth 403(b)','Roth 401(k)','403(b)','408(k)(6) SEP','SIMPLE IRA')\n"
         "                   AND Amt <> 0)");

    // 13. Box 14.
    buildBox14(db);

    // 14. Additional Medicare tax above 200,000 of Medicare wages.
    exec(db,
         "UPDATE [W2-RW] SET McareTax = money(2900 + money_mul(money(McareWages - 200000), '0.0235'))\n"
         "WHERE McareWages > 200000");

    // 15. Social Security wages capped at the year's wage base; load types.
    // The base limits boxes 3 and 7 together: where an employee has Social
    // Security tips, the wages take what the tips leave of the base.
    exec(db,
         "UPDATE [W2-RW] SET SSWages = iif(money(SSWages) > ?, ?, money(SSWages))",
         {*wageBase, *wageBase});
    exec(db,
         "UPDATE [W2-RW] SET SSTips = ?\n"
         "WHERE money(SSTips) > ?",
         {*wageBase, *wageBase});
    exec(db,
         "UPDATE [W2-RW] SET SSWages = max(money(? - money(SSTips)), 0)\n"
         "WHERE money(SSTips) > 0\n"
         "  AND money(money(SSWages) + money(SSTips)) > ?",
         {*wageBase, *wageBase});
    for (const auto& t : kW2Tables) {
        exec(db, "UPDATE [" + t + "] SET LoadType = e.LoadType\n"
                 "FROM Employee AS e\n"
                 "WHERE e.nKey = [" + t + "].EmpKey");
    }

    // 16.
    exec(db, "UPDATE Employee SET iExemptions = 0");

    // 17. Clean-ups of a build for a file.
    if (!Target.empty()) {
        exec(db, "DELETE FROM W2");
        exec(db, "INSERT INTO W2 (EmpKey) SELECT DISTINCT EmpKey FROM [W2-RW] WHERE FedWages = 0");
        for (const auto& t : kW2Tables)
            exec(db, "DELETE FROM [" + t + "] WHERE EmpKey IN (SELECT EmpKey FROM W2)");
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

    // 18. A build for one state keeps only that state's employees.
    if (oneState) {
        exec(db, "DELETE FROM W2");
        exec(db, "INSERT INTO W2 (EmpKey) SELECT DISTINCT EmpKey FROM [W2-RS]");
        for (const char* t : {"[W2-RW]", "[W2-RO]"}) {
            exec(db, std::string("DELETE FROM ") + t + "\n"
                     "WHERE NOT EXISTS (SELECT 1 FROM W2 WHERE W2.EmpKey = " + t + ".EmpKey)");
        }
        auto wages = db::scalar(db, "SELECT sum(TaxWages) AS Wages FROM [W2-RS]");
        auto tax = db::scalar(db, "SELECT sum(IncomeTax) AS Tax FROM [W2-RS]");
        totals.W2StateWagesTotal = wages.isNull() ? "0" : wages.asCurrency().toGeneral();
        totals.W2StateTaxTotal = tax.isNull() ? "0" : tax.asCurrency().toGeneral();
    }

    tx.commit();
    return totals;
}

}  // namespace taxloom
