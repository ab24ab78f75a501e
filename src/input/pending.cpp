#include "input/pending.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"

namespace qbx {

void RDA3(HostArgsRecord&, int32_t&, int32_t) { not_built("RDA3"); }

// As the preparation does with the sparse model's own code: 2149 (set here by a test's
// error hook) means the forecasts are made, and is cleared; another code is an error.
void PRESPAR(int32_t& OUT) {
    OUT = 0;
    not_built("PRESPAR");
    if (IER == 2149) {
        IER = 0;
        OUT = 1;
    } else if (IER != 0) {
        OUT = 2;
    }
}

}  // namespace qbx
