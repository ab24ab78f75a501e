// Rule-based overrides of daily forecasts: where the history shows the output series taking
// exactly the same value at every occurrence of an event, of a weekday, of an event on a
// weekday, or (for holidays) a steady level, that value replaces the forecast and both
// prediction limits of the matching future periods.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Overrides the output's forecasts X(NOB+1 .. NOB+NF, NSERIE) and the limits FUPP and FLOW of
// the same periods (trace "RULE"); does nothing at all with the switch "NORULE.KVP". The
// strategies run in this order, a later one overwriting an earlier: an event input's value
// (code 2), a position of the cycle (code 4), an event on a weekday dummy (code 5), a weekday
// of daily data in the raw values (code 6), a holiday's mean level (code 8). Only values
// observed in rows 1..NOB count as history; only rows NOB+1 .. NOB+h are changed, h being NF
// cut to the lengths of FUPP, FLOW and the rows of X. FIXED, when it has room, receives per
// period 1 where a rule set the value and 0 elsewhere, so that a caller that forms limits
// afterwards can keep the overridden periods at zero width. The run log receives the data
// dump, the strategies' lines and the list " FORECAST RESET VIA RULE " (row, flag, code,
// value per period). Sets no error.
void RULE(FVec<double> FUPP, FVec<double> FLOW, FVec<int32_t> FIXED = FVec<int32_t>());

}  // namespace qbx
