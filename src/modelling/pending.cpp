#include "modelling/pending.h"
#include "modelling/stage_driver.h"

#include "foundation/placeholder.h"

namespace qbx {

void BOTH1(int32_t&, int16_t*, int16_t*, int16_t*, int32_t&, int32_t&, int32_t&) {
    not_built("BOTH1");
}

void CONST(int32_t) { not_built("CONST"); }

void BJMAIN(int32_t&, int32_t&, int32_t&, int32_t&, int32_t&, HostVec<int16_t>) { not_built("BJMAIN"); }

void DELSCR() {}

}  // namespace qbx
