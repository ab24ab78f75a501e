// Descriptive statistics and small matrix inversion: the mean of a series, its sum of
// squares and variance with an overflow guard, an ascending sort that also returns the
// permutation, an in-place Gauss-Jordan inversion with right-hand sides (the normal
// equations of the nonlinear estimator), and the explicit inverse of a 1x1, 2x2 or 3x3
// matrix (the preliminary estimates).
//
// None of these is traced. Arrays are 1-based views; matrices are stored column by column,
// element (i, j) of a matrix with leading dimension LDA at position i + (j - 1) LDA.
// Not-a-number values follow IEEE rules: XMEAN of no values is not a number, and SORTIX
// never exchanges a value that is not a number through a comparison it takes part in.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// XM := (X(1) + ... + X(N)) / N, summed in order. N = 0 gives not-a-number, N < 0 gives
// 0 / N.
void XMEAN(FVec<const double> X, int32_t N, double& XM);

// Mean XM, sum of squares SS (about the mean when MODE = 1, else about 0) and VAR = SS / DIV.
// DIV = 0 or N = 0: XM = SS = 0 and VAR is left alone. A value above 1e100 in magnitude at
// position i stops the sums with IER 28: XM and SS then hold the plain sum and the sum of
// squares of the values before i, and VAR is left alone.
void SUMSQ(FVec<const double> X, int32_t MODE, int32_t N, int32_t DIV, double& XM, double& SS,
           double& VAR);

namespace testing_hooks {
// SUMSQ with the overflow guard tested on every value: the general road that SUMSQ takes
// only for a series whose sum of squares reaches 1e200 (or is not a number).
void sumsq_guarded(FVec<const double> X, int32_t MODE, int32_t N, int32_t DIV, double& XM,
                   double& SS, double& VAR);
}  // namespace testing_hooks

// Sorts X(1..N) ascending in place and returns in IX the original position of each value.
// Every pair i < j with X(i) >= X(j) is exchanged, so equal values change places (three
// equal values end with IX = 3, 2, 1).
void SORTIX(FVec<double> X, FVec<int32_t> IX, int32_t N);

// Gauss-Jordan inversion without row or column exchanges: A (N x N) is replaced by its
// inverse and B (N x NRHS) by the solutions, both with leading dimension LDA. DET is the
// product of the pivots. A pivot below 1e-62 (zero and negative ones included) is replaced
// by 1e-62 for the division while DET keeps the true pivot. The inversion stops early, with
// A and B partly transformed and DET the product of the pivots taken so far, when DET or a
// value it uses passes 1e160, or when |DET| falls below 1e-225 before the last pivot. No
// error code is set: the caller judges the result.
void GJINV(int32_t LDA, FVec<double> A, int32_t N, FVec<double> B, int32_t NRHS, double& DET);

// The same inversion, also telling the caller whether its result can be used: ISING := 0
// when all N pivots were taken and each was above 1e-62 (so A holds the inverse), 1 when the
// inversion stopped early or a pivot was at or below 1e-62 (zero, negative or not a number:
// a singular or not positive-definite system). A caller that must treat a failed inversion
// as an error (a singular system of the normal equations) stops on ISING = 1.
void GJINV(int32_t LDA, FVec<double> A, int32_t N, FVec<double> B, int32_t NRHS, double& DET,
           int32_t& ISING);

// Gauss-Jordan inversion without row or column exchanges, judged by its pivots alone: A
// (N x N) is replaced by its inverse and B (N x NRHS) by the solutions, both with leading
// dimension LDA. Each pivot (the diagonal element when its turn comes) must be finite and
// above TOL times the largest diagonal element of A as passed; otherwise ISING := 1 and the
// inversion stops at once, A and B partly transformed. ISING := 1 also when the largest
// diagonal element is not positive, or when a value of the result is not finite; ISING := 0
// when A holds the inverse (N <= 0 included). No bound applies to the product of the pivots
// or to the size of the elements, so the scale of the matrix decides nothing; a caller whose
// diagonal elements differ widely scales the matrix first (a normal matrix to a unit
// diagonal), so that the test compares like with like. No error code is set.
void gauss_jordan_by_pivots(int32_t LDA, FVec<double> A, int32_t N, FVec<double> B,
                            int32_t NRHS, double TOL, int32_t& ISING);
