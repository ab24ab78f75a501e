// The revision of the model of a pass: the first stepdowns, the first diagnostic check with
// the constant test, the first pulse re-examination, the limits and the run of detection
// after revision with the unit-root rules of a lone output series, and the sufficiency loop
// of diagnostic checking. Each step that changes the model is followed by an estimation; a
// change that needs a new identification or estimation of the whole model sends the driver
// into another pass.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "detection/detection.h"
#include "estimation/estimation_stage.h"
#include "estimation/model_printing.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/fit_statistics.h"
#include "foundation/polynomial.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/series_deletion.h"
#include "model/model.h"
#include "modelling/deletion_lines.h"
#include "modelling/second_half.h"
#include "modelling/stage_run.h"
#include "modelling/stage_support.h"
#include "modelling/work_partitions.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "records/interval_series.h"
#include "report/model_section.h"
#include "revision/diagnostic_checking.h"
#include "revision/pulse_reexamination.h"
#include "revision/root_without_last_observation.h"
#include "revision/structure_deletion.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t MAX_FIRST_STEPS = 26;    // estimate-and-stepdown repetitions of several series
constexpr int32_t RECURRING = 1001;        // the estimation count of a model that keeps recurring
constexpr int32_t EARLY_COUNT = 5;         // the run's estimations below which the check repeats
constexpr int32_t MAX_DC_PASSES = 3;       // diagnostic passes of the sufficiency loop
constexpr int32_t MIN_DF_CHECK = 10;       // residual degrees of freedom sufficiency needs

constexpr double LATE_PERFECT_FIT = 0.99999;  // NO_REVISION_R2 after detection after revision
constexpr double PLACEHOLDER_SE = 0.1;     // the standard error put in for none before the model prints
constexpr double UNIT_ROOT_AR = 0.85;      // an AR(1) coefficient above it is taken as a unit root
constexpr double EXPLOSIVE_AR = -1.0;      // an AR(1) coefficient below it is explosive
constexpr double MARK_SD = 0.4;            // standardised residuals marked for the pulse check

// Estimation call sites.
constexpr int32_t EST_FIRST_STEP = 14;
constexpr int32_t EST_FIRST_FALLBACK = 15;
constexpr int32_t EST_FIRST_REPEAT = 17;
constexpr int32_t EST_CONSTANT_ON = 18;
constexpr int32_t EST_OVERFIT_QUIET = 19;
constexpr int32_t EST_OVERFIT_LINE = 20;
constexpr int32_t EST_OVERFIT_FALLBACK = 21;
constexpr int32_t EST_SECOND_STEP = 22;
constexpr int32_t EST_SECOND_FALLBACK = 23;
constexpr int32_t EST_DC_REQUEST = 24;
constexpr int32_t EST_DC_REPEAT = 25;
constexpr int32_t EST_DC_CHANGED = 26;
constexpr int32_t EST_DC_UNCHANGED = 27;
constexpr int32_t EST_NO_CONSTANT = 28;
constexpr int32_t EST_CHECK_CHANGED = 29;
constexpr int32_t EST_CHECK_REPEAT = 30;
constexpr int32_t EST_PULSES = 32;
constexpr int32_t EST_NO_PULSES = 33;
constexpr int32_t EST_BEFORE_DETECTION_STEP = 34;
constexpr int32_t EST_BEFORE_DETECTION = 35;
constexpr int32_t EST_NOTHING_DETECTED = 36;
constexpr int32_t EST_NOTHING_DETECTED_STEP = 37;
constexpr int32_t EST_DETECTED = 38;
constexpr int32_t EST_DETECTED_STEP = 39;
constexpr int32_t EST_UNIT_ROOT = 40;
constexpr int32_t EST_SUFFICIENCY = 42;
constexpr int32_t EST_SUFFICIENCY_CHECK = 43;
constexpr int32_t EST_SUFFICIENCY_REPEAT = 44;
constexpr int32_t EST_SUFFICIENCY_STEP = 45;
constexpr int32_t EST_FINAL_STEPS = 48;
// Stepdown call sites.
constexpr int32_t STEP_ONE_SERIES = 3;
constexpr int32_t STEP_SEVERAL = 4;
constexpr int32_t STEP_SECOND = 5;
constexpr int32_t STEP_FURTHER = 6;
constexpr int32_t STEP_DC = 7;
constexpr int32_t STEP_DC_REPEAT = 8;
constexpr int32_t STEP_CHECK = 9;
constexpr int32_t STEP_NO_PULSES = 10;
constexpr int32_t STEP_BEFORE_DETECTION = 11;
constexpr int32_t STEP_NOTHING_DETECTED = 12;
constexpr int32_t STEP_DETECTED = 13;
constexpr int32_t STEP_SUFFICIENCY = 14;
constexpr int32_t STEP_FINAL = 15;
// Other call sites.
constexpr int32_t PRM_REVISED = 79;
constexpr int32_t SITE_DELETION = 9;
constexpr int32_t SITE_UNIT_ROOT = 41;

// Whether detection belongs to this run: it is switched on (IDSUF not 0), or it has run in
// this run (IEDONE). The limits on the interventions, the block of detection after revision
// (its stepdown and the unit-root rules of a lone output) and the repeated first check follow
// it. It is read from the detection settings alone, never from the report switches or the
// debug switch, so that asking for more output never changes the model. A run without
// detection (IDSUF 0, detection not run) skips the block of detection after revision and
// goes on to the sufficiency loop.
bool detection_in_run() { return RUNCTL.IDSUF != 0 || SERIESRUN.IEDONE == 1; }

