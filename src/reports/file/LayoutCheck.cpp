#include "reports/file/LayoutCheck.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "datastore/TableDefs.h"
#include "layouts/FileLayouts.h"

namespace taxloom {

// ---- Layouts ------------------------------------------------------------------

const CheckField* CheckLayout::field(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const CheckField* CheckLayout::fieldAt(int pos) const {
    for (const auto& f : fields)
        if (pos >= f.start && pos < f.start + f.size) return &f;
    return nullptr;
}

LayoutCheckError::LayoutCheckError(std::string message, int line, std::string layout, std::string field,
                                   std::string who)
    : std::runtime_error(std::move(message)),
      line_(line),
      layout_(std::move(layout)),
      field_(std::move(field)),
      who_(std::move(who)) {}

namespace {

// The number fields of the EFW2 and ICESA record tables, whose columns carry
// widths but no types. Columns not named are text. "?" after a name: the
// field may be left blank where it does not apply.
struct TableTypes {
    const char* table;
    const char* digits;  // 'n'
    const char* money;   // 'c'
};
constexpr TableTypes kRecordTableTypes[] = {
    {"MMREF-RA", "EIN", ""},
    {"MMREF-RE", "TaxYr EIN", ""},
    // The fields of the layout of 2026 may be blank here; the W-2 format of
    // each year says which must be filled and which blank.
    {"MMREF-RW", "SSN TipOcc1? TipOcc2?",
     "Wages Tax SSWages SSTax McareWages McareTax SSTips EarnedIncome? DependentCare Comp401k Comp403b Comp408k "
     "Comp457b Comp501c CombatPay? Distrib457 DistribNot457 NonTaxCombat? EmpLife Stock? Def409A? Roth401k Roth403b "
     "CostEmpHealth SmallEmpHealth"},
    {"MMREF-RO", "",
     "AllocTips UncolTips MedAcct RetireAcct AdoptionExp UncolSSLifeIns UncolMcareLifeIns Inc409A HIREExempt? Roth457 "
     "QualEquity AggDefer "
     "MedicaidWaiver? UncolSSTips? UncolMcareTips? NonTaxSickPay? ParachuteTax? BusExpense? MovingExp? Sec128? "
     "CashTips? "
     "QualOvertime? PRTaxWages PRComm PRAllow PRTips PRTtlWages PRTax RetireFund ISWages ISTax"},
    {"MMREF-RS", "", "TtlWages? TtlTaxWages? TaxWages? IncomeTax? LocTaxWages? LocTax?"},
    {"MMREF-RT", "NoRWRec",
     "FedWages FedTax SSWages SSTax McareWages McareTax SSTips EarnedIncome? DependentCare Comp401K Comp403b Comp408k "
     "Comp457b Comp501c CombatPay? Distrib457 DistribNot457 NonTaxCombat EmpLife ThirdParty Stock Def409a Roth401k "
     "Roth403b CostEmpHealth SmallEmpHealth"},
    {"MMREF-RU", "NoRORec",
     "AllocTips UncolTips MedAcct RetireAcct AdoptionExp UncolSSLifeIns UncolMcareLifeIns Inc409A HIREExempt? Roth457 "
     "QualEquity AggDefer "
     "MedicaidWaiver? UncolSSTips? UncolMcareTips? NonTaxSickPay? ParachuteTax? BusExpense? MovingExp? Sec128? "
     "CashTips? "
     "QualOvertime? PRTaxWages PRComm PRAllow PRTips PRTtlWages PRTax RetireFund ISWages ISTax"},
    {"MMREF-RF", "NoRWRec?", ""},
    {"ICESA-A", "Year FedEIN", ""},
    {"ICESA-B", "Year FedEIN", ""},
    {"ICESA-E", "Year FedEIN", ""},
    {"ICESA-S", "",
     "QTRGrossWage QTRTaxTTLWage QTRExcessWage QTRTaxableWage QTRDisabilityWage? QTRTipWage? StateTaxWage? "
     "TaxWithheld?"},
    {"ICESA-T", "TtlEmployees", "GrossWage UnWage ExcessWage TaxableWage TipWage? TaxesDue? TaxWage? TaxWithheld?"},
    {"ICESA-F", "TtlEmployees TtlEmployers", "GrossWage UnWage ExcessWage TaxWage DisabilityWage? TipWage?"},
};

std::vector<std::string> words(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ') ++j;
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

CheckLayout layoutOfTable(const TableTypes& types) {
    std::map<std::string, std::pair<char, bool>> typed;
    for (const auto& w : words(types.digits)) {
        bool blank = w.back() == '?';
        typed[blank ? w.substr(0, w.size() - 1) : w] = {'n', blank};
    }
    for (const auto& w : words(types.money)) {
        bool blank = w.back() == '?';
        typed[blank ? w.substr(0, w.size() - 1) : w] = {'c', blank};
    }
    CheckLayout l;
    l.name = types.table;
    int pos = 1;
    for (const auto& f : tableDef(types.table).fields) {
        if (f.type != db::FieldType::String) continue;  // the employee key is no part of the record
        CheckField c{f.name, pos, f.size};
        if (auto it = typed.find(f.name); it != typed.end()) {
            c.type = it->second.first;
            c.blankAllowed = it->second.second;
            typed.erase(it);
        }
        l.fields.push_back(c);
        pos += f.size;
    }
    if (!typed.empty()) throw LayoutCheckError("The record table " + l.name + " has no column " + typed.begin()->first);
    l.length = pos - 1;
    return l;
}

std::map<std::string, CheckLayout, std::less<>> buildLayouts() {
    std::map<std::string, CheckLayout, std::less<>> out;
    for (const auto& row : FileLayoutRows()) {
        CheckLayout& l = out[row.fileName];
        l.name = row.fileName;
        if (row.fieldStart == 0) continue;  // the employee key writes no field
        l.delimited = row.fieldEnd == 0;
        // A field stands where the writer puts it: after the sizes of the
        // fields before it. (Three layout rows give a size that differs
        // from their span; their records follow the sizes.)
        CheckField f{row.fieldName, l.delimited ? row.fieldStart : l.length + 1, row.fieldSize,
                     row.fieldType.empty() ? 's' : row.fieldType.front()};
        l.fields.push_back(f);
        if (!l.delimited) l.length += row.fieldSize;
    }
    for (const auto& t : kRecordTableTypes) out[t.table] = layoutOfTable(t);
    return out;
}

const std::map<std::string, CheckLayout, std::less<>>& layouts() {
    static const auto all = buildLayouts();
    return all;
}

// ---- Order --------------------------------------------------------------------

struct OrderItem {
    std::set<std::string, std::less<>> names;  // a leaf: the layouts it accepts
    std::vector<OrderItem> group;              // a group: its items
    int min = 1, max = 1;                      // max < 0: no limit
};

std::vector<OrderItem> parseOrder(const std::vector<std::string>& tokens, std::size_t& i, bool inGroup) {
    std::vector<OrderItem> items;
    while (i < tokens.size()) {
        std::string t = tokens[i++];
        if (t == "}" || t == "}?" || t == "}*" || t == "}+") {
            if (!inGroup) throw LayoutCheckError("Unbalanced order rule");
            --i;
            return items;
        }
        OrderItem item;
        if (t == "{") {
            item.group = parseOrder(tokens, i, true);
            if (i >= tokens.size()) throw LayoutCheckError("Unbalanced order rule");
            t = tokens[i++];  // "}" and its mark
        } else {
            char mark = t.back();
            std::string names = (mark == '?' || mark == '*' || mark == '+') ? t.substr(0, t.size() - 1) : t;
            std::size_t s = 0;
            while (true) {
                std::size_t bar = names.find('|', s);
                item.names.insert(names.substr(s, bar == std::string::npos ? std::string::npos : bar - s));
                if (bar == std::string::npos) break;
                s = bar + 1;
            }
        }
        switch (t.back()) {
            case '?':
                item.min = 0;
                item.max = 1;
                break;
            case '*':
                item.min = 0;
                item.max = -1;
                break;
            case '+':
                item.min = 1;
                item.max = -1;
                break;
            default:
                break;
        }
        items.push_back(std::move(item));
    }
    if (inGroup) throw LayoutCheckError("Unbalanced order rule");
    return items;
}

std::string describe(const OrderItem& item) {
    if (item.group.empty()) {
        std::string s;
        for (const auto& n : item.names) s += (s.empty() ? "" : " or ") + n;
        return s;
    }
    return describe(item.group.front());
}

struct OrderFailure {
    std::size_t at = 0;
    std::string expected;
};

// Greedy match of `items` from `pos`; the layouts of one format never stand
// in two places that compete for the same record, so greedy is exact.
std::optional<std::size_t> matchItems(const std::vector<OrderItem>& items, const std::vector<FileRecordView>& recs,
                                      std::size_t pos, OrderFailure& fail);

// Whether one occurrence of `item` starts at `pos`: the position after it,
// nothing when it does not start there, or a failure inside a started group.
std::optional<std::size_t> matchOnce(const OrderItem& item, const std::vector<FileRecordView>& recs, std::size_t pos,
                                     OrderFailure& fail, bool& broken) {
    if (item.group.empty()) {
        if (pos < recs.size() && item.names.count(recs[pos].layout)) return pos + 1;
        return std::nullopt;
    }
    OrderFailure inner;
    auto r = matchItems(item.group, recs, pos, inner);
    if (r && *r > pos) return r;
    if (!r && inner.at > pos) {
        broken = true;
        fail = inner;
    }
    return std::nullopt;
}

std::optional<std::size_t> matchItems(const std::vector<OrderItem>& items, const std::vector<FileRecordView>& recs,
                                      std::size_t pos, OrderFailure& fail) {
    for (const auto& item : items) {
        int count = 0;
        while (item.max < 0 || count < item.max) {
            bool broken = false;
            auto next = matchOnce(item, recs, pos, fail, broken);
            if (broken) return std::nullopt;
            if (!next) break;
            pos = *next;
            ++count;
        }
        if (count < item.min) {
            fail = {pos, describe(item)};
            return std::nullopt;
        }
    }
    return pos;
}

std::string lineText(int line) { return "Line " + std::to_string(line); }

[[noreturn]] void refuse(int line, std::string_view layout, std::string_view field, std::string_view who,
                         const std::string& problem) {
    std::string m = lineText(line);
    if (!layout.empty()) m += " (" + std::string(layout) + " record)";
    if (!field.empty()) m += ", field " + std::string(field);
    if (!who.empty()) m += ", " + std::string(who);
    m += ": " + problem + ". The file was not written.";
    throw LayoutCheckError(m, line, std::string(layout), std::string(field), std::string(who));
}

void checkOrder(const std::vector<FileRecordView>& recs, const FileFormat& format) {
    if (format.order.empty()) return;
    std::vector<std::string> tokens = words(format.order);
    std::size_t i = 0;
    const std::vector<OrderItem> items = parseOrder(tokens, i, false);
    OrderFailure fail;
    auto end = matchItems(items, recs, 0, fail);
    if (end && *end == recs.size()) return;
    if (end) fail = {*end, "the end of the file"};
    if (fail.at >= recs.size())
        refuse(static_cast<int>(recs.size()), recs.empty() ? "" : recs.back().layout, "", "",
               "the file ends where a " + fail.expected + " record belongs (the " + format.name +
                   " file has no such record)");
    const auto& r = recs[fail.at];
    refuse(static_cast<int>(fail.at + 1), r.layout, "", r.who,
           "this record is out of the " + format.name + " order (expected " +
               (fail.expected == "the end of the file" ? fail.expected : "a " + fail.expected + " record") + ")");
}

// ---- Fields -------------------------------------------------------------------

bool isBlank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}
bool isDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isNumberType(char t) { return t == 'c' || t == 'n' || t == '4'; }

// The fields of a record: text of each field of the layout, into `out`
// (a vector the caller reuses from record to record).
void splitFieldsInto(const CheckLayout& l, std::string_view text, char sep, std::vector<std::string_view>& out) {
    out.clear();
    if (l.delimited) {
        std::size_t s = 0;
        while (true) {
            std::size_t e = text.find(sep, s);
            out.push_back(text.substr(s, e == std::string_view::npos ? std::string_view::npos : e - s));
            if (e == std::string_view::npos) break;
            s = e + 1;
        }
    } else {
        for (const auto& f : l.fields)
            out.push_back(text.substr(static_cast<std::size_t>(f.start - 1), static_cast<std::size_t>(f.size)));
    }
}

std::vector<std::string_view> splitFields(const CheckLayout& l, std::string_view text, char sep) {
    std::vector<std::string_view> out;
    splitFieldsInto(l, text, sep, out);
    return out;
}

// A number field's value in its smallest unit (cents for money, the
// number itself for digits); delimited money may carry its point.
long long numberOf(std::string_view s, char type, bool delimited) {
    if (isBlank(s)) return 0;
    // Plain digits (every number field of a fixed-width record) read without
    // a string of their own; eighteen digits cannot overflow.
    if (!(delimited && type == 'c') && s.size() <= 18 && isDigits(s)) {
        long long v = 0;
        for (char c : s) v = v * 10 + (c - '0');
        return v;
    }
    if (delimited && type == 'c') {
        bool neg = !s.empty() && s.front() == '-';
        if (neg) s.remove_prefix(1);
        std::size_t dot = s.find('.');
        std::string whole(s.substr(0, dot));
        std::string frac = dot == std::string_view::npos ? "" : std::string(s.substr(dot + 1));
        frac = (frac + "00").substr(0, 2);
        long long v = std::stoll((whole.empty() ? "0" : whole) + frac);
        return neg ? -v : v;
    }
    return std::stoll(std::string(s));
}

// A number of a delimited record: digits, or for amounts (and numbers given
// as typed, "4.30") digits with a decimal point.
bool validDelimitedNumber(std::string_view s, char type) {
    if (s.empty()) return true;
    if (type == 'c' && s.front() == '-') s.remove_prefix(1);
    std::size_t dot = s.find('.');
    if (dot == std::string_view::npos) return isDigits(s);
    std::string_view w = s.substr(0, dot), f = s.substr(dot + 1);
    return (w.empty() || isDigits(w)) && isDigits(f) && (type != 'c' || f.size() <= 2);
}

// The required fields of a layout in the order they are checked: by the
// format's list of names, then by position.
std::vector<std::pair<std::size_t, const std::string*>> requiredFields(const CheckLayout& l, const FileFormat& format) {
    std::vector<std::pair<std::size_t, const std::string*>> out;
    for (const auto& name : format.required)
        for (std::size_t k = 0; k < l.fields.size(); ++k)
            if (l.fields[k].name == name) out.emplace_back(k, &name);
    return out;
}

void checkRecord(const FileRecordView& r, int line, const CheckLayout& l, const FileFormat& format,
                 const std::vector<std::pair<std::size_t, const std::string*>>& required,
                 std::vector<std::string_view>& values) {
    // Printable ASCII, named by the field holding the byte.
    for (std::size_t i = 0; i < r.text.size(); ++i) {
        auto c = static_cast<unsigned char>(r.text[i]);
        if (c >= 0x20 && c <= 0x7E) continue;
        std::string field;
        if (!l.delimited) {
            if (auto f = l.fieldAt(static_cast<int>(i) + 1)) field = f->name;
        } else if (!l.fields.empty()) {
            auto column = static_cast<std::size_t>(
                std::count(r.text.begin(), r.text.begin() + static_cast<long>(i), format.separator));
            if (column < l.fields.size()) field = l.fields[column].name;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", c);
        refuse(line, l.name, field, r.who,
               std::string("byte ") + hex + " at position " + std::to_string(i + 1) + " is not printable ASCII");
    }
    if (l.fields.empty()) return;  // a line without a layout: its characters (and its fields, below)

    const int length = format.recordLength > 0 ? format.recordLength : l.length;
    if (!l.delimited && static_cast<int>(r.text.size()) != length)
        refuse(
            line, l.name, "", r.who,
            "the record is " + std::to_string(r.text.size()) + " characters long instead of " + std::to_string(length));
    splitFieldsInto(l, r.text, format.separator, values);
    if (l.delimited && values.size() != l.fields.size())
        refuse(line, l.name, "", r.who,
               "the record has " + std::to_string(values.size()) + " fields instead of " +
                   std::to_string(l.fields.size()));

    for (std::size_t k = 0; k < l.fields.size(); ++k) {
        const CheckField& f = l.fields[k];
        std::string_view v = values[k];
        if (l.delimited && static_cast<int>(v.size()) > f.size)
            refuse(line, l.name, f.name, r.who,
                   "\"" + std::string(v) + "\" is longer than the field's " + std::to_string(f.size) + " characters");
        // An SSN is checked with its owner named (checkSsns).
        if (isNumberType(f.type) && f.name != "SSN") {
            bool ok = l.delimited ? validDelimitedNumber(v, f.type) : (isDigits(v) || (f.blankAllowed && isBlank(v)));
            if (!ok) refuse(line, l.name, f.name, r.who, "\"" + std::string(v) + "\" is not all digits");
        }
    }
    for (const auto& [k, name] : required)
        if (isBlank(values[k])) refuse(line, l.name, *name, r.who, "the field is required but blank");
    for (const auto& name : format.reserved)
        for (std::size_t k = 0; k < l.fields.size(); ++k)
            if (l.fields[k].name == name && !isBlank(values[k]))
                refuse(line, l.name, name, r.who,
                       "\"" + std::string(values[k]) + "\" stands where this year's layout has blanks");
}

// ---- Totals -------------------------------------------------------------------

bool inSet(std::string_view names, std::string_view layout) {
    std::size_t s = 0;
    while (true) {
        std::size_t bar = names.find('|', s);
        if (names.substr(s, bar == std::string_view::npos ? std::string_view::npos : bar - s) == layout) return true;
        if (bar == std::string_view::npos) return false;
        s = bar + 1;
    }
}

long long fieldNumber(const FileRecordView& r, const CheckLayout& l, const std::string& fieldName, char sep) {
    auto values = splitFields(l, r.text, sep);
    for (std::size_t k = 0; k < l.fields.size(); ++k)
        if (l.fields[k].name == fieldName) return numberOf(values[k], l.fields[k].type, l.delimited);
    throw LayoutCheckError("The record " + l.name + " has no field " + fieldName);
}

std::string fieldText(const FileRecordView& r, const std::string& fieldName, char sep) {
    const CheckLayout& l = LayoutForCheck(r.layout);
    auto values = splitFields(l, r.text, sep);
    for (std::size_t k = 0; k < l.fields.size(); ++k)
        if (l.fields[k].name == fieldName) return std::string(values[k]);
    throw LayoutCheckError("The record " + l.name + " has no field " + fieldName);
}

// The layouts of one file's records, resolved once: each distinct layout
// name of the file gets a number, and each record the number of its layout.
// The checks of the totals then ask about a layout once per rule instead of
// once per record.
struct FileLayoutIds {
    std::vector<std::string_view> names;      // by number
    std::vector<const CheckLayout*> layouts;  // by number
    std::vector<std::uint32_t> ofRecord;      // by record
    std::map<std::string_view, std::uint32_t> numbers;

    // The number of a record's layout (null when no layout has the name).
    std::uint32_t add(std::string_view name, const CheckLayout* layout) {
        auto [it, added] = numbers.emplace(name, static_cast<std::uint32_t>(names.size()));
        if (added) {
            names.push_back(name);
            layouts.push_back(layout);
        }
        return it->second;
    }
    // The number of the layout of a name, as add() gave it; none when the
    // file has no record of that layout.
    std::optional<std::uint32_t> find(std::string_view name) const {
        auto it = numbers.find(name);
        return it == numbers.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
    }
    // Per layout number: whether its name is one of `set` ("A|B").
    std::vector<char> inSetByNumber(std::string_view set) const {
        std::vector<char> out(names.size());
        for (std::size_t n = 0; n < names.size(); ++n) out[n] = inSet(set, names[n]);
        return out;
    }
};

// The records a total record at `at` totals under `rule`: [first, last).
// `isTotal` and `isBound` tell, by layout number, the rule's total layout
// and the layouts that bound the records it totals.
std::pair<std::size_t, std::size_t> totalledRange(const FileLayoutIds& ids, std::size_t at, const TotalRule& rule,
                                                  const std::vector<char>& isTotal, const std::vector<char>& isBound) {
    const std::size_t count = ids.ofRecord.size();
    if (rule.following) {
        std::size_t last = at + 1;
        while (last < count && !isTotal[ids.ofRecord[last]]) ++last;
        return {at + 1, last};
    }
    std::size_t first = at;
    while (first > 0 && !isBound[ids.ofRecord[first - 1]]) --first;
    return {first, at};
}

void checkTotals(const std::vector<FileRecordView>& recs, const FileFormat& format, const FileLayoutIds& ids) {
    std::vector<std::string_view> values;
    for (const auto& rule : format.totals) {
        // A rule whose total record the file lacks has nothing to check.
        if (!ids.find(rule.total)) continue;
        std::vector<char> isTotal(ids.names.size());
        for (std::size_t n = 0; n < ids.names.size(); ++n) isTotal[n] = ids.names[n] == rule.total;
        const std::vector<char> isDetail = ids.inSetByNumber(rule.detail);
        const std::vector<char> isBound = ids.inSetByNumber(rule.since.empty() ? rule.total : rule.since);
        // Per detail layout, the field that is added: unknown until a record
        // of the layout is added, then its index, or none (an error).
        constexpr std::size_t kUnknown = static_cast<std::size_t>(-1), kNone = static_cast<std::size_t>(-2);
        std::vector<std::size_t> detailField(ids.names.size(), kUnknown);
        for (std::size_t i = 0; i < recs.size(); ++i) {
            const FileRecordView& r = recs[i];
            if (!isTotal[ids.ofRecord[i]]) continue;
            const std::string key =
                rule.totalKey.empty() ? std::string() : fieldText(r, rule.totalKey, format.separator);
            const auto [first, last] = totalledRange(ids, i, rule, isTotal, isBound);
            long long sum = 0;
            for (std::size_t k = first; k < last; ++k) {
                const std::uint32_t n = ids.ofRecord[k];
                if (!isDetail[n]) continue;
                const FileRecordView& d = recs[k];
                if (!rule.detailKey.empty() && fieldText(d, rule.detailKey, format.separator) != key) continue;
                if (rule.detailField.empty()) {
                    ++sum;
                    continue;
                }
                const CheckLayout& l = *ids.layouts[n];
                std::size_t& f = detailField[n];
                if (f == kUnknown) {
                    f = kNone;
                    for (std::size_t j = 0; j < l.fields.size() && f == kNone; ++j)
                        if (l.fields[j].name == rule.detailField) f = j;
                }
                if (f == kNone) throw LayoutCheckError("The record " + l.name + " has no field " + rule.detailField);
                const CheckField& field = l.fields[f];
                std::string_view text;
                if (l.delimited) {
                    splitFieldsInto(l, d.text, format.separator, values);
                    text = values[f];
                } else {
                    text = std::string_view(d.text).substr(static_cast<std::size_t>(field.start - 1),
                                                           static_cast<std::size_t>(field.size));
                }
                sum += numberOf(text, field.type, l.delimited);
            }
            // A record may state one total twice, in two fields of one name:
            // each must agree.
            const CheckLayout& tl = *ids.layouts[ids.ofRecord[i]];
            splitFieldsInto(tl, r.text, format.separator, values);
            bool found = false;
            for (std::size_t f = 0; f < tl.fields.size(); ++f) {
                if (tl.fields[f].name != rule.totalField) continue;
                found = true;
                const long long stated = numberOf(values[f], tl.fields[f].type, tl.delimited);
                if (stated != sum)
                    refuse(static_cast<int>(i + 1), r.layout, rule.totalField, "",
                           "the total reads " + std::to_string(stated) + " but its " + rule.detail + " records" +
                               (rule.detailKey.empty() ? "" : " of " + rule.detailKey + " \"" + key + "\"") + " " +
                               (rule.detailField.empty() ? "number " : "add up to ") + std::to_string(sum) +
                               (rule.detailField.empty() ? "" : " (" + rule.detailField + ")"));
            }
            if (!found) throw LayoutCheckError("The record " + tl.name + " has no field " + rule.totalField);
        }
    }
}

// Each record's sequence number is its line number.
void checkSequence(const std::vector<FileRecordView>& recs, const FileFormat& format) {
    if (format.sequenceField.empty()) return;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const FileRecordView& r = recs[i];
        const CheckLayout& l = LayoutForCheck(r.layout);
        if (!l.field(format.sequenceField))
            refuse(static_cast<int>(i + 1), r.layout, format.sequenceField, r.who,
                   "the record has no sequence number field");
        const long long n = fieldNumber(r, l, format.sequenceField, format.separator);
        if (n != static_cast<long long>(i + 1))
            refuse(static_cast<int>(i + 1), r.layout, format.sequenceField, r.who,
                   "the record sequence number reads " + std::to_string(n) + " instead of " + std::to_string(i + 1));
    }
}

}  // namespace

const CheckLayout& LayoutForCheck(std::string_view layoutName) {
    static const CheckLayout none;
    if (layoutName.empty()) return none;
    const auto& all = layouts();
    auto it = all.find(layoutName);
    if (it == all.end()) throw LayoutCheckError("No record layout is named \"" + std::string(layoutName) + "\"");
    return it->second;
}

namespace {

// The fields of a line without a layout.
int lineFields(std::string_view text, const FileFormat& format) {
    int n = 1;
    bool quoted = false;
    for (char c : text) {
        if (format.quotedTexts && c == '"') quoted = !quoted;
        else if (c == format.separator && !quoted) ++n;
    }
    return n;
}

void checkLineFields(const std::vector<FileRecordView>& records, const FileFormat& format) {
    if (format.fieldCount == 0) return;
    int expected = format.fieldCount;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const FileRecordView& r = records[i];
        if (!r.layout.empty()) continue;
        const int n = lineFields(r.text, format);
        if (expected < 0) expected = n;
        if (n != expected)
            refuse(static_cast<int>(i + 1), "", "", r.who,
                   "the line has " + std::to_string(n) + " fields instead of " + std::to_string(expected) +
                       (format.fieldCount < 0 ? " (as on its first line)" : ""));
    }
}

}  // namespace

namespace {

// The problem of a name field's text under its rule, or empty.
std::string nameProblem(std::string_view v, const NameRule& rule) {
    std::size_t end = v.size();
    while (end > 0 && v[end - 1] == ' ') --end;
    const std::string_view name = v.substr(0, end);
    if (name.empty()) return {};
    if (name.front() == ' ') return "\"" + std::string(name) + "\" does not begin at the field's first position";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c >= 'A' && c <= 'Z') continue;
        if (rule.digits && c >= '0' && c <= '9') continue;
        if (rule.signs.find(c) != std::string::npos) continue;
        if (c == ' ' && rule.blanks) {
            if (name[i + 1] == ' ') return "\"" + std::string(name) + "\" holds two blanks together";
            continue;
        }
        return "\"" + std::string(name) + "\" holds \"" + std::string(1, c) + "\", but " + rule.rule;
    }
    return {};
}

