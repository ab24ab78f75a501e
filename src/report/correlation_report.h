// The correlation report: a table of correlations by lag in two columns side by side, each
// with its value, its t-ratio and a character bar from -1 to +1 with the significance band
// marked. The table is written to "RESIDACF.TXT", which stays in the working directory for
// the host, and is then copied whole into the report.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The correlation report with significance bands CRIT times the standard errors: KIND 0 the
// autocorrelations R of lags 1..NLAG with their standard errors SE and the partial
// autocorrelations R2, any other KIND cross-correlations of lags 0..NLAG-1 (R2 the second
// column). The second column's standard error is 1 / sqrt(NOB). ITRC (in) the call site, 9
// (out) after a report was written; SPARE goes to the template walk. Nothing is written with
// "ROLLING.KVP" or "MUTE.KVP", or while "KITCHSNK.LST" exists. Lags beyond the length of any
// of the three arrays are not printed. PRTP sets no report switch: a stage that wants the
// identification report on after the table asks correlations_printed first.
void PRTP(int32_t& ITRC, int32_t KIND, int32_t SPARE, double CRIT, int32_t NLAG, FVec<const double> R,
          FVec<const double> SE, FVec<const double> R2);

// Whether PRTP prints its table: not in a rolling or muted run nor while "KITCHSNK.LST" exists,
// and only with the report template's correlation block. Reads the switches, the working
// directory and the template; changes nothing.
bool correlations_printed();

// The correlations PRTP reports (KIND); any value but AUTOCORRELATIONS gives the cross-correlations.
namespace prtp_kind {
constexpr int32_t AUTOCORRELATIONS = 0;     // autocorrelations and partial autocorrelations, lags from 1
constexpr int32_t CROSS_CORRELATIONS = 1;   // cross-correlations, lags from 0
}  // namespace prtp_kind

}  // namespace qbx
