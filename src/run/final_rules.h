// The final setting rules of the set-up: after the identification roads have settled the
// start model, the run settings are settled once more by series length, periodicity, series
// names and switches, then saved for the trials of the modelling stages to restore.
#pragma once

#include "run/entry.h"

namespace qbx {

// Applies the rules in their fixed order (a later rule overrides an earlier one) and saves
// the settings. Always goes on with the next set-up phase.
SetupEnd final_setting_rules();

}  // namespace qbx
