#include "run/pending.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"

namespace qbx {

// ---- The results step ----

void copy_lite_model() { not_built("LITECOPY"); }

}  // namespace qbx
