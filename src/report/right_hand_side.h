// The right-hand-side report: the final model in the mixed form it is estimated in (the
// output through its own lags, the lags of every input and the lags of the errors) and one
// prediction taken apart term by term, in "RHSIDE.TXT" and as a comma-separated term table
// "<stem>.RHS".
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The right-hand side of the model of the output in slot K: the output-side polynomial P0 of
// N0 terms (lag 0 first) and the per-series polynomials P (series s in elements
// (s - 1) LDP + 1 .., LDP a column) with their lengths LS; column K is the noise polynomial.
// The constant is taken from IMMODEL (CONST is not read). The prediction taken apart is the
// one for period NOB + 1 with forecasting on, else NOB. Terms whose period falls before the
// first observation are left out, as they have no value. The table is named after series K
// (output_stem). Writes nothing with "TWEXO.KVP" (the earlier build writes regardless),
// "ROLLING.KVP" or "SETTREND.KVP", for a power-transformed output, or when the first series
// is an "INTERVAL" series. The table prints its constant, the values of the output's lags and
// errors and the contributions, which share the output's units, on the largest of them where
// that is 1 or more (table_real_text with that reference: three decimals in ordinary units,
// exponent form in large ones), else each on its own; an input's values and coefficients each
// on its own. True when "RHSIDE.TXT" was opened: the caller then names the
// output's files after series K (name_output_files), as the table is named.
bool PRTRST(int32_t K, FVec<const double> P0, int32_t N0, FVec<const double> P, FVec<const int32_t> LS,
            int32_t LDP, double CONST);

}  // namespace qbx
