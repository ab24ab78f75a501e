// The power transform of a series: onto the scale of its model's power (IM_PWR(k,1); 1 none,
// 0 the natural log, any other value the plain power X**LAMBDA) and back.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Transforms X(1..N) in place: forward when DIR is not 2, back (the inverse) when DIR = 2.
// A power within 1e-4 of 1 changes nothing at all (X, OFFSET and DIR keep their values);
// otherwise OFFSET := 0 (the offset takes no part in the transform) and:
//   forward: ln X when |LAMBDA| < 1e-4, else X**LAMBDA (no Box-Cox scaling). A series with a
//            value that is not positive, or whose transform would not be a finite number, is
//            refused whole: DIR := -1 and X is left unchanged;
//   inverse: exp X when |LAMBDA| < 1e-4 (the same powers as forward), else X**(1/LAMBDA), where a negative X (possible
//            only when p = 1/LAMBDA is a whole number) gives -(|X|**p) for an odd p and 0 for
//            an even one. The values are tested in order first; the first one that cannot
//            be taken back (not positive under a negative power, negative under a power
//            that is not whole, not a number, or a result too large to hold, such as exp of
//            more than about 709.78) is set to 0, DIR := -1, and the other values are left
//            as they were.
// DIR = -1 is the only failure report; the caller decides (the power search drops that power).
// Not traced.
void PWRTRN(FVec<double> X, int32_t N, double LAMBDA, double& OFFSET, int32_t& DIR);

}  // namespace qbx
