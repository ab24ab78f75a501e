// The input series over the forecast horizon, at one forecast origin of the engine: a
// stochastic input is forecast from its own model; an input with supplied future values
// takes them from the future-values file into the rows after the origin of its column of X,
// where the output's difference equation reads them.
#pragma once

#include <cstdint>

#include "forecast/forecast_engine.h"

namespace qbx {

// Forecasts and reports input series k at the engine's current origin S.o: a stochastic
// input (type 0) from its own model, any other from its supplied future values. At every
// origin the input's future values in FCS(1..NF, k) and in the report are those of periods
// S.o + 1 .. S.o + NF, the periods the output's equation uses them for. After each input the
// report switches of the forecast tables are on again, so later inputs and the output print
// their reports in full. Sets IER on failure.
void forecast_input_series(ForecastOrigin& S, int32_t k);

}  // namespace qbx
