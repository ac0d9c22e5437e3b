#include "platform/qbfc/QBTypes.h"

#include <cstdio>

namespace taxloom::qbfc {

const char* toQbxml(ENRqOnError value) {
    switch (value) {
        case roeStop:
            return "stopOnError";
        case roeContinue:
            return "continueOnError";
        case roeRollback:
            return "rollbackOnError";
    }
    return "stopOnError";
}

const char* toQbxml(ENActiveStatus value) {
    switch (value) {
        case asActiveOnly:
            return "ActiveOnly";
        case asInactiveOnly:
            return "InactiveOnly";
        case asAll:
            return "All";
    }
    return "ActiveOnly";
}

const char* toQbxml(ENiterator value) {
    switch (value) {
        case itStart:
            return "Start";
        case itContinue:
            return "Continue";
    }
    return "Start";
}

const char* toQbxml(ENIncludeColumn value) {
    switch (value) {
        case icAmount:
            return "Amount";
        case icDate:
            return "Date";
        case icName:
            return "Name";
        case icPayrollItem:
            return "PayrollItem";
        case icRefNumber:
            return "RefNumber";
        case icTxnType:
            return "TxnType";
        case icWageBase:
            return "WageBase";
    }
    return "Amount";
}

const char* toQbxml(ENPayrollDetailReportType value) {
    switch (value) {
        case pdrtEmployeeStateTaxesDetail:
            return "EmployeeStateTaxesDetail";
        case pdrtPayrollItemDetail:
            return "PayrollItemDetail";
        case pdrtPayrollReviewDetail:
            return "PayrollReviewDetail";
        case pdrtPayrollTransactionDetail:
            return "PayrollTransactionDetail";
        case pdrtPayrollTransactionsByPayee:
            return "PayrollTransactionsByPayee";
    }
    return "PayrollItemDetail";
}

bool QBDate::valid() const {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= last;
}

std::string QBDate::toString() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::optional<QBDate> QBDate::parse(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto digits = [&](size_t from, size_t count, int& out) {
        out = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    QBDate d;
    if (!digits(0, 4, d.year) || !digits(5, 2, d.month) || !digits(8, 2, d.day)) return std::nullopt;
    if (!d.valid()) return std::nullopt;
    return d;
}

}  // namespace taxloom::qbfc
