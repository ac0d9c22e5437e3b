#include "import/ReportInParts.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "datastore/Values.h"
#include "import/LoadRun.h"
#include "import/PayrollReportRows.h"
#include "import/QBLoadSession.h"
#include "platform/db/Query.h"

namespace taxloom::import {

using qbfc::IResponse;

namespace {

// Days as numbers, for the periods of the report's parts.
std::chrono::sys_days daysOf(const qbfc::QBDate& d) {
    return std::chrono::sys_days(std::chrono::year_month_day(std::chrono::year(d.year),
                                                             std::chrono::month(static_cast<unsigned>(d.month)),
                                                             std::chrono::day(static_cast<unsigned>(d.day))));
}
qbfc::QBDate dateOf(std::chrono::sys_days days) {
    const std::chrono::year_month_day ymd(days);
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}
long long daysFrom(const qbfc::QBDate& from, const qbfc::QBDate& to) { return (daysOf(to) - daysOf(from)).count() + 1; }

// What one employee's lines of one day take in an answer, before any answer
// told: a year of 10,000 employees paid every other week is about 970 MB.
constexpr double kBytesPerEmployeeDay = 300;

// What the answers so far tell of the next: the bytes of an answer that
// holds no line (its header), and the bytes of a day's lines.
struct AnswerSize {
    double header = 0;
    double perDay = 0;
    double of(long long days) const { return header + static_cast<double>(days) * perDay; }
};

// The sizes of the answers so far: the smallest stands for the header every
// answer has, and the rest is spread over their days.
struct AnswersSoFar {
    double bytes = 0, smallest = -1;
    long long days = 0, parts = 0;

    void add(std::size_t answerBytes, long long answerDays, AnswerSize& size) {
        bytes += static_cast<double>(answerBytes);
        days += answerDays;
        ++parts;
        smallest =
            smallest < 0 ? static_cast<double>(answerBytes) : std::min(smallest, static_cast<double>(answerBytes));
        size.header = smallest;
        size.perDay = std::max(0.0, bytes - static_cast<double>(parts) * smallest) / static_cast<double>(days);
    }
};

// The longest period from `from` whose answer is likely to stay within
// `limit`: the rest of the month, of its half, a week, a day; never past
// `last` or the end of the month.
qbfc::QBDate PartEnd(const qbfc::QBDate& from, const qbfc::QBDate& last, const AnswerSize& size, std::size_t limit) {
    using namespace std::chrono;
    const year_month_day start(daysOf(from));
    const qbfc::QBDate monthEnd = dateOf(sys_days(start.year() / start.month() / std::chrono::last));
    const qbfc::QBDate halfEnd = from.day <= 15 ? qbfc::QBDate{from.year, from.month, 15} : monthEnd;
    const qbfc::QBDate weekEnd = std::min(dateOf(daysOf(from) + days(6)), monthEnd);
    for (const qbfc::QBDate& end : {monthEnd, halfEnd, weekEnd})
        if (size.of(daysFrom(from, std::min(end, last))) <= static_cast<double>(limit)) return std::min(end, last);
    return from;
}

// The answer for the period from `from` to `to`, its rows taken by `rows`
// as they are read; where it is too large to take, the first half of the
// period, and so on, with `to` moved to the end of the period answered (the
// rest is judged again after it).
std::unique_ptr<qbfc::IMsgSetResponse> AnswerFor(LoadRun& run, QBLoadSession& qb, const qbfc::QBDate& from,
                                                 qbfc::QBDate& to, bool firstOfYear, AnswerSize& size,
                                                 const std::function<void(std::size_t)>& arrived,
                                                 std::optional<ReportPartRows>& rows) {
    for (;;) {
        rows.emplace(run, ReportPart{from, to, firstOfYear});
        // Only the first response is the part's: rows of another would be
        // read twice.
        auto rs = qb.reportPart(from, to, arrived, [&](int response, const qbfc::IReportRet& report, int first) {
            if (response == 0) rows->take(report, first);
        });
        if (rs) return rs;
        const long long days = daysFrom(from, to);
        run.progress.log("QuickBooks' answer for " + from.toString() + " to " + to.toString() +
                         " was too large to take; it is asked for in smaller parts.");
        size.perDay = std::max(size.perDay, static_cast<double>(run.partBytes) / static_cast<double>(days));
        to = dateOf(daysOf(from) + std::chrono::days((days - 1) / 2));
    }
}

}  // namespace

// Before any answer the size of a part is judged from the number of
// employees; a part whose answer is still too large is asked for again in
// halves, down to a day.
void ReadReportInParts(LoadRun& run, QBLoadSession& qb) {
    run.step = "payroll";
    run.progress.line("Adding payroll data...");
    const qbfc::QBDate first{run.year, 1, 1}, last{run.year, 12, 31};
    run.progress.setupBar(static_cast<int>(daysFrom(first, last)));
    // The lines of this run are written after those of an earlier load.
    run.pay.firstRow = VarNumberOrZero(db::scalar(run.db, "SELECT max(rowid) FROM QBPayroll")).asInt() + 1;
    run.pay.earlierLines = run.pay.firstRow > 1;
    run.pay.matcher.emplace(run.board.qEdit, true);
    AnswerSize size{0, std::max(1, run.pay.employeeCount) * kBytesPerEmployeeDay};
    AnswersSoFar soFar;
    std::size_t linesSoFar = 0;
    qbfc::QBDate from = first;
    std::optional<qbfc::QBDate> aheadTo;  // the end of the part sent ahead
    while (from <= last) {
        qbfc::QBDate to = aheadTo ? *aheadTo : PartEnd(from, last, size, run.partBytes);
        aheadTo.reset();
        // QuickBooks works on the next part while this one is read and
        // written: the next is asked for as soon as this answer is there.
        std::optional<ReportPartRows> rows;
        std::unique_ptr<qbfc::IMsgSetResponse> rs = AnswerFor(
            run, qb, from, to, from == first, size,
            [&](std::size_t bytes) {
                soFar.add(bytes, daysFrom(from, to), size);
                const qbfc::QBDate next = dateOf(daysOf(to) + std::chrono::days(1));
                if (next > last) return;
                aheadTo = PartEnd(next, last, size, run.partBytes);
                qb.sendAhead(next, *aheadTo);
            },
            rows);
        const IResponse& r = rs->ResponseList.GetAt(0);
        qb.checkPayrollService(r);
        qb.checkStatus(r);
        rows->finish(r.DetailAs<qbfc::IReportRet>());
        const long long days = daysFrom(from, to);
        from = dateOf(daysOf(to) + std::chrono::days(1));
        rs.reset();
        linesSoFar += run.pay.lines.size();
        run.pay.matcher->write(run.pay.lines);
        run.pay.lines.releaseLines();
        run.progress.advanceBar(static_cast<int>(days));
    }
    run.pay.found = linesSoFar > 0;
}

}  // namespace taxloom::import
