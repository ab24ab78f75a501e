#include "records/detection.h"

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

}  // namespace qbx
