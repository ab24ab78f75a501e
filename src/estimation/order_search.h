// The automatic order search: the factor structure and starting coefficients of one
// lag-polynomial model, chosen by matching the pattern each candidate structure implies with
// the sample pattern, written into the target slot of the current model.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// ITYPMI 1 ARIMA noise model, 2 transfer function of an input, 3 seasonal ARIMA. X is not
// used by the search; IPER the proposed seasonal period (1 none); WGT(1..INVWT) the sample
// pattern (autocovariances from lag 0, or impulse-response weights from the dead time IDEAD);
// NOBE the observation count of the size rules; YBAR unused; ISIG the caller's per-lag
// significance flags (ISIG(IPER) and ISIG(2) are read). THEO and TFWORK are work vectors
// (THEO at least max(INVWT, 2 x IPERD + 1) values). NF(1..2), NPF(1..4), LAG(1..51) and
// PAR(1..51) are the target slot's columns of the model record, written with the result.
// ITYP 1 initial identification, 2 modification of a noise model (set to 1 when the output
// has no coefficients). ISER the series number (debug lines), INOD the calling stage: 4
// univariate identification, 2 diagnostic checking, 1 or 3 transfer-function identification
// (an event input, any other input).
void IDF(int32_t ITYPMI, FVec<const double> X, int32_t IPER, FVec<const double> WGT, int32_t INVWT, int32_t NOBE,
         double YBAR, FVec<const int32_t> ISIG, FVec<double> THEO, FVec<double> TFWORK, FVec<int32_t> NF,
         FVec<int32_t> NPF, FVec<int32_t> LAG, FVec<double> PAR, int32_t& ITYP, int32_t ISER, int32_t IDEAD,
         int32_t INOD);

}  // namespace qbx
