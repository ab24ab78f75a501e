// The necessity stepdown: after every estimation the stage driver and the pulse re-examination
// ask it to remove what the current model does not need, one coefficient, one small
// structural simplification or one emptied input series per call, and to say whether the
// model changed so that it is estimated again.
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// Runs one stepdown of the current model (IMMODEL, DATSET).
//
//   INEC    (in/out) necessity switch: the stepdown works only while it is 1 and sets it to 0
//           when the fit is perfect (R above 0.999999), when no coefficient is below the
//           critical value, or when a series protected by "CONSTRAN.KVP" (or a fixed-effect
//           input under "RETFIXED.KVP") is the candidate;
//   IPRT    master report switch: 1 lets the stepdown print its notes;
//   TCRIT   the critical |t| value (normally CRITVALS.CRITT);
//   SPARE   not read;
//   IRET    (out) 0 when nothing changed, 2 when the model changed and must be estimated
//           again; 1 when a series protected by "CONSTRAN.KVP" was chosen by a direct rule
//           of the coefficient analysis; left as it came under "NOSTEPDN.KVP" (or
//           "ZANTHORP.KVP" without a settings file), where the call does nothing at all;
//   NAMES   the series names, one per slot, the output series last; shifted when an input
//           series is deleted;
//   TCON    (out) the constant's rule value of the general deletion: |CONVAL/CONSE| of a
//           differenced output, else 99.99 (single precision) with a standard error and
//           1.23456 without; left as it came on the other roads;
//   MSCALL  (out) the call site (61..68) handed to the latest structure deletion; left as it
//           came when the call's only change is the denominator dropped at entry (an input
//           whose denominator nearly cancels its numerator), which callers must not read as
//           a structure deleted;
//   ICALL   the caller's call site, shown in the trace name ("BJDCN-" and ICALL "(I2)").
//
// Without fixed-effect inputs ("FIXED_EFF..."), one call removes at most one thing; with
// them it makes up to 20 passes, the critical value shrinking by 0.9 on every pass after the
// first. A model that changes is never reported as unchanged (IRET 2 whenever a coefficient,
// a factor, a differencing factor, the constant or a series went or was added). Errors of the
// structure deletion or of the data read end the call with IER set.
void BJDCN(int32_t& INEC, int32_t IPRT, double TCRIT, int32_t SPARE, int32_t& IRET, FVec<FChar<22>> NAMES,
           double& TCON, int32_t& MSCALL, int32_t ICALL);

}  // namespace qbx
