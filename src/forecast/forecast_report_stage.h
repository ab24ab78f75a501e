// The forecast report of one series as the forecast stage makes it: the limits of its periods
// by the method in force, then the table of report/forecast_report.h, with the safety-stock
// table and the critical-value test of the output series run at their places in it.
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
// arguments of the table (report/forecast_report.h) under their names. First the periods take
// their limits by the method in force (forecast/forecast_limits.h), whether or not the table
// prints: with the simulation's limits, FLO, FUP and FC hold the simulated lower and upper
// limits and point forecasts. The table then prints them beside the model's. Runs the
// safety-stock table before the heading and the critical-value test on every row
// ("LIMITVAL.KVP" without simulation) of the output series. The earlier build starts with the
// promotion elasticity step and checks its copied request "LIMITVAL.XXX" on every row instead.
void PRTF(int32_t ICALL, const ForecastTableArgs& args);

}  // namespace qbx
