#include "revision/root_without_last_observation.h"

#include <cmath>

#include "estimation/estimation_stage.h"
#include "estimation/report_switches.h"
#include "foundation/error_codes.h"
#include "foundation/trace.h"
#include "model/save_areas.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/series_run.h"
#include "records/tsayres.h"
#include "records/work_areas.h"

namespace qbx {

namespace {

constexpr int32_t SAFE_SITE = 3;        // the call site the save area traces
constexpr int32_t ESTIMATE_SITE = 702;  // the estimates' banner
constexpr double NOT_BELOW = 1.96;      // standard errors an estimate may lie below the bound
constexpr double INSIDE_START = 0.1;    // the tested coefficient's second start

struct Estimate {
    bool ok = false;
    double value = 0.0, se = 0.0, ss = 0.0;
};

// The current model estimated on observations 1..NOB-1 from the saved state, the coefficient
// at POS starting at START (or where the model has it, when START is not finite).
Estimate shorter_estimate(int32_t POS, double START) {
    SAFE(2, SAFE_SITE);
    DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE, n = d.NOB - 1;
    // Every series' observations 1..NOB-1, laid out in the file copy as a data set of that
    // length is.
    for (int32_t k = 1; k <= ns; ++k) {
        const long base = static_cast<long>(k - 1) * n;
        for (int32_t t = 1; t <= n; ++t) DATVAL.XRAW(base + t) = DATVAL.X(t, k);
    }
    d.NOB = n;
    if (std::isfinite(START)) IMMODEL.IM_PAR(POS, ns) = START;
    Fit side = RSQOUT.value();
    int32_t nres = 0, iout = 0;
    BJES(TSAYRES.GLSFLAG, nres, ESTIMATE_SITE, iout, side);
    Estimate e;
    e.value = IMMODEL.IM_PAR(POS, ns);
    e.se = IMMODEL.IM_SE(POS, ns);
    e.ss = side.ASOS;
    e.ok = IER == 0 && side.R < 1e29 && std::isfinite(e.value) && std::isfinite(e.se) && e.se >= 0.0 &&
           std::isfinite(e.ss);
    // A stop file met inside stays the run's; any other failure of the shorter estimate only
    // means that it says nothing.
    if (IER != ERR_STOP) IER = 0;
    return e;
}

}  // namespace

bool near_unit_without_last_observation(int32_t POS, double BOUND) {
    Trace t("ROOTLAST");
    RunctlRecord& r = RUNCTL;
    if (DATSET.NOB - 1 - IAAPTR - RSQOUT.NPMOD < 1 || IER != 0) return true;

    // The estimates leave no trace in the pass count, its cycle guard or the report switches.
    SAFE(1, SAFE_SITE);
    const int32_t pass = SERIESRUN.ESTPASS;
    const int32_t iprta = r.IPRTA, iprest = r.IPREST, iprfor = r.IPRFOR, ipres2 = r.IPRES2, iprfo1 = r.IPRFO1;
    const int32_t iest = r.IEST;
    quiet_report_switches();
    r.IEST = 1;
    // Two starts: where the model has the coefficient, and inside the region (from the value
    // under test the conditional sum of squares can hold an explosive minimum that the
    // observations before the last do not call for). The smaller sum of squares decides.
    Estimate best = shorter_estimate(POS, NAN);
    if (IER != ERR_STOP) {
        SERIESRUN.ESTPASS = pass;
        const Estimate inside = shorter_estimate(POS, INSIDE_START);
        if (inside.ok && (!best.ok || inside.ss < best.ss)) best = inside;
    }
    SERIESRUN.ESTPASS = pass;
    r.IPRTA = iprta;
    r.IPREST = iprest;
    r.IPRFOR = iprfor;
    r.IPRES2 = ipres2;
    r.IPRFO1 = iprfo1;
    r.IEST = iest;
    SAFE(2, SAFE_SITE);
    if (!best.ok) return true;
    return best.value + NOT_BELOW * best.se >= BOUND;
}

}  // namespace qbx
