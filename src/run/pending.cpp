#include "run/pending.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"

namespace qbx {

void WRPARAM(int32_t, HostArgsRecord&) { not_built("WRPARAM"); }

void DONE(int32_t) { not_built("DONE"); }

void MAKESCA(int32_t) { not_built("MAKESCA"); }

void next_origin(int32_t) { not_built("NEXTORIG"); }

// ---- The results step's echo file, history-and-forecast file, result copies and clean-up ----

void PARAMOUT(ParamoutPart, const HostArgsRecord&, int32_t, int32_t, int32_t, int32_t) { not_built("PARAMOUT"); }

void HISTFORE(const HostArgsRecord&, FVec<const double>, int32_t) { not_built("HISTFORE"); }

void copy_lite_model() { not_built("LITECOPY"); }

}  // namespace qbx
