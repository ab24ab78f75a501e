// The critical-value alerts of the output series: whether a one-sided forecast limit crosses
// the critical value the host asked about ("LIMITVAL.KVP": the confidence percentage and the
// critical value, which the data import took from "LIMITDBM.KVP" for the output series).
// Only the first crossing of a run is recorded, in "EXCEED.CSV"; the request is then switched
// off and the forecast line of the report carries "**" in columns 45-46. None of these
// routines sets IER.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/fchar.h"

namespace qbx {

// A multiplier at or below this in magnitude means the run forms no limits (confidence 0).
constexpr double kNoMultiplier = 1e-6;

// Reads a critical-value request (by default the host's "LIMITVAL.KVP"): the confidence
// percentage P (1 to 99) and the critical value V, one list-directed record each, on the
// request unit. False, with P and V unchanged, when the file is missing or a value cannot be
// read or is out of range: such a file asks for nothing.
bool read_limit_request(int32_t& P, double& V, std::string_view NAME = "LIMITVAL.KVP");

// The normal quantile of the one-sided limit at confidence P: half of the two-sided tail, the
// half cut to a whole number, in single precision (95 gives 0.97, 90 gives 0.95).
double one_sided_quantile(int32_t P);

// Whether limit L crosses critical value V: a positive V asks whether L rises above it, any
// other whether L falls below its magnitude (0: below zero).
bool crosses_critical(double L, double V);

// Puts the crossing mark "**" into columns 45-46 of the forecast line the report is building.
void mark_crossing_row();

// The critical-value test of one forecast period without simulation, while the request is on:
// forecast F, upper limit U at the run's confidence with normal multiplier Z, period A of the
// data plus B. The one-sided limit at the request's confidence is F + zc (U - F) / Z for a
// positive critical value (a crossing rises above it), F - zc (U - F) / Z otherwise (a
// crossing falls below its magnitude). A crossing deletes "LIMITVAL.KVP". With |Z| <= 1e-6
// (no limits at this confidence) the period is not tested; an unreadable request switches
// the test off for the run.
void LIM(double F, double U, int32_t A, int32_t B, double Z);

// The critical-value test of one simulated period, while the request is on: the simulated
// limit L at confidence P against the critical value V (set to 1e100 after a crossing),
// period A of the data plus B. F is not read. "LIMITVAL.KVP" stays.
void LIM1(double F, double L, int32_t P, double& V, int32_t A, int32_t B);

// Records a crossing of series NAME in "EXCEED.CSV" (title and heading first when the file is
// new): the period, its DATE, the limit L that crossed, the critical value V; P is the
// confidence of the title. Nothing is written when the first series' name begins with
// "INTERVAL". The request is switched off (the earlier build leaves the switch as it is).
void EXCEED(const FChar<22>& NAME, double L, double V, int32_t PERIOD, const FChar<8>& DATE, int32_t P);

// The 8-character date of observation PERIOD counted from the first observation the host
// delivered (leading observations dropped since are counted): "MM/DD/YY" for dated daily
// data, "YYYY/PPP" with a period, "YYYY" for annual data; blanks when the data set has no
// calendar or the date does not fit.
FChar<8> period_date(int32_t PERIOD);

}  // namespace qbx
