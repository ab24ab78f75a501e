// The quick re-estimation of detection: a temporary model, set up by the caller with its
// regression columns in place, estimated from the model's own coefficients, and the
// reduction of the residual sum of squares it achieved.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Names the slots after the NINP = NSERIE - 1 inputs ("FIRST-TREND", "NEXT-TREND", then the
// output's name), computes the residuals of the model (N out, into the estimation residual
// series YW), estimates it (iteration limit MAXIT, tolerances TOL1 and TOL2; B the
// estimation vector, S, C, A, D, G, H, Z the estimation's work arrays, W its weights) and
// returns S_OUT, the sum of squares of the new residuals about their mean, BLAST, the last
// entry of B, and R = REFSS - S_OUT. After a failed estimation R, BLAST and S_OUT are 0.
// Returns at once, changing nothing, when IER is already set: a pending failure is the
// caller's to handle.
void MODQ1(int32_t& N, int32_t ICODE, int32_t& MAXIT, double& TOL1, double& TOL2, FVec<double> B,
           FVec<double> S, FVec<double> C, FVec<double> A, FVec<double> D, FVec<double> G, FVec<double> H,
           FVec<double> Z, double& R, double& BLAST, double REFSS, double& S_OUT, FVec<double> W,
           int32_t& IRPT);

}  // namespace qbx
