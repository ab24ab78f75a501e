#include "modelling/stage_support.h"

#include "estimation/estimation_stage.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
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
    const int32_t np = NPMOD;
    const int32_t ns = DATSET.NSERIE;
    double tcon = 0.0;
    int32_t mscall = 0;
    BJDCN(RUNCTL.INEC, RUNCTL.IPRTA, crit, 0, SERIESRUN.IAGAIN, DATSET.SERNAM.view(), tcon, mscall, site);
    structure = mscall != 0;
    NPAZ(NPMOD, site);
    return NPMOD != np || DATSET.NSERIE != ns;
}

bool estimate(int32_t site) {
    SeriesRunRecord& s = SERIESRUN;
    s.ESTCALL = site;
    BJES(TSAYRES.GLSFLAG, s.NRES, NPMOD, site, s.IAGAIN);
    return IER == 0;
}

double residual_variance() {
    const int32_t n = SERIESRUN.NRES;
    if (n < 1 || IAAPTR < 1) return 0.0;
    double ss = 0.0;
    for (int32_t t = IAAPTR; t <= DATSET.NOB; ++t) ss += YW(t) * YW(t);
    return ss / n;
}

}  // namespace qbx
