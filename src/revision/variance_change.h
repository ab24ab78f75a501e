// The test for a change in the residual variance of the final model: the search for the point
// where the variance changes most significantly, repeated on residuals rescaled so that both
// sides of every change found have the same variance, and the observation weights with which
// the model is then estimated by weighted least squares.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

constexpr int32_t MAXVCHG = 10;  // the most variance changes one test finds

// The change lists of one search, in the order found (entries 1..NCHG).
struct VarianceChanges {
    FArray<int32_t, MAXVCHG> IPT{};   // change point: the first observation of the later region
    FArray<int32_t, MAXVCHG> IDIR{};  // 1 the variance increases there, 2 it falls
    FArray<double, MAXVCHG> PVAL{};   // significance of the change
    FArray<double, MAXVCHG> FVAL{};   // variance ratio, later region over earlier region
};

// Runs the test on the residuals of the current model (the estimation residual series, rows
// 1..NOB, NSKIP leading rows without residuals) at the variance test's significance level:
// NCHG (out) the changes found. No change: the simulation draws are 1 and the weights are off
// (TSAYRES.GLSFLAG 0). A change: the settings, model and data set saved by the caller are put
// back, the weights are on, and a differenced output without a constant gets one (0.1).
// The caller clears TSAYRES.NVCHG first.
void GOTSAY(int32_t& NSKIP, int32_t& NCHG);

// The search on E(1..N) (rescaled in place), NSKIP leading rows not tested: at most MAXITER
// iterations, each testing the split points NSKIP + j m (m = int(0.2 N)) by the F ratio of
// the two regions' variances and taking the smallest p; a change significant at ALPHA is
// listed in C, and the earlier region of E and the weights W(1..N) are scaled by sqrt(F).
// Reports on IUNIT; NSER is not read. When changes were found, TSAYRES.NVCHG and IVCHG hold
// them (a fall negated). The search ends without its summary when no split point can be
// tested; the changes found until then stay.
void BJVARD(FVec<double> E, int32_t N, int32_t NSKIP, double ALPHA, int32_t MAXITER, int32_t& NCHG,
            VarianceChanges& C, FVec<double> W, int32_t IUNIT, int32_t NSER);

// The summary table of the test on the report: the level ALPHA, the region size, and one line
// per change (direction, point, date, F and p) or the line that there is none.
void PRTVST(double ALPHA, int32_t NCHG, const VarianceChanges& C);

}  // namespace qbx
