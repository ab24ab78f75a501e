#include "model/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void MAKEBJ4(int32_t) { not_built("MAKEBJ4"); }

void HARD(int32_t, int32_t, int32_t&, HostVec<int16_t>) { not_built("HARD"); }

void PRESPEC(HostVec<int16_t>) { not_built("PRESPEC"); }

void PUTMOD(int32_t, std::string_view, int32_t, int32_t) { not_built("PUTMOD"); }

void GETMOD(int32_t, int32_t) { not_built("GETMOD"); }

void GETAPW(int32_t, int32_t) { not_built("GETAPW"); }

void PASS2MO(int32_t) { not_built("PASS2MO"); }

}  // namespace qbx