// Where a fit beyond the revision leads: a tournament trial ends, any other run finishes.
StageNext perfect_fit() { return RUNCTL.IDEFRUN == 1 ? StageNext::Return : StageNext::FinalBlock; }

bool stopped() { return IER == ERR_STOP; }

void report_line(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }

int32_t parameters() {
    CNTPAR();
    return RSQOUT.NPMOD;
}

// The model's size, to tell whether a step changed it.
struct Size {
    int32_t np = 0, ns = 0;
    static Size now() { return {parameters(), DATSET.NSERIE}; }
    bool operator!=(const Size& o) const { return np != o.np || ns != o.ns; }
};

bool output_differenced() { return IMMODEL.IM_ND(DATSET.NSERIE) > 0; }

bool output_has_factors() {
    const int32_t ns = DATSET.NSERIE;
    return IMMODEL.IM_NF(1, ns) + IMMODEL.IM_NF(2, ns) > 0;
}

bool name_begins(int32_t k, std::string_view prefix) {
    return DATSET.SERNAM(k).str().substr(0, prefix.size()) == prefix;
}

bool local_trend_input() {
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (name_of_kind(DATSET.SERNAM(k), KIND_TREND)) return true;
    return false;
}

// The model-report flags, on for the listings of the estimations after detection.
void model_reports_on() {
    RUNCTL.IPREST = 1;
    RUNCTL.IPRES2 = 1;
}

// The rules every estimation of the loop follows, applied to the estimation just made: the
// user's stop ends the run; an error of a lone series falls back to the constant-only model,
// estimated again at FALLBACK, and any other error ends the run; a fit beyond LIMIT ends the
// revision (a trial ends, any other run goes to the final block). Next when the revision
// goes on.
StageNext estimated_at(int32_t fallback, double limit = NO_REVISION_R2) {
    if (stopped()) return StageNext::Return;
    if (IER != 0) {
        if (DATSET.NSERIE > 1) return StageNext::Return;
        if (!constant_fallback(fallback)) return StageNext::Return;
    }
    if (RSQOUT.R > limit) return perfect_fit();
    return StageNext::Next;
}

// Estimates at SITE under the common rules (the fallback estimated at the same site).
StageNext estimate_at(int32_t site, double limit = NO_REVISION_R2) {
    estimate(site);
    return estimated_at(site, limit);
}

// The run's estimations are spent when their count exceeds its limit; the estimation stage
// also sets the count to 1001, beyond any limit, when the same model keeps recurring. Once
// they are spent the revision stops wherever it reads the count and the run goes to the
// final block with the model it has (the blocks that start the count afresh are the places
// that may go on).
bool estimations_spent() { return SERIESRUN.ESTPASS > SERIESRUN.ESTPLIM; }

// A stepdown at SITE; false when it left an error (the run ends).
bool step(int32_t site, double crit, bool& changed) {
    changed = stepdown(site, crit);
    return IER == 0;
}

// Stepdown and estimation until the stepdown changes nothing. Next when the revision goes
// on; the final block when the run's estimations are spent.
StageNext step_until_stable(int32_t step_site, int32_t est_site) {
    for (;;) {
        bool changed = false;
        if (!step(step_site, CRITVALS.CRITT, changed)) return StageNext::Return;
        if (const StageNext n = estimate_at(est_site); n != StageNext::Next) return n;
        if (estimations_spent()) return StageNext::FinalBlock;
        if (!changed) return StageNext::Next;
    }
}

// Deletes input series K: with the deletion line of reason B<code>, or without a line when
// CODE is 0. True when the series is gone.
bool drop_input(int32_t code, int32_t k, int32_t site) {
    if (code != 0) return delete_input(code, k, site);
    const int32_t ns = DATSET.NSERIE;
    if (k < 1 || k >= ns) return false;
    DEL(k, DATSET.SERNAM.view(), site);
    return DATSET.NSERIE < ns;
}

// The over-fit clean-up of a model with inputs whose fit exceeds the perfect-fit limit: a
// coefficient whose standard error is the printed model's stand-in (within 1e-6 of 0.1)
// takes its series with it silently, one whose t value is nil (|b/s| 1e-11 or less with a
// real standard error) with line B11; a coefficient of the output series takes the last
// input instead. Each deletion is followed by an estimation. A deleted local trend turns the
// constant on. False when the run ends.
bool overfit_cleanup() {
    ImmodelRecord& m = IMMODEL;
    DatsetRecord& d = DATSET;
    bool again = true;
    while (again && d.NSERIE > 1) {
        again = false;
        for (int32_t k = 1; k <= d.NSERIE && !again; ++k) {
            const int32_t nf = std::min(m.IM_NF(1, k) + m.IM_NF(2, k), MAXFAC);
            int32_t nc = 0;
            for (int32_t f = 1; f <= nf; ++f) nc += m.IM_NPF(f, k);
            nc = std::min(nc, MAXNP);
            const WeightSpan weights = weight_span(k, d.NSERIE, m);
            for (int32_t u = 1; u <= nc && !again; ++u) {
                const double se = m.IM_SE(u, k);
                const bool stand_in = std::fabs(se - PLACEHOLDER_SE) <= 1e-6;
                // A real standard error: above 1e-6 of the coefficient's units (an input's
                // weight in the units of the output over the input's).
                const double unit = u >= weights.first && u <= weights.last ? input_coefficient_units(k) : 1.0;
                const bool nil = se > 1e-6 * unit && std::fabs(m.IM_PAR(u, k) / se) <= 1e-11;
                if (!stand_in && !nil) continue;
                const int32_t victim = k == d.NSERIE ? d.NSERIE - 1 : k;
                const bool trend = name_of_kind(DATSET.SERNAM(victim), KIND_TREND);
                if (!drop_input(stand_in ? 0 : 11, victim, SITE_DELETION)) {
                    if (stopped()) return false;
                    failure_handled(Boundary::Fallback);
                    continue;  // a refused series stays; the next coefficient is examined
                }
                if (trend) m.ICONST = 1;
                estimate(stand_in ? EST_OVERFIT_QUIET : EST_OVERFIT_LINE);
                if (stopped()) return false;
                if (IER != 0) {
                    if (d.NSERIE > 1) return false;
                    return constant_fallback(EST_OVERFIT_FALLBACK);
                }
                again = true;
            }
        }
    }
    return true;
}

