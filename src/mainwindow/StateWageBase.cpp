#include "mainwindow/StateWageBase.h"

#include <cctype>

#include "datastore/Values.h"
#include "layouts/YearRules.h"
#include "mainwindow/Board.h"

namespace taxloom {

namespace {

// "11,800.00", "$11,800" or "11800" as the list shows a limit.
std::optional<Currency> limitAmount(const std::string& text) {
    std::string digits;
    for (char c : Trim(text))
        if (c != ',' && c != '$') digits += c;
    if (digits.empty()) return std::nullopt;
    auto amount = Currency::parse(digits);
    if (!amount || *amount <= Currency{}) return std::nullopt;
    return amount;
}

// "11,800.00", as the list and the printed report show amounts.
std::string grouped(Currency amount) {
    const std::string s = amount.toString(2);
    const std::size_t point = s.find('.');
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        const bool digit = std::isdigit(static_cast<unsigned char>(s[i])) != 0;
        if (digit && i < point && (point - i - 1) % 3 == 0 && i + 1 < point) out += ',';
    }
    return out;
}

std::string stateName(const Board& b) { return b.CurrentStateName.empty() ? b.CurrentState : b.CurrentStateName; }

}  // namespace

StateWageBase LookUpStateWageBase(Board& b, const std::string& year) {
    StateWageBase w;
    db::Query q(b.dbMain);
    q.setSql(R"(SELECT PayrollItem, "Limit"
FROM wrkQBPI
WHERE Type = 'State Unemployment Tax'
  AND State = ?)");
    q.bind(b.CurrentState);
    q.open();
    // The first item, as the rate and account are read.
    if (!q.isEmpty()) {
        w.employerItem = q.fieldByName("PayrollItem").asString();
        w.employer = limitAmount(q.fieldByName("Limit").asString());
    }
    q.close();
    if (auto y = years::YearOf(year)) {
        if (const years::UIWageBaseRow* row = years::UIWageBaseOf(b.CurrentState, *y)) {
            w.published = row->wageBase;
            if (!row->wageBase) w.note = row->note;
        }
    }
    return w;
}

std::string WageBaseNote(const StateWageBase& w, const std::string& state, const std::string& year) {
    const std::string y = Trim(year);
    // Neither base: the box stays empty, and the clerk is told beside it
    // what is missing and what to type before Process refuses.
    if (!w.employer && !w.published)
        return "Taxloom holds no published wage base of " + state + " for " + y +
               ", and the employer's unemployment item has no Limit. Type the state's taxable wage base for " + y +
               " (the amount on the state's rate notice) in \"In Excess Of\".";
    if (!w.employer) return {};
    if (!w.published)
        return "The wage base " + grouped(*w.employer) + " is the Limit of the employer's item " + w.employerItem +
               "; the year rules hold no published base of " + state + " for " + y + ".";
    if (*w.published == *w.employer) return {};
    return "The published base of " + state + " for " + y + " is " + grouped(*w.published) +
           " and is used; the Limit of the employer's item " + w.employerItem + " is " + grouped(*w.employer) +
           ". If the employer's base really differs, type it in \"In Excess Of\".";
}

void ShowWageBaseNote(Board& b, const std::string& note) {
    b.lblWageBase.text = note;
    b.lblWageBase.visible = !note.empty();
}

std::string FillStateWageBase(Board& b, const std::string& year) {
    // A box that no longer holds what was filled in was typed by the user:
    // it stays as typed.
    if (b.wageBaseFrom == Board::WageBaseFrom::Typed || b.txtExcess.text != b.wageBaseFilled) {
        b.wageBaseFrom = Board::WageBaseFrom::Typed;
        return {};
    }
    const StateWageBase w = LookUpStateWageBase(b, year);
    if (w.published) {
        b.txtExcess.text = w.published->toGeneral();
        b.wageBaseFrom = Board::WageBaseFrom::Published;
    } else if (w.employer) {
        b.txtExcess.text = w.employer->toGeneral();
        b.wageBaseFrom = Board::WageBaseFrom::Employer;
    } else {
        b.txtExcess.text.clear();
        b.wageBaseFrom = Board::WageBaseFrom::Published;
    }
    b.txtExcess.modified = false;
    b.wageBaseFilled = b.txtExcess.text;
    return WageBaseNote(w, b.CurrentState, year);
}

std::string NoStateWageBaseMessage(const Board& b, const std::string& year) {
    // Said in words: the year rules' research notes are for whoever updates
    // them, not for the clerk.
    const std::string y = Trim(year);
    return "There is no unemployment taxable wage base of " + stateName(b) + " for " + y +
           ": Taxloom holds no published base of that year, and the employer's unemployment item has no Limit. "
           "Type the state's taxable wage base for " +
           y + " (the amount on the state's rate notice for that year) in \"In Excess Of\" and Process again.";
}

}  // namespace taxloom
