// Preliminary (method-of-moments) estimates of a candidate structure of the order search:
// autoregressive or denominator coefficients from the extended Yule-Walker equations,
// moving-average coefficients by Newton-Raphson on the autocovariances of the filtered series,
// a transfer function's numerator from its impulse-response weights. The linear systems are
// at most 3 x 3; the work storage is the routines' own (a few dozen values, no allocation).
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Starting values PAR (one per coefficient, in factor order, side 1 first) for the candidate
// with NF(1..2) factors per side, NPF coefficients per factor and LAG lags, from the input
// sequence X (X(1) is lag 0): KIND 1 autocorrelations, 2 impulse-response weights, 3 the
// seasonal kind of the search. Kinds 1 and 3 take autocovariances of any scale as well (they
// are used relative to X(1)); weights keep their units, which the numerator estimates carry.
// IFAIL 1 (all starting values 0.1) when the structure or a system cannot be solved.
void ESTPSV(int32_t KIND, FVec<const double> X, FVec<const int32_t> NF, FVec<const int32_t> NPF,
            FVec<const int32_t> LAG, FVec<double> PAR, int32_t& IFAIL);

// The p autoregressive estimates PHI(1..P) and q moving-average estimates THETA(1..Q) from X
// (X(1) is lag 0); MSBJS2 is used when P > 0, MSBJS1 when P = 0 (the same algorithm). IFAIL
// is set to 0 at entry.
void MSBJS2(int32_t KIND, int32_t P, int32_t Q, FVec<const double> X, FVec<double> PHI, FVec<double> THETA,
            int32_t& IFAIL);
void MSBJS1(int32_t KIND, int32_t P, int32_t Q, FVec<const double> X, FVec<double> PHI, FVec<double> THETA,
            int32_t& IFAIL);

}  // namespace qbx
