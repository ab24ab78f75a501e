/*
 * Carries out steps several stage blocks share: a stepdown that reports a removal by comparing
 * model counts before and after, an estimation that reports success through IER, a constant-only
 * fallback that tries keeping the differencing first, and the residual variance.
 */
#include "modelling/stage_support.h"

#include <algorithm>

#include "estimation/estimation_stage.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/start_values.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/series_run.h"
#include "records/tsayres.h"
#include "records/work_areas.h"
#include "revision/necessity_stepdown.h"

namespace qbx {

bool stepdown(int32_t site, double crit) {
    bool structure = false;
    return stepdown(site, crit, structure);
}

bool stepdown(int32_t site, double crit, bool& structure) {
    CNTPAR();
    const int32_t np = RSQOUT.NPMOD;
    const int32_t ns = DATSET.NSERIE;
    double tcon = 0.0;
    int32_t mscall = 0;
    BJDCN(RUNCTL.INEC, RUNCTL.IPRTA, crit, 0, SERIESRUN.IAGAIN, DATSET.SERNAM.view(), tcon, mscall, site);
    structure = mscall != 0;
    NPAZ(site);
    // A removal shows as a change of NPMOD or NSERIE from before the stepdown; e.g. NPMOD 5 then 4
    // gives true.
    return RSQOUT.NPMOD != np || DATSET.NSERIE != ns;
}

bool estimate(int32_t site) {
    SeriesRunRecord& s = SERIESRUN;
    s.ESTCALL = site;
    BJES(TSAYRES.GLSFLAG, s.NRES, site, s.IAGAIN);
    return IER == 0;
}

bool constant_fallback(int32_t site) {
    ImmodelRecord& m = IMMODEL;
    // The constant alone, starting at 0.1 for data near 100 in the output's units (taken
    // after ACON1 has set the output's power to 1).
    const auto constant_alone = [] {
        ACON1(0.1);
        IMMODEL.CONVAL = start_in_output_units(0.1);
    };
    // The differencing lags are saved because constant_alone leaves the output undifferenced; they
    // are put back for the first try.
    const int32_t nd = std::min(m.IM_ND(1), MAXDIF);
    int32_t dlag[MAXDIF] = {};
    for (int32_t i = 1; i <= nd; ++i) dlag[i - 1] = m.IM_DLAG(i, 1);
    constant_alone();
    failure_handled(Boundary::Fallback);
    if (nd > 0) {
        m.IM_ND(1) = nd;
        for (int32_t i = 1; i <= nd; ++i) m.IM_DLAG(i, 1) = dlag[i - 1];
        // A stop ends the fallback at once rather than trying the undifferenced model.
        if (estimate(site) || IER == ERR_STOP) return IER == 0;
        constant_alone();
        failure_handled(Boundary::Fallback);
    }
    return estimate(site);
}

double residual_variance() {
    const int32_t n = SERIESRUN.NRES;
    // IAAPTR below 1 means no residuals are placed.
    if (n < 1 || IAAPTR < 1) return 0.0;
    double ss = 0.0;
    for (int32_t t = IAAPTR; t <= DATSET.NOB; ++t) ss += YW(t) * YW(t);
    return ss / n;
}

}  // namespace qbx
