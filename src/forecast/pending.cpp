#include "forecast/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

FutvalRecord FUTVAL;

void FutvalRecord::reset() { NEXTRA = 0; }

void LITESCOR(HostArgsRecord&) { not_built("LITESCOR"); }

void GETWU4() { not_built("GETWU4"); }

}  // namespace qbx
