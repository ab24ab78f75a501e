// The fitted-values report and files of the final model: the table in the report, "FITTED.CSV",
// "FITTED.TXT", the mean absolute percent errors, "FITRESID.123" and the final model file.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/farray.h"

namespace qbx {

constexpr double ZERO_ACTUAL = 1e-13;  // an actual value this small has no percent error
constexpr double TINY_VALUE = 1e-6;    // a value this small, for data near 100, counts as none

// Columns 120-137 of a "FITTED.CSV" record without a fitted value: its fit, residual and
// percent cells hold "NA" alone, closed up against the percent field's end, and the actual
// value's field runs on in blanks over the columns they free. A padded "   NA" would read as
// text in a CSV reader and make the whole column text.
inline constexpr int32_t FITTED_CSV_NO_FIT_FIRST = 120;
inline constexpr std::string_view FITTED_CSV_NO_FIT = "\",\"NA\",\"NA\",\"NA\",\"";

// The fitted-values table of observations 1..NOB: residuals RESID, actual values ACT, weights
// WGT; observations before IFIRST have no residual. KMET goes to the template walk.
void PRTFAT(int32_t KMET, FVec<const double> RESID, FVec<const double> ACT, FVec<const double> WGT,
            int32_t IFIRST);
// Outside trial and baseline runs: the fitted-values table of the NRES residuals of the
// current model, "FITRESID.123" and the model file (PASS2MO) unless the intermittent-demand
// model is in use. ICALL the call site, KMET 1 without and 2 with a power transformation.
void FITTY(int32_t ICALL, int32_t NRES, int32_t KMET);

// The fitted value of an observation with actual value ACT and the output model's residual
// RESID, on the scale of ACT: under the model's power, the transformed actual less the
// residual taken back (as the fitted-values table takes it), and RESID becomes ACT less it;
// without a power ACT - RESID, RESID unchanged.
double fitted_on_own_scale(double act, double& resid);

// Call sites of FITTY (ICALL).
namespace fitty_site {
constexpr int32_t FINAL_MODEL = 1;          // the final model after its residual analysis
constexpr int32_t NO_ANALYSIS = 2;          // the final model left without residual analysis
constexpr int32_t FORECAST_ORIGIN = 3;      // the output forecasts: the residuals up to the origin
}  // namespace fitty_site

}  // namespace qbx
