#pragma once
// Editor-field binding: the editors (employer, 1099, W-2) do not use
// data-aware controls. Each control that mirrors a table field is described
// by a record: its name ("s1_sLegalName": kind letter, tag digit, "_", field
// name), the tag that says which table it belongs to, its class and its
// current state. The routines here fill the records of a tag from a row,
// empty them, and build the SELECT, UPDATE and INSERT statements that read
// and write them. Every value reaches SQL as a bound parameter; table and
// field names come from the program's own descriptions and are checked to be
// plain identifiers before they are composed into a statement.
//
// The window layer keeps its widgets and these records in step (it reads the
// widgets into the records before building a statement and shows the records
// after loading).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Query.h"
#include "platform/db/Value.h"

namespace taxloom {

// The class of a bound control; edit fields take their kind from the first
// letter of their name (s text, c money, i integer, k row key, d date, t time,
// x date and time).
enum class BoundClass { Edit, Memo, CheckBox, ComboBox, ListBox, CheckListBox, DatePicker, TimePicker };

struct KeyedItem {
    std::string text;
    std::int64_t key = 0;
};

struct BoundControl {
    std::string name;  // "s1_sLegalName"; the field is the part after the first "_"
    int tag = 0;       // the table the control belongs to; the digit of the name is not read
    BoundClass cls = BoundClass::Edit;

    // State.
    std::string text;               // Edit, Memo (lines joined by "\n" or CR LF), date/time pickers
    bool checked = false;           // CheckBox
    std::vector<KeyedItem> items;   // ComboBox, ListBox, CheckListBox
    int itemIndex = -1;             // ComboBox, ListBox: the selected item, -1 for none
    std::vector<bool> itemChecked;  // CheckListBox: one per item

    // Convenience constructors.
    static BoundControl edit(std::string name, int tag, std::string text = {}) {
        BoundControl c;
        c.name = std::move(name);
        c.tag = tag;
        c.text = std::move(text);
        return c;
    }
    static BoundControl of(BoundClass cls, std::string name, int tag) {
        BoundControl c;
        c.name = std::move(name);
        c.tag = tag;
        c.cls = cls;
        return c;
    }
};

using BoundForm = std::vector<BoundControl>;

// A statement with its parameters, ready for Query::setSql + bindAll (named
// apart from the quarterly computation's BoundStatement, so both headers mix).
struct BoundSql {
    std::string sql;
    std::vector<db::Value> params;
    bool empty() const { return sql.empty(); }
    // Runs the statement on the query (setSql, bindAll, execSQL).
    std::int64_t exec(db::Query& q) const;
};

// A table or field name that is not a plain identifier (letters, digits,
// "_"; a table may be bracketed and hold "-": "[W2-RS]").
class BindingNameError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The table field's name: everything after the first "_" ("" without one).
std::string ControlFieldName(std::string_view controlName);
// The kind letter of an edit field (the first character, lower case).
char ControlKindLetter(std::string_view controlName);

// The value of one edit field as a statement parameter, or nothing when the
// text gives no value for its kind: s empty; c not a plain amount ("1234.50",
// "-12", ".5"; a grouping comma, "$" or brackets are not accepted); i not an
// integer; k empty or not an integer above 0; d not a date (month/day/year
// or year-month-day), stored "YYYY-MM-DD"; t not a time (h:mm or h:mm:ss,
// with AM/PM optional), stored "hh:mm:ss"; x a date, a blank and a time.
// The field ChgBy gives the user number and ChgDt today's date, whatever the
// letter.
std::optional<db::Value> ControlSQLValue(std::string_view controlName, std::string_view text, int userNumber);

// A memo's lines as one text joined by CR LF (lines may be given joined by
// "\n" or CR LF).
std::string MemoText(std::string_view text);

// The value one control writes, or NULL when it has none (see the builders).
db::Value ControlWriteValue(const BoundControl& c, int userNumber);

// INSERT INTO table (fields) VALUES (?, ...) over the controls of the tag that
// have a value, in form order. Empty when none has one.
BoundSql BuildInsertSQL(const BoundForm& form, int tag, int userNumber, std::string_view table);

// UPDATE table SET field = ?, ... WHERE key = ? over the controls of the tag,
// in form order; a control without a value sets NULL. The key edit (name
// beginning with "k") gives the WHERE clause: an integer key binds as an
// integer, any other text as text. Throws std::logic_error when the tag has
// no key edit (an UPDATE without it would rewrite every row). Empty when the
// tag has no field besides the key.
BoundSql BuildUpdateSQL(const BoundForm& form, int tag, int userNumber, std::string_view table);

// SELECT fields FROM table [WHERE keyField = ?] over the controls of the tag.
BoundSql BuildSelectSQL(const BoundForm& form, int tag, std::string_view table, std::string_view keyField,
                        std::int64_t keyValue);

// Fills the controls of the tag from the first row of the statement (built by
// BuildSelectSQL when `statement` is empty). A NULL value, or an empty
// result, leaves a control as it is. Money edits ("c") show "#.00" (1234.50,
// .50, .00); other edits and memos the value as text; a check box is checked
// by the value; a combo or list box selects the item of that key (none when
// no item has it); a check-list box takes the bits. The query is closed
// afterwards, also when the statement fails (the error then propagates).
void LoadFormFields(BoundForm& form, int tag, std::int64_t keyValue, std::string_view table, std::string_view keyField,
                    db::Query& query, const BoundSql& statement = {});

// Empties the controls of the tag: edits and memos blank, check boxes
// unchecked, no selection, every check-list item unchecked, pickers today /
// now (`nowDate` "YYYY-MM-DD", `nowTime` "hh:mm:ss"; blank when not given).
void ClearFormFields(BoundForm& form, int tag, std::string_view nowDate = {}, std::string_view nowTime = {});

// The names of the controls of the tag whose text is not empty but gives no
// value for its kind (a money box holding "1,234.50"): editors refuse a save
// with such a field instead of writing NULL over what the user typed.
std::vector<std::string> InvalidBoundFields(const BoundForm& form, int tag);

// The control of that name ("" names no control); nullptr when the form has none.
BoundControl* FindBound(BoundForm& form, std::string_view name);
const BoundControl* FindBound(const BoundForm& form, std::string_view name);

// Keyed items of combo, list and check-list boxes.
void AddKeyedItem(BoundControl& c, const std::optional<std::string>& text, std::int64_t key);
// The index of the first item with the key; -1 when none, or for a control
// that holds no items.
int IndexOfKey(const BoundControl& c, std::int64_t key);
// Checks item i when bits[i] is '1', unchecks it otherwise; items beyond the
// text keep their state, characters beyond the items are ignored.
void SetCheckListBits(std::string_view bits, BoundControl& c);
std::string GetCheckListBits(const BoundControl& c);

// "#.00": two decimals, half away from zero, no grouping, no digit before
// the point under one (1234.5 "1234.50", 0.5 ".50", 0 ".00", -0.5 "-.50").
std::string FormatMoneyHashDot00(const Currency& amount);

}  // namespace taxloom
