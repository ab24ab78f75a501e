#include "model/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void NAMECHEK() { not_built("NAMECHEK"); }

void FASTFOR1() { not_built("FASTFOR1"); }

}  // namespace qbx
