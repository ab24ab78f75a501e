// The set-up phase between the settings and the identification roads: the short-series
// rule, the calendar regressors of daily data, the future values of the inputs and the
// screening of many inputs, the start value of the constant, the predefined seasonal-dummy
// model, the season scheme of the fixed effects and the seasonality search.
#pragma once

#include <cstdint>

#include "run/entry.h"

namespace qbx {

// Runs the phase; says how the set-up goes on.
SetupEnd calendar_and_screening();

// The hold-out share h and the count c from which the input screening caps the interventions
// (MAXOUT = c / 2), for NOB observations, NSERIE series and periodicity IPERD. The shares of
// NOB are single-precision products.
struct ScreeningCaps {
    int32_t h;
    int32_t c;
    int32_t maxout;
};
ScreeningCaps screening_caps(int32_t NOB, int32_t NSERIE, int32_t IPERD);

// The season scheme of the fixed-effect matrix (SEASDUM) and the fixed-effect switch IFIXUP,
// from the periodicity, the observation and series counts, WEEKPCT and the switches; may set
// switch NOWEEKLY and clear the seasonal-pulse and trend detection.
void decide_season_scheme();

// The trial periods of the seasonality search from "UCM.KVP" (first and last, list-directed),
// the last capped at min(NOB / 2, 60). False when the file gives no usable range.
bool seasonality_search_range(int32_t& FIRST, int32_t& LAST);

}  // namespace qbx
