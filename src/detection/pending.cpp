#include "detection/pending.h"

namespace qbx {

int32_t EVCAP;

void reset_detection_state() { EVCAP = 0; }

}  // namespace qbx
