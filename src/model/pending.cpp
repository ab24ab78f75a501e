#include "model/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void LITE(FVec<double>) { not_built("LITE"); }

void NAMECHEK() { not_built("NAMECHEK"); }

void FASTFOR1() { not_built("FASTFOR1"); }

}  // namespace qbx
