// The model equation in backshift notation, for the report and for "EQUATION.TXT" (which the
// results step returns to the host line by line).
#pragma once

#include <cstdint>

#include "records/model.h"

namespace qbx {

// Writes model M as an equation: the differenced and transformed output series on the left,
// then one term per input series (its transform, differencing and rational transfer function)
// and the noise term (autoregressive and moving-average factors applied to the white noise).
//  ISITE the model printer's call site: only 100 and 101 write anything;
//  MODE  1 or 2, only written into the trace name;
//  FLAG  0 into the report on RPTPAGE.IREPU, 1 into "EQUATION.TXT" (rewritten from its start;
//        nothing in a trial run or while an input series is modelled on its own). The file
//        carries a banner, the break and transformation lines and, for intervention inputs,
//        their kind and dates;
//  ICUR  the printer's template row (a blank row the report lines are built on);
//  CONSCALE the factor the constant is shown multiplied by (the model printer passes
//        constant_scale of the same model).
// Nothing is written when the data set's first series is an "INTERVAL" series.
void EQUA(int32_t ISITE, int32_t MODE, int32_t FLAG, const ImmodelRecord& M, int32_t ICUR, double CONSCALE);

}  // namespace qbx
