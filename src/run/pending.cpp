#include "run/pending.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"

namespace qbx {


void MAKESCA(int32_t) { not_built("MAKESCA"); }

void next_origin(int32_t) { not_built("NEXTORIG"); }

}  // namespace qbx
