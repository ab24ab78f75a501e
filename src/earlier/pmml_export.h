// The export of the final model as a PMML 4.1 linear regression document, "PMMLMOD.TXT": the
// output series predicted from the lagged values of the input series and of itself, with a
// constant intercept. The forecasting step expands the model into finite weight sequences
// and hands them over through the hook table (foundation/earlier_hooks.h); this routine only
// writes the document. Earlier build only.
#pragma once

#include <cstdint>

namespace qbx {

// Writes "PMMLMOD.TXT" from N term blocks (blocks 1..N-1 the inputs, block N the output) and
// F data fields (the constant plus every term). The term counts K(1..N) are read from
// IWORK(1..N), the coefficients from DATVAL.YWORK: the intercept first, then block after
// block, lag 0 first. Block i has the fields at lags 0..K(i)-1, named "x" + ii + "t-" + jj
// for an input and "yt-" + jj for the output, numbers written with at least two digits (more
// when they need them, so every name stays unique); a coefficient is written in 25 columns
// with ten decimals, or in exponent form when it does not fit them. Sets no error code and
// announces itself to no trace: counts that do not fit the work storage leave no document
// (the run log says why).
void PMMLMOD(int32_t N, int32_t F);

}  // namespace qbx
