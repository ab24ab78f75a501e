// The checks of the final model's assumptions (kind 6 of the second half of the stage): the
// test for a change in the residual variance, with a weighted re-estimation (and detection
// again under the weights) when it finds one; otherwise the check whether the output needs a
// power transformation.
#include "modelling/variance_checks.h"

#include <cmath>

#include "detection/detection.h"
#include "estimation/estimation_stage.h"
#include "estimation/power_check.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/save_areas.h"
#include "model/save_areas.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/forecast_counts.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/line_plot.h"
#include "report/page.h"
#include "revision/variance_change.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t STAGE_ASSUMPTIONS = 5;

void report(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }

// Under "ALLIN.KVP" a distributed-lag input (a name beginning "M_DYN" or "DYN", its lag
// count in name columns 7-8 or 5-6) with a lag count switches the variance test off.
void distributed_lag_inputs() {
    RunctlRecord& r = RUNCTL;
    for (int32_t i = 1; i <= DATSET.NSERIE - 1; ++i) {
        const FChar<22>& name = DATSET.SERNAM(i);
        uwrite(UNITS.LOGU, "(200A)", {std::string_view(" IN BJMAIN2 ALLIN.KVP IS IN EFFECT ")});
        if (name.sub(1, 5) == "M_DYN" || name.sub(1, 3) == "DYN") {
            const int32_t len = static_cast<int32_t>(name.trim().size());
            uwrite_list(UNITS.LOGU, {len});
            // Two columns that are not digits read as no lag count.
            int32_t lag = 0;
            const long first = len == 8 ? 7 : 5;
            if (read_internal(name.sub(first, first + 1), "(I2)", {lag}) != IO_OK) lag = 0;
            uwrite_list(UNITS.LOGU, {lag});
            if (lag > 50) lag = 50;
            uwrite_list(UNITS.LOGU, {lag});
            if (lag != 0) r.IVARCH = 0;
        } else {
            uwrite(UNITS.LOGU, "(200A)", {std::string_view(" ILAGQ = 0")});
        }
        uwrite_list(UNITS.LOGU, {r.IVARCH});
    }
}

bool has_intervention_input() {
    for (int32_t k = 1; k <= DATSET.NSERIE - 1; ++k)
        if (intervention_name(DATSET.SERNAM(k).str())) return true;
    return false;
}

// The sites of estimate, handed to the estimation stage.
constexpr int32_t EST_WEIGHTED = 337;     // the model under the variance weights, to convergence
constexpr int32_t EST_DETECTED = 386;     // the model after detection in the variance checks

void estimate(int32_t site) {
    RunctlRecord& r = RUNCTL;
    SERIESRUN.ESTCALL = site;
    r.IPRES2 = 1;
    r.IPRES3 = 1;
    int32_t n = SERIESRUN.NRES, np = 0, iout = 0;
    BJES(TSAYRES.GLSFLAG, n, np, site, iout);
}

// The model is estimated with the weights of the variance changes found: reported, and
// detection runs again under the weights when it ran before and found nothing yet.
void weighted_model() {
    RunctlRecord& r = RUNCTL;
    const int32_t nob = DATSET.NOB;
    TSAYRES.GLSFLAG = 1;
    // The forecast rows carry the weight of the last observation.
    const int32_t last = nob + DATSET.NF + FUTVAL.NEXTRA;
    for (int32_t t = nob + 1; t <= last && t <= MAXROW; ++t) TSAYRES.WEIGHT(t) = TSAYRES.WEIGHT(nob);
    report("  THE TSAY TEST SUGGESTS THE NEED FOR GLS !    ");
    if (ITRIGGER(SW_SAVEMOD) == 1) {
        report(" SINCE TSAY WEIGHTS ARE NEEDED, THE SAVED MODEL WILL NOT BE SUFFICIENT");
        report(" AS THE TSAY WEIGHTS ARE NOT SAVED.");
        ITRIGGER(SW_SAVEMOD) = 0;
    }
    if (has_intervention_input()) return;
    if (SERIESRUN.IEDONE != 1 || r.ITFID != 1) return;
    const int32_t cap = static_cast<int32_t>(0.3f * static_cast<float>(nob));
    if (cap < EVCAP) EVCAP = cap;
    r.IDSUF = 1;
    if (IENGIN == 0 && SERIESRUN.NRES <= 30)
        r.CLDS = static_cast<double>(SERIESRUN.NRES <= 20 ? 0.4f : 0.2f);
    PREAID(preaid_kind::VARIANCE_CHECKS, 1);
    if (IER != 0) return;
    SERIESRUN.IEDONE = 1;
    r.IDSUF = 2;
    forget_pass_signature();
    if (IDEBUG != 0) report(" CALIBRATING  AT 16");
    estimate(EST_DETECTED);
}

}  // namespace

