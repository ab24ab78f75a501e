// The block of the report with the statistics of the current model's residuals: residual
// count and degrees of freedom, mean, sums of squares and variances, the Akaike value,
// R-squared and the Durbin-Watson statistic with its verdict.
#pragma once

#include <cstdint>

#include "records/fit.h"
#include "runtime/farray.h"

namespace qbx {

// Prints the fit statistics FIT of a model (FITSTAT; without FIT, those of the current model,
// RSQOUT), as the block "MODEL STATISTICS AND EQUATION FOR THE CURRENT EQUATION
// (DETAILS FOLLOW)." when the step marker and the report switches ask for it; the residuals
// E(MLOST+1..N) give the block's mean, mean absolute deviation and Durbin-Watson statistic.
// Returns at once while the weighted estimation is in force. Otherwise NRES := N - MLOST and
// IFIRST := MLOST + 1; the block shows the Akaike value of the fit (akaike_value), which the
// stages store with store_fit_aic before they call it. It writes no record. Y is not read.
// KIND: 1 for calls from estimation, 3 from the stage drivers and the summary page, 9 from
// forecasting. IDUM is handed to the template walk; the second and sixth arguments are not
// read.
void PRTEH(int32_t IDUM, int32_t, int32_t ISER, int32_t& NRES, int32_t N, int32_t,
           FVec<const double> E, FVec<const double> Y, int32_t& IFIRST, int32_t KIND, const Fit& FIT);
void PRTEH(int32_t IDUM, int32_t, int32_t ISER, int32_t& NRES, int32_t N, int32_t,
           FVec<const double> E, FVec<const double> Y, int32_t& IFIRST, int32_t KIND);

// The callers of PRTEH (KIND).
namespace prteh_kind {
constexpr int32_t ESTIMATION = 1;           // an estimation: printed only with the estimation report switches
constexpr int32_t STAGE = 3;                // the stage drivers and the summary page
constexpr int32_t FORECAST = 9;             // forecasting
}  // namespace prteh_kind

}  // namespace qbx
