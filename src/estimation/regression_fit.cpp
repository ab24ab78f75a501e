// The all-inputs regression (see regression_fit.h).
#include "estimation/regression_fit.h"

#include <cmath>

#include "estimation/nonlinear_ls.h"
#include "estimation/residuals.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/work_areas.h"

namespace qbx {

// Sets every input to one lag-0 coefficient, gets the start residuals from EFFIT, then estimates
// unweighted with ESTNLS in mode 1; RW_COV ends up holding the ratios rather than the covariances.
void OLW() {
    Trace t("OLW");
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    ImmodelRecord& m = IMMODEL;
    clear_rwork();
    for (int32_t i = 1; i <= MAXIWS; ++i) IWORK(i) = 0;
    r.IEST = 1;
    const int32_t ns = d.NSERIE;
    for (int32_t k = 1; k <= ns; ++k)
        for (int32_t j = 1; j <= MAXNP; ++j) m.IM_SE(j, k) = 0.0;
    m.ICONST = 1;
    m.CONVAL = static_cast<double>(0.77f);
    // Slots 1 to ns - 1 are the inputs; slot ns is the output, whose only change here is its power
    // of 1.
    for (int32_t k = 1; k < ns; ++k) {
        m.IM_NF(1, k) = 0;
        m.IM_NF(2, k) = 1;
        m.IM_NPF(1, k) = 1;
        m.IM_LAG(1, k) = 0;
        m.IM_PAR(1, k) = static_cast<double>(0.1f);
        m.IM_PWR(k, 1) = 1.0;
        m.IM_PWR(k, 2) = 0.0;
    }
    m.IM_PWR(ns, 1) = 1.0;

    const int32_t nob = d.NOB;
    // The reservation reaches the end of the perturbed-residual area, NOB times MAXTNP values from
    // RW_PERTURB_OLS; if it fails, IER 66 ends the fit before any estimate.
    if (!rwork_reserve(static_cast<int64_t>(RW_PERTURB_OLS) - 1 + static_cast<int64_t>(nob) * MAXTNP)) {
        IER = 66;
        return;
    }
    auto area = [](int32_t first, long n) { return FVec<double>(&RWORK(first), n); };
    FVec<double> B = area(RW_BETA, MAXTNP);
    FVec<double> S = area(RW_SE, MAXTNP);
    int32_t n = 0, np = 0;
    EFFIT(2, B, S, ns, YW.view(), n, np);
    if (IER != 0) return;
    // The index of the first residual that counts: for example NOB 120 and n 108 give first 13, so
    // YW(13..120).
    const int32_t first = nob - n + 1;
    // With nothing to estimate, it returns with IER unchanged and leaves the ratios unwritten.
    if (n < 1 || np < 1 || first < 1) return;
    double mean = 0.0, sos = 0.0, var = 0.0;
    // Only var is kept for ESTNLS; sos is overwritten next.
    SUMSQ(YW.from(first), 0, n, n, mean, sos, var);
    if (IER != 0) return;
    sos = 1e100;  // the first trial step is always accepted
    const long np2 = static_cast<long>(np) * np;
    int32_t report = RUNCTL.effect_report;
    ESTNLS(1, r.PCTSS, r.PCTPAR, r.MAXIT, nob, ns, np, first, YW.view(), sos, var, B, S, area(RW_COV, np2),
           area(RW_CORR, np2), area(RW_SCALE, MAXTNP), area(RW_GRAD, MAXTNP), area(RW_STEP, MAXTNP),
           area(RW_PERTURB_OLS, static_cast<long>(nob) * np), area(RW_PERTURB_OLS + 150, nob), 0, report);
    // The ratios, whatever the estimation left in IER; a zero standard error gives no ratio.
    for (int32_t i = 1; i <= np; ++i) RWORK(RW_COV + i - 1) = S(i) != 0.0 ? std::fabs(B(i) / S(i)) : 0.0;
}

}  // namespace qbx
