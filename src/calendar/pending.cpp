/*
 * Defines the lead search as a placeholder that logs itself as not built.
 */
#include "calendar/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void FINDLEAD() { not_built("FINDLEAD"); }

}  // namespace qbx
