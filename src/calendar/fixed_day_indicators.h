// The indicator inputs of fixed-day effects in daily data: "FIXED_DAYnn" is 1.0 on the rows
// whose calendar day of the month equals the day number nn in name columns 10-11, else 0.0,
// over rows 1..NOB + NF + ISNU. Row t falls on day number D0 + NDROPD + (IBREAK - 1) + (t - 1),
// D0 being the start date in the output's name "__MMDDYY". GENDAY1 and GENDAY2 build it for a
// daily output (periodicity 7) with a dated name and do nothing otherwise. The search that
// chooses these inputs is GENDAY (search/fixed_day_search.h).
#pragma once

#include <cstdint>

namespace qbx {

// Copies the history (rows 1..NOB) of every series from the file-order values XRAW into the
// data matrix, then fills input K's rows 1..NOB + NF + ISNU with its indicator.
void GENDAY1(int32_t K);

// Fills input K's rows 1..NOB + NF + ISNU with its indicator; nothing else changes.
void GENDAY2(int32_t K);

// The day number of the first observation of the data set, from the output's name; false
// when the output is not a daily series with a dated name.
bool fixed_day_first_day(int32_t& DAY);

}  // namespace qbx
