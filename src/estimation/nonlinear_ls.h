// Nonlinear least squares: every free parameter of the current model (the constant and every
// polynomial coefficient of every series of IMMODEL) estimated by Marquardt's compromise
// between Gauss-Newton and steepest descent, with derivatives by forward differences of the
// residual computation (EFFIT) and, at the end, the covariance matrix, the standard errors
// and the correlation matrix of the estimates. The engine's only optimiser.
//
// The caller first computes the residuals and their sum of squares at the start values
// (EFFIT mode 2 and SUMSQ), then calls ESTNLS with them.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The standard error of a parameter that the data cannot tell apart from the others (its
// information is singular): so large that its t value is 0 in every test and report, so it
// is never taken as significant, and it is no divisor of 0.
constexpr double SE_NOT_ESTIMABLE = 1e20;

// The arrays an estimation works in, views of the caller's storage that travel together
// from the estimation stage to the estimation:
// B        the estimation vector: start values in, the accepted estimates out.
// S, C, A, D, G, H   work arrays of NP, NP x NP, NP x NP, NP, NP, NP values; the matrices
//          with leading dimension NP. On return after the covariance step S holds the
//          standard errors, C the covariance matrix and A the correlation matrix.
// Z        work array of NOB x NP values (the perturbed residuals).
struct EstimationArrays {
    FVec<double> B, S, C, A, D, G, H, Z;
};

// The modes of ESTNLS (MODE; see below).
constexpr int32_t NLS_ESTIMATES_ONLY = 0;     // no covariance step, no write-back
constexpr int32_t NLS_FINAL_DERIVATIVES = 1;  // derivatives again at the final estimates
constexpr int32_t NLS_LAST_DERIVATIVES = 2;   // covariance from the last iteration's derivatives

// The arguments of ESTNLS, built at each call with their names; the references and views
// are the caller's storage.
// MODE     0: estimates only (no covariance step, no write-back); 1: the derivatives are
//          taken once more at the final estimates when the iterations end by convergence or
//          by the iteration limit, then the covariance step and the write-back; any other
//          value: covariance step and write-back from the derivatives of the last iteration.
// TOL1     relative tolerance of the sum of squares (in/out);
// TOL2     relative tolerance of the parameters (in/out; the test needs TOL2 > 0);
// M        the iteration limit (out: the value passed in is never used): 5, or 100 with
//          both tolerances 0 under the 2SEASON switch, or the three values of "CONVERGE.KVP"
//          under the CONVERGE switch. At most M - 1 steps are accepted (1 when M is 1).
// NOB      observations (DATSET.NOB; also the leading dimension of Z).
// NS       series; slot NS of IMMODEL is the output series.
// NP       parameters (the length of B); IAAPTR the first residual that enters the sums.
// E        residuals: on entry those of the start values; on return those of the final
//          estimates (unweighted) in modes other than 0, in mode 0 those of the last trial.
// SOS      sum of squares of E(IAAPTR..NOB): of the start values on entry, of the accepted
//          estimates on return (weighted with the weighting flag).
// VAR      SOS divided by the residual count of EFFIT, kept with SOS.
// work     the estimation vector and the work arrays (EstimationArrays).
// W, IWT   observation weights (NOB values) and the weighting flag: with 1, perturbed and
//          trial residuals are multiplied by the weights.
// IRPT     a report option, set to 0 when a parameter has no measurable effect.
//
// A coefficient of magnitude 1e-11 or less is moved to 1e-4 before the derivatives are
// taken (a relative step of it would be no step); E, SOS and VAR are then recomputed for
// the moved vector, from which every derivative is taken. The iterations end by
// convergence, by the iteration limit, after 36 failed trials in one iteration, or when the
// solved step is beyond every bound or the gradient vanishes (IER 0: the estimates are the
// last accepted ones); in every case the covariance step and the write-back follow (modes
// other than 0), so the standard errors are always those of the estimates returned.
//
// Failures: IER 2221 (four or more differencing factors of the output), 66 (more than 150
// parameters; the note on it is printed), 15 (a work array or the residual array too short
// for NOB and NP), 21 (the stop file; SOS := 1e126 when it is met while the derivatives are
// taken). A parameter without measurable effect is left out of the covariance step: variance
// 0, standard error 1e-6, correlations 0. A singular system is no failure: a damped system
// that cannot be solved ends the iterations (the covariance step follows), and a normal
// matrix that cannot be inverted leaves the parameters whose pivots fail (every parameter
// when the matrix holds values that are not numbers) out of the inversion: they keep their
// estimates, get variance 0, correlations 0 and the standard error SE_NOT_ESTIMABLE, and the
// run log counts them; the others get the standard errors of the rest inverted. A trial step whose residuals overflow is a
// failed trial like any other: the step is halved or the damping raised. In every return
// with a failure B holds the last accepted estimates and the model is unchanged. Allocates nothing.
struct NlsArguments {
    int32_t MODE;
    double& TOL1;
    double& TOL2;
    int32_t& M;
    int32_t NOB;
    int32_t NS;
    int32_t NP;
    int32_t IAAPTR;
    FVec<double> E;
    double& SOS;
    double& VAR;
    EstimationArrays work;
    FVec<double> W;
    int32_t IWT;
    int32_t& IRPT;
};

// While ON, a trial step that takes a noise factor of the output series (IMMODEL slot NS) out
// of the stationary or invertible region (the admissibility check at bound 1) is a failed
// trial, so that an estimation started inside the region ends inside it. Its caller sets it
// around one estimation and clears it after; every call of the engine starts with it clear.
void keep_noise_factors_admissible(bool on);

// While an object of this type lives, the estimations are of the kind that later runs of the
// stages make again with the same inputs (the estimation stage's): their results are kept
// for a repetition (see below). Objects may nest.
class RepeatableEstimations {
public:
    RepeatableEstimations();
    ~RepeatableEstimations();
    RepeatableEstimations(const RepeatableEstimations&) = delete;
    RepeatableEstimations& operator=(const RepeatableEstimations&) = delete;
};

// Forgets the estimations kept for a repetition (a fresh call of the engine). An estimation
// whose every input (arguments, settings, model structure, series names and data) equals to
// the byte those of one of the last few kept gives that one's results again without the
// iterations, the final write-back into the model excepted, which runs as always.
void forget_kept_estimations();

namespace testing_hooks {
// ON (the default): an estimation with the inputs of a kept one gives its results again; OFF:
// every estimation iterates (for tests that compare the two).
void estimation_keep_results(bool on);
// The estimations given again from kept results since the process started.
int32_t estimation_replays();
// ON (the default): the first derivative of an iteration re-expands only what the positions
// that differ from the last expansion reach; OFF: it expands the whole model (for tests that
// compare the two).
void estimation_first_derivative_moved(bool on);
}  // namespace testing_hooks

// The estimation of the current model's free parameters (see NlsArguments).
void ESTNLS(const NlsArguments& args);

}  // namespace qbx
