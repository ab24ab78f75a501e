// Forecast uncertainty: the output's one-step error variance, and from psi weights the variance
// and symmetric limits of every forecast period (SSFVAR) and the variances of the cumulative
// forecasts (SSAVAR).
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Capacity of the residual autocorrelation table read from the series' ".AC3" file; a file
// announcing more lags is read up to this many.
constexpr int32_t MAXACF = 10000;

// The degrees of freedom of the output's N residuals (N >= 1): N less the model's NPMOD
// parameters. A model that leaves none counts N, so that its error variance is the mean
// square of its residuals rather than a division by zero or a negative variance.
int32_t output_error_dof(int32_t N);

// The one-step error variance of the output that its forecast variance and limits use: the
// sum of squares of the residuals YW(IAAPTR..NOB) over their degrees of freedom
// (output_error_dof); 0 without residuals.
double output_error_variance();

// Forecast variance and symmetric limits of periods 1..NF of series NSER (the output series,
// or the single input series when NSER is 1). PSI holds one column of psi weights per series
// (row j = lag j - 1; its leading dimension is the view's); the variance of period k adds, for
// series NSER and for every input l < NSER whose flag is 0, SIG2(l) times the sum of its
// squared weights of lags 0..k-1. With |Z| > 1e-6 the limits are FC -/+ Z times the standard
// deviation; otherwise FLOW and FUPP are left alone. SIG2(NSER) is replaced by the variance
// SDREPL when it vanishes (vanishing_variance); a model slot without factors or differencing
// gets the weights 1, 0, 0, ...
// Writes "REGLIM.TXT" (limits per period) and "CANWE.TXT" (forecast, variance and residual
// autocorrelation per period, kept only when the autocorrelations cover every period).
// A standard deviation at most this fraction of the forecasts' magnitude counts as vanished.
constexpr double kVanishingSd = 1e-10;

// True when the error variance SIG2 vanishes against the forecasts FC(1..nf): its standard
// deviation is at most kVanishingSd times their largest magnitude (0 for a variance of
// exactly 0 when the forecasts are all 0). A bound relative to the forecasts, so that data in
// any units meet the same test.
bool vanishing_variance(double sig2, FVec<const double> FC, int32_t nf);

void SSFVAR(int32_t NSER, FMat<double> PSI, FVec<double> SIG2, FVec<const int32_t> flags, double Z,
            FVec<const double> FC, FVec<double> FVAR, FVec<double> FLOW, FVec<double> FUPP,
            double SDREPL);

// Variance of the sum of the first n forecast errors, whose per-period variances are V(1..n),
// with the correlation of the h- and h'-step errors taken from the psi weights PSI (row j =
// lag j - 1): for one noise series of variance s^2, s^2 times the sum over m = 1..n of
// (psi(0) + ... + psi(m-1))^2. 0 when some V(h) exceeds 1e10 times V(1) (an exploding
// variance), when PSI lacks a lag below n, or n < 1. When T has room for n values, T(L)
// receives the same variance of the sum of the first L errors, L = 1..n (the forecast total
// and the safety-stock table take theirs from here) and the count n is returned; otherwise
// T, or the part of it there is, is cleared and 0 returned.
int32_t SSAVAR(int32_t n, FVec<const double> V, FVec<const double> PSI, double& result,
            FVec<double> T = FVec<double>());

// The same variances of the sums for a model whose forecast error adds the errors of several
// series: the output NSER and every input l < NSER whose flag is 0 (a stochastic input), each
// with its own shocks of variance SIG2(l) and its weights in column l of PSI (for an input,
// its psi weights through the transfer function), as SSFVAR sums them into the period
// variances V(1..n). The sum of the first L errors, period h weighted by G(h) (1 when G is
// empty), has the variance SIG2(l) times the sum over s = 1..L of
// (G(s) psi_l(0) + G(s+1) psi_l(1) + ... + G(L) psi_l(L-s))^2, summed over the series: exact
// for independent shocks, where one series' correlations cannot stand for another's. The
// weights G carry a variance from the model's metric to the series' own scale (a
// linearised power transform). 0 as SSAVAR gives 0: an exploding V, too few weights, n < 1;
// T(L) and the count as SSAVAR returns them.
int32_t SSAVAR(int32_t n, int32_t NSER, FMat<double> PSI, FVec<const double> SIG2,
               FVec<const int32_t> flags, FVec<const double> V, FVec<const double> G, double& result,
               FVec<double> T = FVec<double>());

}  // namespace qbx
