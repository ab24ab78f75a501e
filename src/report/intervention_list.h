// The interventions of the final model as results: the report lines "INTRVENT.HTM" with the
// host's intervention vector, the sorted pulse list "<series>.OUT", and the per-kind lists
// "<series>.003", ".004" and ".005".
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// The intervention inputs (names beginning "I~") of the data set. KODE 2: one 144-character
// line per intervention in "INTRVENT.HTM"; XINTERV receives five values per intervention in
// input order (kind code 1 pulse, 2 level shift, 3 seasonal pulse, 4 time trend, -9999 any
// other letter; the observation number of the name; the year and period of that observation;
// the effect to four significant digits), MODELP(4) five times their number and MODELP(7)
// NOB; unless "NOAUX.KVP" is set, the pulses sorted by effect in "<series>.OUT". KODE 3, 4, 5:
// the detected pulses, level shifts or seasonal pulses in "<series>.003", ".004" or ".005".
// The dates are reckoned from the data start saved at import (PROP0), the data set's own
// start when none was saved; the data set is not changed. Returns true when it dated the
// interventions, that is when its file opened: the results step reckons its later dates from
// the saved start and puts the data set's start back there (restore_saved_start) on that
// return. Does nothing under "ROLLING.KVP" or without intervention inputs (false). Sets no IER.
bool INTEV(int32_t KODE, HostArgsRecord& A);

// What INTEV lists (KODE).
namespace intev_kode {
constexpr int32_t INTERVENTIONS = 2;        // every intervention: "INTRVENT.HTM" and the host's values
constexpr int32_t PULSES = 3;               // the detected pulses: "<series>.003"
constexpr int32_t LEVEL_SHIFTS = 4;         // the detected level shifts: "<series>.004"
constexpr int32_t SEASONAL_PULSES = 5;      // the detected seasonal pulses: "<series>.005"
}  // namespace intev_kode

}  // namespace qbx
