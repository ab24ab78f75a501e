// The forecast report of one series as the forecast stage makes it: the table of
// report/forecast_report.h, with the simulated limits read for it, and the safety-stock table
// and the critical-value test of the output series run at their places in it.
#pragma once

#include <cstdint>

#include "report/forecast_report.h"

namespace qbx {

// The report codes ICALL of PRTF (the trace shows them).
constexpr int32_t PRTF_INPUT = 1;                // an input's forecasts, in the metric it is modelled in
constexpr int32_t PRTF_INPUT_TAKEN_BACK = 3;     // an input's forecasts taken back to its own metric
constexpr int32_t PRTF_OUTPUT_TRANSFORMED = 4;   // the output's forecasts before the transform back
constexpr int32_t PRTF_OUTPUT = 5;               // the output's forecasts in its own metric

// The forecast report of series KSER (output KOUT) from origin IORG; args holds the
// arguments of the table (report/forecast_report.h) under their names. Beside the model's limits it prints the simulated
// ones of "SIPLIM.TXT" when the simulation left them (floored at 0 under positive forecasts,
// whole numbers, halves away from zero, under whole-number forecasts), and hands them and
// the simulated point forecasts back in FLO, FUP and FC. Runs the safety-stock table before
// the heading and the critical-value test on every row ("LIMITVAL.KVP" without simulation)
// of the output series. The earlier build starts with the promotion elasticity step and
// checks its copied request "LIMITVAL.XXX" on every row instead.
void PRTF(int32_t ICALL, const ForecastTableArgs& args);

}  // namespace qbx
