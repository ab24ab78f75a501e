/*
 * Holds the shared detection values EVCAP and DETECT with their reset, plus detection entry points
 * that are not yet built, each of which only calls not_built with its own name.
 */
#include "detection/pending.h"

#include "detection/detection.h"
#include "foundation/placeholder.h"

namespace qbx {

int32_t EVCAP;
DetectionState DETECT;

void DetectionState::reset() {
    NOBR = 0;
    NTREND = 0;
    PASSKIND = 0;
    IVSWITCH = 0;
}

// Zeroes the intervention cap as well as DETECT's four words.
void reset_detection_state() {
    EVCAP = 0;
    DETECT.reset();
}

void MAXNV(int32_t&, int32_t) { not_built("MAXNV"); }

void PREAID(int32_t, int32_t) { not_built("PREAID"); }

void BBFOUT(int32_t, FVec<double>, int32_t, int32_t, int32_t, FVec<double>, double&, FVec<int32_t>, int32_t&,
            int32_t& NEV, FVec<int32_t>, FVec<int32_t>, FVec<double>, FVec<double>, FVec<double>, FVec<int32_t>,
            int32_t&, int32_t&, double&, int32_t, double&, double&, int32_t&, int32_t&, int32_t&, int32_t&) {
    // The event count is cleared before not_built runs, so a caller reading NEV sees zero events.
    NEV = 0;
    not_built("BBFOUT");
}

}  // namespace qbx
