// The quick re-estimation of detection: a temporary model, set up by the caller with its
// regression columns in place, estimated from the model's own coefficients, and the
// reduction of the residual sum of squares it achieved.
#pragma once

#include <cstdint>

#include "estimation/nonlinear_ls.h"
#include "runtime/farray.h"

namespace qbx {

// The arrays of the quick estimation: the nonlinear least squares' own arrays (B the
// estimation vector, S, C, A, D, G, H, Z its work arrays) and W, its weights.
struct QuickArrays {
    EstimationArrays work;
    FVec<double> W;
};

// The arrays every quick estimation of detection uses: the estimation vector B, the
// estimation's work partitions of RWORK and the weights of the variance-change test.
QuickArrays quick_arrays(FVec<double> B);

// What the quick estimation returns: S_OUT, the sum of squares of the new residuals about
// their mean, BLAST, the last entry of B, and R = REFSS - S_OUT.
struct QuickFit {
    double& R;
    double& BLAST;
    double& S_OUT;
};

// Names the slots after the NINP = NSERIE - 1 inputs ("FIRST-TREND", "NEXT-TREND", then the
// output's name), computes the residuals of the model (N out, into the estimation residual
// series YW), estimates it (iteration limit MAXIT, tolerances TOL1 and TOL2, the arrays ARR)
// and returns its fit in FIT, measured against REFSS. After a failed estimation R, BLAST and
// S_OUT are 0. Returns at once, changing nothing, when IER is already set: a pending failure is
// the caller's to handle.
void MODQ1(int32_t& N, int32_t& MAXIT, double& TOL1, double& TOL2, const QuickArrays& ARR, double REFSS,
           const QuickFit& FIT, int32_t& IRPT);

}  // namespace qbx
