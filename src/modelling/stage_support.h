// Steps that several stage blocks of the stage driver share.
#pragma once

#include <cstdint>

namespace qbx {

// One necessity stepdown of the current model at call site SITE with the critical |t| value
// CRIT (the master report switch and the series names of the run). True when it removed a
// parameter or a series. It leaves its request in SERIESRUN.IAGAIN and any error in IER.
bool stepdown(int32_t site, double crit);
// The same; STRUCTURE (out) is true when the stepdown removed a coefficient or a factor
// through the structure deletion (it names the deletion's call site), false when it only
// dropped the constant or a whole series, or changed nothing.
bool stepdown(int32_t site, double crit, bool& structure);

// Estimates the current model at call site SITE (the estimation clears the re-run request
// SERIESRUN.IAGAIN); the outcome is in IER and RSQOUT. False when IER is set.
bool estimate(int32_t site);

// The answer of a lone series whose estimation failed (IER set): the constant-only model
// (constant 0.1) estimated at call site SITE. The output keeps the differencing it was found
// to need, so that a trending series is not answered by the mean of its levels; only when that
// estimation fails as well is the undifferenced constant-only model estimated. IER is cleared
// first; false when it is set again (the user's stop included).
bool constant_fallback(int32_t site);

// The residual variance of the current model: the sum of squares of the residuals from IAAPTR
// to NOB over NRES (0 when there are no residuals).
double residual_variance();

}  // namespace qbx
