// The fit statistics of a model's residuals: R-squared, residual variance and sum of squares,
// left in RSQOUT (records/fit.h) for the stages that compare and report models.
#pragma once

#include <cstdint>

#include "records/fit.h"
#include "runtime/farray.h"

namespace qbx {

// R-squared levels the stages compare RSQOUT.R with:
constexpr double NO_FIT_R2 = 1e-6;          // the model explains nothing
constexpr double NO_REVISION_R2 = 0.9999;   // the modelling stages revise nothing more
constexpr double EXACT_FIT_R2 = 0.999999;   // the revision steps stop: the model reproduces the data

// Statistics of the N residuals RES of a model with K parameters and of the N values Y of
// the output series they explain (on whatever scale the caller chose):
//   SSR := the sum of RES(i)**2 (about 0), MEANR := their mean, VARR := SSR / (N - 1)
//          (0 when N <= 1);
//   with d = N - K: VAR := SSR / d and SE := sqrt(VAR) / sqrt(d), the second root taken in
//          single precision; both 0 when d < 1;
//   SST := the sum of squares of Y about its mean; when the output slot's power differs from
//          1 by 1e-4 or more, Y is first copied into YWORK(1..N) and SST taken from the copy.
// RSQOUT: ASOS := SSR, VARRES := VAR, R := 1 - SSR / SST, which is 0 when SST is 0, when
// |R| <= 1e-5, or when SSR >= SST (never negative).
// A value above 1e100 in magnitude stops with IER 28 (from SUMSQ): ASOS then holds the sum
// of squares formed so far; R and VARRES keep their earlier values when RES held it, R alone
// when Y did.
// Traced as "RSQ" with a running count of its calls in columns 4-8.
void RSQ(int32_t N, int32_t K, double& VAR, double& SSR, double& SE, double& VARR, double& MEANR,
         double& SST, FVec<const double> RES, FVec<const double> Y);

// R-squared from a residual sum of squares SSR and the output's sum of squares about its mean
// SST: 1 - SSR / SST, made 0 when SST is 0, when it is within 1e-5 of 0, and when SSR >= SST,
// so that a fit no better than the output's mean reads 0, never a negative value.
double r_squared(double SSR, double SST);

// RSQ with the statistics of the fit put into FIT rather than into RSQOUT: for a model
// estimated beside the current one, which keeps its own fit.
void RSQ(int32_t N, int32_t K, double& VAR, double& SSR, double& SE, double& VARR, double& MEANR,
         double& SST, FVec<const double> RES, FVec<const double> Y, Fit& FIT);

inline void RSQ(int32_t N, int32_t K, double& VAR, double& SSR, double& SE, double& VARR,
                double& MEANR, double& SST, FVec<double> RES, FVec<double> Y) {
    RSQ(N, K, VAR, SSR, SE, VARR, MEANR, SST, FVec<const double>(RES.data(), RES.size()),
        FVec<const double>(Y.data(), Y.size()));
}

// The fit statistics of the current model, computed where it is estimated (or its residuals
// are taken from its coefficients), so that the fit stored in RSQOUT describes the model just
// fitted and the report only prints it: returns MODEL (the model's fit so far, whose NPMOD is
// its parameter count) with the statistics of its residuals, and the caller stores the result
// (RSQOUT.store). E(MLOST+1..N) are the model's residuals (MLOST from MSEXOUT), Y the output
// series' values at the same observations. With WEIGHTED, E holds the residuals of a weighted
// estimation, w(t) e(t) with the weights of TSAYRES.WEIGHT: the weights are taken out first, so
// that the statistics are those of the residuals e(t) the host receives (the fitted values are
// the actual less e). Without any residual (N <= MLOST) MODEL comes back as it is; otherwise
// IDFRES := max(N - MLOST - NPMOD, 0), and with degrees of freedom left R, VARRES and ASOS are
// those RSQ takes from the N - MLOST residuals with NPMOD parameters (on a failed sum, as RSQ
// leaves them).
Fit FITSTAT(const Fit& MODEL, int32_t N, FVec<const double> E, FVec<const double> Y, bool WEIGHTED);

// Whether FIT describes the fit whose residuals are E(MLOST+1..N): not under the weighted
// estimation, with at least one residual and degrees of freedom left, the residuals inside E,
// and no failed statistic (IER 0).
bool fit_stated(int32_t N, FVec<const double> E, const Fit& FIT);

// The Akaike value of a fit with R residuals whose sum of squares is SOS and NPMOD parameters:
// R ln(SOS / R) + 2 NPMOD + 2. A zero variance SOS / R has none (KNOWN false).
struct AkaikeValue {
    bool known = false;
    double variance = 0.0;  // SOS / R
    double lnvar = 0.0;     // its logarithm
    int32_t penalty = 0;    // 2 NPMOD + 2
    double value = 0.0;
};
AkaikeValue akaike_value(int32_t R, double SOS, int32_t NPMOD);

// Stores the Akaike value of the fit with residuals E(MLOST+1..N) in that fit's AICVAL
// (unchanged for a zero variance) and sets its IEHSET, when fit_stated holds; otherwise changes
// nothing. The stages call it where they print the fit's statistics block, which shows the
// same value. FIT is the fit of the model whose residuals E are; without it, the current
// model's (RSQOUT).
void store_fit_aic(int32_t N, FVec<const double> E, Fit& FIT);
void store_fit_aic(int32_t N, FVec<const double> E);

// Sets the count of RSQ calls back to 0 (a fresh call of the engine).
void reset_rsq_calls();

}  // namespace qbx
