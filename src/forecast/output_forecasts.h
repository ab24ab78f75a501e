// The last steps of forecasting the output series from one origin: fit statistics, floors,
// variance and limits, integer rounding, retained values for the reports, the forecast
// report and table, and the transform back to the series' own scale.
#pragma once

#include "forecast/forecast_origin.h"

namespace qbx {

// Finishes the output series' forecasts in rows S.o + 1 .. S.o + NF of its column of X.
// IER 81 when the forecasts cannot be transformed back.
void finish_output_forecasts(ForecastOrigin& S);

// The variances and limits of the forecasts in rows S.o + 1 .. S.o + NF of the output's
// column (FVAR, FLOW, FUPP), alone: for the baseline run of an input, whose forecast table
// is written from them without the rest of the output's steps. Nothing for an
// intermittent-demand model, whose table has no limits.
void forecast_limits_alone(ForecastOrigin& S);

}  // namespace qbx
