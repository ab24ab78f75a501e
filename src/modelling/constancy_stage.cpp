// The constancy stage of the stage driver: after the revision it decides whether the final
// run's model is tested for constant parameters, prepares the model for the test (pulses
// taken out of the output and deleted), runs the test and acts on its result. Without a break
// the model and data set come back as they were; with a break the sample is cut at the break
// point, written to "TRIM.DAT", and the model is revised again on the recent segment (a new
// pass follows). Then comes the decision whether the variance-change test may run, with the
// reasons written when it may not, and the call of that test.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "detection/detection.h"
#include "estimation/estimation_stage.h"
#include "foundation/admissibility.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/fit_statistics.h"
#include "foundation/power_transform.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "input/save_areas.h"
#include "input/series_deletion.h"
#include "model/expansion.h"
#include "model/model.h"
#include "model/save_areas.h"
#include "modelling/adjusted_series.h"
#include "modelling/deletion_lines.h"
#include "modelling/second_half.h"
#include "modelling/stage_run.h"
#include "modelling/stage_support.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/model_statistics.h"
#include "report/page.h"
#include "revision/parameter_constancy.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t STORE_UNIT = 81;    // "STORE.PCH", the constancy report outside mode 0
constexpr double NO_FIT = 1e-5;

// Estimation and stepdown call sites, and the save sites.
constexpr int32_t EST_ADJUSTED = 49;
constexpr int32_t EST_RESTORED = 50;
constexpr int32_t EST_TRIMMED = 51;
constexpr int32_t EST_UNIT_ROOT = 52;
constexpr int32_t EST_DETECTED = 53;
// After the power check chose a transformation.
constexpr int32_t EST_TRANSFORMED = 54;
constexpr int32_t EST_TRANSFORMED_AGAIN = 55;
constexpr int32_t EST_CHECKED = 57;
constexpr int32_t EST_CHECKED_AGAIN = 58;
constexpr int32_t EST_TRANSFORMED_DETECTED = 59;
constexpr int32_t EST_TRANSFORMED_DETECTED_AGAIN = 60;
constexpr int32_t STEP_TRANSFORMED = 17;
constexpr int32_t STEP_CHECKED = 18;
constexpr int32_t STEP_TRANSFORMED_DETECTED = 19;
constexpr int32_t STEP_TRIMMED = 16;
constexpr int32_t SITE_SAVE = 105;
constexpr int32_t SITE_DELETION = 105;
constexpr int32_t SITE_DATA = 105;
constexpr int32_t SITE_UNIT_ROOT = 105;

