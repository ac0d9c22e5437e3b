#pragma once
// Text on its way into a filing file. The agencies read printable ASCII
// only, so every letter with a diacritic becomes its base letter (É to E,
// ñ to n, ř to r), the letters with an ASCII spelling become it (ß to ss,
// æ to ae, ø to o) and typographic quotes and dashes become ' " and -.
// The folding is the library's Latin-to-ASCII transliteration, not a table
// of our own. What the library cannot fold (a euro sign, a letter of
// another script) is refused: writing it would be a byte the agency
// rejects, and dropping it would change a name without anyone knowing.
//
// ASCII text (control characters included) passes unchanged: the folding
// touches only characters above 0x7F. The database, the printed forms and
// the exports for the user keep the text as typed; only the filing files
// fold it.
#include <string>
#include <string_view>

#include "layouts/FieldFormat.h"

namespace taxloom {

// A character that has no ASCII form. The message names the character and
// the text it stands in; the record writers add the layout, the field and
// the employee or payee.
class AsciiFoldError : public LayoutError {
public:
    AsciiFoldError(std::string character, std::string text);
    const std::string& character() const { return character_; }
    const std::string& text() const { return text_; }

private:
    std::string character_;
    std::string text_;
};

// The text folded to ASCII. Throws AsciiFoldError for a character without
// an ASCII form (or for text that is not UTF-8).
std::string FoldToAscii(std::string_view utf8);

// Whether every byte is printable ASCII (0x20 to 0x7E).
bool IsPrintableAscii(std::string_view text);

}  // namespace taxloom
