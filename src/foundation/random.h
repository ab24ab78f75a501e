// Random numbers: Knuth's subtractive (lagged-difference) generator of 55 integers modulo
// 1,000,000,000 with lags 24 and 55, and MSRNG, the one source of the simulations, which
// turns a seed into a batch of approximately normal deviates (the sum of twelve uniforms
// minus 6) or, with the switch file "VEZEDI.KVP" (switch 12), draws from the histogram that
// file lists and saves the sample to "VEZEDI.FUM" in the simulated-paths layout.
//
// The integer arithmetic wraps in 32 bits as the original's does (the seed offset
// 2147483000 overflows for every seed above 647, and the seeding subtractions overflow for
// ordinary seeds), so it is done in uint32_t. A uniform is a table entry converted to single
// precision times 1e-9 (the product in double). The generator is made for seeds within
// [0, 1e9); MSRNG's offset puts every J outside that range, and for about one seed in
// fifteen (2957 is one) the warmed-up table keeps entries outside [0, 1e9), so uniforms fall
// outside [0, 1] and deviates are no longer bounded by 6 sqrt(VAR). The sequences are kept
// exactly as the original makes them; for other seeds (45, 700 ...) every uniform lies in
// [0, 1].
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Puts the private table of RANUNI back into its load state.
void reset_random_state();

// One refresh pass over the 55 entries of IA: IA(i) -= IA(i + 31) for i = 1..24, then
// IA(i) -= IA(i - 24) for i = 25..55, adding 1,000,000,000 to a negative difference.
// Returns 1.
int32_t RANREF(FVec<int32_t> IA);

// Fills IA (55 entries) from SEED and warms it up with twelve refresh passes.
void RANSEED(FVec<int32_t> IA, int32_t SEED);

// The next uniform from a private table. When ISEED <= 300 the table is seeded afresh from
// (ISEED mod 300) + 2147482000, which is stored back into ISEED. INDEX (the last entry used)
// is advanced; past 55 (or below 1) a refresh pass is made and INDEX restarts at 1.
double RANUNI(int32_t& ISEED, int32_t& INDEX);

// Fills X with deviates from a table IA (55 entries of work space) seeded afresh from
// J = int(SEED) + 2147483000 (32-bit wrap) at every call; the integer part of a seed beyond
// the 32-bit range is taken as the nearest 32-bit value (not-a-number as 0).
// Switch 12 off: X(1..N) := (twelve uniforms summed - 6) x sqrt(VAR); SEED is not changed.
// Switch 12 on: SEED := J, and SIMSET.NSIM draws are made (NSIM is first lowered to 10000;
// a negative count draws nothing; no more draws than X holds). Without "VEZEDI.KVP" they are
// normal deviates as above. With it, each draw picks a bin of the histogram by one uniform
// and falls uniformly inside it, and the draws are written to "VEZEDI.FUM".
// The histogram file holds a bin count and one record "W LO HI" per bin. At most 20 bins
// are read (the first 20 of a longer file). Bins with a weight that is not positive, or with
// a value that is not a finite number, are left out, so nothing is divided by a zero weight.
// The weights are taken relative to their total (counts such as 30, 50, 20 serve as well as
// 0.3, 0.5, 0.2): the uniform is scaled by the total before the bin is chosen, so weights
// adding up to exactly 1 give the draws the file describes as it stands. A bin record that
// cannot be read ends the list; a file with no usable bin gives normal deviates (and is still
// answered with "VEZEDI.FUM").
void MSRNG(int32_t N, double VAR, double& SEED, FVec<double> X, FVec<int32_t> IA);

}  // namespace qbx
