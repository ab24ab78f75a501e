// The user's maximum lag of transfer-function identification, "MAXLAG.KVP": one whole number
// read list-directed while its switch (60) is on.
#pragma once

#include <cstdint>

namespace qbx {

// The largest maximum lag of transfer-function identification a file may set: with the lag
// file the numerator of an input may reach lags 0 to the maximum lag, and a factor holds at
// most MAXNP (51) coefficients. A negative lag means nothing.
constexpr int32_t MAXLAG_LIMIT = 50;
constexpr bool maxlag_in_range(int32_t lag) { return lag >= 0 && lag <= MAXLAG_LIMIT; }

// Sets MAXLAG (and MAXLAG_FILE) from "MAXLAG.KVP" when switch 60 is on. A file without a whole number, or with
// a lag outside 0 to 50 (the numerator of an input reaches lags 0 to the maximum lag, and a
// factor holds 51 coefficients), leaves MAXLAG as it is and says so in the run log. The file
// is read on a unit of the pool, so a caller's open units are never touched; never sets IER.
void read_maxlag_file();

}  // namespace qbx
