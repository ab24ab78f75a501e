// The reduced-model comparison: what the detected interventions and the ARIMA structure add to
// the final model.
#pragma once

#include <cstdint>

namespace qbx {

// Reports the full model, re-estimates it without the detected interventions ("I~" inputs,
// KIND 1), without the output's ARIMA factors (KIND 2; differencing and constant stay) or
// without both (KIND 3), reports the reduced model, writes its residuals to "<name>.EEE" and
// compares the two residual variances (" FULL MODEL MSE       =" ..., and the "MSE EFFECT  :"
// line). The output's ".ACF" file keeps the full model's listing. Afterwards the full model
// and data set are back as they were (series, names, columns, coefficients), with the full
// model's fit statistics and residuals: the host receives the model it was fitted with. A
// user stop during the re-estimation leaves IER 21. Reports on the current report unit.
void MINUS(int32_t KIND);

}  // namespace qbx
