// The adjusted (cleansed) output series: the output with the effects of the detected
// interventions removed, written as a plain value file and as a dated table.
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// MODE 1 (the final model): "MODIFIED.123" and "ADJUSTED.TXT"; pulses and level shifts are
// removed. MODE 2 (before the parameter-constancy test): "MODIFIED.XXX" and "ADJUSTED.XXX";
// local time trends are removed as well. Seasonal pulses are never removed. The value file
// holds NOB adjusted values, then the NOB corrections, "(1F25.10)" each; with positive
// forecasts asked for (IPOS 1) a correction that would make a value negative is left out of
// the value file (the table still shows the adjusted value). The table holds a header line
// and one dated line per observation. Nothing is done under "ROLLING.KVP", for an
// intermittent-demand model or a power-transformed output. A failure of the model filter
// (IER) deletes both files. The residual array is as it was on entry. NAMES, LEN: the series
// names and their length (22).
void ADJVAL(int32_t MODE, FVec<FChar<22>> NAMES, int32_t LEN);

}  // namespace qbx
