// Whether an autoregressive factor of the output (a near-unit or explosive one, or any) stands
// without the last observation. The last observation cannot take a pulse of its own, so an
// outlier there stays in the residuals and can pull an autoregressive factor to a unit root or
// past it (two dips two periods apart make an explosive factor at lag 2), or make a factor
// that the other observations do not ask for. A root that only the last observation makes is
// no reason to difference the series, and a factor that only it supports no reason to keep
// the factor.
#pragma once

#include <cstdint>

namespace qbx {

// Estimates the current model once more on the observations before the last, beside the
// current one (data, model and fit are put back), and tells whether the output's
// autoregressive factor F still makes the root there. A factor of one coefficient does when
// that coefficient's estimate plus 1.96 standard errors reaches BOUND (a unit root not
// rejected); a factor of several when it still lies outside the stationarity region. The
// estimate starts twice, from the model as it is and with the factor's coefficients inside
// the region; the smaller sum of squares decides. True also when the shorter sample cannot be
// estimated (the rule that asked then acts as before).
bool root_stands_without_last_observation(int32_t F, double BOUND);

// The same estimates, asking whether some coefficient of the output's autoregressive factor F
// is significant on the observations before the last: |coefficient / standard error| at least
// T. True also when the shorter sample cannot be estimated.
bool factor_significant_without_last_observation(int32_t F, double T);

}  // namespace qbx
