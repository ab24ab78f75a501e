#include "modelling/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void CONST(int32_t) { not_built("CONST"); }

// The kinds of the second half of the stage that are not built yet carry the kind in their
// name, as the entry traces it.

namespace {
int32_t variance_request = 0;  // the pass the variance-test placeholder was asked for
}  // namespace

void variance_and_power_checks() { variance_request = not_built_restart("BJM2 006"); }

int32_t variance_pass_request() {
    const int32_t r = variance_request;
    variance_request = 0;
    return r;
}

void partial_residual_plots() { not_built("BJM2 007"); }

}  // namespace qbx
