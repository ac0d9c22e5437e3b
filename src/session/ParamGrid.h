#pragma once
// The parameter grid of a report: rows of caption, value and kind. The main
// window's grid `veRpt` and the grids of the W-2 editor and the archive window
// are all ParamGrids. Every change of the rows or values, whether the user or
// the program makes it, runs `onChanging` before and `onChange` after it.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace taxloom {

struct ParamRow {
    std::string caption;  // the key, compared without regard to case
    std::string value;
    std::string kind;  // "edit" is free text; any other kind is a read-only pick list
    std::vector<std::string> pickList;
    bool readOnly = false;
    bool isPickList() const { return readOnly; }
};

class ParamGrid {
public:
    const std::vector<ParamRow>& rows() const { return rows_; }
    size_t rowCount() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }

    // Index of the first row with this caption (case-insensitive), or -1.
    int find(std::string_view caption) const;
    const ParamRow* row(std::string_view caption) const;
    // The shown value of the first row with this caption; empty when absent.
    std::string value(std::string_view caption) const;

    // Changes; each runs the hooks.
    void clear();
    void addRow(ParamRow row);
    // Sets the first row with this caption; false (and no hooks) when absent.
    bool setValue(std::string_view caption, const std::string& value);
    void setValueAt(size_t index, const std::string& value);

    // The entries offered for a row; not a change of the grid's strings.
    void setPickList(size_t index, std::vector<std::string> entries);

    std::function<void()> onChanging;
    std::function<void()> onChange;

    // Shown state of the grid control itself.
    bool visible = false;
    bool enabled = true;

private:
    void changing();
    void changed();
    std::vector<ParamRow> rows_;
};

// Case-insensitive equality of captions.
bool sameCaption(std::string_view a, std::string_view b);

// The entries of a pick-list kind, in order; empty for "edit" and unknown kinds.
const std::vector<std::string>& pickListOf(std::string_view kind);

// Appends a row. Kind "edit" gives an editable free-text row; any other kind a
// read-only pick list holding the kind's entries (none for an unknown kind).
void AddParamRow(ParamGrid& grid, const std::string& caption, const std::string& value,
                 const std::string& kind = "edit");

// The value of the first row with that caption, mapped to its filing code
// ("Yes" reads "1", "Self-Prepared" "L", ...). Only pick-list rows are mapped:
// a free-text row is returned as typed, so a contact called "Other" stays
// "Other". An absent caption reads as an empty text.
std::string GetParamValue(const ParamGrid& grid, std::string_view caption);

// The filing code of a pick-list entry, or the text itself when it has none.
std::string FilingCode(const std::string& text);

// "The following data is required: A, B and C", naming every one of the
// captions, in the order given, whose row is absent, empty or blank (an
// unset submitter value is a single blank); empty when none is. A clerk who
// fills what it names is not refused again.
std::string RequiredDataMessage(const ParamGrid& grid, std::initializer_list<std::string_view> captions);

}  // namespace taxloom
