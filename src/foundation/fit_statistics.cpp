#include "foundation/fit_statistics.h"

#include <algorithm>
#include <cmath>

#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/rptpage.h"
#include "records/tsayres.h"

namespace qbx {

namespace {

int32_t g_rsq_calls = 0;  // calls of RSQ in this call of the engine, shown in its trace name

}  // namespace

void reset_rsq_calls() { g_rsq_calls = 0; }

namespace {

FArray<double, MAXROW> g_unweighted;  // the residuals of a weighted estimation, weights taken out

// RSQ with the statistics of the fit (R, VARRES, ASOS) put into FIT rather than into RSQOUT.
void rsq_fit(Fit& FIT, int32_t N, int32_t K, double& VAR, double& SSR, double& SE, double& VARR, double& MEANR,
             double& SST, FVec<const double> RES, FVec<const double> Y) {
    ++g_rsq_calls;
    Trace t("RSQ", 4, 8, "(I5)", {g_rsq_calls});

    // Sum of squares about 0 over N - 1. A single residual still has its square: taken over
    // N - 1 = 0 it would read as a perfect fit.
    if (N <= 1) VARR = 0.0;
    SUMSQ(RES, 0, N, N == 1 ? 1 : N - 1, MEANR, SSR, VARR);
    if (N == 1) VARR = 0.0;
    if (IER != 0) {
        FIT.ASOS = SSR;
        return;
    }

    const int32_t d = N - K;
    if (d >= 1) {
        VAR = SSR / d;
        SE = std::sqrt(VAR) / static_cast<double>(std::sqrt(static_cast<float>(d)));
    } else {
        VAR = 0.0;
        SE = 0.0;
    }

    double ym = 0.0, yvar = 0.0;
    const int32_t ns = DATSET.NSERIE;
    const bool powered = ns >= 1 && ns <= MAXSLOT && takes_power(IMMODEL.IM_PWR(ns, 1));
    if (powered) {
        for (int32_t i = 1; i <= N; ++i) DATVAL.YWORK(i) = Y(i);
        SUMSQ(FVec<const double>(DATVAL.YWORK.data(), MAXROW), 1, N, N, ym, SST, yvar);
    } else {
        SUMSQ(Y, 1, N, N, ym, SST, yvar);
    }
    FIT.VARRES = VAR;
    FIT.ASOS = SSR;
    if (IER != 0) return;
    FIT.R = r_squared(SSR, SST);
}

}  // namespace

void RSQ(int32_t N, int32_t K, double& VAR, double& SSR, double& SE, double& VARR, double& MEANR,
         double& SST, FVec<const double> RES, FVec<const double> Y) {
    Fit fit = RSQOUT.value();
    rsq_fit(fit, N, K, VAR, SSR, SE, VARR, MEANR, SST, RES, Y);
    RSQOUT.store_statistics(fit.R, fit.VARRES, fit.ASOS);
}

void RSQ(int32_t N, int32_t K, double& VAR, double& SSR, double& SE, double& VARR, double& MEANR,
         double& SST, FVec<const double> RES, FVec<const double> Y, Fit& FIT) {
    rsq_fit(FIT, N, K, VAR, SSR, SE, VARR, MEANR, SST, RES, Y);
}

double r_squared(double SSR, double SST) {
    double R2 = SST != 0.0 ? 1.0 - SSR / SST : 0.0;
    if (std::fabs(R2) <= 1e-5) R2 = 0.0;
    if (SSR >= SST) R2 = 0.0;
    return R2;
}

Fit FITSTAT(const Fit& MODEL, int32_t N, FVec<const double> E, FVec<const double> Y, bool WEIGHTED) {
    Fit fit = MODEL;
    const int32_t mlost = MSEXOUT.MLOST;
    const int32_t first = mlost + 1;
    if (N < first) return fit;
    fit.IDFRES = std::max(N - fit.NPMOD - mlost, 0);
    if (fit.IDFRES == 0) return fit;
    // Residuals outside the caller's arrays cannot be read.
    if (first < E.lo() || first < Y.lo() || N > E.hi() || N > Y.hi() || N > MAXROW) return fit;
    FVec<const double> e = E;
    if (WEIGHTED) {
        // The weighted estimation leaves w e; a zero weight leaves the residual as it is.
        for (int32_t t = first; t <= N; ++t) {
            const double w = TSAYRES.WEIGHT(t);
            g_unweighted(t) = w > 0.0 ? E(t) / w : E(t);
        }
        e = g_unweighted.view();
    }
    const int32_t R = N - mlost;
    double var = 0.0, sos = 0.0, sem = 0.0, varr = 0.0, mean = 0.0, sst = 0.0;
    rsq_fit(fit, R, fit.NPMOD, var, sos, sem, varr, mean, sst, e.from(first), Y.from(first));
    return fit;
}

bool fit_stated(int32_t N, FVec<const double> E, const Fit& FIT) {
    if (TSAYRES.GLSFLAG == 1) return false;
    const int32_t first = MSEXOUT.MLOST + 1;
    if (N < first || FIT.IDFRES == 0) return false;
    // Residuals outside the caller's arrays cannot be read.
    if (first < E.lo() || N > E.hi()) return false;
    // A failed run of the statistics (a residual beyond 1e100) leaves nothing to state.
    return IER == 0;
}

AkaikeValue akaike_value(int32_t R, double SOS, int32_t NPMOD) {
    AkaikeValue a;
    a.variance = SOS / R;
    a.known = std::fabs(a.variance) > 0.0;
    if (!a.known) return a;
    a.lnvar = std::log(a.variance);
    a.penalty = 2 * NPMOD + 2;
    a.value = R * a.lnvar + a.penalty;
    return a;
}

void store_fit_aic(int32_t N, FVec<const double> E, Fit& FIT) {
    if (!fit_stated(N, E, FIT)) return;
    const AkaikeValue a = akaike_value(N - MSEXOUT.MLOST, FIT.ASOS, FIT.NPMOD);
    if (a.known) FIT.AICVAL = a.value;
    FIT.IEHSET = 1;
}

void store_fit_aic(int32_t N, FVec<const double> E) {
    Fit fit = RSQOUT.value();
    store_fit_aic(N, E, fit);
    RSQOUT.store_aic(fit.AICVAL, fit.IEHSET);
}

}  // namespace qbx
