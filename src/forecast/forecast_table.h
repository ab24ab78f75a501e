// The forecast table of the output series: the periods in FCTABLE (what the results step hands
// the host), the fixed-column table on the caller's unit (the forecast file "QB50PRO.123") and
// "<series>.CSV" for the host.
#pragma once

#include <cstdint>
#include <vector>

#include "records/forecast_record.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// Puts the data set's calendar (IPERD, IYEAR0, IPER0) back as saved at import (PROP0), when
// one was saved: the forecasts are dated from it.
void restore_saved_calendar();

// Puts the data set's start (IYEAR0, IPER0) back as saved at import (PROP0), when one was
// saved, and leaves its periodicity alone: the results step, once the interventions are
// dated from the saved start, reckons its later dates from there too.
void restore_saved_start();

// Gives each of PERIODS, forecasts of the rows after NOB + NOFF, the date of its row as the
// tables print it, from its period number: the data set's calendar as saved at import (PROP0),
// or the day of a daily series whose name carries its start date, counted from the segment
// the constancy test kept. The data set's calendar is left as it was.
void date_forecast_periods(std::vector<ForecastPeriod>& PERIODS, int32_t NOFF);

// Writes forecasts X(NOB + NOFF + k, NSERIE), k = 1..NF, to the table on IUNIT (rewound
// first) and to "<NAME>.CSV": MODE 1 with the limits FLOW, FUPP, the standard deviation and
// the critical-value columns, any other MODE the forecasts only. FVAR(k), when given, is the
// forecast variance of period k in the model's metric: the standard deviation column is its
// square root (on the series' scale through the slope of a power's way back when RAW_SCALE),
// and the chance of passing the host's critical value comes from it; without FVAR the column
// takes what the limits imply. ISITE is shown in the trace
// name. RAW_SCALE says the forecasts are on the series' own scale: only then does the floor
// at the smallest observation ("USEMIN.KVP") apply, as forecasts still in a transformed
// metric cannot be compared with the observations. The periods, one record each with its number
// and date, are kept in FCTABLE for the results step (FINAL when the stage that opened IUNIT
// said the run writes the call's final forecast file: FCTABLE.FINAL_RUN).
// Sets no error code.
void WRF(int32_t MODE, FVec<const double> FLOW, FVec<const double> FUPP, int32_t IUNIT, int32_t NF,
         int32_t NOFF, const FChar<22>& NAME, int32_t ISITE, bool RAW_SCALE = true,
         FVec<const double> FVAR = FVec<const double>());

// Call sites of WRF (ISITE).
namespace wrf_site {
constexpr int32_t FINAL_FORECASTS = 1;      // the forecast stage: the final model's forecasts
constexpr int32_t MEAN_FORECASTS = 2;       // the forecast stage: forecasts at the output's mean
constexpr int32_t INTERMITTENT = 3;         // the intermittent-demand forecasts
constexpr int32_t CONSTANT_OUTPUT = 4;      // the forecasts of a constant output
constexpr int32_t OUTPUT_FORECASTS = 9;     // the output forecasts at an origin
constexpr int32_t ENGINE_SINGLE = 10;       // the forecast engine: a lone output series
constexpr int32_t ENGINE_INPUTS = 11;       // the forecast engine: an output with inputs
}  // namespace wrf_site

}  // namespace qbx
