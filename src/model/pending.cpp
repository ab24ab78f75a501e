#include "model/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void MAKEBJ4(int32_t) { not_built("MAKEBJ4"); }

void PUTMOD(int32_t, std::string_view, int32_t, int32_t) { not_built("PUTMOD"); }

}  // namespace qbx
