#pragma once
// The values a filing file cannot do without: the submitter's and the
// employer's identification numbers and names, and the report rows that
// carry them. A blank one is refused where the file is built, naming the
// window and the box (or the parameter row) where it is typed, instead of
// filing blanks that the agency rejects or, worse, files under no one.
#include <stdexcept>
#include <string>
#include <string_view>

#include "session/ReportSession.h"

namespace taxloom {

class MissingValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value of a box of the Submitter window; MissingValueError when blank.
std::string Required(const SubmitterValues& s, std::string SubmitterValues::*box);
// The value of a box of the Employer window; MissingValueError when blank.
std::string Required(const EmployerValues& e, std::string EmployerValues::*box);
// The value of the report's parameter row `caption`; MissingValueError
// when blank.
std::string RequiredRow(const std::string& value, std::string_view caption);

}  // namespace taxloom