void checkNames(const std::vector<FileRecordView>& records, const FileFormat& format, const FileLayoutIds& ids) {
    if (format.names.empty()) return;
    // Per layout number: the fields with a rule, by index in the layout.
    std::vector<std::vector<std::pair<std::size_t, const NameRule*>>> byLayout(ids.names.size());
    for (std::size_t n = 0; n < ids.names.size(); ++n)
        for (const NameRule& rule : format.names) {
            if (!inSet(rule.layout, ids.names[n])) continue;
            const CheckLayout& l = *ids.layouts[n];
            for (std::size_t k = 0; k < l.fields.size(); ++k)
                if (l.fields[k].name == rule.field) byLayout[n].emplace_back(k, &rule);
        }
    std::vector<std::string_view> values;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& rules = byLayout[ids.ofRecord[i]];
        if (rules.empty()) continue;
        const FileRecordView& r = records[i];
        const CheckLayout& l = *ids.layouts[ids.ofRecord[i]];
        splitFieldsInto(l, r.text, format.separator, values);
        for (const auto& [k, rule] : rules)
            if (const std::string problem = nameProblem(values[k], *rule); !problem.empty())
                refuse(static_cast<int>(i + 1), l.name, l.fields[k].name, r.who, problem);
    }
}

}  // namespace

