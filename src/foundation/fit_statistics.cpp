#include "foundation/fit_statistics.h"

#include <cmath>

#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"

namespace qbx {

namespace {

int32_t g_rsq_calls = 0;  // calls of RSQ in this call of the engine, shown in its trace name

}  // namespace

void reset_rsq_calls() { g_rsq_calls = 0; }

void RSQ(int32_t N, int32_t K, double& VAR, double& SSR, double& SE, double& VARR, double& MEANR,
         double& SST, FVec<const double> RES, FVec<const double> Y) {
    ++g_rsq_calls;
    Trace t("RSQ", 4, 8, "(I5)", {g_rsq_calls});

    // Sum of squares about 0 over N - 1. A single residual still has its square: taken over
    // N - 1 = 0 it would read as a perfect fit.
    if (N <= 1) VARR = 0.0;
    SUMSQ(RES, 0, N, N == 1 ? 1 : N - 1, MEANR, SSR, VARR);
    if (N == 1) VARR = 0.0;
    if (IER != 0) {
        RSQOUT.ASOS = SSR;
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
    RSQOUT.VARRES = VAR;

    double ym = 0.0, yvar = 0.0;
    const int32_t ns = DATSET.NSERIE;
    const bool powered = ns >= 1 && ns <= MAXSLOT && std::fabs(IMMODEL.IM_PWR(ns, 1) - 1.0) >= 1e-4;
    if (powered) {
        for (int32_t i = 1; i <= N; ++i) DATVAL.YWORK(i) = Y(i);
        SUMSQ(FVec<const double>(DATVAL.YWORK.data(), MAXROW), 1, N, N, ym, SST, yvar);
    } else {
        SUMSQ(Y, 1, N, N, ym, SST, yvar);
    }
    if (IER != 0) {
        RSQOUT.ASOS = SSR;
        return;
    }

    double R2 = SST != 0.0 ? 1.0 - SSR / SST : 0.0;
    if (std::fabs(R2) <= 1e-5) R2 = 0.0;
    if (SSR >= SST) R2 = 0.0;
    RSQOUT.R = R2;
    RSQOUT.ASOS = SSR;
}

}  // namespace qbx
