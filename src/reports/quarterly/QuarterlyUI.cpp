// The quarterly UI computation. Amounts stay exact: sums use the exact
// `sum`, running totals and differences go through money() so that a total
// made of several pay lines compares equal to the wage base, and the
// contribution is taxable wages times the exact rate, half to even.
#include "reports/quarterly/QuarterlyUI.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string_view>

#include "datastore/TableDefs.h"
#include "datastore/Values.h"
#include "platform/db/PreparedInsert.h"
#include "platform/db/Query.h"
#include "platform/db/RowReader.h"
#include "platform/db/TextFit.h"
#include "reports/quarterly/QuarterLines.h"
#include "session/ReportSession.h"
#include "session/TypedValues.h"

namespace taxloom {

using db::Database;
using db::Query;
using db::Value;
namespace chr = std::chrono;

namespace {

void exec(Database& db, const std::string& sql, std::vector<Value> params = {}) {
    db::execSql(db, sql, std::move(params));
}

// New York's report takes S corporation premiums off its wages.
constexpr int kNewYorkReport = 35;

int selectedQuarter(const QuarterRequest& r) {
    if (r.quarter < 1 || r.quarter > 4) throw std::logic_error("no quarter chosen");
    return r.quarter;
}

std::string dateText(int year, unsigned month, unsigned day) {
    return SQLDateText(chr::year_month_day{chr::year{year}, chr::month{month}, chr::day{day}});
}

unsigned lastDayOf(int year, unsigned month) {
    return static_cast<unsigned>(
        chr::year_month_day_last{chr::year{year}, chr::month_day_last{chr::month{month}}}.day());
}

// First and last day of a quarter as month/day/year texts.
std::pair<std::string, std::string> quarterPeriod(int quarter, int year) {
    static const char* first[] = {"1/1/", "4/1/", "7/1/", "10/1/"};
    static const char* last[] = {"3/31/", "6/30/", "9/30/", "12/31/"};
    std::string y = std::to_string(year);
    return {first[quarter - 1] + y, last[quarter - 1] + y};
}

std::string placeholders(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
    return s;
}

// A payroll line's hours as the text the extra column shows: "40", "37.5".
constexpr const char* kHoursText = "rtrim(rtrim(money_text(p.Hours, 4), '0'), '.')";

// Each employee's hours of one "Hourly Wage" line: the latest one by pay date.
std::string hourlyLines(const char* hoursExpr) {
    return std::string("(SELECT p.EmpId AS EmpId, ") + hoursExpr +
           " AS Hours,\n"
           "        row_number() OVER (PARTITION BY p.EmpId ORDER BY p.TrxDt DESC, p.rowid DESC) AS n\n"
           " FROM QBPayroll AS p\n"
           " WHERE p.ItemType = 'Hourly Wage') AS h";
}

// Each employee's UI wages of a quarter change only with the payroll lines:
// the Process of a later quarter of the same state finds those of the
// quarters before it as the Process of an earlier quarter worked them out.
// Kept with the statement that gave them and the content version of the
// lines they were taken from; any change to the lines takes them anew.
struct KeptQuarterWages {
    std::uint64_t lines = 0;
    std::string sql;
    std::vector<Value> params;
    // The rows of UITRQtr, in their order: an employee key and his wages (a
    // sum of no amount is NULL).
    struct Row {
        std::int64_t id;
        double amount;
        bool null;
    };
    std::vector<Row> rows;
};
// The quarters of the state processed last (a year has four), kept beside
// the connection to the database they describe.
struct KeptQuarters {
    std::deque<KeptQuarterWages> quarters;
};

// Fills UITRQtr with the rows of `st`, from the kept rows where they hold.
// `taken`, where given, took the same wages in its pass over the lines.
void fillQuarterWages(Database& db, const BoundStatement& st, QuarterLines* taken) {
    auto& kept = db.kept<KeptQuarters>().quarters;
    const std::uint64_t lines = db.contentVersion("QBPayroll");
    for (const auto& k : kept) {
        if (k.lines != lines || k.sql != st.sql || k.params != st.params) continue;
        db::PreparedInsert insert(db, "INSERT INTO UITRQtr (Id, Amount)\nVALUES (?, ?)");
        for (const auto& row : k.rows) {
            insert.integer(1, row.id);
            if (row.null) insert.null(2);
            else insert.value(2, Value(row.amount));
            insert.run();
        }
        return;
    }
    if (taken && taken->hasWages()) taken->writeWages();
    else exec(db, st.sql, st.params);
    KeptQuarterWages fresh{lines, st.sql, st.params, {}};
    db::RowReader r(db, "SELECT Id, Amount FROM UITRQtr ORDER BY rowid");
    while (r.next()) {
        const Value amount = r.value(1);
        // Rows of another kind are left to the statement.
        if (!r.isInteger(0) || !(amount.isNull() || amount.isReal())) return;
        fresh.rows.push_back({r.integer(0), amount.isNull() ? 0.0 : amount.asDouble(), amount.isNull()});
    }
    if (kept.size() == 4) kept.pop_front();
    kept.push_back(std::move(fresh));
}

void setQuarterWages(Database& db, const QuarterRequest& r, int quarter, int year, QuarterLines* taken) {
    auto [first, last] = quarterPeriod(quarter, year);
    const std::string amt = "Amt" + std::to_string(quarter);
    exec(db, "DELETE FROM UITRQtr");
    fillQuarterWages(db, UIGrossWageSQL(r, first, last, r.report), taken);
    exec(db, "UPDATE UITR SET " + amt +
                 " = q.Amount\n"
                 "FROM UITRQtr AS q\n"
                 "WHERE q.Id = UITR.Id");
}

// Excess of quarter N: the part of the year's running total above the base,
// at most the quarter's wages, for an employee without excess before; the
// whole quarter for one who had excess in the previous quarter. A previous
// quarter whose excess is negative (negative wages after the base was
// passed) is no sign that the base was not reached: the running total
// decides, so that wages after the base never become taxable again.
void setQuarterExcess(Database& db, int quarter, const Currency& base) {
    const std::string n = std::to_string(quarter);
    const std::string excess = "Excess" + n, amt = "Amt" + n;
    // Each statement writes only the rows whose excess it changes: most
    // employees keep the 0 the row was made with.
    auto set = [&](const std::string& value, const std::string& where) {
        return "UPDATE UITR SET " + excess + " = " + value + "\nWHERE " + where + excess + " IS NOT " + value;
    };
    Query q(db);
    if (quarter == 1) {
        q.setSql(set("iif(Amt1 > :B, money(Amt1 - :B), 0)", ""));
        q.bind(":B", base).execSQL();
        return;
    }
    std::string running = "Amt1";
    for (int i = 2; i <= quarter; ++i) running += " + Amt" + std::to_string(i);
    const std::string total = "money(" + running + ")";
    const std::string over = "money(" + running + " - :B)";
    const std::string prev = "Excess" + std::to_string(quarter - 1);
    q.setSql(set("iif(" + total + " > :B, iif(" + amt + " < " + over + ", " + amt + ", " + over + "), 0)",
                 prev + " <= 0\n  AND ") +
             ";\n" + set(amt, prev + " > 0\n  AND "));
    q.bind(":B", base).execSQL();
}

Currency amountOf(const Value& v) {
    Value n = VarNumberOrZero(v);
    return n.asCurrency();
}

}  // namespace

int QuarterYear(const std::string& yearText) {
    std::string t = Trim(yearText);
    bool digits = !t.empty() && t.size() <= 4;
    for (char c : t) digits = digits && c >= '0' && c <= '9';
    if (!digits) throw ConversionError("'" + t + "' is not a valid year");
    return std::stoi(t);
}

const std::vector<std::string>& UIWageTaxTracks(int reportNumber) {
    static const std::vector<std::string> basic = {"Compensation", "Reported Tips", "Fringe Benefits"};
    static const std::vector<std::string> arizona = {"Compensation", "Reported Tips", "Premium Only/125",
                                                     "Fringe Benefits"};
    static const std::vector<std::string> california = {"Compensation",        "Reported Tips",    "Dependent Care FSA",
                                                        "Med Care Flex Spend", "Premium Only/125", "403(b)"};
    static const std::vector<std::string> colorado = {"Compensation",       "Reported Tips",       "Fringe Benefits",
                                                      "Dependent Care FSA", "Med Care Flex Spend", "Premium Only/125",
                                                      "HSA Emp. (Pretax)"};
    static const std::vector<std::string> mississippi = {"Compensation",    "Reported Tips", "Premium Only/125",
                                                         "401(k)",          "403(b)",        "408(k)(6) SEP",
                                                         "Elective 457(b)", "SIMPLE IRA"};
    static const std::vector<std::string> nevada = {"Compensation", "Reported Tips", "Fringe Benefits",
                                                    "Dependent Care FSA", "Med Care Flex Spend"};
    static const std::vector<std::string> standard = {"Compensation",       "Reported Tips",       "Fringe Benefits",
                                                      "Dependent Care FSA", "Med Care Flex Spend", "Premium Only/125"};
    switch (reportNumber) {
        case 2:
        case 7:
        case 13:
        case 18:
        case 23:
        case 24:
        case 32:
        case 39:
        case 43:
        case 44:
        case kNewYorkReport:  // the basic list, less S corporation premiums
            return basic;
        case 4:
            return arizona;
        case 5:
            return california;
        case 6:
            return colorado;
        case 26:
            return mississippi;
        case 34:
            return nevada;
        default:
            return standard;
    }
}

BoundStatement UIGrossWageSQL(const QuarterRequest& r, const std::string& firstDay, const std::string& lastDay,
                              int reportNumber) {
    const std::string first = SQLDateText(firstDay);
    const std::string last = SQLDateText(lastDay);
    const bool filter = !r.ignoreState;
    const auto& types = UIWageTaxTracks(reportNumber);

    auto period = [&](BoundStatement& st) {
        if (filter) {
            st.sql += "  AND State = ?\n";
            st.params.emplace_back(r.state);
        }
        st.sql += "  AND TrxDt BETWEEN ? AND ?\n";
        st.params.emplace_back(first);
        st.params.emplace_back(last);
    };

    BoundStatement st;
    if (reportNumber != kNewYorkReport) {
        st.sql =
            "INSERT INTO UITRQtr (Id, Amount)\n"
            "SELECT EmpId, sum(Amt)\n"
            "FROM QBPayroll\n"
            "WHERE TaxTrack IN (" +
            placeholders(types.size()) + ")\n";
        for (const auto& t : types) st.params.emplace_back(t);
        period(st);
        st.sql += "GROUP BY EmpId";
        return st;
    }
    // New York: both rows of an employee count, also when they are equal.
    st.sql =
        "DROP TABLE IF EXISTS memory.sub;\n"
        "CREATE TABLE memory.sub (EmpId INTEGER, Amt MONEY REAL);\n"
        "INSERT INTO memory.sub (EmpId, Amt)\n"
        "SELECT EmpId, sum(Amt)\n"
        "FROM QBPayroll\n"
        "WHERE TaxTrack IN (" +
        placeholders(types.size()) + ")\n";
    for (const auto& t : types) st.params.emplace_back(t);
    period(st);
    st.sql +=
        "GROUP BY EmpId;\n"
        "INSERT INTO memory.sub (EmpId, Amt)\n"
        "SELECT EmpId, -sum(Amt)\n"
        "FROM QBPayroll\n"
        "WHERE TaxTrack = 'SCorp Pd Med Premium'\n";
    period(st);
    st.sql +=
        "GROUP BY EmpId;\n"
        "INSERT INTO UITRQtr (Id, Amount)\n"
        "SELECT EmpId, sum(Amt)\n"
        "FROM memory.sub\n"
        "GROUP BY EmpId;\n"
        "DROP TABLE memory.sub";
    return st;
}

void CalcUITRTotals(Database& db, int quarter, const Decimal& rate, QuarterTotals& totals) {
    exec(db, "DELETE FROM UITRTotal");
    exec(db,
         "INSERT INTO UITRTotal (Wage1, ezExempt1, Excess1, Wage2, ezExempt2, Excess2,\n"
         "                       Wage3, ezExempt3, Excess3, Wage4, ezExempt4, Excess4)\n"
         "SELECT sum(Amt1), sum(ezExempt1), sum(Excess1), sum(Amt2), sum(ezExempt2), sum(Excess2),\n"
         "       sum(Amt3), sum(ezExempt3), sum(Excess3), sum(Amt4), sum(ezExempt4), sum(Excess4)\n"
         "FROM UITR");
    exec(db,
         "UPDATE UITRTotal SET TTLWage = money(Wage1 + Wage2 + Wage3 + Wage4),\n"
         "                     TTLezExempt = money(ezExempt1 + ezExempt2 + ezExempt3 + ezExempt4),\n"
         "                     TTLExcess = money(Excess1 + Excess2 + Excess3 + Excess4)");
    // The quarter's totals are those of the employees the report lists (the
    // Page2 lines: wages above 0), so that the totals of a filing file and of
    // the printed report always equal the sums of their employee lines. An
    // employee whose quarter is negative is on neither; Process warns of him.
    const std::string n = std::to_string(quarter);
    Query q(db);
    q.setSql("SELECT sum(Amt" + n + ") AS Wage, sum(Excess" + n +
             ") AS Excess\n"
             "FROM UITR\n"
             "WHERE Amt" +
             n + " > 0")
        .open();
    Currency wage, excess;
    if (!q.eof()) {
        wage = amountOf(q.fieldByName("Wage"));
        excess = amountOf(q.fieldByName("Excess"));
    }
    totals.QtrWagesTotal = wage;
    totals.QtrExcessTotal = excess;
    totals.QtrTaxableTotal = wage - excess;
    totals.QtrContribution = totals.QtrTaxableTotal * rate;
}

namespace {

// The first and last day of each month of a quarter, as the statements
// compare them.
std::vector<std::pair<std::string, std::string>> monthsOf(int quarter, int year) {
    std::vector<std::pair<std::string, std::string>> months;
    for (int k = 1; k <= 3; ++k) {
        const unsigned m = static_cast<unsigned>((quarter - 1) * 3 + k);
        months.emplace_back(dateText(year, m, 1), dateText(year, m, lastDayOf(year, m)));
    }
    return months;
}

// The condition under which the width triggers of Page2 cut the texts of
// a new line, over the values the line is made of (`sources`: each text
// field's expression; a field not given stays NULL, which is never too
// long).
std::string page2CutCondition(const std::vector<std::pair<std::string, std::string>>& sources) {
    std::string cond;
    for (const auto& f : tableDef("Page2").fields) {
        if (f.type != db::FieldType::String || f.size <= 0) continue;
        for (const auto& [field, expr] : sources) {
            if (field != f.name) continue;
            cond += (cond.empty() ? "" : " OR ") + std::string("length(") + expr + ") > " + std::to_string(f.size);
        }
    }
    return cond.empty() ? "0" : cond;
}

// A text field of a new Page2 line as its width trigger leaves it, `cut`
// being whether the trigger cuts the line.
std::string page2Cut(const std::string& cut, const std::string& field, const std::string& expr) {
    return "iif(" + cut + ", substr(" + expr + ", 1, " + std::to_string(db::fieldOf(tableDef("Page2"), field).size) +
           "), " + expr + ")";
}

// Page2 of `quarter` from UITR, with the withholding and tips of the
// state's lines of that quarter (QuarterLines).
//
// Each line is written once, whole: its names and SSN cleaned for the
// filing files, its dollars and cents and its number in the printing order
// are worked out first (in memory.page2Clean), from the texts as Page2's
// width triggers would have cut them, so that a line holds what writing
// it raw and mending it statement by statement gave.
void buildPage2(Database& db, QuarterLineOrder lineOrder, int quarter, QuarterTotals& totals) {
    const std::string n = std::to_string(quarter);
    const std::string amt = "u.Amt" + n, excess = "u.Excess" + n;

    exec(db, "DELETE FROM Page2");
    exec(db, "UPDATE UITR SET MI = '' WHERE MI IS NULL");

    const std::string mi = "substr(u.MI, 1, 1)";
    const std::string cut = page2CutCondition(
        {{"SSN", "u.SSN"}, {"FirstName", "u.FirstName"}, {"MI", mi}, {"LastName", "u.LastName"}, {"Weeks", "u.Weeks"}});
    exec(db,
         "DROP TABLE IF EXISTS memory.page2Clean;\n"
         "CREATE TABLE memory.page2Clean (Pos INTEGER PRIMARY KEY, r, Cut, SSN, LastName, FirstName, Dollar, Cent,\n"
         "                                ExcessDol, ExcessCnt)");
    {
        auto texts = [](const std::string& field) { return page2Cut("cut", field, "u." + field); };
        db::RowReader rows(db, "SELECT r, cut, " + texts("SSN") + ", " + texts("FirstName") + ", " + texts("LastName") +
                                   ", " + amt + ", " + excess +
                                   "\n"
                                   "FROM (SELECT u.rowid AS r, " +
                                   cut + " AS cut, u.*\n" +
                                   "      FROM UITR AS u\n"
                                   "      WHERE " +
                                   amt +
                                   " > 0) AS u\n"
                                   "ORDER BY u.SSN, u.Id");
        db::PreparedInsert cleaned(db,
                                   "INSERT INTO memory.page2Clean (r, Cut, SSN, LastName, FirstName, Dollar, Cent,\n"
                                   "                               ExcessDol, ExcessCnt)\n"
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        auto clean = [](const Value& v) {
            std::string s = VarTrimOrBlank(v);
            s = RemoveChar(s, U'.');
            s = RemoveChar(s, U'\'');
            return RemoveChar(s, U'-');
        };
        while (rows.next()) {
            const Value amount = rows.value(5), ex = rows.value(6);
            const bool hasExcess = !ex.isNull() && ex.asCurrency() > Currency();
            cleaned.value(1, rows.value(0))
                .value(2, rows.value(1))
                .text(3, RemoveChar(VarTrimOrBlank(rows.value(2)), U'-'))
                .text(4, clean(rows.value(4)))
                .text(5, clean(rows.value(3)))
                .integer(6, std::stoll(DollarsText(amount)))
                .integer(7, std::stoll(CentsText(amount)))
                .integer(8, hasExcess ? std::stoll(DollarsText(ex)) : 0LL)
                .integer(9, hasExcess ? std::stoll(CentsText(ex)) : 0LL);
            cleaned.run();
        }
    }

    // Printing order of the Sort menu; ties keep the stored order, which is
    // the order of Pos.
    const char* order = lineOrder == QuarterLineOrder::LastFirst
                            ? "LastName COLLATE NAMES, FirstName COLLATE NAMES, Pos"
                        : lineOrder == QuarterLineOrder::SSN ? "SSN, Pos"
                                                             : "Pos";
    // The quarter's state withholding and tips, always of the chosen state
    // (memory.stateLines); withholding stored by the editor wins.
    exec(db,
         "INSERT INTO Page2 (RecNo, Id, SSN, FirstName, MI, LastName, Amt, TipWage, Dollar, Cent, Excess,\n"
         "                   ExcessDol, ExcessCnt, Weeks, WithHold, Gfield, Hours)\n"
         "SELECT o.n, u.Id, c.SSN, c.FirstName, " +
             page2Cut("c.Cut", "MI", mi) + ", c.LastName, " + amt +
             ",\n"
             "       iif(l.TipLines > 0, l.Tips, NULL), c.Dollar, c.Cent, " +
             excess + ", c.ExcessDol, c.ExcessCnt, " + page2Cut("c.Cut", "Weeks", "u.Weeks") +
             ",\n"
             "       coalesce(u.WithHold, iif(l.WithHoldLines > 0, l.WithHold, NULL)), u.Gfield, u.Hours\n"
             "FROM memory.page2Clean AS c\n"
             "JOIN (SELECT Pos AS p, row_number() OVER (ORDER BY " +
             order +
             ") AS n FROM memory.page2Clean) AS o ON o.p = c.Pos\n"
             "JOIN UITR AS u ON u.rowid = c.r\n"
             "LEFT JOIN memory.stateLines AS l ON l.EmpId = u.Id\n"
             "ORDER BY c.Pos;\n"
             "DROP TABLE memory.page2Clean");
    totals.Page2Count = static_cast<int>(db::scalar(db, "SELECT count(*) FROM Page2").asInt());

    // UITRQtr, which the table viewer shows, holds the quarter's tips by
    // employee afterwards.
    exec(db, "DELETE FROM UITRQtr");
    exec(db,
         "INSERT INTO UITRQtr (Id, Amount)\n"
         "SELECT EmpId, Tips\n"
         "FROM memory.stateLines\n"
         "WHERE TipLines > 0\n"
         "ORDER BY EmpId");

    // Withholding is negative as imported; an empty or zero sum is 0. A
    // positive sum (lines entered as positive amounts) is kept as it is.
    Value withheld = db::scalar(db, "SELECT sum(WithHold) FROM Page2");
    totals.QtrWithholdingTotal = withheld.isNull() ? Currency() : withheld.asCurrency();
}

}  // namespace

void BuildPage2(Database& db, const QuarterRequest& r, int quarter, QuarterTotals& totals) {
    const int year = QuarterYear(r.year);
    auto [firstDay, lastDay] = quarterPeriod(quarter, year);
    QuarterLines lines(db, {r.state, SQLDateText(firstDay), SQLDateText(lastDay), {}});
    buildPage2(db, r.order, quarter, totals);
}

std::vector<std::string> NegativeQuarterWages(Database& db, int quarter) {
    if (quarter < 1 || quarter > 4) throw std::out_of_range("quarter " + std::to_string(quarter));
    const std::string amt = "Amt" + std::to_string(quarter);
    Query q(db);
    q.setSql("SELECT LastName, FirstName, money_text(" + amt +
             ", 2) AS Amount\n"
             "FROM UITR\n"
             "WHERE " +
             amt +
             " < 0\n"
             "ORDER BY SSN, Id")
        .open();
    std::vector<std::string> out;
    for (const auto& row : q.rows())
        out.push_back(Trim(row["LastName"].asString()) + ", " + Trim(row["FirstName"].asString()) + " (" +
                      row["Amount"].asString() + ")");
    return out;
}

int CountPaidInMonth(Database& db, const std::string& state, int year, int month) {
    if (month < 1 || month > 12) throw std::out_of_range("month " + std::to_string(month));
    const unsigned m = static_cast<unsigned>(month);
    const std::string first = dateText(year, m, 1), last = dateText(year, m, lastDayOf(year, m));
    QuarterLines lines(db, {state, first, last, {{first, last}}});
    return lines.markPaid(1, "Mo" + std::to_string((month - 1) % 3 + 1));
}

void FillUitrMonths(Database& db, int year, const std::string& quarterColumn, const std::string& state) {
    static const std::vector<std::string> columns = {"Amt1", "Amt2", "Amt3", "Amt4"};
    int quarter = 0;
    for (size_t i = 0; i < columns.size(); ++i)
        if (quarterColumn == columns[i]) quarter = static_cast<int>(i) + 1;
    if (quarter == 0) throw std::invalid_argument("quarter column " + quarterColumn);
    if (db::scalar(db, "SELECT count(*) FROM UITR").asInt() == 0) return;
    for (int k = 1; k <= 3; ++k) {
        const unsigned m = static_cast<unsigned>((quarter - 1) * 3 + k);
        const std::string mark = "Mo" + std::to_string(k);
        exec(db,
             "DROP TABLE IF EXISTS memory.paid;\n"
             "CREATE TABLE memory.paid (Id INTEGER)");
        exec(db,
             "INSERT INTO memory.paid (Id)\n"
             "SELECT u.Id\n"
             "FROM UITR AS u\n"
             "JOIN QBPayroll AS q ON q.EmpId = u.Id\n"
             "WHERE q.TrxDt BETWEEN ? AND ?\n"
             "  AND q.State = ?\n"
             "GROUP BY u.Id\n"
             "HAVING sum(q.Amt) > 0",
             {dateText(year, m, 1), dateText(year, m, lastDayOf(year, m)), state});
        if (db::scalar(db, "SELECT count(*) FROM memory.paid").asInt() == 0)
            exec(db, "UPDATE UITR SET " + mark + " = 0");
        else exec(db, "UPDATE UITR SET " + mark + " = 1 WHERE Id IN (SELECT Id FROM memory.paid)");
        exec(db, "DROP TABLE memory.paid");
    }
}

QuarterResult CalcUnempWages(ReportSession& session, const QuarterRequest& r, ProgressSteps* progress) {
    auto& db = session.dbMain;
    auto step = [&](const std::string& text) {
        if (!progress) return;
        session.ShowStatus("Processing Data - " + text);
        progress->advance();
    };

    // Rate and wage base, checked before any table changes.
    const std::string rateText = Trim(r.rate);
    auto rateMoney = Currency::parse(rateText);
    auto rateExact = Decimal::parse(rateText);
    if (!rateMoney || !rateExact) throw ConversionError(RateRefusal(rateText));
    const Decimal rate = *rateMoney > Currency() ? *rateExact : Decimal{};
    const std::string baseText = Trim(r.wageBase);
    auto baseMoney = Currency::parse(baseText);
    if (!baseMoney) throw ConversionError("'" + baseText + "' is not a valid wage base");
    const Currency base = baseMoney->truncatedUnits() <= 0 ? Currency() : *baseMoney;
    const int quarter = selectedQuarter(r);
    const int year = QuarterYear(r.year);

    QuarterResult result;
    QuarterTotals& totals = result.totals;
    Database::Transaction tx(db);
    totals.UIRate = rate;
    totals.UIWageBase = base;

    // The state's lines of the chosen quarter, read once for its wages,
    // its detail lines and its monthly counts. Wages of every state
    // ("Ignore State") are the wage statement's.
    step("Employees...");
    auto [firstDay, lastDay] = quarterPeriod(quarter, year);
    QuarterWageClass wageClass;
    if (!r.ignoreState) wageClass = {UIWageTaxTracks(r.report), r.report == kNewYorkReport};
    QuarterLines lines(db, {r.state, SQLDateText(firstDay), SQLDateText(lastDay), monthsOf(quarter, year)}, wageClass);

    // One row per employee, marked for the months he was paid in
    // (11.) as it is written: nothing after reads or changes the marks.
    exec(db, "DELETE FROM UITR");
    exec(db, "DELETE FROM UITRQtr");
    std::string marks = "0, 0, 0";
    if (!r.monthCountsTyped) {
        marks.clear();
        for (int k = 1; k <= 3; ++k)
            marks += (k > 1 ? ", " : "") + std::string("iif(") + QuarterLines::paidIn(k, "nKey") + ", 1, 0)";
    }
    exec(db,
         "INSERT INTO UITR (Id, SSN, FirstName, MI, LastName, JobTitle, Rate,\n"
         "                  Amt1, ezExempt1, Excess1, Amt2, ezExempt2, Excess2,\n"
         "                  Amt3, ezExempt3, Excess3, Amt4, ezExempt4, Excess4, Mo1, Mo2, Mo3, Weeks)\n"
         "SELECT nKey, sSSAN, sFirstName, sMidName, sLastName, JobTitle, Rate,\n"
         "       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, " +
             marks +
             ", '0'\n"
             "FROM Employee");

    // Wages and excess of each quarter up to the chosen one.
    for (int q = 1; q <= quarter; ++q) {
        step("Quarter " + std::to_string(q) + " wages...");
        setQuarterWages(db, r, q, year, q == quarter ? &lines : nullptr);
        setQuarterExcess(db, q, base);
    }

    // The report's totals and the employer's values.
    step("Totals...");
    CalcUITRTotals(db, quarter, rate, totals);
    session.LoadCompanyInfo();

    // State extras; typed values are bound, never spliced.
    const std::string& st = r.state;
    if (st == "NM") {
        exec(db, "UPDATE UITR SET Weeks = ?", {session.GetParamValue("Workers Compensation Fee")});
    } else if (st == "PA" || st == "OH") {
        exec(db, "UPDATE UITR SET Weeks = ?", {session.GetParamValue("Credit Weeks")});
    } else if (st == "MN" || st == "OR") {
        exec(db,
             "UPDATE UITR SET Weeks = h.Hours\n"
             "FROM " +
                 hourlyLines(kHoursText) +
                 "\n"
                 "WHERE h.EmpId = UITR.Id\n"
                 "  AND h.n = 1");
    } else if (st == "RI") {
        exec(db,
             "UPDATE UITR SET Hours = h.Hours\n"
             "FROM " +
                 hourlyLines("p.Hours") +
                 "\n"
                 "WHERE h.EmpId = UITR.Id\n"
                 "  AND h.n = 1");
        exec(db, "UPDATE UITR SET Weeks = ?", {session.GetParamValue("Weeks Worked")});
    }

    // The employee lines of the report (Page2).
    step("Employee lines...");
    buildPage2(db, r.order, quarter, totals);

    // Colorado's seasonal mark.
    if (st == "CO") {
        const int seasonal = session.GetParamValue("Seasonal Wages") == "1" ? 1 : 0;
        exec(db,
             "UPDATE UITR SET Gfield = ?;\n"
             "UPDATE Page2 SET Gfield = ?",
             {seasonal, seasonal});
    }

    // Monthly counts, unless the user typed them since the last run.
    step("Monthly counts...");
    if (!r.monthCountsTyped) result.monthCounts = lines.paidCounts();
    tx.commit();
    return result;
}

}  // namespace taxloom
