#pragma once
// Electronic quarterly UI wage files of the states whose records follow the
// EFW2 record scheme (512-character RA/RE/RS/RT/RU/RF records): Alabama,
// Louisiana, Nevada, New York, Oregon, South Carolina, Utah and Virginia.
//
// Every builder follows one pattern, kept in UnempFileBuilder: busy cursor,
// both filing-format flags cleared, wrkFileOut emptied, the period texts
// formed, then one record kind after another (status text, pending window
// messages, record writer), and at the end Print enabled, the EFW2 flag set
// where the state's file is EFW2-based and the completion text shown.
//
// The whole build is one transaction. A builder that fails (a statement, a
// value that cannot become its field, a period that is not chosen) shows its
// error text in the status line, leaves wrkFileOut EMPTY (a partial file can
// never be written by mistake) and returns the failure, so that Export can
// show it and stop before the Build File window.
//
// Outside values (parameter rows, employer and submitter values, the period)
// reach the statements as bound parameters; only fixed fragments are composed.
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "layouts/LayoutValue.h"
#include "layouts/RecordWriter.h"
#include "platform/db/Value.h"
#include "reports/quarterly/QuarterlyUI.h"
#include "session/ReportSession.h"

namespace taxloom {

// What a builder did: its status text, and what failed.
struct StateFileResult {
    bool ok = false;
    std::string message;  // the completion or error text shown in the status line
    std::string detail;   // the cause of a failure (empty on success)
    // The records built are the report Print would print: the main window
    // enables Print.
    bool enablesPrint = false;
    explicit operator bool() const { return ok; }
};

// The completion and error texts of a builder.
struct BuilderTexts {
    const char* completion;
    const char* error;
};
inline constexpr BuilderTexts kFileBuilderTexts{"Unemployment file has been built successfully",
                                                "There was an error building the unemployment file"};
inline constexpr BuilderTexts kProcessingBuilderTexts{"Unemployment processing complete",
                                                      "There was an error in the unemployment processing"};

// A step of a builder that cannot go on (a missing quarter, a rate that
// cannot be written); its text becomes the result's detail.
class BuildStepError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The texts of the report period, from the year as typed and the quarter
// (1 to 4).
struct PeriodTexts {
    std::string year;             // Y, "2021"
    int quarter = 0;              // 1..4
    std::string quarterEndMonth;  // "03", "06", "09", "12"
    std::string period;           // quarter-end month + Y, "092021"
    std::string quarterDigit;     // "1".."4"
    std::string twoDigitYear;     // "21"
};
// Throws BuildStepError when no quarter is chosen (index outside 0..3) or
// the year is empty.
PeriodTexts MakePeriodTexts(const std::string& yearText, int quarterIndex);

// A field of a record layout: by name, and by its first position where the
// layout has two fields of that name ("StateCode" at 274).
struct FieldRef {
    FieldRef(const char* n) : name(n) {}
    FieldRef(std::string n, int s = 0) : name(std::move(n)), start(s) {}
    std::string name;
    int start = 0;  // 0: the name is unique in the layout
};

// One value of a record built from values.
struct FieldValue {
    FieldRef field;
    LayoutValue value;
};

// One column of a record query: a fixed SQL expression and the values bound
// to its "?" parameters.
struct FieldColumn {
    FieldColumn(FieldRef f, std::string e, std::vector<db::Value> p = {})
        : field(std::move(f)), expr(std::move(e)), params(std::move(p)) {}
    FieldRef field;
    std::string expr;
    std::vector<db::Value> params;
};

// Where the rows of a record query come from: an optional WITH clause, the
// FROM/WHERE/ORDER BY text with its bound values, and whether rows whose
// output columns are all equal are written once.
struct RecordQuery {
    std::string from;
    std::vector<db::Value> params = {};
    bool distinct = false;
    std::string with = {};
    std::vector<db::Value> withParams = {};
    std::string status = {};
};

// The count of the quarter's employees: the Page2 lines that carry an
// employee key.
inline constexpr const char* kPage2Count = "SELECT COUNT(Id) AS RecCnt FROM Page2 WHERE Id IS NOT NULL";
// The rows of a record query over those lines, in name order.
inline constexpr const char* kPage2ByName = R"(FROM Page2 p
WHERE p.Id IS NOT NULL
ORDER BY p.LastName, p.FirstName, p.Id)";

