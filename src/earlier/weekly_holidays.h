// Holiday inputs of weekly data (earlier build only; the declaration is in both builds, the
// definition in the earlier one).
//
// Weeks run Monday to Sunday. A weekly output named "__MMDDYY..." has its first observation
// in the week that holds that date, and observation t in the t-th week from there; a holiday
// input is 1.0 in every week that holds at least one of the holiday's dates (an indicator,
// not a count), over the history and the forecast rows alike. The calendar file is the daily
// holidays' "ROSnn.HLD" (holidays.h).
#pragma once

#include <cstdint>
#include <vector>

namespace qbx {

// Adds one type-3 input per holiday of the calendar, in index order, before the output series,
// which stays last (model slot of a generated input, start value 0.1); "FAST.DAT",
// "DATARET.123" and "DATAYOU.123" follow the new series order as for the daily holidays. Acts
// only with "USEWHOL.KVP" (tested by its file), 105 observations or more, a dated output name,
// estimation on, no start model given, and none of "2SEASON.KVP", "USEMOD.KVP",
// "NOHOLDUM.KVP"; the caller runs it for periodicity 52 only. Then the model's constant goes
// on (10.0) when the output is not differenced; a missing or malformed calendar file ends the
// step there. Otherwise, whether or not inputs are added (none for a start before 2000, a
// name date that is no calendar date, or more series than the data set holds), the step ends
// by rewriting "FAST.DAT", switching "NOSEASAR.KVP", "NOFIXED.KVP" and "NOMONDUM.KVP" on and
// seasonal pulses and the seasonal fix-up off; from a usable start date on (with or without
// holidays in the calendar) the model counts as a given start model (ITFID 0). Sets no error code of its own; IER as the file helpers set it,
// and 2409 when "DATARET.123" is shorter than the series need (nothing is added then).
void HOLW();

// The values HOLW gives the holiday of dates DAYS (day numbers) over rows 1..T, the first
// observation in the week that holds day number START_DAY: T values, 1.0 in every week that
// holds one of the dates, 0.0 elsewhere. A stored model's holiday is made again so.
void holiday_weeks(const std::vector<int32_t>& DAYS, int32_t START_DAY, int32_t T, std::vector<double>& VALUES);

}  // namespace qbx
