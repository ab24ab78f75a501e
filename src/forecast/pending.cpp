#include "forecast/pending.h"

#include "foundation/placeholder.h"

namespace qbx {








void BJMAINS() { not_built("BJMAINS"); }

void VEZEDI() { not_built("VEZEDI"); }

void FAMILY() { not_built("FAMILY"); }

}  // namespace qbx
