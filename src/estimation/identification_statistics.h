// The listings of the autocorrelation statistics of one series (IDUS computes them, in
// foundation/correlations.h): the table of them on the report and in the output series'
// ".ACF" file (PRTUSS); the statistics of the output series as read (BJMMM); and the
// autocorrelations of the residuals of the model being forecast, in the output series' ".AC3"
// file for the forecasting stage's forecast-variance and safety-stock steps.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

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

// The statistics of the output series as read (its history in XRAW): the autocorrelations
// and standard errors of output_statistics_lags() lags, which stay at the start of RWORK (R,
// SE, PACF, ACOV and the work of the recursion, one block after the other) unless neither
// estimation nor forecasting is on, when the history is copied there instead. NEFF := NOB.
// Nothing is done in a default run or an input's baseline run. The series' ".AC3" file is
// not written here: it describes the residuals of the model forecast (below), which do not
// exist yet when the series is set up.
void BJMMM();

// The autocorrelations of the model's residuals RES(1..N) (from its first residual on) and
// their standard errors into the output series' ".AC3" file: a header record with the count
// of lags, 95 and 1.96, then one record per lag. The forecast-variance and safety-stock steps
// read them as the residual autocorrelations of the lead times. As many lags as
// output_statistics_lags() gives for the data set, but none without a pair of residuals (at
// most N - 1). Nothing is done in a default run or an input's baseline run, nor with fewer
// than two residuals.
void write_residual_autocorrelations(FVec<const double> RES, int32_t N);

}  // namespace qbx
