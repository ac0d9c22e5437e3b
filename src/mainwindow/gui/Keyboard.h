#pragma once
// What lets a window be worked without a mouse: a list whose entry is
// chosen with Enter or Space as with a click, a dialog whose Enter button
// is the one of the part the user is typing in, and read-only boxes that
// look and behave as such.
#include <functional>
#include <utility>
#include <vector>

class QDialog;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace taxloom {

// Enter, Return or Space on the list's current entry calls `choose` with it,
// as a click on the entry does. The arrow keys only move the highlight, so
// that passing over entries starts no work.
void ChooseWithKeys(QListWidget* list, std::function<void(QListWidgetItem*)> choose);

// Enter presses the button of the area that holds the focus: `areas` pairs
// a part of the dialog (a page, a group) with its button; the innermost
// area that holds the focus wins. Outside every area Enter presses
// `fallback` (none when null). A button that holds the focus is pressed by
// Enter itself, whatever the area.
void DefaultButtonFollowsFocus(QDialog* dialog, std::vector<std::pair<QWidget*, QPushButton*>> areas,
                               QPushButton* fallback = nullptr);

// Enter or Return on a button that holds the focus presses it, as Space
// does, in every window of the program (a dialog's own rule would press its
// default button instead, and a main window's none). Installed once on the
// application; later calls do nothing.
void EnterPressesFocusedButton();

// A grid that shows where the keyboard is: a frame in the highlight colour
// while it holds the focus, and a current row from the moment it gets it
// (the first row's value when none was current), so that the arrow keys
// and typing have a visible place to act on.
void ShowFocusOfGrid(QTableWidget* grid);

// Each time `window` is shown, the focus goes to the first box of
// `required` (in the order the clerk fills them) that is empty, so that
// typing starts where the window needs something. A box that is hidden or
// disabled is passed over, and so is one whose `applies` (when given) says
// it is not required now; when every required box holds a value, the window
// keeps its own first focus.
struct RequiredBox {
    QLineEdit* box;
    std::function<bool()> applies;
};
void FocusFirstEmpty(QWidget* window, std::vector<RequiredBox> required);

// Tab visits the widgets in this order (null entries are passed over).
void SetTabOrder(const std::vector<QWidget*>& chain);

// A box the user cannot change: read-only, drawn on the window's colour
// rather than as a field to type in, and left out of the Tab chain (a click
// still reaches it, to copy its text).
void ShowReadOnly(QLineEdit* box);
// The same look for a grid's value that cannot be changed.
void ShowReadOnly(QTableWidgetItem* cell, const QWidget* table);

}  // namespace taxloom
