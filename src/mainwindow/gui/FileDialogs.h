#pragma once
// Files and folders picked with a dialog rather than typed: the Browse
// button beside a path box, the dialogs of the save and export windows.
// Every dialog opens in the folder of the box's path when it exists, else
// in the last folder used (kept in the settings file), and keeps the folder
// of what was picked for the next one.
#include <QString>

#include <functional>
#include <vector>

class QLineEdit;
class QPushButton;
class QWidget;

namespace taxloom {

class Board;

enum class PickKind { OpenFile, SaveFile, Folder };

struct FilePick {
    PickKind kind = PickKind::OpenFile;
    QString caption;
    QString start;   // a folder, or a file in it
    QString filter;  // "Comma-separated files (*.csv);;All files (*)"
};

// The dialog itself; tests put a script in its place. Returns the path
// picked, or an empty text when the user cancelled.
using FilePicker = std::function<QString(QWidget* parent, const FilePick& pick)>;
FilePicker& filePicker();

// Asks for a path through filePicker(), starting from `current` (the text
// of a path box: "~" counts as the home folder) or the last folder, and
// keeps the folder of the answer.
QString PickPath(Board& board, QWidget* parent, FilePick pick, const QString& current);

// A "Browse..." button that fills `box` with the path picked.
QPushButton* BrowseButton(Board& board, QLineEdit* box, FilePick pick, const char* objectName);

// Browse buttons (made by BrowseButton) that open where the last of them
// picked: a file's dialog there with the box's file name, a folder's
// dialog in it. Until one of them picks, each opens at its box's path.
void ShareBrowseFolder(const std::vector<QPushButton*>& buttons);

}  // namespace taxloom
