// The normal equations of one Marquardt iteration: the cross-products of the derivative
// columns and their products with the residuals, each sum taken in the order of time.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Z      NOB x NP derivative columns (leading dimension NOB);
// E      residuals; the sums run over the time points FIRST..NOB.
// A      NP x NP cross-products (both triangles written);
// G      the products of each column with E; D the square roots of A's diagonal.
// Every sum starts at 0 and adds its products in increasing time. The derivative of an
// intervention's coefficient is zero before its event (and often after it), where each of
// its products is a zero that leaves the sum as it is: when every value of Z and E in the
// range is a finite number, a column's sums run only over its non-zero stretch, and give the
// full sums to the last bit.
void normal_equations(int32_t NOB, int32_t NP, int32_t FIRST, FVec<double> Z, FVec<double> E,
                      FVec<double> A, FVec<double> G, FVec<double> D);

}  // namespace qbx
