// The admissibility check of a model slot's polynomial factors: whether the coefficients of
// each factor lie outside the stationarity (or invertibility) region scaled by the bound
// CIBOUND (records/fit.h) that the caller stores before the call.
#pragma once

#include <cstdint>

#include "records/model.h"
#include "runtime/farray.h"

namespace qbx {

// Tests the factors f = 1..NF of one slot (NPF, LAG and PAR are the slot's columns of
// IM_NPF, IM_LAG and IM_PAR; factor f takes the next NPF(f) coefficients). With B = CIBOUND
// and p1, p2, p3 the factor's coefficients at lags l1, l2, l3, FLAG(f) := 1 (not admissible)
// when
//   one coefficient (any lag):   |p1| > B;
//   two at lags (1,2) or (1,3):  p1 + p2 > B, or p2 - p1 > B, or |p2| > B;
//   two at lags (2,3):           p1 + p2 > B, or p1 - p2 > B, or p2*p2 - p1 > B, or |p2| > B;
//   three at lags (1,2,3):       p1 + p2 + p3 > B, or p2 - p1 - p3 > B,
//                                or (p3 - p1)*p3 - p2 > B, or |p3| > B;
// and FLAG(f) := 0 otherwise, also for every other lag pattern and for factors of more than
// three or no coefficients (not tested). With B = 1 these are the stationarity conditions of
// 1 - p1 B**l1 - p2 B**l2 - p3 B**l3; points on the boundary pass. NF outside 1..4 returns
// without writing FLAG.
// For a factor of two or three coefficients the expanded polynomial 1 + p1 B**l1 + ... is
// left in W(1..l_last + 1), l_last the factor's last lag (the next such factor overwrites
// it; places beyond W's end are not written). W2 and LD are not used. The model is not
// changed. Traced as "MSCI" with ICALL written "(BN,I4)" in columns 5-8.
void MSCI(int32_t NF, FVec<const int32_t> NPF, FVec<const int32_t> LAG, FVec<const double> PAR,
          FVec<int32_t> FLAG, FVec<double> W, FVec<double> W2, int32_t LD, int32_t ICALL);

// MSCI at bound 1 (the region itself) on NF factors: FLAGS(f) = 1 for each factor outside it.
// CIBOUND is kept; MSEXOUT's work areas W1 and W2 are used. SITE is MSCI's call site.
void check_in_region(int32_t NF, FVec<const int32_t> NPF, FVec<const int32_t> LAG, FVec<const double> PAR,
                     FArray<int32_t, MAXFAC>& FLAGS, int32_t SITE);

// The output's noise factors (slot NSERIE of IMMODEL) checked by MSCI at bound 1 against the
// stationarity (autoregressive) and invertibility (moving-average) region: FLAGS(f) = 1 for
// each factor outside it. Returns the first such factor, 0 when every factor is admissible.
// CIBOUND is kept; MSEXOUT's work areas W1 and W2 are used. SITE is MSCI's call site.
int32_t first_rejected_output_factor(FArray<int32_t, MAXFAC>& FLAGS, int32_t SITE);

}  // namespace qbx
