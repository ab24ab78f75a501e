// The late setting rules of the set-up: the rules that complete the run settings once the
// intermittent-demand road and the short-series rule have run (switch files, flags of the
// data, the moving-average rule), the forecast-confidence and identification-only rules that
// run after the calendar regressors, and the last checks after the final setting rules.
#pragma once

#include "run/entry.h"

namespace qbx {

// From the detection switches of a settings file up to and including the moving-average rule
// of switch CLASSIC. Sets the bound of the seasonality search to 60.
void settings_rules_before_calendar();
// From the forecast confidence of "FORECON.KVP" up to the lead cap of periodicities 4, 12
// and 13: the identification-only, stored-model simulation and confidence conversions.
void settings_rules_after_calendar();
// The last checks of the set-up after the final setting rules (observations for the
// predefined seasonal models, the identification-only and no-model switches, the settings
// saved). Ends the set-up with the error exit when the data cannot carry the chosen model.
SetupEnd final_settings_checks();

// A method code whose model the data cannot carry gives way to automatic modelling, as with
// code 0: the code's start model and request deleted, the code 0, the defaults again (the
// forecast confidence and its multiplier kept as they stand), identification, necessity tests
// and forecasts on, no predefined model, no intermittent road.
void automatic_modelling_instead();

}  // namespace qbx
