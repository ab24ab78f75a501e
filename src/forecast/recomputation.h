// The last numerical step of forecasting one model: the fitted values of the history and the
// point forecasts of the horizon recomputed period by period from the expanded model, with
// the partition of every value into its sources, and the simulation-based limits.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Recomputes periods IFIRST..ILAST of output series K around the origin IORIG from the
// expanded equation D (ND terms) and P (column j of leading dimension LDP with NP(j) terms),
// the constant C and the data matrix X (leading dimension LDX): the forecasts go into rows
// IORIG + 1 .. ILAST of column K, the history residuals into A (cleared first, 10000 values).
// MAOFF is the offset of the error polynomial's first term; ISITE is shown in the trace
// name. Draws the simulated limits when they are wanted and writes the partition tables.
// IER 67 or 29 on numerical overflow.
void MSFILI(int32_t ISITE, int32_t MAOFF, int32_t K, int32_t IFIRST, int32_t ILAST, int32_t IORIG,
            FVec<const double> D, int32_t ND, FVec<const double> P, FVec<const int32_t> NP,
            int32_t LDP, double C, FVec<double> X, int32_t LDX, FVec<double> A);

}  // namespace qbx