namespace {

// The fields of a layout that hold an employee's SSN or a payee's TIN, and
// the field that tells a TIN's kind.
struct SsnFields {
    std::vector<std::size_t> ssn;
    std::optional<std::size_t> tin, tinType;
    std::vector<std::size_t> names;  // the person's name, for the message
};

SsnFields ssnFieldsOf(const CheckLayout& l) {
    SsnFields f;
    for (std::size_t k = 0; k < l.fields.size(); ++k) {
        const std::string& n = l.fields[k].name;
        if (n == "SSN") f.ssn.push_back(k);
        else if (n == "PayeeTIN") f.tin = k;
        else if (n == "TINType") f.tinType = k;
        else if (n == "First" || n == "MI" || n == "Last" ||
                 (n.find("Name") != std::string::npos && n.find("Employer") == std::string::npos &&
                  n.find("Company") == std::string::npos && n.find("Control") == std::string::npos))
            f.names.push_back(k);
    }
    return f;
}

std::string trimmedText(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '"')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '"')) v.remove_suffix(1);
    return std::string(v);
}

[[noreturn]] void refuseSsn(int line, std::string_view layout, std::string_view field, std::string_view who,
                            std::string_view value, const std::string& name, bool payee) {
    // "I" is the mark a state format once took for an SSN not known.
    const std::string shown = trimmedText(value) == "I" ? std::string() : trimmedText(value);
    std::string problem = (shown.empty() ? std::string("the ") + (payee ? "TIN" : "SSN") + " is blank"
                                         : "\"" + shown + "\" is not a nine-digit " + (payee ? "TIN" : "SSN"));
    if (!name.empty()) problem += " (" + name + ")";
    problem += payee ? ": a payee filed as an individual needs his nine-digit Social Security number"
                     : std::string(": the employee cannot be filed without his nine-digit Social Security number. ") +
                           kSsnHint;
    if (problem.back() == '.') problem.pop_back();  // the refusal adds its own
    refuse(line, layout, field, who, problem);
}

