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

// The observation of series K when it is a pulse intervention ("I~P" and the observation in
// name columns 4-8), else 0 (also for a name whose columns 4-8 hold no number).
int32_t pulse_input_period(int32_t K);

}  // namespace qbx
