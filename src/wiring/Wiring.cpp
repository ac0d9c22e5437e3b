#include "wiring/Wiring.h"
#include "mainwindow/Road1099.h"

#include "editing/ArchiveYear.h"
#include "mainwindow/Board.h"
#include "mainwindow/StateFilesOfBoard.h"
#include "mainwindow/ExportDrivers.h"
#include "reports/fire/Fire1099.h"
#include "reports/iris/Iris1099.h"
#include "reports/icesa/IcesaRecordTables.h"
#include "reports/icesa/IcesaStateFiles.h"
#include "mainwindow/ProcessDrivers.h"
#include "reports/states/StateUIBuilders.h"
#include "reports/w2/StateW2Builders.h"
#include "reports/states/CommaFilingFiles.h"
#include "reports/states/OtherStateUIBuilders.h"

namespace taxloom {

void InstallCoreHooks(Board& board) {
    InstallQuarterlyProcessing(board);
    InstallEFW2StyleStateBuilders(board);
    InstallICESAStyleStateBuilders(board);
    InstallStateW2Builders(board);
    // The comma-separated files and the states with layouts of their own.
    RegisterCommaFilingFileAssemblers();
    InstallOtherStateUIBuilders(board);
    Install1099Road(board);
    InstallW2Processing(board);
    RegisterIcesaExport();
    // An archive knows whether the W-2 tables hold the whole year.
    WatchW2Builds(board);
}

}  // namespace taxloom
