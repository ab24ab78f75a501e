// The last numerical step of forecasting one model: the fitted values of the history and the
// point forecasts of the horizon recomputed period by period from the expanded model, with
// the partition of every value into its sources, and the simulation-based limits.
#pragma once

#include <cstdint>

#include "records/msexout.h"
#include "runtime/farray.h"

namespace qbx {

// The call sites ISITE of MSFILI, shown in its trace name.
constexpr int32_t MSFILI_SITE_SINGLE_SERIES = 1;  // the forecast of a model without inputs
constexpr int32_t MSFILI_SITE_WITH_INPUTS = 2;    // the forecast of a model with input series

// Recomputes periods IFIRST..ILAST of output series K around the origin IORIG from the
// expanded equation in expanded (the output side P0 with L0 terms, the input and noise
// columns of P with their lengths LS), the constant C and the data matrix X (leading dimension
// LDX): the forecasts go into rows IORIG + 1 .. ILAST of column K, the history residuals into
// A (cleared first, 10000 values). MAOFF is the offset of the error polynomial's first term.
// Draws the simulated limits when they are wanted and writes the partition tables. IER 67 or
// 29 on numerical overflow.
void MSFILI(int32_t ISITE, int32_t MAOFF, int32_t K, int32_t IFIRST, int32_t ILAST, int32_t IORIG,
            const MsexoutRecord& expanded, double C, FVec<double> X, int32_t LDX, FVec<double> A);

// Writes "BREAKIN.TXT" (periods IFIRST..IORIG) and "BREAKOUT.TXT" (IORIG + 1 .. ILAST) from
// the partition of output series K kept in XWORK, with the constant C. Writes nothing unless
// the tables are asked for (BREAK switch or run modes 0, 3 and 4; not while rolling, without
// auxiliary reports, in automatic or predictor runs, or for intermittent data).
void write_partition_tables(int32_t K, int32_t IFIRST, int32_t IORIG, int32_t ILAST, double C);

}  // namespace qbx
