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

void reset_detection_state() {
    EVCAP = 0;
    DETECT.reset();
}


void ADDDE(int32_t, FVec<double>, FVec<FChar<22>>, int32_t, FVec<int32_t>, FVec<int32_t>, FVec<double>,
           int32_t& NEV) {
    NEV = 0;
    not_built("ADDDE");
}

void BDDDE(int32_t, FVec<double>, FVec<FChar<22>>, int32_t, double) { not_built("BDDDE"); }

void PRTAID(int32_t, double, int32_t, FVec<const int32_t>, FVec<const int32_t>, FVec<const double>,
            FVec<const double>, int32_t, FVec<const int32_t>, int32_t, int32_t& IDUP) {
    IDUP = 0;
    not_built("PRTAID");
}

}  // namespace qbx