// The stepdown condition of the detection setting: detection is off, or it ran before the
// revision; with several series also detection after revision.
bool stepdown_wanted(bool several) {
    const int32_t idsuf = RUNCTL.IDSUF;
    return idsuf == 0 || (idsuf == 1 && SERIESRUN.IEDONE == 1) || (several && idsuf == 2);
}

// Block 1: the first stepdowns. STEPPED tells whether a stepdown ran.
StageNext first_stepdowns(StageRun& run, bool& stepped) {
    RunctlRecord& r = RUNCTL;
    SeriesRunRecord& s = SERIESRUN;
    ImmodelRecord& m = IMMODEL;
    stepped = false;
    if (DATSET.NSERIE == 1) {
        if (stepdown_wanted(false)) {
            stepped = true;
            bool changed = false;
            if (!step(STEP_ONE_SERIES, CRITVALS.CRITT, changed)) return StageNext::Return;
            if (changed && s.IAGAIN == 2) {
                estimate(EST_FIRST_STEP);
                if (const StageNext n = estimated_at(EST_FIRST_FALLBACK); n != StageNext::Next) return n;
            } else {
                s.IAGAIN = 0;
            }
        }
    } else if (stepdown_wanted(true)) {
        stepped = true;
        r.MAXIT = 100;
        r.PCTSS = 0.0;
        r.PCTPAR = 0.0;
        estimate(bjes_kind::SKIPPED);  // the estimation stage returns at once here
        if (stopped()) return StageNext::Return;
        if (RSQOUT.R > NO_REVISION_R2) return perfect_fit();
        for (int32_t rep = 1; rep <= MAX_FIRST_STEPS; ++rep) {
            if (run.INEC_SETUP == 1) r.INEC = 1;
            if (const StageNext n = estimate_at(EST_FIRST_REPEAT); n != StageNext::Next) return n;
            bool changed = false;
            if (!step(STEP_SEVERAL, CRITVALS.CRITT, changed)) return StageNext::Return;
            if (!changed) break;
        }
        if (s.ESTPASS <= RECURRING && s.IAGAIN == 2) {
            if (m.ICONST != 1) {
                m.ICONST = 1;
                m.CONVAL = start_in_output_units(single(0.1f));
            }
            estimate(EST_CONSTANT_ON);
            if (stopped()) return StageNext::Return;
            if (IER == 0 && RSQOUT.R > NO_REVISION_R2 && !overfit_cleanup()) return StageNext::Return;
            if (IER != 0) return StageNext::Return;
        }
    }
    if (estimations_spent()) return StageNext::FinalBlock;
    if (s.IAGAIN == 1) return StageNext::FullRestart;
    if (s.IAGAIN == 2) return StageNext::ShortRestart;
    return StageNext::Next;
}

// Block 2: the second stepdown.
StageNext second_stepdown(bool stepped) {
    RunctlRecord& r = RUNCTL;
    SeriesRunRecord& s = SERIESRUN;
    const Size before = Size::now();
    s.NPSAVE = before.np;
    s.IAGAIN = 0;
    bool structure = false;
    if (!stepped && RSQOUT.NPMOD > 0 && stepdown_wanted(true)) {
        const bool changed = stepdown(STEP_SECOND, CRITVALS.CRITT, structure);
        if (IER != 0) return StageNext::Return;
        if (changed && s.IAGAIN == 2) {
            estimate(EST_SECOND_STEP);
            if (stopped()) return StageNext::Return;
            if (IER != 0) {
                if (DATSET.NSERIE > 1) return StageNext::Return;
                if (!constant_fallback(EST_SECOND_FALLBACK)) return StageNext::Return;
            }
        }
    }
    if (parameters() == 0 && r.ITFID == 1) s.IAGAIN = 0;
    if (structure && s.IAGAIN == 2 &&
        ((r.IDSUF == 1 && s.IEDONE == 0) || (r.IDSUF == 2 && s.IEDONE == 1)))
        s.IAGAIN = 0;
    if (parameters() > 0 && r.INEC == 1 && (r.IDSUF == 0 || r.IDSUF == 2)) {
        bool changed = false;
        if (!step(STEP_FURTHER, CRITVALS.CRITT, changed)) return StageNext::Return;
    }
    if ((parameters() == 0 && r.ITFID == 1) || estimations_spent() || !(Size::now() != before)) s.IAGAIN = 0;
    if (s.IAGAIN == 2 && parameters() > 0) return StageNext::ShortRestart;
    return StageNext::Next;
}

}  // namespace

namespace testing_hooks {
bool overfit_cleanup() { return qbx::overfit_cleanup(); }
}  // namespace testing_hooks

