// The admissibility check of a model slot's polynomial factors: whether the coefficients of
// each factor lie outside the stationarity (or invertibility) region scaled by the bound
// CIBOUND (records/fit.h) that the caller stores before the call.
#pragma once

#include <cstdint>

#include "records/model.h"
#include "runtime/farray.h"

namespace qbx {

// Tests the factors f = 1..NF of one slot (NPF, LAG and PAR are the slot's columns of
// IM_NPF, IM_LAG and IM_PAR; factor f takes the next NPF(f) coefficients p1..pn at lags
// l1..ln). The factor's polynomial 1 - p1 B**l1 - ... - pn B**ln is a polynomial in B**g, g
// the greatest common divisor of its lags; with B = CIBOUND, FLAG(f) := 1 (not admissible)
// when a reciprocal of one of its roots as a polynomial in B**g exceeds B in modulus
// (largest_inverse_root), and FLAG(f) := 0 otherwise. With B = 1 that is a root inside the
// unit circle: the autoregression is not stationary, the moving average not invertible,
// whatever the lags and the count of coefficients. Taking the roots in B**g makes B the bound
// of a seasonal factor's own coefficient as of a regular one: one coefficient is flagged
// exactly when |p1| > B, at any lag. Points on the boundary pass: a factor of several
// coefficients is flagged only beyond B (1 + 1e-13), the rounding of its roots.
// A factor of no coefficients, of several with a lag below 1, or whose coefficients would run
// past the slot's columns is not tested (FLAG 0). NF outside 1..4 returns without writing FLAG.
// For a factor of two or three coefficients the expanded polynomial 1 + p1 B**l1 + ... is
// left in W(1..l_last + 1), l_last the factor's last lag (the next such factor overwrites
// it; places beyond W's end are not written). W2 and LD are not used. The model is not
// changed. Traced as "MSCI" with ICALL written "(BN,I4)" in columns 5-8.
void MSCI(int32_t NF, FVec<const int32_t> NPF, FVec<const int32_t> LAG, FVec<const double> PAR,
          FVec<int32_t> FLAG, FVec<double> W, FVec<double> W2, int32_t LD, int32_t ICALL);

// MSCI at bound 1 (the region itself: stationarity, invertibility) on NF factors: FLAGS(f) = 1 for each factor outside it.
// CIBOUND is kept; MSEXOUT's work areas W1 and W2 are used. SITE is MSCI's call site.
void check_in_region(int32_t NF, FVec<const int32_t> NPF, FVec<const int32_t> LAG, FVec<const double> PAR,
                     FArray<int32_t, MAXFAC>& FLAGS, int32_t SITE);

// The output's noise factors (slot NSERIE of IMMODEL) checked by MSCI at bound 1 against the
// stationarity (autoregressive) and invertibility (moving-average) region: FLAGS(f) = 1 for
// each factor outside it. Returns the first such factor, 0 when every factor is admissible.
// CIBOUND is kept; MSEXOUT's work areas W1 and W2 are used. SITE is MSCI's call site.
int32_t first_rejected_output_factor(FArray<int32_t, MAXFAC>& FLAGS, int32_t SITE);

}  // namespace qbx
