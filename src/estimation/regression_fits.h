// Regression-only fits of the output series: every input enters with one coefficient at lag 0
// and the model has a constant; the coefficients are estimated by the nonlinear least squares
// from the residuals of the current model. No transfer-function or noise structure is searched.
#pragma once

#include <cstdint>

namespace qbx {

// |B / S|, the ratio of an estimate to its standard error; 0 when S is 0 or not a number
// (the estimation made no covariance step or found no variance): such a parameter is never
// shown significant, and no ratio is infinite.
double t_ratio(double B, double S);

// The fit the reduction of calendar dummies uses (trace "OLW"; prints nothing). Clears RWORK
// and IWORK, turns every input slot into a single lag-0 coefficient (start 0.1) with power 1
// and offset 0, the constant on (start 0.77), the output's power 1; the output's differencing
// and noise factors and the inputs' differencing stay as they are. Estimates with ESTNLS
// (mode 1, unweighted, the settings' tolerances and MAXIT, which it overwrites) and leaves the
// ratios |estimate / standard error| of the NP parameters in RWORK(RW_COV ..), the estimates
// and standard errors also in IMMODEL. A parameter whose standard error is 0 or not a number
// (no covariance step was made) gets the ratio 0: nothing shows it significant. IER as the
// residuals, their sums or the estimation left it (21 for the user's stop file).
void OLW();

// The printed variant (trace "OLS"; no caller in the engine): with POS not 0 first adds a dummy
// input before the output: KIND 1 a pulse at POS, 2 a step from POS, any other a 1 at every
// multiple of POS; POS 0 adds none and is returned as 1. Every slot's differencing and factors
// are cleared, every input gets the lag-0 coefficient of OLW; MAXIT 100 and both tolerances 0.
// Prints the statistics block and the model (site 451). T2 := the squared ratio of the first
// coefficient of slot 1 to its standard error (0 when nothing was estimated or the standard
// error is 0); SOS := the residual sum of squares. The data set is saved before and restored
// after, unless switch 86 (ECM) is on, in which case it is neither saved nor restored (the
// dummy then stays). IER 1051 when the dummy would pass the series capacity (nothing changed);
// IER 21 (the stop file) ends it at once, leaving the dummy in the data set.
void OLS(int32_t KIND, int32_t& POS, double& T2, double& SOS);

// The steps of these fits, for a caller that sets up its own model structure in IMMODEL:
// RWORK and IWORK cleared;
void clear_fit_work_areas();
// the standard errors of slots 1..NS cleared (CONSE stays);
void clear_standard_errors(int32_t NS);
// the residuals of the start values into YW, their first index F, the residual count N, the
// parameter count NP, and the residuals' sum of squares SOS and its variance VAR (about 0 over
// the residual count); false with IER set when either step fails;
bool fit_start_residuals(int32_t& F, int32_t& N, int32_t& NP, double& SOS, double& VAR);
// ESTNLS in mode 1, unweighted, from those residuals, with the settings' tolerances PCTSS and
// PCTPAR (MAXIT receives the estimation's own iteration limit): the estimates and standard
// errors in RWORK(RW_BETA ..), RWORK(RW_SE ..) and IMMODEL, the final residuals in YW, SOS
// and VAR of the estimates. IER as the estimation sets it (15 when the work area is short).
void fit_estimate(int32_t F, int32_t NP, double& SOS, double& VAR);

}  // namespace qbx
