// The transfer-function sufficiency test of diagnostic checking: a significant residual
// cross-correlation of a stochastic input at a lag its numerator lacks asks for a numerator
// coefficient at that lag.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// For each input with a numerator-only transfer function, of type 0 or 2 and not named
// "INTERVAL", looks at the residual cross-correlations CCF (standard errors SECCF; KCCF per
// input, block k for input k, lags 0..KCCF-1) over lags 0..3 (0..4 for an event input with a
// lead, and up to the lag after the numerator's last lag for an input whose numerator reaches
// the last of these or beyond; lag 0 only with 4 usable residuals or fewer). A lag is significant when |c/se|
// reaches DCSTATE.CRITR (halved before every test when NOB <= 50) and |c| exceeds 0.1; it is
// marked in ISIG. A significant lag 0 that the numerator has already passes its value on to
// lag 1. While ISSUF is 1 the first significant lag missing from the numerator, with
// |c| >= 0.25 and within MAXLAG (or the lag after such a last lag), is inserted at its sorted
// place with the start value g c (g the ratio of the
// prewhitened output and input standard deviations, from TFV4 and TFV2; also left in
// START(1)); DETECT.NOBR loses the lag. A significant lag missing from the numerator makes
// IAGAIN 2 whether or not it was added. An input with more than four numerator coefficients
// ends checking (ISSUF 0, IAGAIN 0). NPMOD is recounted.
void input_cross_correlation_sufficiency(int32_t KCCF, FVec<const double> CCF, FVec<const double> SECCF,
                                         FVec<const double> TFV2, FVec<const double> TFV4, FVec<int32_t> ISIG,
                                         FVec<double> START, int32_t& IAGAIN);

// True when some input that the test above would extend (type 0 or 2, numerator only, one to
// four coefficients) has, at a lag it may add and its numerator lacks, a residual
// cross-correlation of at least 0.25 with |c/se| of at least 3: an effect of the input that the
// model plainly misses, which the residual autocorrelations then show as well.
bool strong_missing_input_lag(int32_t KCCF, FVec<const double> CCF, FVec<const double> SECCF);

// Inserts a coefficient at LAG with value VALUE into the first numerator factor of input K
// (a slot without denominator factors), at the place that keeps the factor's lags ascending;
// later coefficients of the slot move up one place. When the new lag comes first, the
// former first coefficient changes sign, so that its term keeps its effect (the first term of
// an input numerator is added, the others subtracted). False, and nothing changes, when the
// slot has no room or LAG is already one of the factor's lags.
bool insert_numerator_lag(int32_t K, int32_t LAG, double VALUE);

}  // namespace qbx
