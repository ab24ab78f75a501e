#include "calendar/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void HOLM() { not_built("HOLM"); }

void RECONB(int32_t&, int32_t) { not_built("RECONB"); }

void GENDAY2(int32_t) { not_built("GENDAY2"); }

void THEXMAT() { not_built("THEXMAT"); }

void FINDLEAD() { not_built("FINDLEAD"); }

void GENDAY() { not_built("GENDAY"); }

}  // namespace qbx