// The same, and FAILED := the number of the pivot that stopped the inversion (0 when none
// did: success, or a largest diagonal element or a result that is not usable).
void gauss_jordan_by_pivots(int32_t LDA, FVec<double> A, int32_t N, FVec<double> B,
                            int32_t NRHS, double TOL, int32_t& ISING, int32_t& FAILED);

// Replaces the N x N matrix A (leading dimension N, N = 1, 2 or 3) by its inverse, the
// adjugate over the determinant: ISING := 0. ISING := 1, with A unchanged, when N is not 1
// to 3 or the determinant is 1e-7 UNIT^N or less in magnitude (or not a number): UNIT is the
// units of A's elements, 1 for elements near 1, so that the test does not depend on them.
void MATINV3(FVec<double> A, int32_t N, int32_t& ISING, double UNIT = 1.0);

// The largest absolute value of X(1..N) (0 for N < 1).
double largest_magnitude(FVec<const double> X, int32_t N);

// The scale of a series X(1..N): the median of its absolute values, or the largest when that
// median is 0 (a series mostly of zeros); 0 for N < 1. The tests for "no change" and "no
// variation" take their tolerances from it, so that a series in any units meets the same
// tests; a median, so that one outlier does not make ordinary changes look like none.
double series_scale(FVec<const double> X, int32_t N);

// series_scale of the data set's series K over its first N observations (DATVAL.X(1..N, K)).
double history_scale(int32_t K, int32_t N);

namespace testing_hooks {
// series_scale worked out from the values, never taken from the scale kept from an earlier
// call with the same values.
double series_scale_afresh(FVec<const double> X, int32_t N);
}  // namespace testing_hooks

// The magnitude of the output series as its model sees it: the scale (series_scale) of
// X(1..NOB, NSERIE), taken in the metric of the output's power transform (the logarithm for a
// power near 0). Floors that stand for "no more than rounding" on values in the data's units
// are taken relative to it, so that a series in any units meets the same tests. 0 without data.
double output_magnitude();

// FRACTION of the output's magnitude (output_magnitude), or WITHOUT_DATA when there are no
// data to measure: the tolerance of a test for "no more than rounding" in the output's units.
double output_tolerance(double fraction, double without_data);

// The factor that carries a threshold on values in the output model's units from data near
// 100 to the data at hand: (S / 100)^p for the output's scale S (series_scale of
// X(1..NOB, NSERIE)) and its power p, so S / 100 for the plain series and 1 for the
// logarithm, whose values (and the residuals, coefficients and standard errors of its model)
// do not change with the data's units. 1 without data or for a series of zeros. A threshold
// on such values is T * output_units_ratio(), one on their squares (sums of squares,
// variances) T * output_units_ratio()^2: T where the data lie near 100, the same decision for
// the same series in any units.
double output_units_ratio();

// The factor output_units_ratio() works out, for a series of scale SCALE (series_scale) under
// the power POWER: (SCALE / 100)^POWER, SCALE / 100 for the plain series, 1 for the logarithm
// and 1 when SCALE is not a positive finite number. For a caller that measures the scale over
// other values than X(1..NOB, NSERIE).
double units_ratio(double scale, double power);

// The units of input slot K beside an input near 1 (an intervention, a calendar dummy): its
// scale (series_scale of X(1..NOB, K) in the metric of its power transform); 1 for its
// logarithm, a series of zeros, or K outside the inputs. A threshold T on the input's values,
// or T^2 on their variance, is T * input_units(K) (T^2 * input_units(K)^2).
double input_units(int32_t k);

// The factor that carries a threshold on the coefficients of input slot K's numerator
// (changes of the output per unit of the input) from an output near 100 and an input near 1
// (an intervention, a calendar dummy) to the data at hand: output_units_ratio() over the
// input's scale (series_scale of X(1..NOB, K) in the metric of its power transform; 1 for
// its logarithm or a series of zeros). A threshold T on such a coefficient or its standard
// error is T * input_coefficient_units(K) (output_units_ratio() / input_units(K)): the same
// decision for the output and the input in any units. output_units_ratio() for K outside the
// inputs.
double input_coefficient_units(int32_t k);

// The standard error of the constant below which it counts as having none (no t value can be
// formed): 1e-8 of the output's magnitude, or 1e-6 when there are no data to measure.
double constant_se_floor();

}  // namespace qbx
