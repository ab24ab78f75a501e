// Lag polynomials and differencing. A lag polynomial is an array P(1..L) whose element i is
// the coefficient of B**(i-1), B the backshift operator; L is its length (degree + 1).
// The routines keep no state of their own; only largest_inverse_root allocates (its roots).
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
// what the reduction left there. Products of magnitude 1e-5 of the numerator's largest term
// or less are not subtracted (1e-5 for the operators of a model, whose terms lie near 1), so
// that a numerator in any units gives the same quotient in its units.
// IER 32, 36 or 37 when a remainder term, a quotient term or a divisor term passes 1e300;
// IER 37 also when no divisor term exceeds 1e-41 in magnitude (nothing to divide by).
void RMPDIV(FVec<double> D, int32_t ND, FVec<double> N, int32_t NN, int32_t NOUT,
            FVec<double> Q);

// The terms RMPDIV(D, ND, N, NN, NOUT, Q) leaves in Q(1..NOUT), the same values bit for bit,
// computed one term at a time and only as far as a reader wants them: Q(1..NEED) always (NEED
// at most NOUT), and beyond NEED, up to NOUT, only until the terms have settled at zero. They
// have settled once the numerator has ended and as many zero terms have followed one another
// as the divisor has terms after its leading one: every later term of RMPDIV's result is then
// exactly 0 (products as small as RMPDIV's are dropped, so weights that die out reach 0). Returns
// the number of terms written; Q beyond them is not touched and stands for zeros. Returns -s
// when term s passes 1e300 or is not a number (the overflow of an explosive quotient; -1 for
// a divisor term beyond 1e300), the terms before it written; IER is left to the caller then. IER 37 as
// in RMPDIV when no divisor term exceeds 1e-41 (Q then holds the numerator's first NEED terms).
int32_t quotient_terms(FVec<const double> D, int32_t ND, FVec<const double> N, int32_t NN, int32_t NOUT,
                       int32_t NEED, FVec<double> Q);

// The largest modulus among the reciprocals of the roots of the lag polynomial P(1..L), P(1)
// not 0: the roots of P(1) z**(L-1) + P(2) z**(L-2) + ... + P(L). The autoregression P(B) is
// stationary, and the moving average P(B) invertible, exactly when it is below 1. 0 for L <= 1
// or when P(1) is 0 (no root to speak of). The roots are found together by the simultaneous
// iteration of Aberth and Ehrlich, each correction taken from the polynomial or from its
// reversal (whichever keeps the powers of the point within range); a simple root comes out to
// about 1e-15 of its modulus, and so does a multiple one, taken as the centroid of the cluster
// of roots found about it (roots within 1e-5 of each other count as one). A polynomial of
// degree 1 gives |P(2) / P(1)| exactly.
double largest_inverse_root(FVec<const double> P, int32_t L);

// Y := X differenced once by each lag of LAGS(1..ND), aligned at its start: Y(j) belongs to
// time j + (sum of the lags) of X. NOUT := N - (sum of the lags), N when ND <= 0; it is 0 or
// negative when the lags consume the series. A lag below 1 is passed over (it neither
// differences nor shortens the series). Y may be X itself.
void DIFFLAG(FVec<double> X, int32_t N, int32_t ND, FVec<int32_t> LAGS, FVec<double> Y,
             int32_t& NOUT);

}  // namespace qbx
