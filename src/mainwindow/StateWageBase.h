#pragma once
// The unemployment taxable wage base of a state quarter ("In Excess Of"):
// the published base of the processed year from the year rules. The "Limit"
// of the state's unemployment item in the Payroll Item Listing is only the
// base of the tax table installed when the list was exported (a list
// exported in January shows the new year's), so it is used only for a year
// the rules have no base for. When the two differ the window says so beside
// the box, with both figures; the box stays editable for an employer whose
// base really differs.
#include <optional>
#include <string>

#include "platform/money/Currency.h"

namespace taxloom {

class Board;

struct StateWageBase {
    std::optional<Currency> employer;   // the item's Limit, when it holds an amount above 0
    std::string employerItem;           // the item's name
    std::optional<Currency> published;  // the year rules' base of the year
    std::string note;                   // why the year rules have none, when so
};

// The two bases of the board's current state for a year (nothing published
// for a year that is not a year of four digits).
StateWageBase LookUpStateWageBase(Board& b, const std::string& year);

// Fills txtExcess for the year unless the user typed it (the box no longer
// holds what the last fill put there): the published base, else the
// employer's Limit, else empty. Returns the note the window shows beside the
// box when the Limit differs from the published base, stands in for a base
// the rules lack, or when there is neither says what to type (empty when
// the two agree or only the published base is known).
std::string FillStateWageBase(Board& b, const std::string& year);

// The note itself, for a state, a year and its two bases.
std::string WageBaseNote(const StateWageBase& w, const std::string& state, const std::string& year);

// Shows a note beside "In Excess Of" (an empty one hides it).
void ShowWageBaseNote(Board& b, const std::string& note);

// The refusal of a Process without any wage base: names the state and year,
// what is missing and what to type.
std::string NoStateWageBaseMessage(const Board& b, const std::string& year);

}  // namespace taxloom
