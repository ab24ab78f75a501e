#include "modelling/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void BOTH1(int32_t&, int16_t*, int16_t*, int16_t*, int32_t&, int32_t&, int32_t&) {
    not_built("BOTH1");
}

void CONST(int32_t) { not_built("CONST"); }

}  // namespace qbx