// The fields (or columns) of a record followed by a shared block of them.
template <class T>
std::vector<T> Joined(std::vector<T> first, const std::vector<T>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The layout row that `ref` names; LayoutError when there is none, or
// several and no position tells them apart.
std::size_t LayoutFieldIndex(const std::vector<LayoutField>& rows, const FieldRef& ref, std::string_view layout);

// The statement of a record query over the rows of `layout`:
// <with> SELECT [DISTINCT] one column per layout row, named by the row (a
// blank constant where `columns` names none: blanks, or zeros in a number or
// amount field), then <from>; its values bound in that order. Naming a field
// twice is a LayoutError.
SqlSource RecordSelect(const std::vector<LayoutField>& rows, std::string_view layout,
                       const std::vector<FieldColumn>& columns, const RecordQuery& source);

// The field names of an RA record's submitter block in a state's own layout.
struct SubmitterBlockFields {
    FieldRef name, locAdd, delivAdd, city, state, zip, contact, phone, ext, email, fax;
};

// What every file builder does around its records: `body` writes them into
// an emptied wrkFileOut within one transaction. When it fails, the
// transaction is rolled back and wrkFileOut emptied (no partial or stale file
// can be written from it), the busy cursor goes, the status line shows
// `errorText` and the result carries the cause. On success the result is ok
// and nothing is shown: the caller finishes.
StateFileResult WriteFileRecords(ReportSession& session, const char* errorText, const std::function<void()>& body);

// The shared builder pattern. A state builder is a body that runs inside
// run(): it reads the session and the quarter, takes its count and writes its record kinds
// with values() and query(). Fields a body does not name are blank (zeros
// in number and amount fields); naming a field the layout lacks is an error.
class UnempFileBuilder {
public:
    UnempFileBuilder(ReportSession& session, QuarterRequest quarter, BuilderTexts texts, bool setsEFW2Format);

    ReportSession& session;
    const QuarterRequest quarter;  // the quarter processed, as the clerk chose it
    PeriodTexts period;            // formed by run() before the body starts

    // A parameter row's filing code; "" when the report has no such row.
    std::string param(std::string_view caption) const;

    // The first column of a statement read as a count (no row: 0).
    std::int64_t count(const std::string& sql, std::vector<db::Value> params = {});

    // One record of `layout` from values, at `seqNo`. The status text is
    // "Building XX record..." by the layout's last part unless given.
    void values(std::string_view layout, std::int64_t seqNo, const std::vector<FieldValue>& fields,
                const std::string& status = {});

    // The records of `layout` from a query, numbered from `firstSeqNo` by 1:
    // <with> SELECT [DISTINCT] <one column per layout field> <from>.
    // Returns the SQL it ran.
    std::string query(std::string_view layout, std::int64_t firstSeqNo, const std::vector<FieldColumn>& columns,
                      const RecordQuery& rows);

    // Mo1, Mo2 and Mo3: the employees counted in each month of the quarter,
    // as the main window shows them (txtMo1 to txtMo3).
    std::vector<FieldValue> monthCounts() const;

    // The submitter block of an RA record: the submitting firm's name (the
    // Submitter window's Company) and address from the settings (the second address line as the location
    // address, the first as the delivery address, `zip` as the layout takes
    // the ZIP) and the grid's contact rows ("Contact Name", "Contact Phone",
    // "Contact Phone Ext.", "Contact E-mail", "Contact Fax").
    std::vector<FieldValue> submitterBlock(const SubmitterBlockFields& f, const std::string& zip) const;

    // The builder pattern around `body`. Never throws: a failure comes back
    // as the result.
    StateFileResult run(const std::function<void(UnempFileBuilder&)>& body);

private:
    void showRecordStatus(std::string_view layout, const std::string& status);
    BuilderTexts texts_;
    bool setsEFW2_;
};

// The eight builders. Each empties wrkFileOut and writes its state's file
// records there; the result says whether it succeeded.
StateFileResult BuildALUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildLAUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildNVUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildNYUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildORUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildSCUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildUTUnempFile(ReportSession& session, const QuarterRequest& quarter);
StateFileResult BuildVAUnempFile(ReportSession& session, const QuarterRequest& quarter);

using StateFileBuilderFn = StateFileResult (*)(ReportSession&, const QuarterRequest&);
// The builders above by report number (2 AL, 19 LA, 34 NV, 35 NY, 38 OR,
// 41 SC, 45 UT, 46 VA).
const std::map<int, StateFileBuilderFn>& EFW2StyleStateBuilders();

// Utah's tax rate field: the rate in thousandths, five digits (".027",
// ".0270" and "0.027" all give "00027"). Throws BuildStepError for a rate
// that is not a number, negative, or finer than a thousandth.
std::string UtahRateDigits(const std::string& rateText);

}  // namespace taxloom
