#pragma once
// The check every filing file passes before it is written: each record
// against its layout (length, digits in the number fields, printable ASCII,
// required fields filled), the records in the order of the file's format,
// and every total and count record equal to the sum or count of the records
// it totals. One checker for every format: the layouts are the same tables
// that build the records (the layout rows of wrkFiles, the EFW2 and ICESA
// record tables), and what a format adds (order, required fields, totals)
// is data in LayoutCheck.cpp, not code per state.
//
// Use: the writer collects each line it writes as a FileRecord (layout name,
// text as written, who it belongs to) and calls CheckFilingRecords before a
// byte reaches the disk. FilingText::record does the collecting for the
// Build File writer, and BuildFilingFile runs the check.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace taxloom {

struct BuildFileInputs;
struct FileProposal;

// One field as the checker reads it. Positions count from 1; in a
// delimited layout `start` is the column number.
struct CheckField {
    std::string name;
    int start = 0;
    int size = 0;
    char type = 's';            // 'c' money, '4' amount, 'n' digits; anything else is text
    bool blankAllowed = false;  // a number field that may be all blanks (then read as 0)
};

struct CheckLayout {
    std::string name;
    bool delimited = false;
    int length = 0;  // characters of a fixed-width record
    std::vector<CheckField> fields;
    const CheckField* field(std::string_view name) const;
    // The field holding the 1-based position `pos` (fixed width); null when none.
    const CheckField* fieldAt(int pos) const;
};

// The layout of a record kind: the compiled-in layout rows ("AL-RS",
// "B-1099NEC"), or an EFW2 or ICESA record table ("MMREF-RW", "ICESA-S").
// Throws LayoutCheckError for an unknown name.
const CheckLayout& LayoutForCheck(std::string_view layoutName);

// A total or count field and what it totals: the records of `detail` (one
// or more layouts joined by "|") since the previous record of `total`.
// An empty `detailField` counts the records.
struct TotalRule {
    std::string total;
    std::string totalField;
    std::string detail;
    std::string detailField;
    // The details counted since the previous record of one of these layouts
    // ("|"-separated) instead of since the previous total record: a payer's
    // state totals stand after its end-of-payer record and total the payer's
    // payees from its payer record on.
    std::string since = {};
    // Only the details whose `detailKey` field holds the text of the total
    // record's `totalKey` field (a state total: the payees of its state).
    std::string totalKey = {};
    std::string detailKey = {};
    // The details after the total record, up to its next record or the end
    // (a header that counts the records it heads).
    bool following = false;
};

// A name field and the characters its format's rules allow in it: letters
// (upper case), blanks between words, digits where `digits`, and `signs`.
// A name begins at the field's first position, and no two blanks stand
// together.
struct NameRule {
    std::string layout;  // one or more layouts joined by "|"
    std::string field;
    std::string signs;
    bool digits = false;
    bool blanks = true;  // false: a name control, one word
    std::string rule;    // the rule as the message states it
};

// What a file's format asks beyond each record's layout.
struct FileFormat {
    std::string name;
    // The record order: layout names separated by blanks, each optionally
    // followed by "?" (at most once), "*" (any number) or "+" (at least
    // once); "A|B" accepts either layout; "{ ... }" groups, with the same
    // marks. Empty: any order.
    std::string order;
    // Fields that must not be blank, by name, in whichever layout has them.
    std::vector<std::string> required;
    // Fields that must be all blanks, by name, in whichever layout has them:
    // positions the year's layout reserves that a later year's layout uses.
    std::vector<std::string> reserved;
    std::vector<TotalRule> totals;
    std::vector<NameRule> names;
    // The lines without a layout (comma-separated files): the fields of every
    // line, counted at `separator` and, where `quotedTexts`, not inside
    // double quotes; 0: not counted, -1: as many as on the first line.
    int fieldCount = 0;
    bool quotedTexts = false;
    // The field that numbers the records 1, 2, 3 ... in file order; empty: none.
    std::string sequenceField;
    // The lines without a layout that carry an employee's SSN: its field
    // (counted from 0), or, where `ssnHeader`, the field headed "SSN" on
    // the first line; -1: none.
    int ssnField = -1;
    bool ssnHeader = false;
    char separator = ',';  // between the fields of a delimited layout
    int recordLength = 0;  // every fixed-width record this long (0: its layout's length)
    bool mayBeEmpty = false;
};

// One line of a filing file as it is written (without its line end).
struct FileRecord {
    std::string layout;
    std::string text;
    std::string who;  // "employee 12", "payee 3"; empty for the file's own records
};

// A line as the check reads it: views of a record's layout name, text and
// who, held elsewhere (the Build File writer keeps the texts in the file's
// own bytes, so that a large file is not held twice).
struct FileRecordView {
    std::string_view layout;
    std::string_view text;
    std::string_view who;
};

// A file that must not be written. The message names the line, the record
// kind, the field and the employee where they apply.
class LayoutCheckError : public std::runtime_error {
public:
    LayoutCheckError(std::string message, int line = 0, std::string layout = {}, std::string field = {},
                     std::string who = {});
    int line() const { return line_; }
    const std::string& layout() const { return layout_; }
    const std::string& field() const { return field_; }
    const std::string& who() const { return who_; }

private:
    int line_;
    std::string layout_, field_, who_;
};

// Checks the records of one file against their layouts and the format;
// throws LayoutCheckError at the first violation.
void CheckFilingRecords(const std::vector<FileRecord>& records, const FileFormat& format);
// The same check of records held as views.
void CheckFilingRecordViews(const std::vector<FileRecordView>& records, const FileFormat& format);

// Whether a Social Security number as a filing field holds it: nine digits,
// or "123-45-6789" (blanks around it and double quotes of a delimited
// field aside). A blank, masked ("XXXXX4871") or cut number is not one.
bool IsNineDigitSsn(std::string_view field);

// Every record field named "SSN", and a payee's TIN marked as an SSN, must
// hold nine digits: an employee whom QuickBooks gave no SSN (or a masked
// one) would be filed under no one, or under another person. The refusal
// names him and the way to get his number.
inline constexpr const char* kSsnHint =
    "QuickBooks gives Social Security numbers only to a program allowed to read personal data: in QuickBooks "
    "(Edit, Preferences, Integrated Applications, Company Preferences) allow Taxloom to access personal data such "
    "as Social Security numbers, then load again; or enter the number in QuickBooks first.";

// The formats of the files the program writes.
// The W-2 ("Social Security" or a state) of a tax year: from 2026 the
// layout of 2026, whose new money fields are zero-filled; before it, the
// positions that layout took are blank.
const FileFormat& Efw2W2FileFormat(std::string_view w2File, int taxYear = 0);
const FileFormat& Efw2StateUIFileFormat();  // Missouri, Mississippi, New Hampshire
// Kansas, Massachusetts, Texas; Kansas files no total records.
const FileFormat& IcesaFileFormat(bool withTotals = true);
const FileFormat& FireFileFormat();  // the 1099 file
// The format of a record file (the records of wrkFileOut) of a report:
// the layouts' own checks, and the order and totals the report's format has.
FileFormat RecordFileFormat(int report);
// A comma-separated file: printable ASCII only.
const FileFormat& CommaFileFormat();
// A comma-separated line file whose texts are never quoted (a comma in a
// value was made a blank): `fields` fields on every line.
FileFormat CommaLineFileFormat(int fields);
// A comma-separated export (a header line, texts in double quotes): every
// line as many fields as its header.
const FileFormat& CommaExportFileFormat();

}  // namespace taxloom
