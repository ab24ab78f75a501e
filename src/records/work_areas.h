// The work areas of identification and estimation: one real work area, one integer work
// area, the series work array, and the counts and the critical value that the
// identification stages hand to each other. The revision, detection, modelling and
// forecasting stages carve their own arrays from the same areas.
// Owned by src/estimation/.
//
// RWORK holds 3,237,213 values (about 26 MB). Clearing all of it at every call would make
// the first call of a process touch every page of it, however small the problem, so the
// area keeps an extent instead: the highest position any stage has declared since the last
// clear. A stage declares what it lays out with rwork_reserve() before it writes (its
// check of the layout against MAXRWS is that declaration), and a clear zeroes only
// positions 1 to the extent. Positions beyond the extent are never written, so after a
// clear the whole area reads zero, as in a freshly loaded library.
#pragma once

#include <cstdint>

#include "records/datset.h"
#include "runtime/farray.h"

namespace qbx {

constexpr int32_t MAXRWS = 3237213;  // values of RWORK
constexpr int32_t MAXIWS = 22952;    // values of IWORK

// Fixed places of the estimation in RWORK (first position of each array). The matrices are
// stored with leading dimension NP, the perturbed residuals with leading dimension NOB.
constexpr int32_t RW_BETA = 1;          // estimation vector, 150 values
constexpr int32_t RW_SE = 151;          // standard errors, 150
constexpr int32_t RW_COV = 301;         // covariance matrix, room for 150 x 150
constexpr int32_t RW_CORR = 22801;      // correlation matrix, room for 150 x 150
constexpr int32_t RW_SCALE = 45301;     // scale factors, 150
constexpr int32_t RW_GRAD = 45451;      // gradient, 150
constexpr int32_t RW_STEP = 45601;      // step, 150
constexpr int32_t RW_BEST = 45751;      // best vector of the power search, 150
constexpr int32_t RW_PERTURB = 45901;   // perturbed residuals, NOB x NP
constexpr int32_t RW_PERTURB_OLS = 45751;  // the same matrix in the regression-only fits

// The real work area (the forecasting stage's name for it is FCWORK).
extern FArray<double, MAXRWS> RWORK;
// The integer work area of identification: the per-lag significance flags ISIG and ISIGX
// among others (also named IDX).
extern FArray<int32_t, MAXIWS> IWORK;
// The series work array: the identification series, then the residuals of the last
// estimated model (also named RESID).
extern FArray<double, MAXROW> YW;

extern int32_t NEFF;    // observations behind the identification statistics of the output
extern int32_t NLAGS;   // autocorrelation lags of the univariate identification stage
extern int32_t NOBSAV;  // observation count handed to the order search
// Order searches run in this call, modulo 1000: numbers the search's trace files.
extern int32_t NIDF;
extern double ZCRIT;    // critical value of the identification tests (also CRITID)
extern int32_t NSTGID;  // identification-stage banners printed in this modelling pass
// The first residual that enters the sums of the current model: the observations lost at the
// start (MLOST) plus 1, set by the estimation from the residual count of its first residual
// computation as NOB - n + 1, and read as the first valid residual by the later stages.
extern int32_t IAAPTR;
// The first residual of the final model, saved with it; the results step restores IAAPTR
// from it (0 when no final model was saved).
extern int32_t IAAPFIN;
// The longest lag the transfer-function identification considers: preset by the first pass
// of a call from the periodicity (or "MAXLAG.KVP"), adjusted by the set-up and the lead search.
extern int32_t MAXLAG;
// The maximum lag "MAXLAG.KVP" gave (-1 without the file, or when its value was refused).
// Transfer-function identification of monthly data takes its window from it.
extern int32_t MAXLAG_FILE;
// While non-zero the nonlinear least squares estimates nothing (the statistics page sets it
// while it runs the final model through the estimation stage once more, and clears it
// after); 0 from the start of every call.
extern int32_t ESTSKIP;

// Declares that the running stage uses RWORK(1..n). Returns false, declaring nothing, when n
// exceeds MAXRWS; the caller then stops with its own error code. n <= 0 declares nothing.
bool rwork_reserve(int64_t n);

// The highest position of RWORK declared since the last clear (0 after a clear).
int64_t rwork_extent();

// Zeroes RWORK(1..extent) and sets the extent to 0: afterwards the whole area reads zero.
// This is how a stage or a pass start "clears RWORK"; it costs what was used, not 26 MB.
void clear_rwork();

// Puts every work area and count back to the state of a freshly loaded library.
void reset_work_areas();

}  // namespace qbx