// One diagnostic-checking call: the work space checked for room, laid out by PREBJDCS and
// handed to DC as the partitions of that layout.
StageNext diagnostic_check(StageRun& run, int32_t kind) {
    SeriesRunRecord& s = SERIESRUN;
    const DatsetRecord& d = DATSET;
    if (!diagnostic_checking_fits(d.NSERIE - 1, NLAGS, s.KCCF, d.NOB, EVCAP, d.NSERIE, d.IPERD))
        return StageNext::Return;
    const int64_t m = d.NSERIE - 1;
    rwork_reserve(6 * static_cast<int64_t>(NLAGS) + 4 * m * s.KCCF + 4 * m + 2 * static_cast<int64_t>(d.NOB) +
                  EVCAP + 10057);
    FArray<int32_t, 20> P;
    FArray<int32_t, 29> Q;
    for (int32_t i = 1; i <= 20; ++i) P(i) = 1;
    for (int32_t i = 1; i <= 29; ++i) Q(i) = 1;
    int32_t c = EVCAP + 1;
    PREBJDCS(s.KCCF, P.view(), Q.view(), c);
    if (IER != 0) return StageNext::Return;
    ++run.ICALLDC;
    int32_t iccfadd = 0;
    int32_t npest = parameters();
    int32_t kinddc = kind;
    DC(iccfadd, NLAGS, s.KCCF, s.NRES, npest, s.IAGAIN, run.IDCFIRST.view(), dc_work(P.view(), Q.view()), c, kinddc,
       run.ICALLDC);
    if (IER != 0) return StageNext::Return;
    return StageNext::Next;
}

