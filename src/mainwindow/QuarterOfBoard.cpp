#include "mainwindow/QuarterOfBoard.h"

#include <stdexcept>
#include <string>

#include "mainwindow/Board.h"

namespace taxloom {

namespace {

int chosenQuarter(const Board& b) {
    const int q = b.cboQtr.itemIndex + 1;
    if (q < 1 || q > 4) throw std::logic_error("no quarter chosen");
    return q;
}

}  // namespace

QuarterRequest QuarterRequestOf(const Board& b) {
    QuarterRequest r;
    r.year = b.txtYear.text;
    r.quarter = b.cboQtr.itemIndex + 1;
    r.rate = b.txtRate.text;
    r.wageBase = b.txtExcess.text;
    r.state = b.CurrentState;
    r.report = b.CurrentReport;
    r.ignoreState = b.chkIgnore.checked;
    r.monthCountsTyped = b.MonthCountsEdited;
    r.monthCounts = {b.txtMo1.text, b.txtMo2.text, b.txtMo3.text};
    r.order = b.mnuLastFirst.checked ? QuarterLineOrder::LastFirst
              : b.mnuSSN.checked     ? QuarterLineOrder::SSN
                                     : QuarterLineOrder::Stored;
    return r;
}

void ShowQuarterResult(Board& b, const QuarterResult& result) {
    b.qtr = result.totals;
    if (!result.monthCounts) {
        b.MonthCountsEdited = false;
        return;
    }
    b.txtMo1.text = std::to_string((*result.monthCounts)[0]);
    b.txtMo2.text = std::to_string((*result.monthCounts)[1]);
    b.txtMo3.text = std::to_string((*result.monthCounts)[2]);
}

void CalcUnempWages(Board& b, ProgressSteps* progress) {
    ShowQuarterResult(b, CalcUnempWages(b, QuarterRequestOf(b), progress));
}

void CalcUITRTotals(Board& b) { CalcUITRTotals(b.dbMain, chosenQuarter(b), b.qtr.UIRate, b.qtr); }

void BuildPage2(Board& b, int quarter) { BuildPage2(b.dbMain, QuarterRequestOf(b), quarter, b.qtr); }

void BuildPage2(Board& b) { BuildPage2(b, chosenQuarter(b)); }

}  // namespace taxloom