void checkSsns(const FileRecordView& r, int line, const CheckLayout& l, const SsnFields& f,
               const std::vector<std::string_view>& values) {
    if (f.ssn.empty() && !f.tin) return;
    auto name = [&] {
        std::string n;
        for (std::size_t k : f.names)
            if (k < values.size())
                if (std::string t = trimmedText(values[k]); !t.empty()) n += (n.empty() ? "" : " ") + t;
        return n;
    };
    // The EFW2 state record repeats the wage record's SSN (checked there),
    // and a state that does not read it leaves it blank.
    const bool blankPasses = l.name == "MMREF-RS";
    for (std::size_t k : f.ssn)
        if (k < values.size() && !(blankPasses && isBlank(values[k])) && !IsNineDigitSsn(values[k]))
            refuseSsn(line, l.name, l.fields[k].name, r.who, values[k], name(), false);
    // A TIN of an individual ("2") is his SSN; a business's EIN is checked
    // as an EIN elsewhere, and a TIN the payer lacks may stay blank.
    if (f.tin && *f.tin < values.size()) {
        const std::string_view tin = values[*f.tin];
        const bool individual = f.tinType && *f.tinType < values.size() && trimmedText(values[*f.tinType]) == "2";
        if ((individual || !isBlank(tin)) && !IsNineDigitSsn(tin))
            refuseSsn(line, l.name, l.fields[*f.tin].name, r.who, tin, name(), true);
    }
}

