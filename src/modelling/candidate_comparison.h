// The comparison of a tournament candidate with the best candidate so far (NASH).
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// The comparison of a tournament candidate with the best candidate so far: ICOUNT candidates
// started, the candidate's sum of squares ASOS (rescaled in place), parameter count NP and
// residual variance VARRES; the best sum of squares, parameter count and residual variance
// (updated when the candidate wins); the series names; IWINNER 1 when the candidate is the
// new best.
void NASH(int32_t& ICOUNT, double& ASOS, int32_t& NP, double& VARRES, double& BESTSS, int32_t& BESTNP,
          double& BESTVAR, FVec<FChar<22>> NAMES, int32_t& IWINNER);

}  // namespace qbx
