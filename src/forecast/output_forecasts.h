// The last steps of forecasting the output series from one origin: fit statistics, floors,
// variance and limits, integer rounding, retained values for the reports, the forecast
// report and table, and the transform back to the series' own scale.
#pragma once

#include "forecast/forecast_engine.h"

namespace qbx {

// Nearest whole number, halves away from zero (2.5 -> 3, -2.5 -> -3): the rounding of whole-
// number forecasts and limits. Done in floating point so that values beyond the range of a
// 32-bit integer keep their size.
double nearest(double v);

// Finishes the output series' forecasts in rows S.o + 1 .. S.o + NF of its column of X.
// IER 81 when the forecasts cannot be transformed back.
void finish_output_forecasts(ForecastOrigin& S);

}  // namespace qbx
