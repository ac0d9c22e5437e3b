#pragma once
// Enumerations and small value types of the SDK's object model, with the
// numeric values the SDK gives them.
#include <optional>
#include <string>
#include <string_view>

namespace taxloom::qbfc {

enum ENRqOnError { roeStop = 0, roeContinue = 1, roeRollback = 2 };
enum ENOpenMode { omSingleUser = 0, omMultiUser = 1, omDontCare = 2 };
enum ENActiveStatus { asActiveOnly = 0, asInactiveOnly = 1, asAll = 2 };
// A list query asked a page at a time: the first page, or the next one of
// the iterator QuickBooks named in its answer.
enum ENiterator { itStart = 0, itContinue = 1 };
enum ENPayrollDetailReportType {
    pdrtEmployeeStateTaxesDetail = 0,
    pdrtPayrollItemDetail = 1,
    pdrtPayrollReviewDetail = 2,
    pdrtPayrollTransactionDetail = 3,
    pdrtPayrollTransactionsByPayee = 4,
};

// The report columns a request can name (IncludeColumn); only those the
// import asks for, under the SDK's names (the numbers are ours).
enum ENIncludeColumn { icAmount, icDate, icName, icPayrollItem, icRefNumber, icTxnType, icWageBase };

// The qbXML text of each enumeration value ("continueOnError", "All",
// "PayrollItemDetail").
const char* toQbxml(ENRqOnError value);
const char* toQbxml(ENActiveStatus value);
const char* toQbxml(ENiterator value);
const char* toQbxml(ENPayrollDetailReportType value);
const char* toQbxml(ENIncludeColumn value);

// A calendar date as qbXML writes it ("2021-01-01").
struct QBDate {
    int year = 0;
    int month = 0;
    int day = 0;

    // Whether the three numbers make a real date of years 1..9999.
    bool valid() const;
    std::string toString() const;
    // "YYYY-MM-DD" only; nothing for any other text or an impossible date.
    static std::optional<QBDate> parse(std::string_view text);
    // yyyymmdd as one number, so that dates compare as numbers.
    int key() const { return year * 10000 + month * 100 + day; }
    auto operator<=>(const QBDate&) const = default;
};

}  // namespace taxloom::qbfc
