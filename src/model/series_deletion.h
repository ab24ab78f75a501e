// Deleting one series from the data set and the model.
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// Deletes series P (1..NSERIE) by moving every later series down one place, in ascending
// order: its XRAW block (NOB values), its whole column of X (all rows, future values
// included), NAMES(i) (the caller's name list, normally DATSET.SERNAM), SERNAM2(i),
// ISERNO(i), ITYPE(i), IM_LEAD(i), its IMMODEL slot (factors, coefficients, standard errors,
// differencing, power) and its IPMODEL slot. Then NSERIE := NSERIE - 1 and
// ITYPE(0) := NSERIE - 1. NPMOD is not recounted (the caller calls NPAZ); the slot that was
// last keeps its contents beyond the new count. P = NSERIE moves nothing. The trace name
// carries ICALL "(I2)" in columns 4-5 and P "(I3)" in columns 6-8. A P outside 1..NSERIE,
// or a NAMES list shorter than NSERIE, is a fault of the caller: IER 2402, nothing changes.
void DEZ(int32_t P, FVec<FChar<22>> NAMES, int32_t ICALL);

}  // namespace qbx
