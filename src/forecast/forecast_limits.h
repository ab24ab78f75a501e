// The prediction limits of the forecast periods by the method in force: the model's symmetric
// limits from the psi weights, or the percentiles of the simulated paths with their mean as
// the point forecast. Decided once per forecast pass, before and whether or not its table
// prints, so that the forecasts and limits the stage leaves in the caller's arrays are final;
// the forecast table only prints them.
#pragma once

#include <cstdint>

#include "records/simset.h"
#include "report/forecast_report.h"
#include "runtime/farray.h"

namespace qbx {

// The forecast periods of one pass: NF point forecasts FC with lower and upper limits FLO and
// FUP, as the model gave them; LIMITS says the series has limits at all (a stochastic series
// with a confidence level and not an intermittent-demand output).
struct ForecastPeriods {
    int32_t NF;
    FVec<double> FC, FLO, FUP;
    bool LIMITS;
};

// The upper limit of a period floored at 0 with its forecast. When the model's whole interval
// lies below 0 the floor alone would leave limits of zero width at 0, as if the period were
// certain while its forecast variance is not 0: the upper limit then keeps the model's own
// distance above its forecast (UPPER - FORECAST), now above the floored forecast FLOORED.
double upper_above_floor(double UPPER, double FORECAST, double FLOORED);

// The method whose limits this pass takes: the simulation when it left its limits for all NF
// periods and the total in "SIPLIM.TXT" (not while the engine echoes an input's report), read
// into SIM; the psi weights otherwise. Under positive forecasts the simulated lower and upper
// limit, middle value and point forecast are raised to 0; under whole-number forecasts they
// become the nearest whole number, halves away from zero.
LimitMethod limits_in_force(int32_t NF, SimulatedValues& SIM);

// Gives the periods the limits of METHOD: with the simulation, the simulated percentiles
// become the limits (when the series has limits) and the simulated mean the point forecast;
// with the psi weights the model's limits and forecasts stand.
void put_in_limits(LimitMethod METHOD, const SimulatedValues& SIM, const ForecastPeriods& P);

}  // namespace qbx
