// The limit on the interventions one detection call may add to the model of the output series.
#include <algorithm>
#include <cstdint>

#include "detection/detection.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/runctl.h"

namespace qbx {

void MAXNV(int32_t& LIMIT, int32_t CALLTAG) {
    Trace t("MAXNV", 6, 8, "(I3)", {CALLTAG});
    RunctlRecord& r = RUNCTL;
    int32_t np = 0;
    NPAZ(np, npaz_site::DETECTION_LIMIT);
    const int32_t nob = DATSET.NOB;
    // 0.4 x NOB in single precision, truncated.
    int32_t d = static_cast<int32_t>(0.4f * static_cast<float>(nob));
    d = std::min({d, r.MAXOUT, nob - np - 3, MAXTNP - np, MAXSER - (DATSET.NSERIE - 1)});
    if (d < 0) d = 0;
    LIMIT = d;
    r.MAXOUT = d;
    if (d == 0) {
        r.ISSUF = 0;
        r.IDSUF = 0;
        r.IPULSE = 0;
        r.ISTEP = 0;
        r.ISPULS = 0;
        r.ITREND = 0;
    }
}

}  // namespace qbx
