// Simplification of a nearly redundant structure: an ARMA(1,1) noise model whose two lag-1
// coefficients nearly cancel, removed for diagnostic checking (mode 3), and a two-coefficient
// moving-average (numerator) factor of nearly equal coefficients at consecutive lags, which
// hides a lag-1 difference, replaced by that difference and one coefficient for the
// necessity stepdown (mode 4).
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// Simplifies the model of one series while necessity checking is on (RUNCTL.INEC 1).
// IMODE 3: when the output series' model is exactly one autoregressive and one moving-average
// factor, each of one coefficient at lag 1 and both at least 0.8, both factors go; ISER,
// IFAC, NFAC and ICOEF are not used. IMODE 4, only when IFAC is smaller than the number of
// moving-average factors of the output series: when series ISER has exactly one numerator
// (moving-average) factor, of two coefficients t1, t2 at consecutive lags, NFAC returns that
// factor's number and ICOEF the position of t1 in the series' coefficient list; when t1 >= 0
// and |t1 - t2| <= 0.1 max(|t1|, |t2|) the series gets one more differencing factor at lag 1
// and t2 is deleted. IDONE is 1 when the model was simplified, else 0; ICALL, the call site,
// becomes 51 when nothing was done and is handed to the deletion otherwise. NAME (the
// series' name) and WORK are taken for the callers' sake and not read: the deletion shifts
// the series' own standard errors, so that each stays with its coefficient.
void SIMP(int32_t IMODE, int32_t ISER, int32_t IFAC, int32_t& NFAC, const FChar<22>& NAME, int32_t& ICOEF,
          int32_t& IDONE, FVec<double> WORK, int32_t& ICALL);

}  // namespace qbx
