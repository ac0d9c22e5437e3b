#pragma once
// QuickBooks' answers, checked as a company data file's text is before a
// byte of them is loaded: well-formed UTF-8 without the control characters
// XML forbids. A name with a byte that is not UTF-8 would otherwise reach
// the employee list, and the W-2 files, as replacement characters.
#include <string>

#include "platform/qbfc/ResponseDocument.h"

namespace taxloom::qbwc {

// Throws std::runtime_error naming `what` ("the answer to EmployeeQueryRq"),
// the byte offset and line of the first byte that is not text, and why.
// Reads a large answer a piece at a time.
void CheckAnswerText(const qbfc::ResponseDocument& answer, const std::string& what);

}  // namespace taxloom::qbwc
