// Whether a near-unit or explosive autoregressive factor of the output stands without the last
// observation. The last observation cannot take a pulse of its own, so an outlier there stays
// in the residuals and can pull an autoregressive factor to a unit root or past it (two dips
// two periods apart make an explosive factor at lag 2). A root that only the last observation
// makes is no reason to difference the series.
#pragma once

#include <cstdint>

namespace qbx {

// Estimates the current model once more on the observations before the last, beside the
// current one (data, model, fit and residuals are put back), and tells whether the output's
// autoregressive factor F still makes the root there. A factor of one coefficient does when
// that coefficient's estimate plus 1.96 standard errors reaches BOUND (a unit root not
// rejected), the estimate taken with the sign the coefficient has now (a negative coefficient
// near -1 makes a root too); a factor of several when it still lies outside the stationarity
// region. The estimate starts twice, from the model as it is and with the factor's
// coefficients inside the region; the smaller sum of squares decides. True also when the
// shorter sample cannot be estimated (the rule that asked then acts as before).
bool root_stands_without_last_observation(int32_t F, double BOUND);

// The lags the question is asked at: not 1 and no multiple of the periodicity. A root at lag 1
// is followed by the difference it makes (the last two values standing together at a new
// level, a walk's last jump) unless the last step stands out (below), and one at a seasonal
// lag is the season's own.
bool root_lag_asked(int32_t L);

// Whether the last step of the output, from the observation before the last to the last, lies
// beyond LAST_STEP standard deviations of its earlier steps: the last value stands apart from
// the one before it. A root at lag 1 is then asked about too: a walk's last jump keeps the
// difference its earlier steps make, a last-value outlier does not make one (the last two values
// standing together at a new level take a small last step and are not asked about).
bool last_step_stands_out();

}  // namespace qbx
