// The program: the application object, the board with its user interface,
// the main window and the message loop.
#include <QApplication>

#include "editing/gui/EditorWindows.h"
#include "editing/gui/ExportArchiveWindows.h"
#include "editing/gui/PrintingWindows.h"
#include "editing/gui/W2ReportsWindows.h"
#include "editing/gui/TfrmW2Edit.h"
#include "mainwindow/Board.h"
#include "mainwindow/StartUp.h"
#include "mainwindow/gui/QtUserInterface.h"
#include "import/gui/TfrmLoadQB.h"
#include "mainwindow/gui/TfrmMain.h"
#include "reports/file/gui/TfrmBuildW2.h"
#include "wiring/Wiring.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Taxloom"));

    taxloom::QtUserInterface ui;
    taxloom::Board board(ui);
    taxloom::TfrmMain frmMain(board);
    ui.setParent(&frmMain);
    ui.setStatusLabel(frmMain.statusLabel());
    ui.setProgressBar(frmMain.progressBar());

    // The work and the windows of the other subsystems.
    taxloom::InstallCoreHooks(board);
    taxloom::InstallPrintingWindowHooks(board, &frmMain);
    taxloom::InstallBuildFileWindow(board, &frmMain);
    taxloom::InstallImportWindowHooks(board, &frmMain);
    taxloom::InstallW2ReportsWindowHooks(board, &frmMain);
    taxloom::InstallEditorWindowHooks(board, &frmMain);
    taxloom::InstallW2EditWindowHooks(board, &frmMain);
    taxloom::InstallExportArchiveWindowHooks(board, &frmMain);

    taxloom::StartUp(board);
    frmMain.syncFromBoard();
    frmMain.show();
    return app.exec();
}
