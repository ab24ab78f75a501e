// The second phase of the set-up before modelling: what the method code means for this call,
// the start model the modelling begins from (the user's, the series' stored model, a
// predefined family), how many forecasts are made, and the run settings read from the
// settings file or set to their defaults.
#pragma once

#include "run/entry.h"

namespace qbx {

// The method code of OBJECTIVES(1) normalised to the codes the data set allows: with one
// series 1-18, 90, 91, 97, 99 and 199-201; with input series 51, 52, 90, 91, 97, 99 and
// 199-201; code 99 only with model lines (MODELP(2) above 0) on the first pass; every other
// code, negative codes, 96 and 98 included, becomes 0 (automatic modelling, which sets ITFID).
void normalise_method_code();

// True when the method code stays as it is for a data set of SERIES series under the rule
// of normalise_method_code. The argument checks apply the same rule before anything reads the
// host's code, so that a code that becomes 0 acts as 0 from the start: a code the engine
// does not offer for the data set gives exactly the automatic modelling of code 0.
bool method_code_kept(int32_t code, int32_t series);

// The start model, the forecast count and the run settings. Ends the set-up with the error
// exit when the settings file cannot be read (its own code) or the observations and the
// forecasts together exceed what a series can hold (16).
SetupEnd start_model_and_settings();

}  // namespace qbx
