// The statistics of the current model's residuals and their block of the report: residual
// count and degrees of freedom, mean, sums of squares and variances, the Akaike value,
// R-squared and the Durbin-Watson statistic with its verdict.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Computes the fit statistics of the residuals E(MLOST+1..N) of the current model (MLOST from
// MSEXOUT, the output values Y for R-squared) and prints them as the block "MODEL STATISTICS
// AND EQUATION FOR THE CURRENT EQUATION (DETAILS FOLLOW)." when the step marker and the report
// switches ask for it. Returns at once, computing nothing, while the weighted estimation is in
// force. Otherwise NRES := N - MLOST and IFIRST := MLOST + 1; with at least one residual it
// sets IDFRES (residuals less NPMOD, at least 0) and, with degrees of freedom left, RSQOUT
// (through RSQ), the Akaike value LEADSET.AICVAL (unchanged for a zero variance) and IEHSET.
// KIND: 1 for calls from estimation, 3 from the stage drivers and the summary page, 9 from
// forecasting. IDUM is handed to the template walk; the second and sixth arguments are not
// read.
void PRTEH(int32_t IDUM, int32_t, int32_t ISER, int32_t& NRES, int32_t N, int32_t,
           FVec<double> E, FVec<double> Y, int32_t& IFIRST, int32_t KIND);

}  // namespace qbx
