#include "estimation/regression_fits.h"

#include <algorithm>
#include <cmath>

#include "estimation/model_printing.h"
#include "estimation/nonlinear_ls.h"
#include "estimation/residuals.h"
#include "foundation/error_codes.h"
#include "foundation/fit_statistics.h"
#include "foundation/failure_handled.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/save_areas.h"
#include "records/tsayres.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "report/model_section.h"
#include "report/model_statistics.h"
#include "runtime/fortran.h"

namespace qbx {

namespace {

constexpr int32_t SITE_OLS = 451;         // the model report's site code of the printed fit
// Start values held in single precision, as the estimation has always started from them, for
// an output near 100 and inputs near 1 (carried to the data's units where they are set).
constexpr double kConstantStart = static_cast<double>(0.77f);
// A sum of squares above every reachable one: the first trial step is always accepted.
constexpr double kAnySum = 1e100;
// The weights handed to the estimation lie inside the perturbed residuals; being unweighted,
// the estimation never reads them.
constexpr int32_t kWeightsAt = RW_PERTURB_OLS + 150;

FVec<double> area(int32_t first, long n) { return FVec<double>(&RWORK(first), n); }

// Every input a single lag-0 coefficient with power 1 and offset 0; the constant on.
void regression_structure(int32_t ns) {
    ImmodelRecord& m = IMMODEL;
    m.IM_PWR(ns, 1) = 1.0;
    m.ICONST = 1;
    m.CONVAL = start_in_output_units(kConstantStart);
    for (int32_t k = 1; k < ns; ++k) {
        m.IM_NF(1, k) = 0;
        m.IM_NF(2, k) = 1;
        m.IM_NPF(1, k) = 1;
        m.IM_LAG(1, k) = 0;
        m.IM_PWR(k, 1) = 1.0;
        m.IM_PWR(k, 2) = 0.0;
        m.IM_PAR(1, k) = start_in_weight_units(START_AT_100, k);
    }
}

}  // namespace

void clear_fit_work_areas() {
    clear_rwork();
    for (int32_t i = 1; i <= MAXIWS; ++i) IWORK(i) = 0;
}

void clear_standard_errors(int32_t ns) {
    for (int32_t k = 1; k <= ns; ++k)
        for (int32_t i = 1; i <= MAXNP; ++i) IMMODEL.IM_SE(i, k) = 0.0;
}

bool fit_start_residuals(int32_t& F, int32_t& n, int32_t& NP, double& SOS, double& VAR) {
    const int32_t nob = DATSET.NOB;
    EFFIT(2, area(RW_BETA, MAXTNP), area(RW_SE, MAXTNP), DATSET.NSERIE, YW.view(), n, NP);
    if (IER != 0) return false;
    F = nob - n + 1;
    const int32_t count = nob - F + 1;
    double mean = 0.0;
    SUMSQ(count > 0 ? FVec<const double>(&YW(F), count) : FVec<const double>(), 0, count > 0 ? count : 0, n,
          mean, SOS, VAR);
    return IER == 0;
}

void fit_estimate(int32_t F, int32_t NP, double& SOS, double& VAR) {
    RunctlRecord& rc = RUNCTL;
    const int32_t nob = DATSET.NOB;
    const int32_t np = NP > 0 ? NP : 1;
    const long np2 = static_cast<long>(np) * np;
    const long zlen = static_cast<long>(nob) * np;
    const int64_t top = std::max<int64_t>(static_cast<int64_t>(RW_PERTURB_OLS) - 1 + zlen,
                                          static_cast<int64_t>(kWeightsAt) - 1 + nob);
    if (!rwork_reserve(top)) {
        IER = ERR_EST_REAL;
        return;
    }
    FVec<double> Z = area(RW_PERTURB_OLS, zlen);
    FVec<double> W = area(kWeightsAt, nob);
    SOS = kAnySum;
    ESTNLS({.MODE = NLS_FINAL_DERIVATIVES, .TOL1 = rc.PCTSS, .TOL2 = rc.PCTPAR, .M = rc.MAXIT, .NOB = nob,
            .NS = DATSET.NSERIE, .NP = NP, .IAAPTR = F, .E = YW.view(), .SOS = SOS, .VAR = VAR,
            .work = {.B = area(RW_BETA, MAXTNP), .S = area(RW_SE, MAXTNP), .C = area(RW_COV, np2),
                     .A = area(RW_CORR, np2), .D = area(RW_SCALE, MAXTNP), .G = area(RW_GRAD, MAXTNP),
                     .H = area(RW_STEP, MAXTNP), .Z = Z},
            .W = W, .IWT = 0, .IRPT = rc.effect_report});
}

double t_ratio(double b, double s) {
    if (!(std::fabs(s) > 0.0) || !std::isfinite(s)) return 0.0;
    const double r = std::fabs(b / s);
    return std::isfinite(r) ? r : 0.0;
}

void OLW() {
    Trace t("OLW");
    const int32_t ns = DATSET.NSERIE;
    clear_fit_work_areas();
    RUNCTL.IEST = 1;
    clear_standard_errors(ns);
    regression_structure(ns);

    int32_t f = 1, n = 0, np = 0;
    double sos = 0.0, var = 0.0;
    if (!fit_start_residuals(f, n, np, sos, var)) return;
    fit_estimate(f, np, sos, var);
    if (IER == ERR_STOP) return;
    // The ratios whatever the estimation left in IER, which stays as it set it.
    for (int32_t i = 1; i <= np && i <= MAXTNP; ++i) RWORK(RW_COV + i - 1) = t_ratio(RWORK(RW_BETA + i - 1), RWORK(RW_SE + i - 1));
}

void OLS(int32_t KIND, int32_t& POS, double& T2, double& SOS) {
    Trace t("OLS");
    DatsetRecord& d = DATSET;
    RunctlRecord& rc = RUNCTL;
    ImmodelRecord& m = IMMODEL;
    const bool add = POS != 0;
    if (!add) POS = 1;
    T2 = 0.0;
    // Room for the dummy first: a refusal changes nothing.
    if (add && d.NSERIE >= MAXSER) {
        IER = ERR_TOO_MANY_SERIES;
        return;
    }
    // Only a data set that was saved is restored.
    const bool saved = ITRIGGER(SW_ECM) != 1;
    if (saved) {
        DA2(1, da2_site::REGRESSION_SAVE);
        if (IER != 0) return;
    }
    for (int32_t k = 1; k <= d.NSERIE; ++k) {
        m.IM_ND(k) = 0;
        m.IM_NF(1, k) = 0;
        m.IM_NF(2, k) = 0;
    }
    clear_fit_work_areas();

    if (add) {
        // The output moves one column on; its old column receives the dummy.
        const int32_t ns = d.NSERIE, a = POS;
        for (int32_t t = 1; t <= d.NOB; ++t) {
            DATVAL.X(t, ns + 1) = DATVAL.X(t, ns);
            double v = 0.0;
            if (KIND == 1)
                v = t == a ? 1.0 : 0.0;
            else if (KIND == 2)
                v = t >= a ? 1.0 : 0.0;
            else
                v = MOD(t, a) == 0 ? 1.0 : 0.0;
            DATVAL.X(t, ns) = v;
        }
        d.NSERIE = ns + 1;
        d.ITYPE(0) = d.NSERIE - 1;
        d.ITYPE(ns) = 1;
        d.ITYPE(ns + 1) = 0;
        // The output's new slot carries its name and no structure of an earlier model.
        d.SERNAM(ns + 1) = d.SERNAM(ns);
        d.SERNAM(ns) = "DUMMY";
        m.IM_ND(ns + 1) = 0;
        m.IM_NF(1, ns + 1) = 0;
        m.IM_NF(2, ns + 1) = 0;
        m.IM_LEAD(ns + 1) = 0;
        m.IM_PWR(ns + 1, 2) = 0.0;
    }
    const int32_t ns = d.NSERIE;
    regression_structure(ns);
    rc.MAXIT = 100;
    rc.PCTSS = 0.0;
    rc.PCTPAR = 0.0;
    rc.IEST = 1;
    clear_standard_errors(ns);

    int32_t f = 1, n = 0, np = 0;
    double var = 0.0;
    const bool ready = fit_start_residuals(f, n, np, SOS, var);
    if (IER == ERR_STOP) return;
    if (ready) {
        fit_estimate(f, np, SOS, var);
        if (IER == ERR_STOP) return;
        if (IER == 0) {
            rc.IPREST = 1;
            rc.IPRES2 = 1;
            rc.IPRES3 = 1;
            int32_t nres = n;
            if (TSAYRES.GLSFLAG != 1) RSQOUT.store(FITSTAT(RSQOUT.value(), d.NOB, YW.view(), DATVAL.X.col(ns), false));
            store_fit_aic(d.NOB, YW.view());
            PRTEH(1, 0, ns, nres, d.NOB, np, YW.view(), DATVAL.X.col(ns), f, prteh_kind::ESTIMATION);
            T2 = t_ratio(m.IM_PAR(1, 1), m.IM_SE(1, 1));
            T2 *= T2;
            print_model_section(prm_kode::ESTIMATED, ns, m, SITE_OLS);
        }
    }
    if (saved) {
        // The restore runs whatever failed before it; the failure stays the routine's result.
        const int32_t ier = IER;
        failure_handled(Boundary::Cleanup);
        // The saved data set brings back the counts, names, types, raw values and future rows,
        // not the history rows of X: the output's history goes back to its own column here.
        if (add)
            for (int32_t t = 1; t <= d.NOB; ++t) DATVAL.X(t, ns - 1) = DATVAL.X(t, ns);
        DA2(2, da2_site::REGRESSION_RESTORE);
        if (ier != 0) IER = ier;
    }
}

}  // namespace qbx
