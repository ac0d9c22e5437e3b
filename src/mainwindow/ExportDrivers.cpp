#include "mainwindow/ExportDrivers.h"

#include "mainwindow/Board.h"
#include "mainwindow/QuarterOfBoard.h"
#include "reports/efw2/Efw2File.h"
#include "reports/w2/W2Process.h"

namespace taxloom {

void ProcessW2Data(Board& b) {
    // The adjustment fields belong to the preprinted two-up form only.
    b.ShowReportAdjust = b.GetParamValue("Report To Print") == "W2 2up Preprinted";
    for (Control* c : {&b.lblRptAdj, &b.lblHeight, &b.lblWidth, &b.txtTop, &b.txtLeft}) c->visible = b.ShowReportAdjust;
    try {
        ProcessW2Data(static_cast<ReportSession&>(b));
    } catch (...) {
        // The tables hold the last complete Process, which is not what the
        // user asked for now: nothing that would print or file it stays on.
        b.btnExport.enabled = false;
        b.btnPrint.enabled = false;
        throw;
    }
    b.btnPrint.enabled = true;
}

bool ExportUnemploymentFile(Board& b) {
    const QuarterRequest quarter = QuarterRequestOf(b);
    if (ExportUnemploymentFile(b, quarter)) return true;
    if (quarter.quarter < 1 || quarter.quarter > 4) b.focusRequest = "cboQtr";
    return false;
}

void InstallW2Processing(Board& board) {
    board.hooks.ProcessW2Data = [](Board& b) { ProcessW2Data(b); };
    board.hooks.ExportUnemploymentFile = [](Board& b) { return ExportUnemploymentFile(b); };
    RegisterEfw2FileAssembler();
}

}  // namespace taxloom
