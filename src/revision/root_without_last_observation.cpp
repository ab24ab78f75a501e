#include "revision/root_without_last_observation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "estimation/estimation_stage.h"
#include "estimation/report_switches.h"
#include "foundation/admissibility.h"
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

constexpr int32_t ESTIMATE_SITE = 702;  // the estimates' banner
constexpr int32_t REGION_SITE = 702;    // the region check's call site
constexpr double NOT_BELOW = 1.96;      // standard errors an estimate may lie below the bound
constexpr double INSIDE_START = 0.1;    // the factor's first coefficient at the second start
constexpr double LAST_STEP = 3.0;       // standard deviations of the earlier steps a last step stands out by

struct Estimate {
    bool ok = false;
    bool root = true;  // the factor makes the root on the shorter sample
    double ss = 0.0;
};

int32_t first_position(int32_t F) {
    int32_t pos = 1;
    for (int32_t g = 1; g < F; ++g) pos += IMMODEL.IM_NPF(g, DATSET.NSERIE);
    return pos;
}

// The current model estimated on observations 1..NOB-1 from the saved state; with INSIDE the
// factor's coefficients start inside the region (the first at 0.1, the others at 0). SIGN is
// the sign of a single coefficient on the whole sample: a root is measured in its direction.
Estimate shorter_estimate(int32_t F, double BOUND, bool INSIDE, double SIGN) {
    SAFE(2, safe_site::ROOT_CHECK);
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = d.NSERIE, n = d.NOB - 1;
    // Every series' observations 1..NOB-1, laid out in the file copy as a data set of that
    // length is.
    for (int32_t k = 1; k <= ns; ++k) {
        const long base = static_cast<long>(k - 1) * n;
        for (int32_t t = 1; t <= n; ++t) DATVAL.XRAW(base + t) = DATVAL.X(t, k);
    }
    d.NOB = n;
    const int32_t pos = first_position(F), count = m.IM_NPF(F, ns);
    if (INSIDE)
        for (int32_t i = 0; i < count; ++i) m.IM_PAR(pos + i, ns) = i == 0 ? INSIDE_START : 0.0;
    Fit side = RSQOUT.value();
    int32_t nres = 0, iout = 0;
    BJES(TSAYRES.GLSFLAG, nres, ESTIMATE_SITE, iout, side);
    Estimate e;
    e.ss = side.ASOS;
    e.ok = IER == 0 && side.R < 1e29 && std::isfinite(e.ss) && m.IM_NPF(F, ns) == count;
    for (int32_t i = 0; i < count && e.ok; ++i)
        e.ok = std::isfinite(m.IM_PAR(pos + i, ns)) && std::isfinite(m.IM_SE(pos + i, ns)) && m.IM_SE(pos + i, ns) >= 0.0;
    if (e.ok && count == 1) {
        e.root = SIGN * m.IM_PAR(pos, ns) + NOT_BELOW * m.IM_SE(pos, ns) >= BOUND;
    } else if (e.ok) {
        FArray<int32_t, MAXFAC> flags{};
        first_rejected_output_factor(flags, REGION_SITE);
        e.root = flags(F) == 1;
    }
    // A stop file met inside stays the run's; any other failure of the shorter estimate only
    // means that it says nothing.
    if (IER != ERR_STOP) IER = 0;
    return e;
}

}  // namespace

bool root_lag_asked(int32_t L) {
    const int32_t per = DATSET.IPERD;
    return L > 1 && (per <= 1 || L % per != 0);
}

bool last_step_stands_out() {
    const int32_t n = DATSET.NOB, ns = DATSET.NSERIE;
    if (n < 4) return false;
    // The earlier steps' mean and standard deviation (steps 2..n-1), about their mean so that
    // a drift is no step of its own.
    double mean = 0.0;
    for (int32_t t = 2; t < n; ++t) mean += DATVAL.X(t, ns) - DATVAL.X(t - 1, ns);
    mean /= n - 2;
    double ss = 0.0;
    for (int32_t t = 2; t < n; ++t) {
        const double d = DATVAL.X(t, ns) - DATVAL.X(t - 1, ns) - mean;
        ss += d * d;
    }
    const double sd = std::sqrt(ss / (n - 3));
    const double last = DATVAL.X(n, ns) - DATVAL.X(n - 1, ns) - mean;
    return sd > 0.0 && std::fabs(last) > LAST_STEP * sd;
}

bool root_stands_without_last_observation(int32_t F, double BOUND) {
    Trace t("ROOTLAST");
    RunctlRecord& r = RUNCTL;
    if (DATSET.NOB - 1 - IAAPTR - RSQOUT.NPMOD < 1 || IER != 0) return true;
    if (F < 1 || F > IMMODEL.IM_NF(1, DATSET.NSERIE)) return true;

    // The estimates leave no trace in the pass count, its cycle guard or the report switches.
    SAFE(1, safe_site::ROOT_CHECK);
    const int32_t pass = SERIESRUN.ESTPASS;
    const int32_t iprta = r.IPRTA, iprest = r.IPREST, iprfor = r.IPRFOR, ipres2 = r.IPRES2, iprfo1 = r.IPRFO1;
    const int32_t iest = r.IEST;
    // What the save area does not put back as it was: the residuals of the current model, which
    // the shorter estimates overwrite (a caller that keeps the model reports its fit from
    // them), and the series as the model reads them, which the save area restores from the
    // file copy, the raw values (under a power transform the model would go on from raw
    // values read as transformed ones).
    const int32_t nob = DATSET.NOB, series = DATSET.NSERIE;
    const std::vector<double> residuals(&YW(1), &YW(1) + nob);
    std::vector<double> values(static_cast<size_t>(series) * nob);
    for (int32_t k = 1; k <= series; ++k) std::copy_n(&DATVAL.X(1, k), nob, values.begin() + static_cast<long>(k - 1) * nob);
    quiet_report_switches();
    r.IEST = 1;
    // From the value under test the conditional sum of squares can hold an explosive minimum
    // that the observations before the last do not call for: the start inside the region
    // finds the other one.
    const double sign = IMMODEL.IM_PAR(first_position(F), DATSET.NSERIE) < 0.0 ? -1.0 : 1.0;
    Estimate best = shorter_estimate(F, BOUND, false, sign);
    if (IER != ERR_STOP) {
        SERIESRUN.ESTPASS = pass;
        const Estimate inside = shorter_estimate(F, BOUND, true, sign);
        if (inside.ok && (!best.ok || inside.ss < best.ss)) best = inside;
    }
    SERIESRUN.ESTPASS = pass;
    r.IPRTA = iprta;
    r.IPREST = iprest;
    r.IPRFOR = iprfor;
    r.IPRES2 = ipres2;
    r.IPRFO1 = iprfo1;
    r.IEST = iest;
    SAFE(2, safe_site::ROOT_CHECK);
    std::copy(residuals.begin(), residuals.end(), &YW(1));
    for (int32_t k = 1; k <= series; ++k) std::copy_n(values.begin() + static_cast<long>(k - 1) * nob, nob, &DATVAL.X(1, k));
    return !best.ok || best.root;
}

}  // namespace qbx
