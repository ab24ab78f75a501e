#include "report/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void TABL() { not_built("TABL"); }

void INTEV(int32_t, HostArgsRecord&) { not_built("INTEV"); }

void PRTESIG(HostArgsRecord&) { not_built("PRTESIG"); }

}  // namespace qbx
