// The forecasts of the lite model: runs the expanded equation of the final model row by row,
// splits each forecast into its baseline (constant, the inputs whose values are fixed by the
// calendar, the moving-average terms) and the terms a scorer recomputes (the lagged output and
// the dynamic inputs), leaves the baselines in the forecast rows and writes the future values
// of the dynamic inputs to "QBEXLITE.FUT".
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// A factor of a lite model this small is left out of every product: a plain number (a
// coefficient of the output's or the noise's polynomial) as it stands, a value or a weight in
// the units of data near 100 and an input near 1, carried to the data at hand
// (foundation/statistics.h).
constexpr double SMALL_TERM = 1e-10;

// FLAG is set to 1. The output is series F of the matrix B (leading dimension LDB); rows
// U..G are computed, H is the last history row. C(1..N) is the output-side polynomial,
// column j of P (leading dimension LDP) the polynomial of series j with LEN(j) terms (column F
// the moving-average side), W the constant, A the residuals (written for history rows).
// Inputs marked in LITEDYN are the dynamic ones; their leads come from IMMODEL.IM_LEAD.
// No row before 1 is ever addressed, and the shocks after H count as 0 (their expectation).
// IER 67 (a coefficient beyond 1e100; at once) or 29 (a residual beyond 1e100: the row is
// skipped, the rest computed).
void MSFILF(int32_t& FLAG, int32_t F, int32_t U, int32_t G, int32_t H, FVec<const double> C, int32_t N,
            FVec<const double> P, FVec<const int32_t> LEN, int32_t LDP, double W, FVec<double> B, int32_t LDB,
            FVec<double> A);

}  // namespace qbx
