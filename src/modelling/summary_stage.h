// The statistics page of the final model: the estimates behind the executive summary page
// "STAT.HTM" and, on request, the model estimated without its intervention inputs
// ("ROBUST.TXT") or the data set without its pulse inputs. The pages themselves are written by
// report/summary_page.h; this stage runs the estimates and the deletions between its writers.
#pragma once

#include <cstdint>

namespace qbx {

// Writes the summary page of the final model. KODE above 1 adds a note line: 3 a power
// transformation was chosen, 2 the variance weights (only when the variance-change test found
// a change). Nothing happens under "ROLLING.KVP"; for an R-squared of 0.9999 or more only a
// line in the report says that no page is made; the page itself is written in run modes up to
// 5 without intermittent data.
//
// The page shows the final model run once more through the estimation stage (under the
// variance weights when they are in force) with the least squares skipped (ESTSKIP), so its
// statistics and model section are those of the final model; the skip ends with the page.
// The final model stays what the host receives: its R-squared, residual variance, sum of
// squares, residual degrees of freedom, coefficients, standard errors, residuals and the
// settings the estimation stage touches are put back after the page, so that the returned
// statistics describe the same model as the model lines, fitted values and forecasts. The
// intervention-free model of "ROBUST.KVP" is estimated and put back in the same way;
// "MODELNOP.KVP" removes the pulse inputs for good and rewrites the export file.
//
// Does nothing while IER is set. A failure of the page's files or estimate leaves IER set (the
// caller decides); IER 21 when the stop file forbids the intervention-free estimate.
void PRESTAT(int32_t KODE);

// The note lines of PRESTAT (KODE).
namespace prestat_kode {
constexpr int32_t NO_NOTE = 1;              // the page alone
constexpr int32_t WEIGHTS_NOTE = 2;         // and a note of the variance weights
constexpr int32_t POWER_NOTE = 3;           // and a note of the power transformation
}  // namespace prestat_kode

}  // namespace qbx
