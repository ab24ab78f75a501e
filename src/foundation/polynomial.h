// Lag polynomials and differencing. A lag polynomial is an array P(1..L) whose element i is
// the coefficient of B**(i-1), B the backshift operator; L is its length (degree + 1).
// The routines keep no state of their own and allocate nothing.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// C := A times B, truncated to MAXN terms; NC := min(NA + NB - 1, MAXN). Every term kept is
// the complete sum; terms beyond MAXN are lost. C must not share storage with A or B.
void POLYMUL(FVec<double> A, int32_t NA, FVec<double> B, int32_t NB, int32_t MAXN,
             FVec<double> C, int32_t& NC);

// Q(1..NOUT) := the expansion of N(B) / D(B) by long division in increasing powers of B.
// Q(1..NOUT-ND) are quotient terms (Q(1..NOUT) when NOUT = ND); the places after them keep
// what the reduction left there. Products of magnitude 1e-5 or less are not subtracted.
// IER 32, 36 or 37 when a remainder term, a quotient term or a divisor term passes 1e300;
// IER 37 also when no divisor term exceeds 1e-41 in magnitude (nothing to divide by).
void RMPDIV(FVec<double> D, int32_t ND, FVec<double> N, int32_t NN, int32_t NOUT,
            FVec<double> Q);

// Y := X differenced once by each lag of LAGS(1..ND), aligned at its start: Y(j) belongs to
// time j + (sum of the lags) of X. NOUT := N - (sum of the lags), N when ND <= 0; it is 0 or
// negative when the lags consume the series. A lag below 1 is passed over (it neither
// differences nor shortens the series). Y may be X itself.
void DIFFLAG(FVec<double> X, int32_t N, int32_t ND, FVec<int32_t> LAGS, FVec<double> Y,
             int32_t& NOUT);

}  // namespace qbx
