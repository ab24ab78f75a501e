#include "calendar/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void HOLM() { not_built("HOLM"); }

void GENMON() { not_built("GENMON"); }

void GENDAY1(int32_t) { not_built("GENDAY1"); }

void GENDAY2(int32_t) { not_built("GENDAY2"); }

void GENMON1(int32_t) { not_built("GENMON1"); }

void WEEKINMO() { not_built("WEEKINMO"); }

void FINDLEAD() { not_built("FINDLEAD"); }

void GENDAY() { not_built("GENDAY"); }

}  // namespace qbx
