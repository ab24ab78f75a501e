// The second half of the per-series stage: the work the stage driver hands over by kind once
// a model stands, above all the finishing of the final model (its reports, residual
// statistics, fitted values and model file, forecasts, adjusted values, summary page and
// hold-out comparison).
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// The second half of the stage, by KIND: 6 the variance-change test and the power-transform
// check, 7 the partial-residual plots of the inputs, 10 the finishing of the final model, any
// other value (1) the statistics of the output series before identification. IU1 and IU2 are
// the driver's two forecast units (kind 10 hands them to the forecasting stage and closes
// them: the second is deleted when no forecasts are made), ISSUFS the sufficiency setting the
// driver saved, IEXIST an existence flag (out: 0, or after kind 10 1 when "RECOVER.TXT"
// exists), ESTMOD2S and ESTMOD1S the estimation-mode flags the driver saved; MODELP is not
// read. Traced as "BJM2" with the kind in columns 6-8 ("BJM2 010"); with switch UCM it does
// nothing and traces nothing. Kind 10 relies on the driver having estimated the final model,
// so that RESID, RSQOUT, NRES and IAAPTR describe it.
void BJM2(int32_t& KIND, int32_t& IU1, int32_t& IU2, int32_t& ISSUFS, int32_t& IEXIST,
          int32_t& ESTMOD2S, int32_t& ESTMOD1S, HostVec<int16_t> MODELP);

// The statistics of the output series before identification (kind 1, and every kind other
// than 6, 7 and 10): NPMOD := 0, NRES := NOB, NLAGS from dependent_series_lags(); the
// autocorrelations, standard errors and partial autocorrelations of the output series at the
// start of RWORK, written (unless the switch POOL is on) to "<name>.AC2" (lags 1..L-1) and
// "<name>.AC1" (lags 1..M-2), kept in run modes 0, 2 and 3 and deleted in the others; the
// autocorrelation report with NLAGS := M lags, the histogram outside trials and baseline runs,
// the banner of a global estimation over several groups, the residuals of a constant-only
// model in RESID, the plot of the series and the closing notes. IER of the statistics is left
// for the stage driver.
void dependent_series_statistics();

// The lag counts of the statistics of an output series of NOB observations among NSERIE
// series at periodicity IPERD with NF forecasts: M from twice the period (12 to 400), no more
// than the data carry and half the observations, plus 1 (4 periods for periods 5 and 7); L
// from M, for daily data (period 7) 28 unless two_season (the switch 2SEASON), raised to NF
// when NF is below NOB and at most 31; L is at least 1.
struct DependentLags {
    int32_t M;
    int32_t L;
};
DependentLags dependent_series_lags(int32_t NOB, int32_t NSERIE, int32_t IPERD, int32_t NF, bool two_season);

// The observation of series K when it is a pulse intervention ("I~P" and the observation in
// name columns 4-8), else 0 (also for a name whose columns 4-8 hold no number).
int32_t pulse_input_period(int32_t K);

}  // namespace qbx
