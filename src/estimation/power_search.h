// Estimation of the current model with a search over power transforms of the output series:
// each trial power transforms the output column, normalises it so that the sums of squares
// of different powers compare, and is estimated without covariance step; the power with the
// clearly smallest sum of squares is then estimated in full (standard errors, correlations,
// write-back into IMMODEL). The output column of X is left transformed with the chosen power.
#pragma once

#include <cstdint>

#include "estimation/nonlinear_ls.h"
#include "records/fit.h"
#include "runtime/farray.h"

namespace qbx {

// IEST     estimation switch: 0 estimates nothing; set to 0 when the model has more
//          parameters than residuals and automatic identification is on.
// IFINAL   1: the chosen power is estimated in full; 0: only the choice is stored.
// TOL1, TOL2, MAXIT   the convergence settings handed to ESTNLS (which overwrites them).
// NLAMB, ALAMB        the trial powers; NLAMB may be set to 0 during the call (search off)
//                     and is back at its entry value on every return.
// N        residual count (out); NP parameter count (out, NPMOD at the end).
// work     the estimation vector and work arrays, handed to ESTNLS whole; BEST the best vector
//          of the search (NP values).
// IWT      the weighting flag (the variance-change test's); ITFID the automatic
//          identification flag, set to 0 with IEST when estimation is switched off.
// The residuals are left in YW(1..NOB), the first of them that counts in IAAPTR.
// IER 3 (mean log of the output above 6000), 2210 (more parameters than residuals without
// automatic identification), or the error of the final estimation.
// FIT is the fit of the model estimated: its parameter count is kept there and the statistics
// of the final estimate stored there (FITSTAT), which the printed statistics and model section
// show; without FIT, the current model's fit (RSQOUT).
void BJEST(int32_t& IEST, int32_t IFINAL, double& TOL1, double& TOL2, int32_t& MAXIT, int32_t& NLAMB,
           FVec<double> ALAMB, int32_t& N, int32_t& NP, const EstimationArrays& work, FVec<double> BEST, int32_t IWT,
           int32_t& ITFID, Fit& FIT);
void BJEST(int32_t& IEST, int32_t IFINAL, double& TOL1, double& TOL2, int32_t& MAXIT, int32_t& NLAMB,
           FVec<double> ALAMB, int32_t& N, int32_t& NP, const EstimationArrays& work, FVec<double> BEST, int32_t IWT,
           int32_t& ITFID);

}  // namespace qbx
