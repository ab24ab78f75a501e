/*
 * Defines LITE as a placeholder that ignores its variances and passes only its name to not_built.
 */
#include "model/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void LITE(FVec<double>) { not_built("LITE"); }

}  // namespace qbx
