#include "run/pending.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"

namespace qbx {

void WRPARAM(int32_t, HostArgsRecord&) { not_built("WRPARAM"); }

void DONE(int32_t) { not_built("DONE"); }

void MAKESCA(int32_t) { not_built("MAKESCA"); }

void next_origin(int32_t) { not_built("NEXTORIG"); }

}  // namespace qbx
