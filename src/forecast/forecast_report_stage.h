// The forecast report of one series as the forecast stage makes it: the rules and the limits of
// its periods by the method in force, then the table of report/forecast_report.h, with the safety-stock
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

// What the forecast report of series KSER (output KOUT) from origin IORG is given: the table's
// arguments (report/forecast_report.h) under the same names, with the caller's arrays and
// scalars that the stage changes.
struct ForecastReportArgs {
    int32_t KMET, IORG, NF;
    FVec<double> FC, FLO, FUP;
    int32_t NRET;
    FVec<double> ACT;
    int32_t ICONF;
    double ZMULT;
    int32_t& MULTI;
    double& VARTOT;
    int32_t KTYPE, KSER, KOUT, NOLIM;
    double& SUMF;
    double& SUMA;
    FVec<const double> LEADVAR{};
};

// The forecast report of series KSER (output KOUT) from origin IORG. First the stage settles
// the periods, whether or not the table prints, in the caller's arrays:
//  - the variance of the total VARTOT falls back to the residual variance for one period or
//    when it vanishes; MULTI becomes 0 for one period;
//  - retained values nearer 0 than 1e-5 of the horizon's units (its largest forecast or
//    retained value over 100) are raised to that;
//  - unless "PALUNEK.KVP" is set, a forecast within 1e-7 of the horizon's largest forecast is
//    0, and so is such an upper limit beside the largest upper limit;
//  - under "SATSUN.KVP" the output's forecasts (and retained values) on a Saturday or a
//    Sunday of the series' own calendar are 0 (not those of an intermittent-demand model's
//    event series, whose periods are no days: intermittent_forecasts places its demands);
//  - the periods take their limits by the method in force (forecast/forecast_limits.h): with
//    the simulation's limits, FLO, FUP and FC hold the simulated lower and upper limits and
//    point forecasts (a period the rules zeroed keeps its zero point forecast).
// The table then prints them beside the model's. Runs the safety-stock table before the
// heading and the critical-value test on every row ("LIMITVAL.KVP" without simulation) of the
// output series. The earlier build starts with the promotion elasticity step and checks its
// copied request "LIMITVAL.XXX" on every row instead.
void PRTF(int32_t ICALL, const ForecastReportArgs& args);

}  // namespace qbx
