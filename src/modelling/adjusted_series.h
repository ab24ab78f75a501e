// The adjusted (cleansed) output series of a stage: the output with the effects of the
// detected interventions removed, computed here and written by the report
// (report/adjusted_values.h).
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// MODE 1 (the final model): pulses and level shifts are removed; MODE 2 (before the
// parameter-constancy test): local time trends as well. Seasonal pulses are never removed
// (each kind's rule is its entry in records/intervention_kinds.h). An intervention input is
// named "I~" and its kind letter, with its observation in name columns 4-8; its effect is its
// first coefficient IM_PAR(1, k) times its kind's column. The output is DATVAL.XRAW's last
// series. With positive forecasts asked for (IPOS 1) a correction that would make a value
// negative is left out of the value file (the table still shows the adjusted value).
// The files are opened first; then the current model is expanded again and filtered over the
// data (MSEXOUT and the model filter's kept run hold that expansion afterwards; the residual
// array YW is put back as it was on entry), and a failure of the filter (IER) deletes both
// files. Nothing is done under "ROLLING.KVP", for an intermittent-demand model ("INTERVAL")
// or a power-transformed output. NAMES: the series names (NAMES(NSERIE) the output).
void adjusted_series(int32_t MODE, FVec<FChar<22>> NAMES);

}  // namespace qbx
