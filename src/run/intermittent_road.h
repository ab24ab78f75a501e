// The two places where the set-up leaves the ordinary road: the intermittent-demand road,
// which decides whether the output series is intermittent demand and may end the call with
// the sparse model's results, and the special runs at the end of the set-up (the restricted
// profile of "TWEXO.KVP", the simulation-only run, the data transcription, the family
// aggregates, the recovery file and the rolling critical values) before the hand-over to the
// modelling driver.
#pragma once

#include <cstdint>

#include "run/entry.h"

namespace qbx {

// The intermittent-demand road and the weekly rule for few demands. Ends through the
// sparse-data exit when the sparse model made its forecasts, through the error exit when the
// sparse preparation failed; otherwise the set-up goes on.
SetupEnd intermittent_demand_road();

// The special runs and the rolling critical values. Ends through the error exit after the
// simulation-only run (result 9800) and after the family aggregates; otherwise the set-up
// hands over to the modelling driver.
SetupEnd special_runs_and_handover();

// "TVALS.ROL": the critical values of the first origin of a rolling review, written on its
// pass and read back on every later pass, so that every origin is modelled with the same
// values; deleted after the last origin. Does nothing outside a rolling review (IPASS 0).
void rolling_critical_values();

}  // namespace qbx
