// Fixed-day effects of daily data: a regular jump of a daily series on one day of the calendar
// month (the 1st, the 15th, ...). GENDAY searches for them by trial: for each day 1..30 it
// inserts an indicator input "FIXED_DAYnn" before the output series, re-estimates the model and
// keeps the input only when its coefficient is significant (|b / s| > 1.5). Every trial starts
// from the last accepted state (SAFE), so a rejected candidate leaves no trace. The trials'
// estimation reports go to a page of their own, "TESTDAY.HTM", kept only in debug mode.
// The indicator inputs themselves are built in calendar/fixed_day_indicators.h.
#pragma once

#include <cstdint>

namespace qbx {

// The search; the kept inputs stand before the output, the retained values "DATARET.123" get
// their blocks. IER 28 when a series holds a value beyond 1e100 after the final estimation,
// 2300 when the page cannot be opened, 2409 when "DATARET.123" does not hold a block for every
// series the data set held before the search; any error of the final estimation stays.
void GENDAY();

// The significance of a candidate with coefficient B and standard error S: |B / S|, or 0 when
// |S| < 1e-6 (no standard error to judge by).
double fixed_day_t(double B, double S);
// True when a candidate of that significance is kept: strictly above 1.5.
bool fixed_day_kept(double T);

}  // namespace qbx
