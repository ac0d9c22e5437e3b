#pragma once
// Electronic quarterly UI wage files of the states whose records follow a
// layout of the state's own, neither EFW2 nor ICESA: Arkansas, New Jersey,
// Idaho, Maryland, North Carolina, Florida, Pennsylvania, Michigan,
// Tennessee and New Mexico.
//
// They run inside the shared builder pattern (UnempFileBuilder of
// StateUIBuilders.h): one transaction, wrkFileOut emptied first and left
// empty when the build fails, outside values bound. None of them sets a
// filing-format flag; Pennsylvania and New Mexico leave the Print button as
// it was.
#include <map>

#include "reports/states/StateUIBuilders.h"

namespace taxloom {

StateFileResult BuildARUnempFile(ReportSession& session, const QuarterRequest& quarter);  // report 3
StateFileResult BuildNJUnempFile(ReportSession& session, const QuarterRequest& quarter);  // report 32
StateFileResult BuildIDUnempFile(ReportSession& session, const QuarterRequest& quarter);  // report 14
StateFileResult BuildMDUnempFile(ReportSession& session, const QuarterRequest& quarter);  // report 21
StateFileResult BuildNCUnempFile(ReportSession& session, const QuarterRequest& quarter);  // report 28
StateFileResult BuildFLUnempFile(ReportSession& session, const QuarterRequest& quarter);  // report 10
StateFileResult BuildPAUnempFile(ReportSession& session, const QuarterRequest& quarter);  // report 39
StateFileResult BuildMIUnempFile(ReportSession& session, const QuarterRequest& quarter);  // report 23
StateFileResult BuildTNUnempFile(ReportSession& session, const QuarterRequest& quarter);  // report 43
StateFileResult BuildNMUnempFile(ReportSession& session, const QuarterRequest& quarter);  // report 33

// The builders above by report number.
const std::map<int, StateFileBuilderFn>& OtherStateBuilders();

}  // namespace taxloom
