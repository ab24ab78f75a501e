// The forecasting engine of one model: the weights of the model's response to shocks, the
// point forecasts of every series from one or more forecast origins, their variances and
// limits, the forecast reports and the forecast files.
#pragma once

#include <cstdint>

#include "forecast/forecast_origin.h"
#include "runtime/farray.h"

namespace qbx {

// The forecasting stage of the current model (trace "BJFOR"): IU1 the open retained-values
// file, IU2 the open future-values file, NF the forecast count; the arrays are the stage
// driver's views of the forecast arrays (FCS NF x NSERIE, PSI1 and PSI2 MAXPSI x NSERIE, SIG2
// NSERIE, FVAR, FLOW and FUPP NF); the weight blocks PSI1 and PSI2 come cleared, as the stage
// clears its work area, and their weights are formed as far as they are read. The forecasts
// are left in the rows after NOB of X, in the arrays and in the forecast files; failures set
// IER (2414 when the model's weights pass 1e300: an explosive or non-invertible model).
void BJFOR(int32_t& IU1, int32_t& IU2, int32_t NF, FMat<double> FCS, FMat<double> PSI1,
           FMat<double> PSI2, FVec<double> SIG2, FVec<double> FVAR, FVec<double> FLOW,
           FVec<double> FUPP);

}  // namespace qbx
