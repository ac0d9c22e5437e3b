// The program: the application object, the board with its user interface,
// the main window and the message loop.
#include <QApplication>
#include <QTimer>

#include <cstring>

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
#include "mainwindow/gui/TfrmBuildW2.h"
#include "wiring/Wiring.h"

int main(int argc, char** argv) {
    // --quit-after-start: the program starts, shows its window and ends as
    // soon as its event loop runs, with 0 only where the start succeeded; the
    // test suite starts it so.
    bool quitAfterStart = false;
    for (int i = 1; i < argc; ++i) quitAfterStart = quitAfterStart || std::strcmp(argv[i], "--quit-after-start") == 0;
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

    const bool started = taxloom::StartUp(board);
    frmMain.syncFromBoard();
    frmMain.show();
    if (quitAfterStart) QTimer::singleShot(0, &app, [&app, started] { app.exit(started ? 0 : 1); });
    return app.exec();
}
