#include "modelling/summary_stage.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "estimation/estimation_stage.h"
#include "estimation/model_printing.h"
#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/power_transform.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/export_files.h"
#include "input/save_areas.h"
#include "input/series_deletion.h"
#include "model/expansion.h"
#include "model/save_areas.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/hostargs.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/work_areas.h"
#include "report/model_section.h"
#include "report/summary_page.h"
#include "runtime/fchar.h"

namespace qbx {

namespace {

constexpr int32_t STEP_SUMMARY = 91;  // the step marker of the page's pass
constexpr int32_t STEP_ROBUST = 92;   // and of the intervention-free estimate
constexpr int32_t SITE_SUMMARY = 471; // the deletion site of the page's stage
constexpr int32_t SAVE_SITE = 47;     // the call site the save areas trace

// What the final model's results hold, which an estimate for a report must not change: the
// model (EQ2) and the run's state around it. The fit of the final model stays in RSQOUT: the
// report's estimate keeps its own fit beside the model it estimates.
struct FinalModelState {
    double CONSE = 0.0;
    int32_t NRES = 0, ESTPASS = 0, ESTCALL = 0, NLAMB = 0;
    int32_t GLSFLAG = 0, IEST = 0, MLOST = 0, IAAPTR = 0;
    std::vector<double> residuals;  // YW(1..NOB)

