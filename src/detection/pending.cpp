#include "detection/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

int32_t EVCAP;

void reset_detection_state() { EVCAP = 0; }

void MAXNV(int32_t&, int32_t) { not_built("MAXNV"); }

void PREAID(int32_t, int32_t) { not_built("PREAID"); }

}  // namespace qbx