// The fields of a line without a layout, double quotes kept.
std::vector<std::string_view> lineFieldsOf(std::string_view text, const FileFormat& format) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && format.quotedTexts && text[i] == '"') quoted = !quoted;
        if (i == text.size() || (text[i] == format.separator && !quoted)) {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// The SSNs of the lines without a layout (comma-separated files).
void checkLineSsns(const std::vector<FileRecordView>& records, const FileFormat& format) {
    if (format.ssnField < 0 && !format.ssnHeader) return;
    std::size_t first = 0;
    std::optional<std::size_t> column;
    if (format.ssnField >= 0) column = static_cast<std::size_t>(format.ssnField);
    if (format.ssnHeader) {
        if (records.empty()) return;
        const auto header = lineFieldsOf(records[0].text, format);
        for (std::size_t k = 0; k < header.size(); ++k)
            if (trimmedText(header[k]) == "SSN") column = k;
        if (!column) return;
        first = 1;
    }
    for (std::size_t i = first; i < records.size(); ++i) {
        const FileRecordView& r = records[i];
        if (!r.layout.empty() || r.text.empty()) continue;
        const auto fields = lineFieldsOf(r.text, format);
        const std::string_view v = *column < fields.size() ? fields[*column] : std::string_view();
        if (!IsNineDigitSsn(v))
            refuseSsn(static_cast<int>(i + 1), "", "SSN", r.who, v, "\"" + std::string(r.text) + "\"", false);
    }
}

}  // namespace

bool IsNineDigitSsn(std::string_view field) {
    const std::string v = trimmedText(field);
    if (v.size() == 9) return isDigits(v);
    return v.size() == 11 && v[3] == '-' && v[6] == '-' && isDigits(v.substr(0, 3)) && isDigits(v.substr(4, 2)) &&
           isDigits(v.substr(7, 4));
}

void CheckFilingRecords(const std::vector<FileRecord>& records, const FileFormat& format) {
    std::vector<FileRecordView> views;
    views.reserve(records.size());
    for (const auto& r : records) views.push_back({r.layout, r.text, r.who});
    CheckFilingRecordViews(views, format);
}