    void save() {
        CONSE = IMMODEL.CONSE;
        NRES = SERIESRUN.NRES;
        ESTPASS = SERIESRUN.ESTPASS;
        ESTCALL = SERIESRUN.ESTCALL;
        NLAMB = RUNCTL.NLAMB;
        GLSFLAG = TSAYRES.GLSFLAG;
        IEST = RUNCTL.IEST;
        MLOST = MSEXOUT.MLOST;
        IAAPTR = qbx::IAAPTR;
        const int32_t n = std::min(DATSET.NOB, MAXROW);
        residuals.assign(&YW(1), &YW(1) + std::max(n, 0));
        EQ2(1, SAVE_SITE);
    }
    void restore() const {
        EQ2(2, SAVE_SITE);
        IMMODEL.CONSE = CONSE;
        SERIESRUN.NRES = NRES;
        SERIESRUN.ESTPASS = ESTPASS;
        SERIESRUN.ESTCALL = ESTCALL;
        RUNCTL.NLAMB = NLAMB;
        TSAYRES.GLSFLAG = GLSFLAG;
        RUNCTL.IEST = IEST;
        MSEXOUT.MLOST = MLOST;
        qbx::IAAPTR = IAAPTR;
        for (std::size_t i = 0; i < residuals.size(); ++i) YW(static_cast<int32_t>(i) + 1) = residuals[i];
    }
};

// The summary page with the final model run once more through the estimation stage (under
// the variance weights when the test found a change) without moving its coefficients; the
// page's estimate keeps its fit to itself, and the final model's other results are put back
// afterwards.
void summary_page(int32_t KODE) {
    int32_t iu = 0;
    if (!begin_summary_page(KODE, iu)) return;
    if (IER == 0) {
        FinalModelState kept;
        kept.save();
        if (TSAYRES.NVCHG != 0) {
            const int32_t nob = DATSET.NOB;
            for (int32_t t = nob - SERIESRUN.NRES + 1; t <= nob; ++t)
                if (t >= 1) YW(t) *= TSAYRES.WEIGHT(t);
        }
        RunctlRecord& r = RUNCTL;
        r.IPRES2 = 0;
        r.IPRES3 = 0;
        r.NLAMB = 0;  // the final model's power stays: no search
        SERIESRUN.ESTCALL = STEP_SUMMARY;
        forget_pass_signature();
        // The page describes the final model: the estimation stage computes its residuals and
        // statistics, but the least squares move no coefficient. The skip ends with the page,
        // so that the intervention-free model and the hold-out comparison after it are
        // estimated.
        const int32_t skip = ESTSKIP;
        ESTSKIP = 1;
        int32_t iout = 0;
        Fit page_fit = RSQOUT.value();
        BJES(TSAYRES.GLSFLAG, SERIESRUN.NRES, STEP_SUMMARY, iout, page_fit);
        ESTSKIP = skip;
        if (IER == 0 && summary_statistics(page_fit)) {
            print_model_section(prm_kode::ESTIMATED, DATSET.NSERIE, IMMODEL, prm_site::SUMMARY_PAGE,
                                page_fit.NPMOD);
            if (IER == 0) summary_histograms();
        }
        kept.restore();
    }
    end_summary_page(iu);
}

// The model estimated without its intervention inputs, on "ROBUST.TXT", with its own fit;
// everything put back afterwards unless the stop file forbids the estimate, when the
// intervention-free model stays the current one with its fit.
void robust_page() {
    int32_t iu = 0;
    if (!begin_robust_page(iu)) return;
    FinalModelState kept;
    kept.save();
    DA2(1, SAVE_SITE);
    SAFE(1, SAVE_SITE);
    for (int32_t k = DATSET.NSERIE - 1; k >= 1; --k) {
        if (kind_of_marked_name(DATSET.SERNAM(k)) == nullptr) continue;
        ITRIGGER(SW_NOHOLWEK) = 0;
        DEL(k, DATSET.SERNAM.view(), SITE_SUMMARY);
    }
    RunctlRecord& r = RUNCTL;
    TSAYRES.GLSFLAG = 0;
    SERIESRUN.ESTCALL = STEP_ROBUST;
    r.IEST = 1;
    r.IPREST = r.IPRES2 = r.IPRES3 = 1;
    r.NLAMB = 0;
    forget_pass_signature();
    int32_t iout = 0;
    Fit robust_fit = RSQOUT.value();
    if (IER == 0) BJES(0, SERIESRUN.NRES, STEP_ROBUST, iout, robust_fit);
    if (stop_file_present()) {
        IER = ERR_STOP;
        RSQOUT.store(robust_fit);
    } else {
        robust_estimate_line(robust_fit);
        SAFE(2, SAVE_SITE);
        DA2(2, SAVE_SITE);
        kept.restore();
    }
    FILECLOSE(iu, 0);
}

// Removes every pulse input for good and writes the data set out again.
void strip_pulses() {
    for (int32_t k = DATSET.NSERIE - 1; k >= 1; --k) {
        if (kind_of_marked_name(DATSET.SERNAM(k)) != kind_by_number(KIND_PULSE)) continue;
        DEL(k, DATSET.SERNAM.view(), SITE_SUMMARY);
    }
    MAS(mas_kode::LATEST, HOSTARGS, mas_site::SUMMARY);
}

}  // namespace

void PRESTAT(int32_t KODE) {
    // Nothing to summarise after a failure (a user stop among them).
    if (IER != 0 || ITRIGGER(SW_ROLLING) == 1) return;
    Trace t("PRESTAT");
    const int32_t report_unit = RPTPAGE.IREPU;
    if (RSQOUT.R >= static_cast<double>(0.9999f)) {
        summary_not_available();
        return;
    }
    // The page's header starts the section count of a page; the report's own count goes on.
    const int32_t sections = RPTPAGE.NSECT;
    const FChar<12> report_file = RPTPAGE.RPTFILE;
    const auto back_to_report = [&] {
        RPTPAGE.IREPU = report_unit;
        RPTPAGE.RPTFILE = report_file;
        RPTPAGE.NSECT = sections;
    };
    if (MODE <= 5 && RUNCTL.INTERM == 0) summary_page(KODE);
    back_to_report();

    // The output's data column back on its own scale when it carries a power (whether or not
    // a page was written).
    const int32_t ns = DATSET.NSERIE;
    double& lambda = IMMODEL.IM_PWR(ns, 1);
    if (takes_power(lambda)) {
        int32_t dir = 2;
        PWRTRN(DATVAL.X.col(ns), DATSET.NOB, lambda, IMMODEL.IM_PWR(ns, 2), dir);
    }
    if (IER) return;

    if (ITRIGGER(SW_ROBUST) == 1) {
        robust_page();
        back_to_report();
    } else if (ITRIGGER(SW_MODELNOP) == 1) {
        strip_pulses();
    }
}

}  // namespace qbx