namespace {

// Fewer than three changes of the output series between consecutive observations after the
// span lost at the start: nothing for the residual checks to work on. A change is one above
// 1e-7 of the series' scale (1e-5 for values near 100).
bool output_nearly_constant(int32_t lost) {
    const int32_t ns = DATSET.NSERIE;
    const int32_t nob = std::max(DATSET.NOB, 0);
    const double tol = 1e-7 * history_scale(ns, nob);
    int32_t changes = 0;
    for (int32_t t = std::max(lost, 0) + 1; t < DATSET.NOB; ++t)
        if (std::fabs(DATVAL.X(t + 1, ns) - DATVAL.X(t, ns)) > tol) ++changes;
    return changes < 3;
}

// Block 3: the first diagnostic check, the constant test and the pulses of the start-up span.
StageNext first_check(StageRun& run) {
    RunctlRecord& r = RUNCTL;
    SeriesRunRecord& s = SERIESRUN;
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    const Size at_start = Size::now();

    s.KCCF = std::max(2, std::min(d.NOB - 5, 13));
    if (s.NRES < 11) s.KCCF = 2;
    NLAGS = s.NRES < 11 ? 2 : std::min(s.NRES - 1, NLAGS);
    if (!diagnostic_checking_fits(d.NSERIE - 1, NLAGS, s.KCCF, d.NOB, EVCAP, d.NSERIE, d.IPERD))
        return StageNext::Return;
    // The index work space is cleared as far as diagnostic checking lays it out (the rest is
    // not read there, and clearing all 22,952 entries would touch pages no stage uses).
    const int32_t index = 4 * EVCAP + std::max(NLAGS, s.KCCF) + 4 * d.NSERIE + d.IPERD + 7;
    for (int32_t i = 1; i <= std::min(index, MAXIWS); ++i) IWORK(i) = 0;
    if (ITRIGGER(SW_NOARIMA) == 1) return StageNext::Next;

    const int32_t lost = s.lost_at_start;
    if (!(r.MAXIT != 0 && r.IEST != 0)) s.NRES = d.NOB - lost;
    if (s.NRES < NLAGS) NLAGS = s.NRES - 1;
    if (d.NOB < lost + 2 || output_nearly_constant(lost) || RSQOUT.R > NO_REVISION_R2) r.ISSUF = 0;
    if (stop_file_present()) {
        IER = ERR_STOP;
        return StageNext::Return;
    }

    // The first check.
    if (ISTAGE == 2) ISTAGE = 3;
    // The check clears the saved count when it changes the model without changing the count.
    s.NPSAVE = parameters();
    if (const StageNext n = diagnostic_check(run, diagnostic_check_kind::FULL); n != StageNext::Next) return n;
    const bool checked_change = parameters() != s.NPSAVE;
    if (s.IAGAIN == 1)
        if (const StageNext n = estimate_at(EST_DC_REQUEST); n != StageNext::Next) return n;
    if (!checked_change && (r.IDSUF != 1 || s.IEDONE == 1 || run.NSERIE_SETUP == 1)) {
        bool changed = false;
        if (!step(STEP_DC, d.NOB < 31 ? 1.0 : CRITVALS.CRITT, changed)) return StageNext::Return;
    }
    const bool checks_on = r.INEC != 0 || r.ISSUF != 0 || detection_in_run();
    if ((RSQOUT.R > NO_FIT_R2 || !output_differenced()) && RSQOUT.R <= NO_REVISION_R2 && checks_on && s.IAGAIN != 0) {
        if (const StageNext n = estimate_at(EST_DC_REQUEST); n != StageNext::Next) return n;
        if (s.IDSUF0 == 0 || s.IEDONE == 1) {
            for (int32_t rep = 1; rep <= s.MAXREV; ++rep) {
                if (const StageNext n = estimate_at(EST_DC_REPEAT); n != StageNext::Next) return n;
                bool changed = false;
                if (!step(STEP_DC_REPEAT, CRITVALS.CRITT, changed)) return StageNext::Return;
                if (const StageNext n = estimate_at(changed ? EST_DC_CHANGED : EST_DC_UNCHANGED); n != StageNext::Next)
                    return n;
                if (!changed || parameters() == 0 || s.ESTPASS >= EARLY_COUNT) break;
            }
        }
    }

    // The constant of a differenced output must be significant.
    if (r.INEC == 1 && m.ICONST == 1 && s.IAGAIN == 0 && output_differenced()) {
        const double t = std::fabs(m.CONSE) <= constant_se_floor() ? 10.0 : std::fabs(m.CONVAL / m.CONSE);
        if (t < CRITVALS.CRITT) {
            m.ICONST = 0;
            if (const StageNext n = estimate_at(EST_NO_CONSTANT); n != StageNext::Next) return n;
        }
    }

    if (run.INEC_SETUP == 0) r.INEC = 0;
    bool changing = false;
    const bool changed_here = Size::now() != at_start || checked_change;
    if (changed_here && r.INEC == 1) {
        if (const StageNext n = estimate_at(EST_CHECK_CHANGED); n != StageNext::Next) return n;
        for (int32_t rep = 1; rep <= s.MAXREV; ++rep) {
            const Size before = Size::now();
            if (const StageNext n = estimate_at(EST_CHECK_REPEAT); n != StageNext::Next) return n;
            if (parameters() >= 2 && m.ICONST == 1) {
                bool changed = false;
                if (!step(STEP_CHECK, CRITVALS.CRITT, changed)) return StageNext::Return;
            }
            changing = Size::now() != before || s.IAGAIN == 2;
            if (!changing) break;
        }
        if (changing) {
            estimate(bjes_kind::SKIPPED_CHANGING);  // the estimation stage returns at once here
            if (stopped()) return StageNext::Return;
            return StageNext::ShortRestart;
        }
    }

    // Pulses that the detection on the raw series placed before the first residual have no
    // residual to act on.
    if (run.raw_detection && IAAPTR >= 2) {
        bool deleted = false;
        for (int32_t k = d.NSERIE - 1; k >= 1; --k) {
            const int32_t p = pulse_input_period(k);
            if (p < 1 || p >= IAAPTR) continue;
            if (delete_input(12, k, SITE_DELETION)) {
                deleted = true;
            } else if (stopped()) {
                return StageNext::Return;
            } else {
                failure_handled(Boundary::Fallback);
            }
        }
        if (deleted) return StageNext::ShortRestart;
    }

    // Spent estimations (a recurring model included) end the revision rather than start
    // another pass; a count at its limit takes no request for another pass.
    if (estimations_spent()) return StageNext::FinalBlock;
    if (s.ESTPASS == s.ESTPLIM) s.IAGAIN = 0;
    if (s.IAGAIN == 1) return StageNext::FullRestart;
    if (s.IAGAIN == 2 && (Size::now() != at_start || checked_change)) return StageNext::ShortRestart;
    return StageNext::Next;
}

// The number of intervention inputs ("~" in name column 2).
int32_t intervention_inputs() {
    int32_t n = 0;
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (intervention_mark(DATSET.SERNAM(k))) ++n;
    return n;
}

// The absolute standardised residuals in DATVAL.YWORK and the observations whose value
// exceeds MARK_SD marked in PULSEMARK, except where a pulse input already acts. False,
// with nothing marked, when the residual variance is 1e-6 or less.
bool mark_residuals() {
    SeriesRunRecord& s = SERIESRUN;
    const DatsetRecord& d = DATSET;
    const int32_t nob = d.NOB;
    const double v = residual_variance();
    for (int32_t t = 1; t <= nob; ++t) PULSEMARK(t) = 0;
    // A residual variance or residual at the rounding level of the output's units is none:
    // tolerances relative to the output's magnitude (1e-6 and 1e-6 for values near 100).
    const double sd_floor = output_tolerance(1e-5, 1e-3);
    const double zero = output_tolerance(1e-8, 1e-6);
    if (!(v > sd_floor * sd_floor)) return false;
    const double sd = std::sqrt(v);
    s.NRES = nob - s.lost_at_start;
    const int32_t first = std::max(IAAPTR, 1);
    DatvalRecord& x = DATVAL;
    for (int32_t t = 1; t < first && t <= nob; ++t) x.YWORK(t) = 0.0;
    for (int32_t t = first; t <= nob; ++t) {
        x.YWORK(t) = std::fabs(YW(t)) <= zero ? 0.0 : std::fabs(YW(t) / sd);
        PULSEMARK(t) = x.YWORK(t) > MARK_SD ? 1 : 0;
    }
    for (int32_t k = 1; k < d.NSERIE; ++k) {
        const int32_t t = pulse_input_period(k);
        if (t < first || t > nob) continue;
        x.YWORK(t) = 0.0;
        PULSEMARK(t) = 0;
    }
    for (int32_t t = first; t <= nob; ++t)
        if (PULSEMARK(t) == 1) return true;
    return false;
}

// Block 4: the first pulse re-examination.
StageNext first_pulse_check(StageRun& run) {
    RunctlRecord& r = RUNCTL;
    SeriesRunRecord& s = SERIESRUN;
    DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    bool skip = r.IDEFRUN == 1 || r.DOITAFLAG == 1 || output_has_factors() || IMMODEL.IM_ND(ns) > 0 ||
                ITRIGGER(SW_NOMOD) == 1 || ITRIGGER(SW_NOPULSE) == 1 ||
                (ITRIGGER(SW_ENGINE) == 1 && r.IPULSE == 0) || run.pulses_scanned;
    EVCAP = std::min(INT(single(0.3f) * d.NOB), EVCAP);
    if (intervention_inputs() >= EVCAP || (METHOD != 0 && ITRIGGER(SW_ALLOWMOD) != 1)) skip = true;

    if (!skip) {
        if (!((s.IDSUF0 == 1 && s.IEDONE == 1) || (s.IDSUF0 == 0 && IENGIN == 1))) return StageNext::Next;
        const int32_t np = parameters();
        run.pulses_scanned = true;
        if (mark_residuals() && !file_exists("FAST.SPA")) {
            int32_t flag = 0;
            BJMAIN5(bjmain5_kind::REVISION, flag);
            r.INEC = run.INEC_SETUP;
            if (stopped()) return StageNext::Return;
            if (stop_file_present()) {
                IER = ERR_STOP;
                return StageNext::Return;
            }
            if (IER != 0) return StageNext::Return;
            if (flag == 1)
                if (const StageNext n = estimate_at(EST_PULSES); n != StageNext::Next) return n;
        }
        if (parameters() != np) {
            if (s.ESTPASS < s.ESTPLIM) return StageNext::FullRestart;
            s.ESTPASS = 1;
            return StageNext::Next;
        }
        report_line("AUGMENT THE MODEL WITH ADDITIONAL PULSE INTERVENTIONS.");
        return StageNext::Next;
    }

    if (parameters() >= 2 && IMMODEL.ICONST == 1) {
        bool changed = false;
        if (!step(STEP_NO_PULSES, CRITVALS.CRITT, changed)) return StageNext::Return;
    }
    if (const StageNext n = estimate_at(EST_NO_PULSES); n != StageNext::Next) return n;
    if (d.NSERIE > 1 && name_begins(d.NSERIE - 1, "FIXED_EFF") && run.IPULSE_SETUP == 1 &&
        ITRIGGER(SW_USEINTER) == 1) {
        r.IDSUF = 1;
        r.MAXOUT = MAXSER - d.NSERIE;
        r.IPULSE = r.ISTEP = r.ISPULS = r.ITREND = 1;
        s.IEDONE = 0;
        s.IDSUF0 = 1;
        EVCAP = r.MAXOUT;
    }
    return StageNext::Next;
}

// Changes from one value to the next among X(FIRST..N).
int32_t changes_from(FVec<const double> X, int32_t first, int32_t n) {
    int32_t c = 0;
    for (int32_t t = std::max(first, 1); t < n; ++t)
        if (X(t) != X(t + 1)) ++c;
    return c;
}

// The output series differenced by its own differencing (fixed storage: one column).
FArray<double, MAXROW> DIFFERENCED;

// Block 5: the limit on the interventions detection after revision may add, from the
// changes the output series (and its differenced form) still shows. True when detection
// after revision follows.
bool detection_limits(StageRun& run) {
    RunctlRecord& r = RUNCTL;
    const DatsetRecord& d = DATSET;
    const ImmodelRecord& m = IMMODEL;
    const int32_t ns = d.NSERIE;
    if (detection_in_run()) {
        const int32_t first = std::max(2, parameters() + 1 - (m.ICONST == 1 ? 1 : 0));
        const FVec<const double> y(&DATVAL.X(1, ns), d.NOB);
        r.MAXOUT = std::min(r.MAXOUT, changes_from(y, first, d.NOB));
        if (m.IM_ND(ns) > 0) {
            for (int32_t t = 1; t <= d.NOB; ++t) DIFFERENCED(t) = y(t);
            FArray<int32_t, MAXDIF> lags;
            for (int32_t j = 1; j <= MAXDIF; ++j) lags(j) = m.IM_DLAG(j, ns);
            int32_t n = 0;
            DIFFLAG(DIFFERENCED.view(), d.NOB, std::min(m.IM_ND(ns), MAXDIF), lags.view(), DIFFERENCED.view(), n);
            r.MAXOUT = std::min(r.MAXOUT, changes_from(DIFFERENCED.view(), first, n) - 1);
        }
        r.MAXOUT = std::max(r.MAXOUT, 0);
    }
    if (r.IDSUF == 2 || !detection_in_run() || SERIESRUN.IEDONE == 1) return false;
    if (run.ISSUF0 == 1) r.ISSUF = 1;
    return true;
}

// Adds a differencing factor at LAG to every series that has room for one.
void difference_every_series(int32_t lag) {
    ImmodelRecord& m = IMMODEL;
    for (int32_t k = 1; k <= DATSET.NSERIE; ++k) {
        if (m.IM_ND(k) >= MAXDIF) continue;
        m.IM_ND(k) += 1;
        m.IM_DLAG(m.IM_ND(k), k) = lag;
    }
}

// Where detection after revision sends the revision.
enum class After { Block1, Block7, Leave };

// The unit-root rules of a lone output series' model: an AR(1) coefficient above 0.85 at lag
// 1 becomes a first difference of every series (or goes, when only a last value standing
// apart from the one before it makes it); a first coefficient below -1 at lag 1
// (explosive, or not invertible when the first factor is a moving-average one) leaves the
// output without noise factors. True when a rule changed the model (the revision starts again);
// NEXT says where the run goes when the estimation ended it. No admissibility check of the
// output's factors is made here: a moving-average factor near non-invertibility is the
// diagnostic checking's to repair, and the final block repairs unit roots at other lags.
bool unit_root_rules(StageRun& run, StageNext& next) {
    RunctlRecord& r = RUNCTL;
    ImmodelRecord& m = IMMODEL;
    SeriesRunRecord& s = SERIESRUN;
    const int32_t ns = DATSET.NSERIE;
    next = StageNext::Next;
    if (run.NSERIE_SETUP != 1 || !output_has_factors() || local_trend_input()) return false;
    // The first factor holds one coefficient at lag 1.
    if (m.IM_NPF(1, ns) != 1 || m.IM_LAG(1, ns) != 1) return false;
    const double p1 = m.IM_PAR(1, ns);
    // Only an autoregressive first factor is a unit root; a moving-average coefficient near 1
    // is over-differencing, which a further difference would make worse.
    const bool ar_first = m.IM_NF(1, ns) >= 1;
    if (ar_first && p1 > UNIT_ROOT_AR && ITRIGGER(SW_NODIF) != 1 && m.IM_ND(ns) < MAXDIF) {
        // A last value that stands apart from the one before it can make the root alone (an
        // outlier there, which no pulse may take): the factor then goes and the series stays
        // as it is. A walk's last jump keeps the difference its earlier steps make.
        const bool end_alone = last_step_stands_out() && !root_stands_without_last_observation(1, UNIT_ROOT_AR);
        if (stopped()) {
            next = StageNext::Return;
            return true;
        }
        if (!end_alone) difference_every_series(1);
        MSDELM(msdelm_kind::FACTOR, 1, 1, m.IM_NF.col(ns), SITE_UNIT_ROOT, m.IM_SE.col(ns), m.IM_NPF.col(ns),
               m.IM_LAG.col(ns), m.IM_PAR.col(ns), ns, m.ICONST);
        next = estimate_at(EST_UNIT_ROOT);
        s.IAGAIN = 2;
        return true;
    }
    if (p1 < EXPLOSIVE_AR) {
        const int32_t nf = std::min(m.IM_NF(1, ns) + m.IM_NF(2, ns), MAXFAC);
        m.IM_NF(1, ns) = 0;
        m.IM_NF(2, ns) = 0;
        for (int32_t f = 1; f <= nf; ++f) m.IM_NPF(f, ns) = 0;
        r.ISSUF = 0;
        // Every change of the model is estimated before the revision reads its t values.
        next = estimate_at(EST_UNIT_ROOT);
        return true;
    }
    return false;
}

// Block 6: detection after revision, with the stepdowns around it and the unit-root rules.
StageNext detection_after_revision(StageRun& run, After& after) {
    RunctlRecord& r = RUNCTL;
    SeriesRunRecord& s = SERIESRUN;
    DatsetRecord& d = DATSET;
    after = After::Block7;

    s.NPSAVE = parameters();
    s.IAGAIN = 2;
    if (d.NSERIE == 2 && interval_series_name(d.SERNAM(1)) && r.INTERM == 1) r.ISPULS = 0;

    if (s.IDSUF0 == 0 || s.IEDONE == 1) {
        if (parameters() >= 2 && IMMODEL.ICONST == 1) {
            bool changed = false;
            if (!step(STEP_BEFORE_DETECTION, CRITVALS.CRITT, changed)) return StageNext::Return;
            if (changed && s.ESTPASS < s.ESTPLIM)
                if (const StageNext n = estimate_at(EST_BEFORE_DETECTION_STEP); n != StageNext::Next) return n;
        }
        for (;;) {
            estimate(EST_BEFORE_DETECTION);
            if (stopped()) return StageNext::Return;
            if (IER != 20 || d.NSERIE < 2) break;
            failure_handled(Boundary::Fallback);
            if (!delete_input(13, d.NSERIE - 1, SITE_DELETION)) return StageNext::Return;
        }
        if (IER != 0) {
            if (d.NSERIE > 1) return StageNext::Return;
            if (!constant_fallback(EST_BEFORE_DETECTION)) return StageNext::Return;
        }
        if (RSQOUT.R > NO_REVISION_R2) return perfect_fit();
    }

    if (stop_file_present()) {
        IER = ERR_STOP;
        return StageNext::Return;
    }
    if (s.IDSUF0 == 1 && s.IEDONE == 0 && CHOWRES.IBREAK == 1) {
        const int32_t df = d.NOB - parameters() - IAAPTR;
        const int32_t cap = df >= 6 ? EVCAP : std::min(INT(0.4 * df), EVCAP);
        EVCAP = std::max(0, std::min(INT(0.5 * d.NOB), cap));
        const int32_t ns = d.NSERIE;
        PREAID(preaid_kind::AFTER_REVISION, PASS_RESIDUALS);
        RPTPAGE.IREPU = REPORT_UNIT;
        if (IER != 0) return StageNext::Return;
        if (d.NSERIE == ns) {
            s.IEDONE = 1;
            model_reports_on();
            if (const StageNext n = estimate_at(EST_NOTHING_DETECTED, LATE_PERFECT_FIT); n != StageNext::Next) return n;
            if (r.INEC == 1) {
                bool changed = false;
                if (!step(STEP_NOTHING_DETECTED, CRITVALS.CRITT, changed)) return StageNext::Return;
                s.ESTPASS = 1;
                if (const StageNext n = estimate_at(EST_NOTHING_DETECTED_STEP, LATE_PERFECT_FIT); n != StageNext::Next)
                    return n;
            }
        }
        s.IEDONE = 1;
        s.ESTPASS = 1;
        if (RSQOUT.R > LATE_PERFECT_FIT) return perfect_fit();
    }

    s.IEDONE = 1;
    if (parameters() != s.NPSAVE) {
        model_reports_on();
        for (;;) {
            estimate(EST_DETECTED);
            if (stopped()) return StageNext::Return;
            if ((IER != 20 && IER != ERR_SCALE_DATA) || d.NSERIE < 2) break;
            failure_handled(Boundary::Fallback);
            if (!delete_input(14, d.NSERIE - 1, SITE_DELETION)) return StageNext::Return;
        }
        if (const StageNext n = estimated_at(EST_DETECTED); n != StageNext::Next) return n;
        if (r.INEC == 1)
            if (const StageNext n = step_until_stable(STEP_DETECTED, EST_DETECTED_STEP); n != StageNext::Next) return n;
    }

    StageNext next = StageNext::Next;
    if (unit_root_rules(run, next)) {
        if (next != StageNext::Next) return next;
        // A new model: its estimations are counted afresh and the models seen so far are
        // forgotten. Otherwise the estimation stage takes the model of the next unchanged
        // estimation for a recurring one, and the spent count would send the revision
        // straight to the final block without revising the new model.
        s.ESTPASS = 1;
        clear_estimation_passes();
        after = After::Block1;
        return StageNext::Next;
    }

    if (IER != 0) return StageNext::Return;
    if (r.IDSUF == 0) s.IAGAIN = 0;
    if (s.IAGAIN != 0 && d.NSERIE == run.NSERIE_SETUP) {
        if (run.INEC_SETUP == 1) {
            r.INEC = 1;
            s.IAGAIN = 2;
            after = After::Block1;
        }
        return StageNext::Next;
    }
    if (run.INEC_SETUP == 1 && run.NSERIE_SETUP >= 2) r.INEC = 1;
    return StageNext::Next;
}

// A constant alone on an undifferenced output: nothing a stepdown could remove.
bool constant_alone() { return RSQOUT.NPMOD == 1 && IMMODEL.ICONST == 1 && !output_differenced(); }

// Block 7: the sufficiency loop of diagnostic checking, then the last stepdowns and the
// listing of the revised model.
StageNext sufficiency_loop(StageRun& run) {
    RunctlRecord& r = RUNCTL;
    SeriesRunRecord& s = SERIESRUN;
    DatsetRecord& d = DATSET;
    if (s.IAGAIN == 2) {
        r.IDSUF = 2;
        return StageNext::ShortRestartAlways;
    }
    s.ESTPASS = 1;
    if (ITRIGGER(SW_NOARIMA) != 1) {
        const int32_t passes = run.NSERIE_SETUP == 1 ? 1 : MAX_DC_PASSES;
        for (int32_t pass = 1; pass <= passes; ++pass) {
            const int32_t ns = d.NSERIE;
            s.NPSAVE = parameters();
            const int32_t check_kind =
                r.ISSUF == 1 ? diagnostic_check_kind::FULL : diagnostic_check_kind::WITHOUT_ADDITIONS;
            if (const StageNext n = diagnostic_check(run, check_kind); n != StageNext::Next) return n;
            // The check clears the saved count when it changed the model without changing it.
            const bool changed = parameters() != s.NPSAVE || d.NSERIE != ns;
            if (changed) {
                r.INEC = run.INEC_SETUP;
                if (const StageNext n = estimate_at(EST_SUFFICIENCY); n != StageNext::Next) return n;
            }
            if (RSQOUT.R > NO_REVISION_R2 || r.DOITAFLAG == 1) r.ISSUF = 0;
            if (!changed && (parameters() > 0 || r.ISSUF == 0)) break;
            if (const StageNext n = estimate_at(EST_SUFFICIENCY_CHECK); n != StageNext::Next) return n;
            if (RSQOUT.IDFRES < MIN_DF_CHECK) r.ISSUF = 0;
            const int32_t recheck_kind =
                r.ISSUF == 1 ? diagnostic_check_kind::FULL : diagnostic_check_kind::WITHOUT_ADDITIONS;
            if (const StageNext n = diagnostic_check(run, recheck_kind); n != StageNext::Next) return n;
            // Every stepdown that changes the model takes a parameter or a series away; the
            // count of rounds is bounded all the same.
            for (int32_t round = 1; round <= s.ESTPLIM; ++round) {
                s.ESTPASS = 1;
                if (const StageNext n = estimate_at(EST_SUFFICIENCY_REPEAT); n != StageNext::Next) return n;
                if (estimations_spent()) break;  // the loop ends; the final stepdowns follow
                bool stepped = false;
                if (!constant_alone()) {
                    if (!step(STEP_SUFFICIENCY, CRITVALS.CRITT, stepped)) return StageNext::Return;
                }
                if (!stepped) break;
                if (const StageNext n = estimate_at(EST_SUFFICIENCY_STEP); n != StageNext::Next) return n;
            }
            if (r.INEC == 1 && IMMODEL.ICONST == 0 && output_differenced() && IDEBUG == 1)
                report_line("NO CONSTANT TO DELETE");
        }
    }

    if (stop_file_present()) {
        IER = ERR_STOP;
        return StageNext::Return;
    }
    if (r.INEC == 1 && (r.ISSUF == 0 || run.NSERIE_SETUP == 1)) {
        if (const StageNext n = step_until_stable(STEP_FINAL, EST_FINAL_STEPS); n != StageNext::Next) return n;
        print_model_section(prm_kode::ESTIMATED, d.NSERIE, IMMODEL, PRM_REVISED);
        if (IER != 0) return StageNext::Return;
    }
    return StageNext::Next;
}

}  // namespace

StageNext revision_loop(StageRun& run) {
    if (RUNCTL.IEST == 0) return StageNext::FinalBlock;
    // The unit-root rules and the re-run request of detection after revision start the
    // revision again from its first stepdowns; detection after revision runs at most once
    // a run, so it does not come round again.
    for (;;) {
        bool stepped = false;
        if (const StageNext n = first_stepdowns(run, stepped); n != StageNext::Next) return n;
        if (const StageNext n = second_stepdown(stepped); n != StageNext::Next) return n;
        if (const StageNext n = first_check(run); n != StageNext::Next) return n;
        if (const StageNext n = first_pulse_check(run); n != StageNext::Next) return n;
        if (detection_limits(run)) {
            After after = After::Block7;
            if (const StageNext n = detection_after_revision(run, after); n != StageNext::Next) return n;
            if (after == After::Block1) continue;
        }
        return sufficiency_loop(run);
    }
}

}  // namespace qbx
