#include "session/ParamGrid.h"

#include <cctype>
#include <map>
#include <utility>

namespace taxloom {

bool sameCaption(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int ParamGrid::find(std::string_view caption) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (sameCaption(rows_[i].caption, caption)) return static_cast<int>(i);
    return -1;
}

const ParamRow* ParamGrid::row(std::string_view caption) const {
    int i = find(caption);
    return i < 0 ? nullptr : &rows_[static_cast<size_t>(i)];
}

std::string ParamGrid::value(std::string_view caption) const {
    const ParamRow* r = row(caption);
    return r ? r->value : std::string();
}

void ParamGrid::changing() {
    if (onChanging) onChanging();
}

void ParamGrid::changed() {
    if (onChange) onChange();
}

void ParamGrid::clear() {
    changing();
    rows_.clear();
    changed();
}

void ParamGrid::addRow(ParamRow row) {
    changing();
    rows_.push_back(std::move(row));
    changed();
}

bool ParamGrid::setValue(std::string_view caption, const std::string& value) {
    int i = find(caption);
    if (i < 0) return false;
    setValueAt(static_cast<size_t>(i), value);
    return true;
}

void ParamGrid::setValueAt(size_t index, const std::string& value) {
    if (index >= rows_.size()) return;
    changing();
    // The hook before may have changed the rows; the index still names the row
    // the caller meant because rows are only ever appended or cleared.
    if (index < rows_.size()) rows_[index].value = value;
    changed();
}

void ParamGrid::setPickList(size_t index, std::vector<std::string> entries) {
    if (index < rows_.size()) rows_[index].pickList = std::move(entries);
}

namespace {

const std::map<std::string, std::vector<std::string>, std::less<>>& kinds() {
    static const std::vector<std::string> yesNo = {"Yes", "No"};
    static const std::vector<std::string> codes = {"AL", "AR", "AZ", "CA", "CO", "CT", "DC", "DE", "GA", "HI", "IA",
                                                   "ID", "IL", "IN", "KS", "KY", "LA", "MA", "MD", "ME", "MI", "MN",
                                                   "MO", "MS", "MT", "NC", "ND", "NE", "NJ", "NM", "NV", "NY", "OH",
                                                   "OK", "OR", "PA", "PR", "SC", "UT", "VA", "VT", "WI", "WV"};
    static const std::map<std::string, std::vector<std::string>, std::less<>> table = [] {
        std::map<std::string, std::vector<std::string>, std::less<>> t;
        t["YesNo"] = yesNo;
        t["chkbox"] = yesNo;
        t["Notifi"] = {"E-mail/Internet", "Postal Service"};
        t["Preparer"] = {"Accounting Firm", "Self-Prepared", "Service Bureau", "Parent Company", "Other"};
        // Most employers' answer first.
        t["Employ"] = {"Regular", "Agriculture", "Household", "Military", "Medicare / Government", "Railroad"};
        t["KindOfEmp"] = {"Federal Government", "State and Local Government", "Tax Exempt",
                          "State and Local Tax Exempt", "None Apply"};
        t["TaxJuri"] = {"W-2", "W-2VI", "W-2GU", "W-2AS", "W-2CM", "W-2PR/499R-2"};
        std::vector<std::string> states = {"Social Security"};
        states.insert(states.end(), codes.begin(), codes.end());
        t["States"] = states;
        std::vector<std::string> states1099 = {"IRS"};
        for (const auto& c : codes)
            if (c != "PR") states1099.push_back(c);
        t["1099States"] = states1099;
        t["IAReporting"] = {"cartridge", "diskette"};
        t["FilingCycle"] = {"Monthly", "Split Monthly", "Quarterly", "Yearly"};
        t["FilingType"] = {"Magnetic Cartridge", "Magnetic Tape", "3.5 Diskette", "5.25 Diskette", "Modem"};
        t["TaxType"] = {"Taxable Employer", "Reimbursable Employer"};
        t["W2Rpt"] = {"Soc Sec Summary", "Soc Sec Summary (SSN)", "W3", "State Summary", "Local Summary",
                      "W2 Universal",    "W2 2up Preprinted"};
        t["1099Type"] = {"1099-NEC", "1099-INT", "1099-MISC"};
        t["EmptyPick"] = {};
        t["Plant"] = {};
        return t;
    }();
    return table;
}

// Compared exactly and in this order; the first equal text gives the code.
const std::vector<std::pair<std::string, std::string>>& codeTable() {
    static const std::vector<std::pair<std::string, std::string>> t = {
        {"E-mail/Internet", "1"},
        {"Postal Service", "2"},
        {"Accounting Firm", "A"},
        {"Self-Prepared", "L"},
        {"Service Bureau", "S"},
        {"Parent Company", "P"},
        {"Other", "O"},
        {"Yes", "1"},
        {"No", "0"},
        {"Agriculture", "A"},
        {"Household", "H"},
        {"Military", "M"},
        {"Medicare / Government", "Q"},
        {"Railroad", "X"},
        {"Regular", "R"},
        {"Federal Government", "F"},
        {"State and Local Government", "S"},
        {"Tax Exempt", "T"},
        {"State and Local Tax Exempt", "Y"},
        {"None Apply", "N"},
        {"Monthly", "M"},
        {"Split Monthly", "B"},
        {"Quarterly", "Q"},
        {"Yearly", "Y"},
        {"Magnetic Cartridge", "MC"},
        {"Magnetic Tape", "MT"},
        {"3.5 Diskette", "D3"},
        {"5.25 Diskette", "D5"},
        {"Modem", "ED"},
        {"Taxable Employer", "T"},
        {"Reimbursable Employer", "R"},
        {"1099-NEC", "NE"},
        {"1099-INT", "6"},
        {"1099-MISC", "A"},
        {"W-2", " "},
        {"W-2VI", "V"},
        {"W-2GU", "G"},
        {"W-2AS", "S"},
        {"W-2CM", "N"},
        {"W-2PR/499R-2", "P"},
    };
    return t;
}

}  // namespace

const std::vector<std::string>& pickListOf(std::string_view kind) {
    static const std::vector<std::string> none;
    auto it = kinds().find(kind);
    return it == kinds().end() ? none : it->second;
}

void AddParamRow(ParamGrid& grid, const std::string& caption, const std::string& value, const std::string& kind) {
    ParamRow row;
    row.caption = caption;
    row.value = value;
    row.kind = kind;
    if (kind != "edit") {
        row.readOnly = true;
        row.pickList = pickListOf(kind);
    }
    grid.addRow(std::move(row));
}

std::string FilingCode(const std::string& text) {
    for (const auto& [from, to] : codeTable())
        if (text == from) return to;
    return text;
}

std::string GetParamValue(const ParamGrid& grid, std::string_view caption) {
    const ParamRow* r = grid.row(caption);
    if (!r) return {};
    return r->isPickList() ? FilingCode(r->value) : r->value;
}

std::string RequiredDataMessage(const ParamGrid& grid, std::initializer_list<std::string_view> captions) {
    std::vector<std::string_view> missing;
    for (std::string_view c : captions)
        if (grid.value(c).find_first_not_of(" \t") == std::string::npos) missing.push_back(c);
    if (missing.empty()) return {};
    std::string names;
    for (size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) names += i + 1 == missing.size() ? " and " : ", ";
        names += missing[i];
    }
    return "The following data is required: " + names;
}

}  // namespace taxloom
