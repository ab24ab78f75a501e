/*
 * Defines RDA3, whose body only passes the name "RDA3" to not_built.
 */
#include "input/pending.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"

namespace qbx {

void RDA3(HostArgsRecord&, int32_t&, int32_t) { not_built("RDA3"); }

}  // namespace qbx