void CheckFilingRecordViews(const std::vector<FileRecordView>& records, const FileFormat& format) {
    if (records.empty()) {
        if (format.mayBeEmpty) return;
        throw LayoutCheckError("The " + format.name + " file has no records. The file was not written.");
    }
    FileLayoutIds ids;
    ids.ofRecord.reserve(records.size());
    // Per layout number, the required fields of the layout.
    std::vector<std::vector<std::pair<std::size_t, const std::string*>>> required;
    std::vector<SsnFields> ssns;
    std::vector<std::string_view> values;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const FileRecordView& r = records[i];
        std::uint32_t n = 0;
        if (auto known = ids.find(r.layout)) {
            n = *known;
        } else {
            const CheckLayout* l = nullptr;
            try {
                l = &LayoutForCheck(r.layout);
            } catch (const LayoutCheckError&) {
                refuse(static_cast<int>(i + 1), r.layout, "", r.who, "no record layout has this name");
            }
            n = ids.add(r.layout, l);
            required.push_back(requiredFields(*l, format));
            ssns.push_back(ssnFieldsOf(*l));
        }
        ids.ofRecord.push_back(n);
        checkRecord(r, static_cast<int>(i + 1), *ids.layouts[n], format, required[n], values);
        if (!ids.layouts[n]->fields.empty()) checkSsns(r, static_cast<int>(i + 1), *ids.layouts[n], ssns[n], values);
    }
    checkLineSsns(records, format);
    checkNames(records, format, ids);
    checkLineFields(records, format);
    checkOrder(records, format);
    checkSequence(records, format);
    checkTotals(records, format, ids);
}

// ---- Formats ------------------------------------------------------------------

