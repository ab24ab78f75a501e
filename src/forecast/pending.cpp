#include "forecast/pending.h"

#include "foundation/placeholder.h"

namespace qbx {


}  // namespace qbx
