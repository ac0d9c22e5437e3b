#pragma once
// The "Build File" window: shows the proposed folder and name of the chosen
// report's filing file and writes it on "Build". The proposal and the
// writing are the core's (reports/BuildFile.h); this window only shows them.
#include <QDialog>

#include <filesystem>

#include "reports/file/BuildFile.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace taxloom {

class Board;

class TfrmBuildW2 : public QDialog {
    Q_OBJECT
public:
    // `defaultFolder` is where the file goes at first (the user's last
    // folder when empty). "Browse..." asks for the file through
    // filePicker() (mainwindow/gui/FileDialogs.h).
    explicit TfrmBuildW2(Board& board, QWidget* parent = nullptr, std::filesystem::path defaultFolder = {});

    QLabel* lblPath;
    QLineEdit* txtPath;
    QPushButton* btnFile;
    QCheckBox* chkStates;
    QLabel* lblMsg;
    QProgressBar* pbBuild;  // moves while Build writes, hidden otherwise
    QPushButton* btnBuild;
    QPushButton* btnClose;

    const FileProposal& proposal() const { return proposal_; }

public slots:
    void btnFileClick();
    void btnBuildClick();

private:
    Board& board_;
    BuildFileInputs inputs_;
    FileProposal proposal_;
};

// Sets board.hooks.TfrmBuildW2 to show this window modally over `parent`.
void InstallBuildFileWindow(Board& board, QWidget* parent = nullptr);

}  // namespace taxloom