void variance_and_power_checks() {
    Trace tr("BJM2 006");
    RunctlRecord& r = RUNCTL;
    const int32_t out = DATSET.NSERIE, nob = DATSET.NOB;
    if (ITRIGGER(SW_ALLIN) == 1) distributed_lag_inputs();
    if (takes_power(IMMODEL.IM_PWR(out, 1))) {
        r.IVARCH = 0;
        return;
    }
    if (r.IVARCH != 1) return;

    STO2(1, sto2_site::VARIANCE_CHECKS);
    DA2(1, da2_site::VARIANCE_CHECKS);
    EQ2(1, eq2_site::VARIANCE_CHECKS);
    ISTAGE = STAGE_ASSUMPTIONS;
    HTMSECT(1);
    HTMSECT(2);

    int32_t lost = nob - SERIESRUN.NRES;
    int32_t changes = 0;
    bool test = true;
    if (r.IDEFRUN == 1 || ITRIGGER(SW_NOVARCON) == 1) {
        TSAYRES.NVCHG = 0;
        test = false;
    } else if (FUTVAL.NEXTRA > 0) {
        TSAYRES.NVCHG = 0;
        uwrite(RPTPAGE.IREPU, "(/)", {});
        report(" TSAY TEST IS DISABLED WHEN DATA IS RETAINED FOR ERROR ANALYSIS.");
        uwrite(RPTPAGE.IREPU, "(/)", {});
        ITRIGGER(SW_NOTSAY) = 1;
        test = false;
    } else if (ITRIGGER(SW_NOTSAY) == 1) {
        TSAYRES.NVCHG = 0;
        test = false;
    }

    if (test) {
        // The test needs a noise model without a moving-average factor.
        if (IMMODEL.IM_NF(2, out) == 0) {
            TSAYRES.NVCHG = 0;
            GOTSAY(lost, changes);
            if (IER != 0) return;
        }
        if (changes > 0) {
            // The weighted model is estimated to convergence; the run's own iteration limit
            // and tolerances come back afterwards, so later estimations stop where they would
            // have. The model keeps its constant: a differenced output without one was given
            // one by the test, and a drift the model had stays (the stepdowns still test it).
            TSAYRES.NVCHG = changes;
            const int32_t maxit = r.MAXIT;
            const double pctss = r.PCTSS, pctpar = r.PCTPAR;
            r.MAXIT = 100;
            r.PCTSS = 0.0;
            r.PCTPAR = 0.0;
            estimate(EST_WEIGHTED);
            r.MAXIT = maxit;
            r.PCTSS = pctss;
            r.PCTPAR = pctpar;
            if (IER != 0) return;
        }
        TSAYRES.NVCHG = changes;
        if (changes > 0) {
            if (ITRIGGER(SW_YESPLOT) == 1) {
                report(" PLOT OF THE MODEL RESIDUALS AFTER TSAY");
                for (int32_t t = 1; t <= nob; ++t) YW(t) *= TSAYRES.WEIGHT(t);
                double ymin = 0.0, ymax = 0.0;
                int32_t unit = RPTPAGE.IREPU, status = 0;
                PLTLINA({.KPLOT = PLOT_PLAIN, .Y = FVec<const double>(YW.data(), nob), .LDY = MAXROW, .NPTS = nob,
                         .YMIN = ymin, .YMAX = ymax, .NAMES = FVec<const FChar<22>>(&DATSET.SERNAM(out), 1),
                         .IUNIT = unit, .LBUF = LINBUF, .ISTAT = status});
            }
            weighted_model();
            return;
        }
    }

    // No change of variance in force: the power-transformation check, for positive data.
    TSAYRES.GLSFLAG = 0;
    for (int32_t t = 1; t <= nob; ++t) TSAYRES.WEIGHT(t) = 1.0;
    // A value that is zero or negative (at most 1e-6 for data near 100) cannot be transformed.
    const double floor = 1e-6 * output_units_ratio();
    for (int32_t t = 1; t <= nob; ++t)
        if (DATVAL.X(t, out) <= floor) return;
    report(" EVALUATING POWER TRANSFORMATIONS VIA THE BOX-COX TEST.");
    GOLOG();
}

}  // namespace qbx
