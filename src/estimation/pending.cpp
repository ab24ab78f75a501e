#include "estimation/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void KITCHSNK() { not_built("KITCHSNK"); }

void FINDSEAS(HostVec<int16_t>, int32_t, int32_t) { not_built("FINDSEAS"); }

}  // namespace qbx
