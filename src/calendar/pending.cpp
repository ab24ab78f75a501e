#include "calendar/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void WEEKINMO() { not_built("WEEKINMO"); }

void FINDLEAD() { not_built("FINDLEAD"); }

}  // namespace qbx
