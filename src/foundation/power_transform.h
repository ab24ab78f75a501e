// The power transform of a series: onto the scale of its model's power (IM_PWR(k,1); 1 none,
// 0 the natural log, any other value the plain power X**LAMBDA) and back.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The powers a model may carry, from the model files and the settings alike: from -2 to 2.
// Within them every series the engine takes (magnitudes from 1e-6 to 1e40) stays within
// 1e80 on the transformed scale, where its sums of squares can still be formed; a power
// beyond them is no transform a model is made with (-99 raises the data to the -99th power
// and forecasts the constant 1).
constexpr double LOWEST_POWER = -2.0;
constexpr double HIGHEST_POWER = 2.0;
inline bool power_in_range(double lambda) { return lambda >= LOWEST_POWER && lambda <= HIGHEST_POWER; }

// Which transform a power is, decided here for every road (the transform itself, the
// estimation, the forecasts, the reports and their files) with one tolerance, so that a power
// is taken, taken back, printed and counted alike: a power within POWER_TOLERANCE of 1 is no
// transform at all, one within it of 0 is the natural logarithm. The powers the engine sets
// (1, 0.5, 0, -0.5, -1 and the trial powers of the settings, four characters each, such as
// ".5" or "-1.0") are each 1, 0 or at least 1e-3 from both.
constexpr double POWER_TOLERANCE = 1e-4;
// True when the powers A and B are the same transform.
inline bool same_power(double A, double B) { return std::fabs(A - B) < POWER_TOLERANCE; }
// True when the power LAMBDA transforms a series (a power that is not a number does: it is
// no power of 1).
inline bool takes_power(double LAMBDA) { return !same_power(LAMBDA, 1.0); }
// True when the power LAMBDA is the natural logarithm.
inline bool is_log_power(double LAMBDA) { return same_power(LAMBDA, 0.0); }
// True when the way back from the power LAMBDA reverses the order of values (a negative power
// other than the logarithm), so that a lower limit comes back as the upper one.
inline bool reverses_order(double LAMBDA) { return LAMBDA < 0.0 && !is_log_power(LAMBDA); }

// The error of a model that is not estimated and whose power the output series cannot take
// (a value at or below 0 under the log or any power other than 1): its coefficients belong to
// the transformed series, so the power cannot be dropped as an estimation drops it.
constexpr int32_t ERR_POWER_DATA = 2470;

// Transforms X(1..N) in place: forward when DIR is not 2, back (the inverse) when DIR = 2.
// A power that takes no power (takes_power) changes nothing at all (X, OFFSET and DIR keep
// their values); otherwise OFFSET := 0 (the offset takes no part in the transform) and:
//   forward: ln X for the logarithm (is_log_power), else X**LAMBDA (no Box-Cox scaling). A series with a
//            value that is not positive, or whose transform would not be a finite number, is
//            refused whole: DIR := -1 and X is left unchanged;
//   inverse: exp X for the logarithm (the same powers as forward), else X**(1/LAMBDA), where a negative X (possible
//            only when p = 1/LAMBDA is a whole number) gives -(|X|**p) for an odd p and 0 for
//            an even one. The values are tested in order first; the first one that cannot
//            be taken back (not positive under a negative power, negative under a power
//            that is not whole, not a number, or a result too large to hold, such as exp of
//            more than about 709.78) is set to 0, DIR := -1, and the other values are left
//            as they were.
// DIR = -1 is the only failure report; the caller decides (the power search drops that power).
// Not traced.
void PWRTRN(FVec<double> X, int32_t N, double LAMBDA, double& OFFSET, int32_t& DIR);

// The slope of the way back (the inverse transform) at the value X on the series' own scale:
// how far X moves per unit of the transformed metric, X for the log and X**(1 - LAMBDA) /
// LAMBDA for a power (1 where no power is taken). It carries a standard deviation of the
// transformed metric to the series' scale (to first order). 0 for an X that is not positive
// under a power other than 1, where the transform has no slope to give.
double back_transform_slope(double X, double LAMBDA);

// A prediction limit of the transformed metric taken back to the series' own scale, where the
// way back can take it (PWRTRN's inverse); where it cannot, the limit is bounded by the range
// of the way back: a lower limit below that range (a negative value under a root, a value
// that is not positive under a negative power) becomes the smallest value the way back gives,
// 0, and an upper limit beyond it (the exponential of more than about 709.78, a value that is
// not positive under a negative power) the largest finite number.
double back_transform_limit(double Y, double LAMBDA, bool LOWER);

}  // namespace qbx
