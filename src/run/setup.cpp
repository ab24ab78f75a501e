#include "run/setup.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"

namespace qbx {

SetupEnd run_setup(SetupEntry) {
    not_built("RUNSETUP");
    return IER != 0 ? SetupEnd::ErrorExit : SetupEnd::Model;
}

}  // namespace qbx
