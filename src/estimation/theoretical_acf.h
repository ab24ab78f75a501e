// The pattern a candidate model implies (its weights, or the autocorrelations of those
// weights) and the stationarity tests of polynomial factors of order 1 to 3, for the
// automatic order search.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Expands the candidate (NF(1..2) denominator and numerator factor counts, NPF(1..4)
// coefficients per factor, LAG and PAR in factor order, ND differencing factors at DLAG) as a
// one-series model and divides its numerator polynomial P by its denominator polynomial A
// (ISWAP 1; A by P otherwise) to NLAG weights W. ITYPMI 2: THEO(1..NLAG) := W. Otherwise
// THEO(1..) := the autocorrelations of the truncated weight sequence, THEO(1) = 1. KIND0 and
// KIND1 are the expansion's control values, NSER its series count. The expansion work area
// is overwritten except its output-side length. IER from the expansion or the division is
// left set; no weights give IER 1; a weight sum of squares beyond 1e30 leaves THEO unchanged.
void THEORYA(int32_t KIND0, int32_t KIND1, int32_t NSER, FVec<double> THEO, int32_t NLAG, int32_t ITYPMI,
             FVec<const int32_t> NF, int32_t ND, FVec<const int32_t> DLAG, FVec<const int32_t> NPF,
             FVec<const int32_t> LAG, FVec<const double> PAR, int32_t ISWAP);

// The expansion's control values of THEORYA (KIND1).
namespace theorya_kind {
constexpr int32_t FROM_CANDIDATE = 0;       // KIND1: the coefficients come from the candidate's arrays
}  // namespace theorya_kind

// 1 when the factor 1 - A1 B (- A2 B^2 (- A3 B^3)) lies outside the stationarity region,
// else 0; a set on the boundary counts as inside.
int32_t ARSTAT1(double A1);
int32_t ARSTAT2(double A1, double A2);
int32_t ARSTAT3(double A1, double A2, double A3);

}  // namespace qbx
