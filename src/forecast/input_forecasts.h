// The input series over the forecast horizon, at one forecast origin of the engine: a
// stochastic input is forecast from its own model; an input with supplied future values
// takes them from the future-values file into the rows after the origin of its column of X,
// where the output's difference equation reads them.
#pragma once

#include <cstdint>

#include "forecast/forecast_origin.h"

namespace qbx {

// Forecasts and reports input series k at the engine's current origin S.o: a stochastic
// input (type 0) from its own model, any other from its supplied future values. At every
// origin the input's future values in FCS(1..NF, k) and in the report are those of periods
// S.o + 1 .. S.o + NF, the periods the output's equation uses them for. After each input the
// report switches of the forecast tables are on again, so later inputs and the output print
// their reports in full. Sets IER on failure.
void forecast_input_series(ForecastOrigin& S, int32_t k);

// Stochastic input k (type 0) at origin S.o: forecast from its own model (slot k of the
// input models) through the model's difference equation into X(S.o + 1 .., k), or, when its
// own modelling run stored baseline forecasts in "<name>.ORP", from those (the file is
// deleted once read). Leaves its own psi weights in PSI1(., k), the output's response
// weights to it times those psi weights in PSI2(., k) and its error variance in SIG2(k), so
// that the output's variance carries the input's forecast errors; prints its reports. IER 9
// when the transfer function and the input's own model use different powers, 2414 when the
// input model's weights pass 1e300, or the model filter's code.
void forecast_stochastic_input(ForecastOrigin& S, int32_t k);

}  // namespace qbx
