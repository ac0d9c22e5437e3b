#include "mainwindow/gui/TfrmBuildW2.h"
#include "mainwindow/BuildFileOfBoard.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "mainwindow/Board.h"
#include "mainwindow/EmployerFolders.h"
#include "mainwindow/UserFolders.h"
#include "mainwindow/gui/FileDialogs.h"
#include "mainwindow/gui/FitToContents.h"
#include "mainwindow/gui/WidgetNames.h"
#include "platform/ini/IniFile.h"

namespace taxloom {

namespace {

using gui::q;
QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// "Build State W2 File" as the clerk last built this employer's W-2 of the
// same "W2 File".
constexpr const char* kStatesSection = "BuildStateW2File";
std::string statesKey(const Board& b) {
    if (b.employer.EmployerFedId.find_first_not_of(' ') == std::string::npos) return {};
    std::string key = b.employer.EmployerFedId + " " + b.GetParamValue("W2 File");
    key.erase(std::remove_if(key.begin(), key.end(), [](char c) { return c == '=' || c == '[' || c == ']'; }),
              key.end());
    return key;
}

bool KeptStatesChoice(const Board& b, bool proposed) {
    if (b.folders.IniPath.empty() || statesKey(b).empty()) return proposed;
    try {
        IniFile ini(b.folders.IniPath);
        return ini.readBool(kStatesSection, statesKey(b), proposed);
    } catch (const std::exception&) {
        return proposed;
    }
}

void KeepStatesChoice(const Board& b, bool checked) {
    if (b.folders.IniPath.empty() || statesKey(b).empty()) return;
    try {
        IniFile ini(b.folders.IniPath);
        ini.writeBool(kStatesSection, statesKey(b), checked);
    } catch (const std::exception&) {
        // Only a convenience: the box is proposed again next time.
    }
}

}  // namespace

TfrmBuildW2::TfrmBuildW2(Board& board, QWidget* parent, std::filesystem::path defaultFolder)
    : QDialog(parent), board_(board) {
    setObjectName("frmBuildW2");
    setWindowTitle(gui::titled(board, "Build File"));
    setModal(true);

    lblPath = new QLabel("File Path:", this);
    lblPath->setObjectName("lblPath");
    txtPath = new QLineEdit(this);
    txtPath->setObjectName("txtPath");
    txtPath->setMinimumWidth(360);
    btnFile = new QPushButton("Browse...", this);
    btnFile->setObjectName("btnFile");
    chkStates = new QCheckBox("Build State W2 File", this);
    chkStates->setObjectName("chkStates");
    lblMsg = new QLabel(this);
    lblMsg->setObjectName("lblMsg");
    lblMsg->setWordWrap(true);
    lblMsg->setStyleSheet("color: blue;");
    lblMsg->setMinimumHeight(60);
    pbBuild = new QProgressBar(this);
    pbBuild->setObjectName("pbBuild");
    pbBuild->setVisible(false);
    btnBuild = new QPushButton("Build", this);
    btnBuild->setObjectName("btnBuild");
    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    btnBuild->setDefault(true);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(lblPath);
    pathRow->addWidget(txtPath, 1);
    pathRow->addWidget(btnFile);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnBuild);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addWidget(chkStates);
    layout->addWidget(lblMsg);
    layout->addWidget(pbBuild);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Opening: the proposal of the core, in the folder of the employer and
    // period (EmployerFolders.h), so that two employers' or quarters'
    // "UIWAGE.TXT" never stand in each other's place; a folder given by the
    // caller stands where the employers' folders stand.
    inputs_ = BuildFileInputsFromBoard(board_);
    const std::filesystem::path folder =
        defaultFolder.empty() ? ProposedReportFolder(board_) : defaultFolder / FilingFolder(inputs_);
    const std::filesystem::path base = folder.parent_path().parent_path();
    proposal_ = ProposeFilingFile(inputs_, folder);
    proposal_.folder = folder;
    proposal_.baseFolder = base;
    lblPath->setText(q(proposal_.pathLabel));
    txtPath->setText(q(proposal_.path));
    lblMsg->setText(q(proposal_.hint));
    chkStates->setVisible(proposal_.statesVisible);
    chkStates->setChecked(proposal_.statesVisible && KeptStatesChoice(board_, proposal_.statesChecked));
    FitToContents(this);

    connect(chkStates, &QCheckBox::clicked, this, [this](bool checked) { KeepStatesChoice(board_, checked); });
    connect(btnFile, &QPushButton::clicked, this, &TfrmBuildW2::btnFileClick);
    connect(btnBuild, &QPushButton::clicked, this, &TfrmBuildW2::btnBuildClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmBuildW2::btnFileClick() {
    QString filter = QStringLiteral("All files (*)");
    if (!proposal_.requiredExtension.empty()) {
        const QString ext = q(proposal_.requiredExtension);
        filter = QStringLiteral("%1 files (*%2 *%3 *%4);;All files (*)")
                     .arg(ext.mid(1).toUpper(), ext, ext.toLower(), ext.toUpper());
    }
    const QString picked =
        PickPath(board_, this, {PickKind::SaveFile, QStringLiteral("Build File"), {}, filter}, txtPath->text());
    if (picked.isEmpty()) return;
    txtPath->setText(picked);
}

void TfrmBuildW2::btnBuildClick() {
    // Several states share a file name ("UIWAGE.TXT"): a file that exists,
    // even one this window just wrote, is replaced only when the user says
    // so, so that another report's file is not lost unseen.
    const std::filesystem::path target = TargetFile(proposal_, ExpandHome(txtPath->text().toStdString()));
    if (!ConfirmReplacingFile(board_, target)) {
        // The message of an earlier build would read as if this one wrote the file.
        lblMsg->setText(q(LeftAsItWas(target)));
        return;
    }
    btnBuild->setEnabled(false);
    // The writer names its steps but not how many there are: the bar only
    // shows that the work goes on.
    pbBuild->setRange(0, 0);
    pbBuild->setVisible(true);
    auto progress = [this](const std::string& text) {
        lblMsg->setText(q(text));
        QApplication::processEvents();
    };
    BuildFileResult r = BuildFilingFile(board_.dbMain, inputs_, proposal_, target, chkStates->isChecked(), progress);
    pbBuild->setVisible(false);
    btnBuild->setEnabled(true);
    if (r.ok) {
        // A file in the proposed folder of its employer and period keeps the
        // folder above the employers' folders, where the next proposal goes.
        RememberFolder(board_, r.file.parent_path() == proposal_.folder ? proposal_.baseFolder : r.file);
        KeepReportFolder(board_, r.file);
        // The path written, whole, in the field: a name completed with its
        // extension shows as it was written.
        txtPath->setText(q(r.file));
        lblMsg->setText(q(r.message));
    } else {
        lblMsg->setText(q(r.message));
        if (!r.nothingToWrite) board_.ui.showMessage(MessageKind::Error, r.message);
    }
}

void InstallBuildFileWindow(Board& board, QWidget* parent) {
    board.hooks.TfrmBuildW2 = [parent](Board& b) {
        TfrmBuildW2 window(b, parent);
        window.exec();
    };
}

}  // namespace taxloom
