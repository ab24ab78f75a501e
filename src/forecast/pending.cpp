#include "forecast/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void LITESCOR(HostArgsRecord&) { not_built("LITESCOR"); }

}  // namespace qbx
