// Whether a near-unit autoregressive factor of the output stands without the last observation.
// The last observation cannot take a pulse of its own, so an outlier there stays in the
// residuals and can pull an autoregressive coefficient to 1 or past it (two dips two periods
// apart make an explosive factor at lag 2; two low values at the end one at lag 1). A unit root
// that only the last observation makes is no reason to difference the series.
#pragma once

#include <cstdint>

namespace qbx {

// Estimates the current model once more on the observations before the last, beside the
// current one (data, model and fit are put back), and tells whether the coefficient at
// position POS of the output's factors still reaches BOUND there: its estimate plus 1.96
// standard errors at least BOUND. True also when the shorter sample cannot be estimated (the
// rule that asked then acts as before).
bool near_unit_without_last_observation(int32_t POS, double BOUND);

}  // namespace qbx
