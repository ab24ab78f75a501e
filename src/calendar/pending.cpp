#include "calendar/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void RECONB(int32_t&, int32_t) { not_built("RECONB"); }

void FINDLEAD() { not_built("FINDLEAD"); }

}  // namespace qbx