namespace {

std::vector<TotalRule> sums(const std::string& total, const std::string& detail,
                            std::initializer_list<std::pair<const char*, const char*>> fields) {
    std::vector<TotalRule> out;
    for (const auto& [t, d] : fields) out.push_back({total, t, detail, d});
    return out;
}

void append(std::vector<TotalRule>& to, const std::vector<TotalRule>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

const std::vector<std::string> kRecordIds = {"RecId", "RecID", "RecType", "Ident", "Id"};

std::vector<std::string> requiredWith(std::initializer_list<const char*> more) {
    std::vector<std::string> r = kRecordIds;
    r.insert(r.end(), more.begin(), more.end());
    return r;
}

// The employee's name in the EFW2 wage and state records: letters, blanks,
// hyphens and apostrophes ("O'NEIL-SMYTHE").
std::vector<NameRule> efw2EmployeeNames() {
    const std::string rule = "an EFW2 employee name holds only letters, blanks, \"-\" and \"'\"";
    std::vector<NameRule> out;
    for (const char* field : {"FirstName", "MI", "LastName"})
        out.push_back({"MMREF-RW|MMREF-RS", field, "-'", false, true, rule});
    return out;
}

// The 1099 file's name lines (transmitter, company, payer, payee) and name
// controls: letters, digits, "&" and "-"; a name control is one word.
std::vector<NameRule> fireNames() {
    const std::string line = "a 1099 name line holds only letters, digits, blanks, \"&\" and \"-\"";
    const std::string control = "a 1099 name control holds only letters, digits, \"&\" and \"-\"";
    const std::string payees = "B-1099Misc|B-1099Int|B-1099NEC";
    return {{"T-1099Misc", "TransmitName", "&-", true, true, line},
            {"T-1099Misc", "TransmitNameCont", "&-", true, true, line},
            {"T-1099Misc", "CoName", "&-", true, true, line},
            {"T-1099Misc", "CoNameCont", "&-", true, true, line},
            {"A-1099Misc", "PayerName", "&-", true, true, line},
            {"A-1099Misc", "PayerName2", "&-", true, true, line},
            {"A-1099Misc", "PayerNameCtrl", "&-", true, false, control},
            {payees, "Name", "&-", true, true, line},
            {payees, "Name2", "&-", true, true, line},
            {payees, "NameCtrl", "&-", true, false, control}};
}

// The state records a state W-2 builder leaves in place of [MMREF-RS], and
// the state total records.
constexpr const char* kEfw2StateRecords = "MMREF-RS|ID-RS|ME-RS";
constexpr const char* kEfw2StateTotals = "IA-RV|ID-RV|IL-RV|IN-RV|OK-RV";

// The fields the layout of 2026 added: the RE signature PIN (optional), the
// RW tipped occupation codes (optional) and the RO and RU money fields.
const char* const kEfw2MoneyOf2026[] = {"MedicaidWaiver", "UncolSSTips", "UncolMcareTips", "NonTaxSickPay",
                                        "ParachuteTax",   "BusExpense",  "MovingExp",      "Sec128",
                                        "CashTips",       "QualOvertime"};

FileFormat makeEfw2W2(std::string_view w2File, bool layoutOf2026) {
    FileFormat f;
    f.name = "W-2";
    // At least one employee record: a W-2 file without one has nothing to file.
    f.order = std::string("MMREF-RA MMREF-RE { MMREF-RW MMREF-RO? ") + kEfw2StateRecords + "* }+ MMREF-RT MMREF-RU? " +
              kEfw2StateTotals + "? MMREF-RF";
    f.required = requiredWith({"EIN", "TaxYr", "EmployerName", "CoName", "SubmitName", "LastName", "FirstName"});
    if (layoutOf2026) {
        f.required.insert(f.required.end(), std::begin(kEfw2MoneyOf2026), std::end(kEfw2MoneyOf2026));
    } else {
        f.reserved.assign(std::begin(kEfw2MoneyOf2026), std::end(kEfw2MoneyOf2026));
        for (const char* c : {"SignPIN", "TipOcc1", "TipOcc2"}) f.reserved.emplace_back(c);
    }
    f.names = efw2EmployeeNames();
    // The state records of a builder of their own stand among the EFW2
    // records with the rest of their line blank.
    f.recordLength = 512;
    f.totals = {{"MMREF-RT", "NoRWRec", "MMREF-RW", ""},
                {"MMREF-RF", "NoRWRec", "MMREF-RW", ""},
                {"MMREF-RU", "NoRORec", "MMREF-RO", ""}};
    // Massachusetts puts its state amounts where the federal ones stand.
    const bool ma = w2File == "MA";
    if (!ma) {
        append(f.totals, sums("MMREF-RT", "MMREF-RW",
                              {{"FedWages", "Wages"},
                               {"FedTax", "Tax"},
                               {"SSTips", "SSTips"},
                               {"CostEmpHealth", "CostEmpHealth"},
                               {"SmallEmpHealth", "SmallEmpHealth"}}));
    }
    append(f.totals, sums("MMREF-RT", "MMREF-RW",
                          {{"SSWages", "SSWages"},
                           {"SSTax", "SSTax"},
                           {"McareWages", "McareWages"},
                           {"McareTax", "McareTax"},
                           {"DependentCare", "DependentCare"},
                           {"Comp401K", "Comp401k"},
                           {"Comp403b", "Comp403b"},
                           {"Comp408k", "Comp408k"},
                           {"Comp457b", "Comp457b"},
                           {"Comp501c", "Comp501c"},
                           {"Distrib457", "Distrib457"},
                           {"DistribNot457", "DistribNot457"},
                           {"EmpLife", "EmpLife"},
                           {"Roth401k", "Roth401k"},
                           {"Roth403b", "Roth403b"}}));
    append(f.totals, sums("MMREF-RU", "MMREF-RO",
                          {{"AllocTips", "AllocTips"},
                           {"MedAcct", "MedAcct"},
                           {"RetireAcct", "RetireAcct"},
                           {"AdoptionExp", "AdoptionExp"},
                           {"QualEquity", "QualEquity"},
                           {"AggDefer", "AggDefer"},
                           {"Sec128", "Sec128"},
                           {"CashTips", "CashTips"},
                           {"QualOvertime", "QualOvertime"}}));
    // A state's own total record after RT/RU counts and adds the file's state
    // records. Oklahoma's totals come from a join over the local lines, which
    // the state records do not show, so they are not checked here.
    append(f.totals, {{"IA-RV", "TotalRS", "MMREF-RS", ""},
                      {"IA-RV", "TtlWage", "MMREF-RS", "TaxWages"},
                      {"IA-RV", "TtlTax", "MMREF-RS", "IncomeTax"},
                      {"IL-RV", "NoRecs", "MMREF-RS", ""},
                      {"IL-RV", "TtlWages", "MMREF-RS", "TaxWages"},
                      {"IL-RV", "TtlTax", "MMREF-RS", "IncomeTax"},
                      {"IN-RV", "StateTaxW/H", "MMREF-RS", "IncomeTax"},
                      {"ID-RV", "TotalW2", "ID-RS", ""},
                      {"ID-RV", "TotalStatements", "ID-RS", ""},
                      {"ID-RV", "StateWages", "ID-RS", "StateWages"},
                      {"ID-RV", "StIncTax", "ID-RS", "StIncTax"}});
    return f;
}

}  // namespace

const FileFormat& Efw2W2FileFormat(std::string_view w2File, int taxYear) {
    static std::mutex m;
    static std::map<std::string, std::unique_ptr<FileFormat>, std::less<>> cache;
    std::lock_guard<std::mutex> lock(m);
    const bool layoutOf2026 = taxYear >= 2026;
    auto& slot = cache[std::string(w2File) + (layoutOf2026 ? "|2026" : "")];
    if (!slot) slot = std::make_unique<FileFormat>(makeEfw2W2(w2File, layoutOf2026));
    return *slot;
}

const FileFormat& Efw2StateUIFileFormat() {
    static const FileFormat f = [] {
        FileFormat f;
        f.name = "state unemployment (EFW2)";
        // Missouri and Mississippi file their state records alone.
        f.order = "MMREF-RA? MMREF-RE? MMREF-RS* MMREF-RT? MMREF-RF?";
        f.recordLength = 512;
        f.required = requiredWith({"EIN", "TaxYr", "EmployerName"});
        f.names = efw2EmployeeNames();
        return f;
    }();
    return f;
}

const FileFormat& IcesaFileFormat(bool withTotals) {
    static const FileFormat kansas = [] {
        FileFormat f;
        f.name = "ICESA";
        f.order = "ICESA-A ICESA-B? { ICESA-E ICESA-S* }+";
        f.required = requiredWith({"FedEIN"});
        return f;
    }();
    if (!withTotals) return kansas;
    static const FileFormat f = [] {
        FileFormat f;
        f.name = "ICESA";
        f.order = "ICESA-A ICESA-B? { ICESA-E ICESA-S* ICESA-T }+ ICESA-F";
        f.required = requiredWith({"FedEIN"});
        f.totals = {{"ICESA-T", "TtlEmployees", "ICESA-S", ""},
                    {"ICESA-F", "TtlEmployees", "ICESA-S", ""},
                    {"ICESA-F", "TtlEmployers", "ICESA-E", ""}};
        append(f.totals,
               sums("ICESA-T", "ICESA-S",
                    {{"UnWage", "QTRTaxTTLWage"}, {"ExcessWage", "QTRExcessWage"}, {"TaxableWage", "QTRTaxableWage"}}));
        append(f.totals,
               sums("ICESA-F", "ICESA-S",
                    {{"UnWage", "QTRTaxTTLWage"}, {"ExcessWage", "QTRExcessWage"}, {"TaxWage", "QTRTaxableWage"}}));
        return f;
    }();
    return f;
}

const FileFormat& FireFileFormat() {
    static const FileFormat f = [] {
        FileFormat f;
        f.name = "1099";
        const std::string b = "B-1099Misc|B-1099Int|B-1099NEC";
        f.order = "T-1099Misc { A-1099Misc " + b + "+ C-1099Misc K-1099Misc* }+ F-1099Misc";
        f.required = requiredWith({});
        f.names = fireNames();
        f.sequenceField = "RecSeqNo";
        f.totals = {{"C-1099Misc", "NoOfPayees", b, ""},
                    {"F-1099Misc", "NoARec", "A-1099Misc", ""},
                    {"F-1099Misc", "TtlNoPayees", b, ""}};
        TotalRule transmitterPayees{"T-1099Misc", "TtlNoPayees", b, ""};
        transmitterPayees.following = true;
        f.totals.push_back(transmitterPayees);
        // A state totals record: the payer's payees coded for its state.
        auto stateTotal = [&](const std::string& totalField, const std::string& detailField) {
            TotalRule t{"K-1099Misc", totalField, b, detailField};
            t.since = "A-1099Misc";
            t.totalKey = "StateCode";
            t.detailKey = "CombineFedStateCd";
            f.totals.push_back(t);
        };
        stateTotal("NoOfPayees", "");
        stateTotal("StateTax", "StateIncomeTax");
        stateTotal("LocTax", "LocalIncomeTax");
        for (const char* k :
             {"1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F", "G", "H", "J"}) {
            f.totals.push_back({"C-1099Misc", std::string("Ttl") + k, b, std::string("Amt") + k});
            stateTotal(std::string("Ttl") + k, std::string("Amt") + k);
        }
        return f;
    }();
    return f;
}

const FileFormat& CommaFileFormat() {
    static const FileFormat f = [] {
        FileFormat f;
        f.name = "comma-separated";
        f.mayBeEmpty = true;  // a quarter without wage lines gives an empty line file
        return f;
    }();
    return f;
}

FileFormat CommaLineFileFormat(int fields) {
    FileFormat f = CommaFileFormat();
    f.fieldCount = fields;
    return f;
}

const FileFormat& CommaExportFileFormat() {
    static const FileFormat f = [] {
        FileFormat f = CommaFileFormat();
        f.fieldCount = -1;
        f.quotedTexts = true;
        return f;
    }();
    return f;
}

namespace {
// A header record that totals the records after it.
TotalRule following(const char* total, const char* totalField, const char* detail, const char* detailField) {
    TotalRule t{total, totalField, detail, detailField};
    t.following = true;
    return t;
}
}  // namespace

FileFormat RecordFileFormat(int report) {
    if (report == 1099) return FireFileFormat();
    FileFormat f;
    f.name = "record";
    f.required = requiredWith({});
    // The order of the formats whose records a state builder leaves in
    // wrkFileOut; the others are checked record by record.
    static const std::map<int, std::string> orders = {
        {2, "AL-RA AL-RE AL-RS* AL-RT AL-RF"},
        // Each employee's two records stand together, name before wages.
        {3, "AR-1E AR-2E { AR-1S AR-2S }*"},
        {6, "CO-ICESA-A CO-ICESA-S*"},
        {7, "CT-E CT-S* CT-F"},
        {10, "FL-H FL-E FL-S* FL-T FL-F"},
        {11, "GA-N GA-S*"},
        {14, "ID-UNEMP*"},
        {16, "IN-A IN-B? { IN-E IN-S* IN-T }+ IN-F"},
        {18, "KY-ICESA-A { KY-ICESA-E KY-ICESA-S* KY-ICESA-T }+"},
        {19, "LA-MMREF-RA LA-MMREF-RE LA-MMREF-RS* LA-MMREF-RF"},
        {21, "MD-80*"},
        {23, "MI-1028-HEAD MI-1028-EMP*"},
        {24, "MN-ICESA-S*"},
        {28, "NC-ESC-N NC-ESC-W*"},
        {32, "NJ-M NJ-B*"},
        {33, "NM-CSV*"},
        {34, "NV-RA NV-RE NV-RS* NV-RV? NV-RF"},
        {35, "NY-RA NY-RE NY-RS* NY-RU NY-RF"},
        {36, "OH-A { OH-E OH-S* OH-T }+ OH-F"},
        {37, "{ OK-ICESA-E OK-ICESA-S* OK-ICESA-T }+"},
        {38, "OR-MMREF-RE OR-MMREF-RS*"},
        {39, "PA-CSV-A PA-CSV-E PA-CSV-S*"},
        {40, "RI-T RI-W*"},
        {41, "SC-RA SC-RE SC-RW* SC-RT SC-RF"},
        {43, "TN-58*"},
        {45, "UT-RE UT-RS* UT-RT"},
        {46, "VA-RE VA-RS*"},
        {50, "WV-A WV-B? { WV-E WV-S* WV-T }+ WV-F"},
        // The state W-2 files built as records of their own: one of the three.
        {100, "{ PA-RA PA-RE PA-RS* PA-RV PA-RF }? { MD-RA MD-RE MD-RS* MD-RV }? { LA-W2-RA LA-W2-RE LA-W2-RS* }?"},
    };
    if (auto it = orders.find(report); it != orders.end()) f.order = it->second;
    static const std::map<int, std::vector<TotalRule>> totals = {
        {2,
         {{"AL-RT", "TtlEmployees", "AL-RS", ""},
          {"AL-RT", "TtlWages", "AL-RS", "Wages"},
          {"AL-RF", "TtlEmployees", "AL-RS", ""}}},
        {16,
         {{"IN-T", "TtlEmp", "IN-S", ""},
          {"IN-T", "GrossWages", "IN-S", "GrossWages"},
          {"IN-T", "ExcessWages", "IN-S", "ExcessWages"},
          {"IN-T", "TaxWages", "IN-S", "TaxWages"},
          {"IN-F", "TtlEmployees", "IN-S", ""},
          {"IN-F", "TtlEmployers", "IN-E", ""},
          {"IN-F", "GrossWages", "IN-S", "GrossWages"},
          {"IN-F", "ExcessWages", "IN-S", "ExcessWages"},
          {"IN-F", "TaxWages", "IN-S", "TaxWages"}}},
        {7,
         {{"CT-F", "EmpCount", "CT-S", ""},
          {"CT-F", "GrossWages", "CT-S", "GrossWages"},
          {"CT-F", "TaxWages", "CT-S", "TaxWages"}}},
        // Florida's employer record, ahead of its employees, carries the totals.
        {10, {following("FL-E", "Wages", "FL-S", "Wages"), following("FL-E", "Taxable", "FL-S", "Taxable")}},
        // Georgia's, North Carolina's, New Jersey's and Michigan's employer
        // records head the file and total the wage records after them.
        {11, {following("GA-N", "Wages", "GA-S", "Wages")}},
        {18,
         {{"KY-ICESA-T", "GrossWages", "KY-ICESA-S", "Wages"}, {"KY-ICESA-T", "ExcessWages", "KY-ICESA-S", "Excess"}}},
        {23,
         {following("MI-1028-HEAD", "NoOfEmp", "MI-1028-EMP", ""),
          following("MI-1028-HEAD", "TtlWage", "MI-1028-EMP", "Wages")}},
        {28, {following("NC-ESC-N", "Wages", "NC-ESC-W", "Wages")}},
        {32, {following("NJ-M", "NoEmp", "NJ-B", ""), following("NJ-M", "TtlWages", "NJ-B", "Wages")}},
        {34, {{"NV-RV", "TtlRec", "NV-RS", ""}, {"NV-RV", "TtlWages", "NV-RS", "Wages"}}},
        {35, {{"NY-RU", "NoRSRecs", "NY-RS", ""}}},
        {36, {{"OH-T", "NoOfEmp", "OH-S", ""}, {"OH-T", "Wages", "OH-S", "Wages"}}},
        // Oklahoma counts only the employees paid in the quarter.
        {37,
         {{"OK-ICESA-T", "TtlWages", "OK-ICESA-S", "Wages"}, {"OK-ICESA-T", "TtlTaxWages", "OK-ICESA-S", "TaxWages"}}},
        {39,
         {following("PA-CSV-E", "Wages", "PA-CSV-S", "Wages"),
          following("PA-CSV-E", "TaxWages", "PA-CSV-S", "TaxWages")}},
        // Rhode Island states its wage total twice, in two fields of one name.
        {40, {following("RI-T", "TtlWages", "RI-W", "Wages")}},
        {41,
         {{"SC-RT", "Wages", "SC-RW", "Wages"},
          {"SC-RF", "NoRWRec", "SC-RW", ""},
          {"SC-RF", "Wages", "SC-RW", "Wages"}}},
        {50,
         {{"WV-T", "Wages", "WV-S", "Wages"},
          {"WV-F", "TtlEmp", "WV-S", ""},
          {"WV-F", "TtlEmployers", "WV-E", ""},
          {"WV-F", "Wages", "WV-S", "Wages"}}},
        // Utah's totals are digits fields holding cents, like the employees' amounts.
        {45,
         {{"UT-RT", "NoOfRecs", "UT-RS", ""},
          {"UT-RT", "TtlWages", "UT-RS", "TtlWages"},
          {"UT-RT", "TaxWages", "UT-RS", "TaxWages"}}},
        // The state W-2 files: Pennsylvania totals its RS records twice, in RV
        // and in RF; Maryland's reconciliation counts them and adds their
        // wages and withholding.
        {100,
         {{"PA-RV", "NoRSRec", "PA-RS", ""},
          {"PA-RV", "TtlTaxWages", "PA-RS", "TaxWages"},
          {"PA-RV", "TtlTax", "PA-RS", "Tax"},
          {"PA-RF", "NoRSRec", "PA-RS", ""},
          {"PA-RF", "TtlWage", "PA-RS", "TaxWages"},
          {"PA-RF", "TtlTax", "PA-RS", "Tax"},
          {"MD-RV", "NoOfW2", "MD-RS", ""},
          {"MD-RV", "GrossWages", "MD-RS", "TaxWages"},
          {"MD-RV", "TtlWithhold", "MD-RS", "Tax"}}},
    };
    if (auto it = totals.find(report); it != totals.end()) f.totals = it->second;
    return f;
}

}  // namespace taxloom
