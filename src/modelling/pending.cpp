#include "modelling/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

// The kinds of the second half of the stage that are not built yet carry the kind in their
// name, as the entry traces it.

void partial_residual_plots() { not_built("BJM2 007"); }

}  // namespace qbx
