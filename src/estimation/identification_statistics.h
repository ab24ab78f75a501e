// The autocorrelation statistics of one series and their listings: the mean, variance,
// autocorrelations with their standard errors, partial autocorrelations and autocovariances
// (IDUS); the table of them on the report and in the output series' ".ACF" file (PRTUSS); and
// the statistics of the output series as read, in its ".AC3" file for the forecasting stage's
// safety-stock and forecast-variance steps (BJMMM).
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Univariate statistics of X(1..N): mean XBAR, sum of squares SS (about the mean when
// ICENT = 1, about 0 otherwise), VAR = SS / (N - 1), autocorrelations R(1..NLAG) with their
// Bartlett standard errors SE (room for NLAG + 1 values), and, only when NPMOD + 1 < N, the
// partial autocorrelations PACF(1..NLAG) and the autocovariances ACOV(1..NLAG + 1) of lags
// 0..NLAG (otherwise both are left as they were). WORK holds 2 x NLAG values. A value above
// 1e100 in magnitude leaves IER 28 with R, SE, PACF and ACOV untouched (XBAR and SS then hold
// the sums of the values before it). A series of fewer than two values has no variance: VAR
// is 0 and R keeps what it held, with standard errors 1/sqrt(N).
void IDUS(FVec<const double> X, int32_t N, int32_t NLAG, int32_t ICENT, double& XBAR, double& SS,
          double& VAR, FVec<double> R, FVec<double> SE, FVec<double> PACF, FVec<double> ACOV,
          FVec<double> WORK);

// Lists the autocorrelations R, their standard errors SE and the partial autocorrelations
// PACF of lags 1..NLAG on the report and in the output series' ".ACF" file. N is the number
// of observations behind them, NPAR the number of estimated parameters (taken off the lag for
// the degrees of freedom of the portmanteau statistic; 0 for an identification listing).
// IFLAG has no effect. Nothing is done in a default run; from run mode 4 on the file is
// deleted again when it is closed.
void PRTUSS(int32_t IFLAG, FVec<const double> R, FVec<const double> SE, FVec<const double> PACF,
            int32_t NLAG, int32_t N, int32_t NPAR);

// The number of lags BJMMM lists for a data set of NOB observations of NSERIE series at
// periodicity IPERD with NF forecasts: twice the period (12 to 400), no more than the data
// carry, raised to NF (or to NOB - 4 IPERD without forecasts).
int32_t output_statistics_lags(int32_t NOB, int32_t NSERIE, int32_t IPERD, int32_t NF);

// The statistics of the output series as read (its history in XRAW) into the series' ".AC3"
// file: the autocorrelations and standard errors of output_statistics_lags() lags, which
// stay at the start of RWORK (R, SE, PACF, ACOV and the work of the recursion, one block
// after the other) unless neither estimation nor forecasting is on, when the history is
// copied there instead. NEFF := NOB. Nothing is done in a default run or an input's
// baseline run.
void BJMMM();

}  // namespace qbx
