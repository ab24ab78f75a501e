#include "modelling/adjusted_series.h"

#include <algorithm>
#include <cmath>

#include "foundation/model_filter.h"
#include "foundation/power_transform.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "records/interval_series.h"
#include "report/adjusted_values.h"

namespace qbx {

namespace {

constexpr int32_t SITE_FILTER = 17;

// Work areas indexed by observation (fixed storage: no allocation per call).
FArray<double, MAXROW> SAVED_RESID;
FArray<double, MAXNOB> ADJUSTED;
FArray<double, MAXNOB> VALUES;
FArray<double, MAXNOB> CORRECTIONS;

// The observation in name columns 4-8 of an intervention input; 0 when they hold no number.
int32_t observation_of(const FChar<22>& name) {
    int32_t n = 0;
    bool digits = false;
    for (long i = 4; i <= 8; ++i) {
        const char c = name.c[i - 1];
        if (c == ' ' && !digits) continue;
        if (c < '0' || c > '9') return 0;
        n = 10 * n + (c - '0');
        digits = true;
    }
    return digits ? n : 0;
}

// The model filter over the current model and data: false (IER set) when it fails.
bool filter_runs() {
    const int32_t ns = DATSET.NSERIE;
    const int32_t nob = DATSET.NOB;
    ImmodelRecord& m = IMMODEL;
    MsexoutRecord& x = MSEXOUT;
    int32_t kb = 0;
    MSEX(FACTOR_FORM_PLAIN, EXPAND_FROM_MODEL, RWORK.from(RW_BETA), RWORK.from(RW_SE), ns, ns, expansion_model(m), kb,
         expansion_output(x), SITE_FILTER);
    if (IER) return false;
    const double c = m.ICONST != 0 ? m.CONVAL : 0.0;
    MSFILT(1, ns, std::min(x.MLOST + 1, nob), nob, nob, x.P0.view(), x.L0, x.P.flat(), x.LS.view(), MAXTERM, c,
           DATVAL.X.flat(), MAXROW, YW.view());
    return IER == 0;
}

// True when the adjusted series of the final model (FINAL_MODEL) or of the one before the
// parameter-constancy test loses the effect of interventions of KIND.
bool removed(const InterventionKind& kind, bool final_model) {
    switch (kind.adjusted) {
        case AdjustedRemoval::ALWAYS: return true;
        case AdjustedRemoval::BEFORE_CONSTANCY_TEST: return !final_model;
        case AdjustedRemoval::NEVER: return false;
    }
    return false;
}

// The adjusted series of the first NOB observations into ADJUSTED, VALUES and CORRECTIONS.
void compute(bool final_model, FVec<FChar<22>> names, int32_t ns, int32_t nob) {
    const long base = static_cast<long>(ns - 1) * DATSET.NOB;
    for (int32_t tt = 1; tt <= nob; ++tt) {
        double c = 0.0;
        for (int32_t k = 1; k < ns; ++k) {
            const FChar<22>& name = names(k);
            const InterventionKind* kind = kind_of_name(name.str());
            if (kind == nullptr || !removed(*kind, final_model)) continue;
            const int32_t n = observation_of(name);
            if (n < 1 || n > tt) continue;
            const double v = kind->value(tt, n, std::max(DATSET.IPERD, 1));
            if (v != 0.0) c -= v * IMMODEL.IM_PAR(1, k);
        }
        const double v = DATVAL.XRAW(base + tt);
        const double a = v + c;
        ADJUSTED(tt) = a;
        const bool kept = RUNCTL.IPOS == 1 && a < 0.0;
        VALUES(tt) = kept ? v : a;
        CORRECTIONS(tt) = kept ? 0.0 : c;
    }
}

}  // namespace

void adjusted_series(int32_t MODE, FVec<FChar<22>> NAMES) {
    if (ITRIGGER(SW_ROLLING) == 1) return;
    Trace t("ADJVAL-", 8, 8, "(I1)", {MODE});
    const int32_t ns = DATSET.NSERIE;
    const int32_t nob = std::min(DATSET.NOB, MAXNOB);
    if (interval_series_name(NAMES(1))) return;
    if (takes_power(IMMODEL.IM_PWR(ns, 1))) return;

    for (int32_t i = 1; i <= nob; ++i) SAVED_RESID(i) = YW(i);
    AdjustedValuesFiles files;
    if (!open_adjusted_values(MODE, NAMES, ns, files)) return;
    const bool filtered = filter_runs();
    // The rerun's residuals are not the stage's: put the stage's back.
    for (int32_t i = 1; i <= nob; ++i) YW(i) = SAVED_RESID(i);
    if (!filtered) {
        discard_adjusted_values(files);
        return;
    }
    compute(MODE == 1, NAMES, ns, nob);
    ADJVAL(files, AdjustedSeries{nob, ADJUSTED.view(), VALUES.view(), CORRECTIONS.view()}, NAMES, ns);
}

}  // namespace qbx
