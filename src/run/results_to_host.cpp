#include "run/results_to_host.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"

namespace qbx {

void PARAM(HostArgsRecord&, int32_t) { not_built("PARAM"); }

}  // namespace qbx
