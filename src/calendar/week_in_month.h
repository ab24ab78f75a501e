// Week-in-month effects of dated daily data ("WEEKINMO.KVP").
#pragma once

#include <cstdint>
#include <string_view>

namespace qbx {

// The names of the three inputs, weeks 1 to 3 of the month.
inline constexpr std::string_view WEEK_IN_MONTH_NAMES[] = {"WKINM01", "WKINM02", "WKINM03"};

// The week of the calendar month a day of the month falls in: 1 for days 1-7, 2 for 8-14,
// 3 for 15-21, 0 (the base, no indicator) for day 22 and later.
int32_t week_in_month(int32_t DAY);

// Adds three indicator inputs "WKINM01", "WKINM02" and "WKINM03" before the output series,
// 1.0 on the rows whose day of the month is in week 1, 2 or 3 (days 22 and later are the base).
// Row t falls on day number D0 + NDROPD + (IBREAK - 1) + (t - 1), D0 being the start date in
// the output's name ("__MMDDYY"); rows 1 to NOB + NF + ISNU are filled (at most the data
// matrix's 10600). Only for periodicity 7 (otherwise it returns at once, untraced), under
// "WEEKINMO.KVP", with room for three more series (N + 3 at most 150) and a name that carries
// a calendar date; otherwise nothing changes. When it adds the inputs: the output moves to the
// last slot with a plain model (no factors, no differencing, power 1.0) and the constant on;
// IDIFTF, IPRID and the detail switch IPRSWG are cleared; when no input has a lead, every old
// input gets a plain regression (one lag-0 coefficient, start 0.4321); "FAST.DAT" is
// rewritten, the inputs' retained rows go into "DATARET.123" in the new series order and
// their future rows (NF + ISNU each) are appended to "DATAYOU.123". IER as the file helpers
// set it; IER 2409 when "DATARET.123" is shorter than the series need (nothing is added then).
void WEEKINMO();

}  // namespace qbx
