// The model filter: runs the expanded model equation
//     P0(B) Y(t) = C + sum over inputs j of Pj(B) Xj(t) + PY(B) a(t)
// over a range of time points. Up to the last observed point it solves the equation for the
// residual a(t); beyond it, for the output value Y(t) (fitted and forecast values). Every
// residual series and every simulated path of the engine passes through it.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// MODE   1: A receives residuals and the lag-0 term of PY is left out of the noise sum;
//        0: A holds given shocks and the lag-0 term is included (simulation).
// NS     number of series; column NS of X is the output, columns 1..NS-1 the inputs.
// T1, T2 first and last time point computed; TLAST the last observed point.
// P0, L0 output-side polynomial and its length.
// P, LS  input polynomials in columns 1..NS-1 and the noise polynomial PY in column NS of a
//        matrix with leading dimension LDP (10000), with their lengths.
// C      constant of the expanded equation.
// X      data matrix with leading dimension LDX (10600): results for t > TLAST go to column NS.
// A      residual array indexed by time point.
// Values of X and A before time 1 count as 0. With one group of the sample (IEST2 = 1) the
// filter clears A itself; with several, A keeps the residuals of earlier groups as start-up
// values. IER 67 (a coefficient beyond 1e100; stops at once) or 29 (a residual beyond 1e100
// feeds back; that point is skipped and the range completed). Allocates nothing.
void MSFILT(int32_t MODE, int32_t NS, int32_t T1, int32_t T2, int32_t TLAST, FVec<double> P0,
            int32_t L0, FVec<double> P, FVec<int32_t> LS, int32_t LDP, double C,
            FVec<double> X, int32_t LDX, FVec<double> A);

// While an object of this type lives, its owner promises that no column of a data matrix
// given to MSFILT changes but through MSFILT itself (the estimation: it filters the same data
// once per parameter and iteration). MSFILT then keeps what it finds of each input column
// (where its non-zero values lie, whether they are finite) and uses it again for the same
// column and range instead of reading the column anew; it keeps the output part of the last
// residual run, and the residuals of the last run that differed from the one before in more
// than one coefficient, and takes from them what a call with the same values would make
// again. A call that writes its output column lets go of what is kept. Objects may nest; the
// last one to end lets go of everything kept.
class HeldFilterInputs {
public:
    HeldFilterInputs();
    ~HeldFilterInputs();
    HeldFilterInputs(const HeldFilterInputs&) = delete;
    HeldFilterInputs& operator=(const HeldFilterInputs&) = delete;
};

}  // namespace qbx
