#include "run/pending.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"

namespace qbx {

void WRPARAM(int32_t, HostArgsRecord&) { not_built("WRPARAM"); }

void DONE(int32_t) { not_built("DONE"); }

void PARAM(HostArgsRecord&, int32_t) { not_built("PARAM"); }

void MAKESCA(int32_t) { not_built("MAKESCA"); }

SetupEnd run_setup(SetupEntry) {
    not_built("RUNSETUP");
    return IER != 0 ? SetupEnd::ErrorExit : SetupEnd::Model;
}

void next_origin(int32_t) { not_built("NEXTORIG"); }

}  // namespace qbx
