// The run set-up before modelling: data import and checks, start model, settings, calendar
// regressors, identification roads, special runs and the hand-over to the modelling driver.
#pragma once

#include "run/entry.h"

namespace qbx {

// Runs the set-up, entered from the host road or on a later rolling pass; says how the pass
// goes on.
SetupEnd run_setup(SetupEntry from);

}  // namespace qbx
