#pragma once
// The quarter's totals computed after a state Process. They are filled by the
// quarterly computation and read by the state builders, the EFW2 and ICESA
// total records, the printed payroll tax report and the payroll editor.
#include "platform/money/Currency.h"

namespace taxloom {

struct QuarterTotals {
    Currency QtrWagesTotal;
    Currency QtrExcessTotal;
    Currency QtrTaxableTotal;  // wages less excess
    Currency QtrContribution;  // taxable wages times the rate, four decimals
    Currency QtrWithholdingTotal;
    Decimal UIRate;  // the rate as typed, exact (0.03689 keeps its fifth decimal)
    Currency UIWageBase;
    int Page2Count = 0;
};

}  // namespace taxloom