void report_line(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void two_empty_records() { uwrite(RPTPAGE.IREPU, "(/)", {}); }

bool name_begins(int32_t k, std::string_view prefix) {
    return DATSET.SERNAM(k).str().substr(0, prefix.size()) == prefix;
}

// True when some input is an intervention.
bool any_intervention_input() {
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (intervention_name(DATSET.SERNAM(k).str())) return true;
    return false;
}

// True when some input is an intervention of the kind numbered KIND.
bool any_input_of_kind(int32_t kind) {
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (name_of_kind(DATSET.SERNAM(k), kind)) return true;
    return false;
}

int32_t parameters() {
    CNTPAR();
    return RSQOUT.NPMOD;
}

bool output_has_factors() {
    const int32_t ns = DATSET.NSERIE;
    return IMMODEL.IM_NF(1, ns) + IMMODEL.IM_NF(2, ns) > 0;
}

void remove_output_factors() {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    const int32_t nf = std::min(m.IM_NF(1, ns) + m.IM_NF(2, ns), MAXFAC);
    m.IM_NF(1, ns) = 0;
    m.IM_NF(2, ns) = 0;
    for (int32_t f = 1; f <= nf; ++f) m.IM_NPF(f, ns) = 0;
}

void model_reports_on() {
    RUNCTL.IPREST = 1;
    RUNCTL.IPRES2 = 1;
}

// Rows 1..NOB of every series from the history in file order (XRAW). The data-set restore
// brings back the history only; the rows the estimation reads follow it here.
void rows_from_history() {
    const DatsetRecord& d = DATSET;
    for (int32_t k = 1; k <= d.NSERIE; ++k) {
        const long base = static_cast<long>(k - 1) * d.NOB;
        for (int32_t t = 1; t <= d.NOB; ++t) DATVAL.X(t, k) = DATVAL.XRAW(base + t);
    }
}

// The variance of the history of series K over observations FIRST..LAST.
double history_variance(int32_t k, int32_t first, int32_t last) {
    const long base = static_cast<long>(k - 1) * DATSET.NOB;
    const int32_t n = last - first + 1;
    if (n < 1) return 0.0;
    double m = 0.0;
    for (int32_t t = first; t <= last; ++t) m += DATVAL.XRAW(base + t);
    m /= n;
    double ss = 0.0;
    for (int32_t t = first; t <= last; ++t) ss += (DATVAL.XRAW(base + t) - m) * (DATVAL.XRAW(base + t) - m);
    return ss / n;
}

// The units of the history of series K (series_scale of its XRAW column, the median magnitude;
// 1 for a column of zeros). The data-set restore brings back the history alone: the rows the
// estimation reads still hold the columns of the model before the restore, which may be
// other series in other slots, so a measure of the restored inputs is taken here.
double history_units(int32_t k) {
    const int32_t nob = DATSET.NOB;
    if (nob < 1) return 1.0;
    const double s = series_scale(FVec<const double>(&DATVAL.XRAW(static_cast<long>(k - 1) * nob + 1), nob), nob);
    return s > 0.0 && std::isfinite(s) ? s : 1.0;
}

// The residual lag count after the model came back.
int32_t restored_lags(int32_t nob, int32_t nserie, int32_t iperd) {
    int32_t L = std::min(nob - std::max(nserie + 3, 7), std::min(std::max(2 * iperd, 12), 400));
    if (L < 0) L = 1;
    if (nob < 20) L = std::max(L, INT(0.2 * nob));
    L = std::max(L, 1);
    if (iperd >= L && iperd + nserie + 3 < nob) L = iperd;
    return INT(0.3 * nob) >= L ? L : INT(0.3 * nob);
}

// The output series replaced by the values of "MODIFIED.XXX" (the first NOB records), in the
// rows the estimation reads and in the history. False when the file is missing or short.
bool output_from_adjusted() {
    DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    int32_t iu = 0;
    if (!file_exists("MODIFIED.XXX")) return false;
    FIOGTU(iu);
    if (iu < 1) return false;
    KVPOPEN(iu, "MODIFIED.XXX");
    bool ok = io_connected(iu);
    const long base = static_cast<long>(ns - 1) * d.NOB;
    // Read into the work column first, so that a short file changes nothing.
    for (int32_t t = 1; t <= d.NOB && ok; ++t) {
        double v = 0.0;
        ok = uread_list(iu, {v}) == IO_OK && std::isfinite(v);
        if (ok) DATVAL.YWORK(t) = v;
    }
    FILECLOSE(iu, 0);
    if (!ok) return false;
    for (int32_t t = 1; t <= d.NOB; ++t) {
        DATVAL.X(t, ns) = DATVAL.YWORK(t);
        DATVAL.XRAW(base + t) = DATVAL.YWORK(t);
    }
    return true;
}

// The minimum segment of the test in parts of the sample: "MINCOUNT.KVP" per cent, else 0.4.
double minimum_segment() {
    float f = 0.4f;
    if (ITRIGGER(SW_MINCOUNT) == 1) {
        int32_t iu = 0;
        FIOGTU(iu);
        if (iu >= 1) {
            KVPOPEN(iu, "MINCOUNT.KVP");
            double v = 0.0;
            // A share outside (0, 50) per cent leaves no segment on one side: the default stays.
            if (io_connected(iu) && uread_list(iu, {v}) == IO_OK && v > 0.0 && v < 50.0)
                f = static_cast<float>(v) * 0.01f;
            FILECLOSE(iu, 0);
        }
    }
    return static_cast<double>(f);
}

// Whether the constancy test runs in this run (the decision and its first checks).
bool test_wanted(StageRun& run, int32_t& m) {
    RunctlRecord& r = RUNCTL;
    const DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    if (ITRIGGER(SW_NOPARCON) == 1 || (ns == 1 && !output_has_factors())) r.IPCON = 0;
    if (!(r.IEST == 1 && r.DOITAFLAG == 0 && r.IDEFRUN == 0 && r.IPCON == 1 && ITRIGGER(SW_UCM) != 1)) return false;
    (void)run;
    const int32_t np = parameters();
    if (ns == 1 && IMMODEL.IM_ND(ns) == 0 && np == 1) return false;
    if (np == 0) {
        report_line(" PARAMETER STABILITY TEST DISABLED DUE TO MODEL FORM (A2)");
        return false;
    }
    if (d.IPERD < 1 || d.NOB / d.IPERD < 4) return false;
    for (int32_t k = 1; k < ns; ++k)
        if (intervention_name(DATSET.SERNAM(k))) RSQOUT.store_parameters(RSQOUT.NPMOD - 1);
    const double f = minimum_segment();
    m = INT(static_cast<double>(static_cast<float>(f) * static_cast<float>(d.NOB)));
    const double pwr = IMMODEL.IM_PWR(ns, 1);
    // A power of 1 or below: the estimation keeps the output's power as its one trial power.
    if (pwr < 1.0 || !takes_power(pwr)) {
        r.NLAMB = 1;
        r.ALAMB(1) = pwr;
    }
    return true;
}

// Preparation. False when the test is skipped.
bool prepare() {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    ImmodelRecord& mod = IMMODEL;
    CHOWRES.NOBFULL = d.NOB;
    DA2(1, SITE_SAVE);
    EQ2(1, SITE_SAVE);
    for (int32_t k = 1; k < d.NSERIE; ++k)
        if (voids_constancy_test(d.SERNAM(k)) || mod.IM_NF(1, k) > 0) return false;
    if (any_input_of_kind(KIND_PULSE)) {
        adjusted_series(2, d.SERNAM.view());
        if (IER != 0) return false;
        bool deleted = false;
        for (int32_t k = d.NSERIE - 1; k >= 1; --k) {
            if (name_of_kind(DATSET.SERNAM(k), KIND_PULSE))
                deleted = delete_input(15, k, SITE_DELETION) || deleted;
            else if (d.IPERD != 5 && d.IPERD != 7 && name_begins(k, "FIXED_EFF"))
                deleted = delete_input(16, k, SITE_DELETION) || deleted;
        }
        if (deleted && file_exists("MODIFIED.XXX")) {
            SAFE(1, SITE_SAVE);
            output_from_adjusted();
            estimate(EST_ADJUSTED);
            if (IER == ERR_STOP) return false;
        }
    }
    if (parameters() == 0) {
        mod.ICONST = 1;
        mod.CONVAL = start_in_output_units(single(0.1f));
        RSQOUT.store_parameters(1);
        r.ICLCON = 90;
    }
    return true;
}

// The test itself, on the report page in mode 0 and on "STORE.PCH" otherwise.
void run_test(int32_t m) {
    RunctlRecord& r = RUNCTL;
    SeriesRunRecord& s = SERIESRUN;
    const int32_t unit = RPTPAGE.IREPU;
    const int32_t prest = r.IPREST, pres2 = r.IPRES2;
    ISTAGE = 4;
    HTMSECT(1);
    HTMSECT(1);
    if (IDEBUG != 1) model_reports_on();
    bool store = false;
    if (MODE != 0) {
        SESAME(STORE_UNIT, "STORE.PCH");
        store = IER == 0;
        failure_handled(Boundary::Optional);
        if (store) RPTPAGE.IREPU = STORE_UNIT;
    }
    report_line(" STARTING CONSTANCY OF PARAMETERS");
    int32_t istart = m, iend = DATSET.NOB - m, ndrop = 0;
    BJMAIN4(s.NRES, ndrop, istart, iend);
    if (store) FILECLOSE(STORE_UNIT, 0);
    RPTPAGE.IREPU = unit;
    if (IDEBUG != 1) {
        r.IPREST = prest;
        r.IPRES2 = pres2;
    }
    ISTAGE = 3;
    r.IPCON = 0;
}

// No break: the model and data set as they were, estimated again.
StageNext without_break() {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    SeriesRunRecord& s = SERIESRUN;
    DA2(2, SITE_SAVE);
    EQ2(2, SITE_SAVE);
    rows_from_history();
    s.ESTPASS = 1;
    model_reports_on();
    estimate(EST_RESTORED);
    if (IER == ERR_STOP) return StageNext::Return;
    int32_t nres = s.NRES, first = IAAPTR;
    store_fit_aic(d.NOB, YW.view());
    PRTEH(1, 0, d.NSERIE, nres, d.NOB, RSQOUT.NPMOD, YW.view(), DATVAL.X.col(d.NSERIE), first, prteh_kind::STAGE);
    if (RSQOUT.R <= NO_FIT && output_has_factors()) {
        remove_output_factors();
        estimate(EST_RESTORED);
        if (IER == ERR_STOP) return StageNext::Return;
    }
    NLAGS = restored_lags(d.NOB, d.NSERIE, d.IPERD);
    report_line(" END CONSTANCY OF PARAMETER TEST... RESTORING !");
    if (RSQOUT.R > NO_REVISION_R2) {
        r.IDSUF = 0;
        r.IPULSE = 0;
    }
    return StageNext::Next;
}

// The admissibility check of the output's factors after trimming (bound 0.98).
void trimmed_unit_root(StageRun& run) {
    (void)run;
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    const int32_t nf = std::min(m.IM_NF(1, ns) + m.IM_NF(2, ns), MAXFAC);
    if (nf == 0) return;
    FArray<int32_t, MAXFAC> flags{};
    const double bound = CIBOUND;
    CIBOUND = 0.98;
    MSCI(nf, FVec<const int32_t>(&m.IM_NPF(1, ns), MAXFAC), FVec<const int32_t>(&m.IM_LAG(1, ns), MAXNP),
         FVec<const double>(&m.IM_PAR(1, ns), MAXNP), flags.view(), MSEXOUT.W1.view(), MSEXOUT.W2.view(), MAXTERM,
         SITE_UNIT_ROOT);
    CIBOUND = bound;
    int32_t f = 0;
    for (int32_t g = 1; g <= nf && f == 0; ++g)
        if (flags(g) == 1) f = g;
    if (f == 0) return;
    const bool ar_one = m.IM_NF(1, ns) >= 1 && m.IM_NPF(1, ns) == 1 && m.IM_PAR(1, ns) > 0.0;
    if (f == 1 && ar_one) {
        const int32_t lag = m.IM_LAG(1, ns);
        remove_output_factors();
        if (m.IM_ND(ns) < 3 && ITRIGGER(SW_NODIF) != 1) {
            for (int32_t k = 1; k <= ns; ++k) {
                if (m.IM_ND(k) >= MAXDIF) continue;
                m.IM_ND(k) += 1;
                m.IM_DLAG(m.IM_ND(k), k) = lag;
            }
            if (!any_input_of_kind(KIND_TREND)) m.ICONST = 1;
        }
        estimate(EST_UNIT_ROOT);
        EQ2(1, SITE_SAVE);
    } else if (m.IM_NF(2, ns) > 0) {
        remove_output_factors();
    }
}

// A break: the recent segment becomes the data set and the model is revised on it.
StageNext with_break(StageRun& run) {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    SeriesRunRecord& s = SERIESRUN;
    ImmodelRecord& mod = IMMODEL;
    const int32_t trimmed = d.NOB;

    for (int32_t t = 1; t <= std::min(trimmed, MAXROW); ++t) YW(t) = 0.0;
    if (ITRIGGER(SW_NOTREND) != 1) r.ITREND = 1;
    if (IENGIN == 0 && ITRIGGER(SW_NOLEVEL) == 1) r.ISTEP = 0;
    two_empty_records();
    report_line(" ******** ADVISORY ********");
    report_line(" PROCEEDING WITH TRIMMED DATA SET");
    report_line(" ******** ADVISORY ********");
    two_empty_records();
    if (r.IVARCH == 1) {
        two_empty_records();
        report_line(" ******** ADVISORY ********");
        report_line(" TSAY VARIANCE CONSTANCY TEST DISABLED(A)");
        report_line(" ******** ADVISORY ********");
    }

    EVCAP = INT(single(0.15f) * trimmed);
    r.MAXOUT = EVCAP + 1;
    r.INEC = 0;
    r.IVARCH = 0;
    s.IEDONE = 0;
    if (IENGIN == 0 && trimmed < 21) {
        r.CLNEC = 90.0;
        CRITVALS.CRITT = single(1.64f);
    }
    if (IENGIN == 0 && (ITRIGGER(SW_PVALHT) != 1 || trimmed < 51)) r.CLDS = single(0.05f);
    if (ITRIGGER(SW_NOTREND) != 1 && IENGIN == 0) r.ITREND = 1;

    r.ISSUF = run.ISSUF0;
    const int32_t y0 = d.IYEAR0, p0 = d.IPER0;
    DA2(2, SITE_SAVE);
    EQ2(2, SITE_SAVE);
    d.IYEAR0 = y0;
    d.IPER0 = p0;

    // The first observation the test kept.
    const int32_t ibreak = d.NOB - trimmed + 1;
    for (int32_t k = d.NSERIE - 1; k >= 1; --k) {
        const FChar<22>& name = d.SERNAM(k);
        // No variance left: at most 1e-11 for an input near 1, carried to the input's units.
        const double units = history_units(k);
        if (history_variance(k, ibreak, d.NOB) <= 1e-11 * units * units || intervention_name(name.str())) {
            DEL(k, d.SERNAM.view(), SITE_DELETION);
            if (IER == ERR_STOP) return StageNext::Return;
            failure_handled(Boundary::Fallback);
            continue;
        }
        if (name.sub(1, 9) == "FIXED_EFF") {
            int32_t p = 0;
            for (long i = 15; i <= 16; ++i) {
                const char c = name.c[i - 1];
                if (c >= '0' && c <= '9') p = 10 * p + (c - '0');
            }
            // The fixed effects of a period need three of its seasons in the recent segment.
            if (p > 0 && trimmed < 3 * p) {
                delete_input(17, k, SITE_DELETION);
                if (IER == ERR_STOP) return StageNext::Return;
                failure_handled(Boundary::Fallback);
            }
        }
    }

    // Every series keeps its observations from the break on.
    CHOWRES.IBREAK = ibreak;
    const int32_t shift = ibreak - 1;
    for (int32_t k = 1; k <= d.NSERIE; ++k) {
        const long full = static_cast<long>(k - 1) * d.NOB;
        for (int32_t t = 1; t <= d.NOB; ++t) DATVAL.X(t, k) = DATVAL.XRAW(full + t);
        for (int32_t t = 1; t + shift <= MAXROW; ++t) DATVAL.X(t, k) = DATVAL.X(t + shift, k);
    }
    const int32_t nfull = d.NOB;
    d.NOB = trimmed;
    for (int32_t k = 1; k <= d.NSERIE; ++k) {
        const long base = static_cast<long>(k - 1) * trimmed;
        for (int32_t t = 1; t <= trimmed; ++t) DATVAL.XRAW(base + t) = DATVAL.X(t, k);
    }
    (void)nfull;
    for (int32_t t = 1; t <= std::min(trimmed, MAXROW); ++t) YW(t) = 0.0;
    DA2(1, SITE_SAVE);
    MAKD(SITE_DATA);
    if (IER != 0) return StageNext::Return;
    FILECOPY("FAST.DAT", "TRIM.DAT");
    if (IER != 0) return StageNext::Return;
    if (d.ISNU > 0)
        RDATA4(SITE_DATA);
    else
        RDA2(SITE_DATA);
    if (IER != 0) return StageNext::Return;
    if (mod.ICONST == 1) {
        double sum = 0.0;
        for (int32_t t = 1; t <= d.NOB; ++t) sum += DATVAL.X(t, d.NSERIE);
        mod.CONVAL = d.NOB > 0 ? sum / d.NOB : 0.0;
    }

    r.IPCON = 0;
    r.INEC = 1;
    DCSTATE.DC2CNT = 0;
    r.IDSUF = s.IDSUF0;
    if (ITRIGGER(SW_STEPUPDE) == 1 && file_exists("STEPUPDE.KVP")) {
        r.MAXOUT = std::min({MAXSER - d.NSERIE - 10, INT(single(0.2f) * d.NOB), r.MAXOUT});
        if (r.MAXOUT < 1) r.IDSUF = 0;
    }

    r.ITFID = 0;
    s.ESTPASS = 1;
    const int32_t maxit = r.MAXIT;
    r.MAXIT = 100;
    model_reports_on();
    estimate(EST_TRIMMED);
    r.MAXIT = maxit;
    if (IER == ERR_STOP) return StageNext::Return;

    trimmed_unit_root(run);
    if (IER == ERR_STOP) return StageNext::Return;

    for (int32_t round = 1; round <= s.ESTPLIM; ++round) {
        const bool changed = stepdown(STEP_TRIMMED, CRITVALS.CRITT);
        if (IER == ERR_STOP) return StageNext::Return;
        if (s.ESTPASS >= s.ESTPLIM) return StageNext::Next;
        if (!changed) break;
        estimate(EST_TRIMMED);
        if (IER == ERR_STOP) return StageNext::Return;
    }

    if (EVCAP >= 1 && !any_intervention_input()) {
        if (stop_file_present()) {
            IER = ERR_STOP;
            return StageNext::Return;
        }
        r.IDSUF = s.IDSUF0 != 0 ? 1 : 0;
        if (EVCAP == 1) r.ITREND = 0;
        s.IEDONE = 1;
        PREAID(preaid_kind::TRIMMED, PASS_RESIDUALS);
        RPTPAGE.IREPU = REPORT_UNIT;
        if (IER == ERR_STOP) return StageNext::Return;
    }
    estimate(EST_DETECTED);
    if (IER == ERR_STOP) return StageNext::Return;
    return StageNext::FullRestart;
}

// Estimate at ESTIMATE, then stepdowns at STEP (each followed by an estimate at AGAIN) while
// they change the model and ask for it. False on an error.
bool estimate_and_step_down(int32_t estimate_site, int32_t step, int32_t again) {
    if (!estimate(estimate_site)) return false;
    for (int32_t pass = 0; pass < SERIESRUN.MAXREV; ++pass) {
        if (parameters() < 2 || IMMODEL.ICONST != 1) break;
        if (!stepdown(step, CRITVALS.CRITT)) break;
        if (IER != 0) return false;
        if (!estimate(again)) return false;
        if (SERIESRUN.IAGAIN == 0) break;
    }
    return IER == 0;
}

// The power check chose a transformation: the transformed model is checked and revised again,
// and detection runs when it was wanted and has not run.
StageNext transformed_model(StageRun& run) {
    RunctlRecord& r = RUNCTL;
    SeriesRunRecord& s = SERIESRUN;
    if (run.ISSUF0 == 1) r.ISSUF = 1;
    r.IVARCH = 0;
    const int32_t check_kind =
        r.ISSUF == 1 ? diagnostic_check_kind::FULL : diagnostic_check_kind::WITHOUT_ADDITIONS;
    if (const StageNext n = diagnostic_check(run, check_kind); n != StageNext::Next) return n;
    r.IDSUF = run.IDSUF_SETUP;
    s.IDSUF0 = run.IDSUF_SETUP;
    if (!estimate_and_step_down(EST_TRANSFORMED, STEP_TRANSFORMED, EST_TRANSFORMED_AGAIN))
        return StageNext::Return;
    if (r.ISSUF == 1) {
        if (const StageNext n = diagnostic_check(run, diagnostic_check_kind::FULL); n != StageNext::Next) return n;
        if (!estimate_and_step_down(EST_CHECKED, STEP_CHECKED, EST_CHECKED_AGAIN)) return StageNext::Return;
    }
    if (s.IDSUF0 == 1 && s.IEDONE == 0) {
        const int32_t cap = static_cast<int32_t>(0.3f * static_cast<float>(DATSET.NOB));
        EVCAP = std::min(cap, EVCAP);
        if (output_has_factors()) EVCAP /= 2;
        PREAID(preaid_kind::TRANSFORMED, PASS_RESIDUALS);
        RPTPAGE.IREPU = REPORT_UNIT;
        if (IER != 0) return StageNext::Return;
        s.IEDONE = 1;
        if (!estimate_and_step_down(EST_TRANSFORMED_DETECTED, STEP_TRANSFORMED_DETECTED, EST_TRANSFORMED_DETECTED_AGAIN))
            return StageNext::Return;
    }
    return StageNext::Next;
}

// The variance-test decision and the variance test.
StageNext variance_decision(StageRun& run) {
    RunctlRecord& r = RUNCTL;
    const DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    if (r.IVARCH == 0) {
        report_line(" VARIANCE CONSTANCY TEST DISABLED(B)");
    } else if (r.IEST == 0) {
        report_line(" VARIANCE CONSTANCY TEST DISABLED(C)");
        r.IVARCH = 0;
    } else if (d.NOB < 41) {
        report_line(" VARIANCE CONSTANCY TEST DISABLED(D) DUE TO SMALL SAMPLE SIZE ");
        r.IVARCH = 0;
    } else {
        if (static_cast<float>(IAAPTR) / static_cast<float>(d.NOB) > 0.15f) {
            report_line(" VARIANCE CONSTANCY TEST DISABLED DUE TO ESTIMABILITY ISSUES ");
            r.IVARCH = 0;
        } else if (r.NLAMB >= 2 && takes_power(IMMODEL.IM_PWR(ns, 1))) {
            report_line(" VARIANCE CONSTANCY TEST DISABLED DUE TO EXISTING BOX-COX TRANSFORMATION");
            r.IVARCH = 0;
        }
        if (IMMODEL.IM_ND(ns) == d.IPERD && d.IPERD >= 2) {
            report_line(" VARIANCE CONSTANCY TEST DISABLED DUE TO PATCH OF LEADING ZEROES IN RESIDUALS");
            r.IVARCH = 0;
        }
    }
    if (r.IVARCH == 1 && r.IDEFRUN == 0) {
        int32_t kind = 6;
        int32_t issuf = run.ISSUF0;
        int32_t iexist = 0;
        int32_t estmod2 = run.ESTMOD2_SETUP;
        int32_t estmod1 = run.ESTMOD1_SETUP;
        BJM2(kind, *run.IUSCR, *run.IUFORE, issuf, iexist, estmod2, estmod1, run.MODELP);
        if (IER != 0) return StageNext::Return;
        if (takes_power(IMMODEL.IM_PWR(ns, 1))) return transformed_model(run);
    }
    return StageNext::Next;
}

}  // namespace

StageNext constancy_and_variance_decision(StageRun& run) {
    int32_t m = 0;
    if (test_wanted(run, m)) {
        if (prepare()) {
            if (IER == ERR_STOP) return StageNext::Return;
            run_test(m);
            if (IER == ERR_STOP) return StageNext::Return;
            failure_handled(Boundary::Optional);
            const StageNext n = CHOWRES.IBREAK > 1 ? with_break(run) : without_break();
            if (n != StageNext::Next) return n;
        } else if (IER != 0) {
            return StageNext::Return;
        }
    }
    return variance_decision(run);
}

}  // namespace qbx
