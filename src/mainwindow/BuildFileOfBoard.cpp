#include "mainwindow/BuildFileOfBoard.h"

#include "datastore/Values.h"
#include "mainwindow/Board.h"

namespace taxloom {

BuildFileInputs BuildFileInputsFromBoard(const Board& board) {
    BuildFileInputs in;
    in.report = board.CurrentReport;
    in.quarter = board.cboQtr.itemIndex >= 0 && board.cboQtr.itemIndex <= 3 ? board.cboQtr.itemIndex + 1 : 0;
    in.year = Trim(board.txtYear.text);
    in.reportName = board.ReportIsUnemployment ? board.CurrentStateName : std::string();
    in.employerLegalName = board.employer.EmployerLegalName;
    in.employerFedId = board.employer.EmployerFedId;
    in.useEFW2Format = board.UseEFW2Format;
    in.useICESAFormat = board.UseICESAFormat;
    in.timeStamp = TimeStampText();
    in.param = [&board](std::string_view caption) { return board.GetParamValue(caption); };
    return in;
}

}  // namespace taxloom
