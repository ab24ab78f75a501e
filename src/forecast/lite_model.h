// The lite model: a stored, self-contained form of the final model that a light scorer runs
// later with new values of a few inputs. The model is split into a baseline, computed here for
// every forecast period, and the terms the scorer recomputes: the lagged output and the dynamic
// inputs (the inputs whose future values the user may change; calendar and event inputs stay
// in the baseline). Three files: "QBEXLITE.QBL" (the model text and the baseline),
// "QBEXLITE.HIS" (the history the lags need) and "QBEXLITE.FUT" (the dynamic inputs' future
// values).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/farray.h"

namespace qbx {

// Writes the lite model of the current model from the last expansion (MSEXOUT) and the
// forecast-error variance FVAR(1..NF) of each lead. Nothing is written under "ROLLING.KVP",
// with no forecast periods, or when a count of the model does not fit its field of the files
// (the run log says so). In run modes 3 and 4 inputs of type 0 become type 2.
void LITE(FVec<double> FVAR);

// True when an input of this name is a calendar, event, fixed-effect, time or intervention
// input, which a lite model keeps inside its baseline.
bool lite_fixed_input(std::string_view name);

}  // namespace qbx
