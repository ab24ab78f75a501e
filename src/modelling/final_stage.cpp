// The last stages of a run of the stage driver: the collapse of a transfer-function model
// that explains nothing to the output alone, the significance re-examination of pulse
// interventions with its residual-mean test and final stepdowns, and the final block every
// normal run ends in (the intermittent-demand usefulness check, the unit-root repair of the
// output model, the random-walk fallback of input baselines, the forced removal of the
// constant and the hand-over to the second half of the stage).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "estimation/estimation_stage.h"
#include "estimation/nonlinear_ls.h"
#include "estimation/residuals.h"
#include "foundation/admissibility.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/fit_statistics.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "detection/last_observation_alone.h"
#include "input/series_deletion.h"
#include "model/expansion.h"
#include "model/model.h"
#include "modelling/second_half.h"
#include "modelling/series_end_level.h"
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
#include "records/tourney.h"
#include "records/tsayres.h"
#include "records/work_areas.h"
#include "revision/pulse_reexamination.h"
#include "revision/root_without_last_observation.h"
#include "revision/structure_deletion.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr double CONSTANT_START = 0.1;  // start value of a constant-only model (data near 100)
constexpr double UNIT_ROOT = 1.0 + 1e-6;
constexpr double CYCLE_UNIT = 0.85;     // a coefficient above it at a lag other than 1 makes a near-unit cycle
constexpr double MEAN_T = 3.0;          // |t| of a residual mean that asks for a constant
// A residual standard deviation at most this fraction of the output's magnitude is none
// (a variance of 1e-16 for values near 100).
constexpr double NO_VARIANCE = 1e-10;
double no_variance() {
    const double sd = output_tolerance(NO_VARIANCE, 1e-8);
    return sd * sd;
}

// An estimation or stepdown outcome that ends the run: only the user's stop does; any other
// error leaves the model as the last good estimation left it and the run goes on.
bool stopped() { return IER == ERR_STOP; }

// Estimation call sites.
constexpr int32_t EST_COLLAPSED = 61;
constexpr int32_t EST_COLLAPSED_STEP = 62;
constexpr int32_t EST_SIGNIFICANCE = 63;
constexpr int32_t EST_MEAN = 64;
constexpr int32_t EST_FINAL_STEP = 65;
constexpr int32_t EST_INTERMITTENT = 69;
constexpr int32_t EST_UNIT_ROOT = 70;
constexpr int32_t EST_UNIT_ROOT_STEP = 71;
constexpr int32_t EST_RANDOM_WALK = 72;
constexpr int32_t EST_FINAL = 73;
constexpr int32_t EST_NO_CONSTANT = 74;
constexpr int32_t EST_ADMISSIBLE = 75;
constexpr int32_t EST_FACTOR_DROPPED = 77;
constexpr int32_t EST_SERIES_END = 79;
constexpr int32_t EST_LEVEL_START = 78;
// Stepdown call sites.
constexpr int32_t STEP_COLLAPSED = 20;
constexpr int32_t STEP_FINAL = 21;
constexpr int32_t STEP_SIGNIFICANCE = 22;
constexpr int32_t STEP_UNIT_ROOT = 25;
constexpr int32_t SITE_ADMISSIBILITY = 70;
// Damping of a rejected factor of several coefficients: the factor's roots are multiplied by
// 1 / kDamping at each step, for at most kDampingSteps steps (0.9**200 is 7e-10).
constexpr double kDamping = 0.9;
constexpr int32_t kDampingSteps = 200;

void report_line(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }

// The run has used up its estimations: the revision loops stop.
bool estimations_spent() { return SERIESRUN.ESTPASS > SERIESRUN.ESTPLIM; }

// The output series becomes the only series of the data set: its name, type, values (all
// rows of its column, and its block of the file-order copy) move to slot 1, and the inputs
// are gone. Its model slot is the caller's to set.
void output_alone() {
    DatsetRecord& d = DATSET;
    DatvalRecord& v = DATVAL;
    const int32_t ns = d.NSERIE;
    if (ns > 1) {
        const long base = static_cast<long>(ns - 1) * d.NOB;
        d.SERNAM(1) = d.SERNAM(ns);
        SERNAM2(1) = SERNAM2(ns);
        d.ISERNO(1) = d.ISERNO(ns);
        for (int32_t t = 1; t <= MAXROW; ++t) v.X(t, 1) = v.X(t, ns);
        for (int32_t t = 1; t <= d.NOB; ++t) v.XRAW(t) = v.XRAW(base + t);
        IMMODEL.IM_LEAD(1) = 0;
    }
    d.NSERIE = 1;
    d.ITYPE(1) = 0;
    d.ITYPE(0) = 0;
}

// A series' own model that could not be kept becomes a random walk with drift of the series
// alone: one differencing factor at lag 1, a constant, no noise factors; the series'
// transformation stays.
void random_walk_with_drift() {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    const double power = m.IM_PWR(ns, 1), offset = m.IM_PWR(ns, 2);
    output_alone();
    const bool had_constant = m.ICONST == 1;
    ACON1(m.CONVAL);
    m.IM_PWR(1, 1) = power;
    m.IM_PWR(1, 2) = offset;
    // A new constant starts in the output's units, in the metric of its power.
    if (!had_constant) m.CONVAL = start_in_output_units(CONSTANT_START);
    m.IM_ND(1) = 1;
    m.IM_DLAG(1, 1) = 1;
}

// The absolute standardised residuals of the current model in DATVAL.YWORK (0 before the
// first residual) and the observations whose value passes the threshold marked in PULSEMARK,
// except where a pulse input already acts, for the pulse re-examination. False, with nothing
// marked, when the residuals have no variance.
bool mark_large_residuals() {
    const DatsetRecord& d = DATSET;
    const int32_t nob = d.NOB;
    const int32_t first = IAAPTR > 1 ? IAAPTR : 1;
    for (int32_t t = 1; t <= nob; ++t) PULSEMARK(t) = 0;
    const double var = residual_variance();
    if (!(var > no_variance())) return false;
    const double sd = std::sqrt(var);
    const double threshold = nob <= 65 ? single(2.0f) : d.NSERIE >= 2 ? single(2.3f) : single(1.9f);
    DatvalRecord& v = DATVAL;
    bool any = false;
    for (int32_t t = 1; t < first; ++t) v.YWORK(t) = 0.0;
    for (int32_t t = first; t <= nob; ++t) {
        v.YWORK(t) = std::fabs(YW(t) / sd);
        PULSEMARK(t) = v.YWORK(t) > threshold ? 1 : 0;
    }
    for (int32_t k = 1; k < d.NSERIE; ++k) {
        const int32_t t = pulse_input_period(k);
        if (t < first || t > nob) continue;
        v.YWORK(t) = 0.0;
        PULSEMARK(t) = 0;
    }
    for (int32_t t = first; t <= nob; ++t) any = any || PULSEMARK(t) == 1;
    return any;
}

// The t statistic of the mean of the current model's residuals; false when it cannot be
// formed (no degrees of freedom left, or no variance).
bool residual_mean_t(double& t) {
    const SeriesRunRecord& s = SERIESRUN;
    const int32_t nob = DATSET.NOB;
    const int32_t first = nob - s.NRES + 1;
    const int32_t df = s.NRES - RSQOUT.NPMOD;
    if (df <= 0 || s.NRES < 1 || first < 1) return false;
    double m = 0.0;
    for (int32_t i = first; i <= nob; ++i) m += YW(i);
    m /= s.NRES;
    double ss = 0.0;
    for (int32_t i = first; i <= nob; ++i) ss += (YW(i) - m) * (YW(i) - m);
    const double s2 = ss / df;
    if (!(s2 > no_variance())) return false;
    t = std::sqrt(static_cast<double>(df)) * m / std::sqrt(s2);
    return true;
}

// The intermittent-demand conversion undone when only the output is left: the unconverted
// data come back and the model is estimated on them. False when the run ends.
bool undo_intermittent_demand(int32_t& F) {
    RunctlRecord& r = RUNCTL;
    r.INTERM = 0;
    // An earlier estimation error is superseded by the estimation on the data read back.
    failure_handled(Boundary::Superseded);
    FILECOPY("FAST.SPA", "FAST.DAT");
    if (IER) return false;
    if (DATSET.ISNU != 0)
        RDATA4(EST_INTERMITTENT);
    else
        RDA2(EST_INTERMITTENT);
    if (IER) return false;
    report_line(" INTERMITTENT DEMAND MODEL IS NOT USEFUL");
    F = 1;
    r.IPREST = 1;
    r.IPRES2 = 1;
    if (!estimate(EST_INTERMITTENT) && stopped()) return false;
    r.INEC = 0;
    r.ISSUF = 0;
    r.INTERM = 0;
    return true;
}

// Position in the output's coefficient list of the first coefficient of factor f.
int32_t first_of_factor(int32_t f, int32_t k) {
    int32_t pos = 1;
    for (int32_t g = 1; g < f; ++g) pos += IMMODEL.IM_NPF(g, k);
    return pos;
}

// Removes factor f of slot k whole: its later coefficients one by one, then the factor with
// its first coefficient. True when the slot has one factor fewer afterwards.
bool delete_factor(int32_t f, int32_t k) {
    ImmodelRecord& m = IMMODEL;
    const int32_t factors = m.IM_NF(1, k) + m.IM_NF(2, k);
    const int32_t pos = first_of_factor(f, k);
    const auto del = [&](int32_t kind, int32_t at) {
        MSDELM(kind, f, at, m.IM_NF.col(k), STEP_UNIT_ROOT, m.IM_SE.col(k), m.IM_NPF.col(k), m.IM_LAG.col(k),
               m.IM_PAR.col(k), k, m.ICONST);
    };
    for (int32_t c = m.IM_NPF(f, k); c > 1; --c) del(0, pos + c - 1);
    del(1, pos);
    return m.IM_NF(1, k) + m.IM_NF(2, k) < factors;
}

// The output's noise factors checked against the stationarity and invertibility region.
int32_t first_rejected_factor(FArray<int32_t, MAXFAC>& flags) {
    return first_rejected_output_factor(flags, SITE_ADMISSIBILITY);
}

// The unit-root repair of the output model: an explosive or non-stationary factor whose lag
// is not 1 (or any lag under INVERT) is replaced by a differencing factor at its lag in
// every series (under INVERT an output already differenced keeps its one difference, and so
// do the inputs), and the model is revised. False when the run ends.
bool unit_root_repair() {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    const int32_t nar = m.IM_NF(1, ns);
    const int32_t nf = nar + m.IM_NF(2, ns);
    if (std::fabs(m.IM_PAR(1, ns)) < UNIT_ROOT || file_exists("STARTMOD.ASD") || file_exists("STARTMOD.123") ||
        nf < 1 || nf > 2 || ITRIGGER(SW_NODIF) == 1)
        return true;
    FArray<int32_t, MAXFAC> flags{};
    const int32_t f = first_rejected_factor(flags);
    if (f == 0) return true;
    const int32_t lag = nar == 1 ? m.IM_LAG(1, ns) : m.IM_LAG(first_of_factor(f, ns), ns);
    const bool invert = ITRIGGER(SW_INVERT) == 1;
    if ((lag == 1 && !invert) || m.IM_ND(ns) >= 2) return true;
    // A root that only the last observation makes (an autoregressive factor that the
    // observations before it leave inside the region) is no reason to difference: the factor
    // goes and the series stays as it is.
    const bool end_alone = f <= nar && root_lag_asked(lag) &&
                           (m.IM_NPF(f, ns) > 1 || m.IM_PAR(first_of_factor(f, ns), ns) > 0.0) &&
                           !root_stands_without_last_observation(f, 1.0);
    if (stopped()) return false;
    // Differencing is added only in place of the factor: on top of it the output would be
    // differenced once more than its structure asks.
    if (!delete_factor(f, ns)) return true;
    // Under INVERT an output that is already differenced keeps its one difference, and the
    // repair only deletes the factor. The inputs carry the output's differencing: they get the
    // new factor only when the output does, or a pulse would act as a pulse followed by its
    // reverse and a level shift as a pulse.
    const bool keeps_one = end_alone || (invert && m.IM_ND(ns) == 1);
    const int32_t dlag = DATSET.IPERD == 1 ? 1 : lag;
    for (int32_t k = 1; k <= ns && !keeps_one; ++k) {
        if (m.IM_ND(k) >= MAXDIF) continue;
        m.IM_ND(k) += 1;
        m.IM_DLAG(m.IM_ND(k), k) = dlag;
    }
    bool trend = false;
    for (int32_t k = 1; k < ns; ++k) trend = trend || name_of_kind(DATSET.SERNAM(k).str(), KIND_TREND);
    // A new difference takes a constant of its own; an output left undifferenced keeps its.
    if (!end_alone && trend) {
        m.ICONST = 0;
    } else if (!end_alone) {
        m.ICONST = 1;
        m.CONVAL = start_in_output_units(0.05);
    }
    if (!estimate(EST_UNIT_ROOT) && stopped()) return false;
    const double crit = IENGIN == 0 ? single(0.9f) * CRITVALS.CRITT : CRITVALS.CRITT;
    for (int32_t i = 1; i <= SERIESRUN.MAXREV; ++i) {
        failure_handled(Boundary::Superseded);
        if (!estimate(EST_UNIT_ROOT_STEP) && stopped()) return false;
        const bool changed = stepdown(STEP_UNIT_ROOT, crit);
        if (stopped()) return false;
        if (!changed && !(SERIESRUN.IAGAIN == 2 && RSQOUT.NPMOD > 0)) break;
    }
    return true;
}

// Brings the rejected factors of the output (FLAGS(f) = 1) inside the admissible region while
// keeping their lags. A factor of one coefficient p has its root reflected (p becomes 1/p). A
// factor of several coefficients c(i) at lags l(i) is damped: c(i) becomes c(i) r**l(i), which
// divides every root of the factor by r, so a small enough r puts them all outside the unit
// circle; r is taken as 0.9, 0.9**2, ... until the check admits the factor. Deleting such a
// factor instead would leave the output with no memory of its level, and a series that grows
// would be forecast at its mean.
void pull_inside(const FArray<int32_t, MAXFAC>& flags) {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    const int32_t nf = m.IM_NF(1, ns) + m.IM_NF(2, ns);
    for (int32_t f = 1; f <= nf && f <= MAXFAC; ++f) {
        if (flags(f) != 1) continue;
        const int32_t first = first_of_factor(f, ns);
        const int32_t n = m.IM_NPF(f, ns);
        if (n == 1) {
            double& p = m.IM_PAR(first, ns);
            p = 1.0 / p;
            continue;
        }
        FArray<int32_t, MAXFAC> npf{};
        FArray<int32_t, MAXFAC> flag{};
        npf(1) = n;
        const FVec<const int32_t> lag(&m.IM_LAG(first, ns), n);
        FVec<double> par(&m.IM_PAR(first, ns), n);
        for (int32_t step = 1; step <= kDampingSteps; ++step) {
            for (int32_t i = 1; i <= n; ++i) par(i) *= std::pow(kDamping, lag(i));
            check_in_region(1, npf.view(), lag, par, flag, SITE_ADMISSIBILITY);
            if (flag(1) != 1) break;
        }
    }
}

// The constant set to its least-squares value for the other coefficients as the model holds
// them. The residuals are linear in the constant, so the residuals at the constant and at the
// constant moved by one unit of the output give that value. A noise factor brought inside the
// region keeps the constant that its rejected value fitted, which leaves the residuals a mean
// far from 0; the estimation that follows may end after its first step (a step of any
// coefficient below the parameter tolerance ends it) and would keep most of that mean.
// Nothing changes when a residual computation fails.
void constant_for_coefficients() {
    ImmodelRecord& m = IMMODEL;
    const int32_t nob = DATSET.NOB;
    if (m.ICONST != 1 || nob < 1) return;
    std::vector<double> b(MAXTNP), se(MAXTNP), at(static_cast<size_t>(nob)), moved(static_cast<size_t>(nob));
    const double c = m.CONVAL, unit = start_in_output_units(1.0);
    int32_t n = 0, np = 0;
    const auto residuals = [&](double constant, std::vector<double>& e) {
        m.CONVAL = constant;
        EFFIT(2, FVec<double>(b.data(), MAXTNP), FVec<double>(se.data(), MAXTNP), DATSET.NSERIE,
              FVec<double>(e.data(), nob), n, np);
        return IER == 0;
    };
    const bool computed = residuals(c, at) && residuals(c + unit, moved);
    m.CONVAL = c;
    if (!computed) return;
    double cross = 0.0, square = 0.0;
    for (int32_t t = std::max(IAAPTR, 1); t <= nob; ++t) {
        const double d = moved[static_cast<size_t>(t - 1)] - at[static_cast<size_t>(t - 1)];
        cross += at[static_cast<size_t>(t - 1)] * d;
        square += d * d;
    }
    if (!(square > 0.0)) return;
    const double best = c - unit * cross / square;
    if (std::isfinite(best)) m.CONVAL = best;
}

// The observation of pulse or seasonal-pulse input K (name columns 4-8); 0 for any other
// series.
int32_t end_pulse_observation(int32_t k) {
    const FChar<22>& name = DATSET.SERNAM(k);
    if (!name_of_kind(name.str(), KIND_PULSE) && !name_of_kind(name.str(), KIND_SEASONAL)) return 0;
    return observation_in_name(name);
}

// The first coefficient of input K's numerator: the effect of a pulse at its observation.
double first_numerator_coefficient(int32_t k) {
    const ImmodelRecord& m = IMMODEL;
    int32_t at = 1;
    for (int32_t f = 1; f <= std::min(m.IM_NF(1, k), MAXFAC); ++f) at += m.IM_NPF(f, k);
    return m.IM_PAR(at, k);
}

// Pulses at the series' end of the output model. A pulse there says the last values
// were passing; nothing after the last observation can confirm that, and each further
// observation moved the same way says the opposite. So a run of two or more pulses of one sign
// that ends at the last observation is not kept, nor, whatever the differencing, a pulse at
// the last observation alone: the forecasts start from the last values, as the model without
// them forecasts. The search and the re-examination of pulses take none at the last
// observation; this is the guard behind them for every road to the final model. Under two
// regular differences a pulse at the next-to-last observation is not kept either: with it the
// forecasts would go on with the slope of the observations before it from the corrected
// level, and turn a last rise into a fall. A seasonal pulse counts as a pulse at its first
// observation. True when an input was dropped.
bool drop_series_end_pulses() {
    DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE, nob = d.NOB;
    const int32_t D = output_regular_differences();
    // An estimation error still standing is not a deletion's: nothing is dropped under it.
    if (ns < 2 || nob < 2 || IER != 0) return false;
    const auto input_at = [&](int32_t t) {
        for (int32_t k = 1; k < ns; ++k)
            if (end_pulse_observation(k) == t) return k;
        return 0;
    };
    std::vector<int32_t> drop;
    double sign = 0.0;
    for (int32_t t = nob; t >= 1; --t) {
        const int32_t k = input_at(t);
        if (k == 0) break;
        const double e = first_numerator_coefficient(k);
        if (t == nob) sign = e;
        else if (!(e * sign > 0.0)) break;
        drop.push_back(k);
    }
    if (drop.size() < 2) drop.clear();
    for (int32_t t : {nob, nob - 1}) {
        if (t < nob && D < END_BARRING_DIFFERENCES) break;
        const int32_t k = input_at(t);
        if (k != 0 && std::find(drop.begin(), drop.end(), k) == drop.end()) drop.push_back(k);
    }
    return delete_inputs(drop, del_site::SERIES_END) > 0;
}

// The model whose late pulses became a level shift is estimated, and the final stepdowns run
// again: inputs that stood in for part of the new level may have lost their use. False when
// the run ends.
bool settle_level_start() {
    if (!estimate(EST_LEVEL_START) && stopped()) return false;
    const int32_t inec = RUNCTL.INEC;
    RUNCTL.INEC = 1;
    bool going = true;
    while (going && IER == 0) {
        const bool removed = stepdown(STEP_FINAL, CRITVALS.CRITT);
        if (stopped()) return false;
        if (!removed) break;
        if (!estimate(EST_LEVEL_START) && stopped()) return false;
        going = !estimations_spent() && RSQOUT.R <= NO_REVISION_R2;
    }
    RUNCTL.INEC = inec;
    return true;
}

// An autoregressive factor of one coefficient c at a lag L other than 1 and no multiple of the
// periodicity makes the forecasts bring the last L values back every L periods, scaled by c,
// c**2, ... (for good when c is near 1; turning sign when c is negative). When the last value
// alone made the factor (two dips L apart at the end, the later one at the last observation,
// which takes no pulse; or a walk's last jump), the forecasts would bring that value back: the
// factor goes when the observations before the last leave it short of min(|c|, CYCLE_UNIT), a
// near-unit factor short of a unit root and a weaker one short of its own size (the last
// value moved it by more than its standard errors allow). True when a factor went.
bool drop_cycle_of_last_value(const StageRun& run) {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    if (run.NSERIE_SETUP != 1 || IER != 0 || m.IM_NF(1, ns) < 1) return false;
    const int32_t nf = m.IM_NF(1, ns) + m.IM_NF(2, ns);
    for (int32_t f = 1, pos = 1; f <= nf; pos += m.IM_NPF(f, ns), ++f) {
        if (f > m.IM_NF(1, ns) || m.IM_NPF(f, ns) != 1) continue;
        const double size = std::fabs(m.IM_PAR(pos, ns));
        if (!root_lag_asked(m.IM_LAG(pos, ns)) || !(size > 0.0)) continue;
        if (root_stands_without_last_observation(f, std::min(size, CYCLE_UNIT))) {
            if (stopped()) return false;
            continue;
        }
        return delete_factor(f, ns);
    }
    return false;
}

// Sets of interventions that act on the last observation alone: the pulse there that the
// final model does not keep, by another name (a seasonal pulse from n - S, which on a series
// shorter than six seasons acts at n - S and n only, with a pulse at n - S taking up its first
// occurrence; a level shift from n - 1 with a pulse at n - 1). Such a set would start the
// forecasts from the level before the last value just as the pulse would. Of the set, the
// input that acts at the last observation goes: the one, of those whose deletion leaves no
// such set, that starts latest (the one that starts latest when none does), until no set is
// left; the inputs before the last observation stay. True when an input was dropped.
bool drop_last_observation_stand_ins() {
    DatsetRecord& d = DATSET;
    const int32_t nob = d.NOB;
    if (d.NSERIE < 2 || nob < 2 || IER != 0) return false;
    const int32_t before = d.NSERIE;
    const int32_t inec = RUNCTL.INEC;
    while (IER == 0 && inputs_act_on_last_observation_alone()) {
        int32_t victim = 0, latest = 0;
        bool frees = false;  // the victim's deletion leaves no such set
        for (int32_t k = 1; k < d.NSERIE; ++k) {
            InterventionAt at;
            if (!intervention_of_input(k, at)) continue;
            const int32_t t = at.from;
            if (t > nob || kind_by_number(at.kind)->value(nob, t, std::max(d.IPERD, 1)) == 0.0) continue;
            std::vector<InterventionAt> rest;
            InterventionAt other;
            for (int32_t j = 1; j < d.NSERIE; ++j)
                if (j != k && intervention_of_input(j, other)) rest.push_back(other);
            const bool f = !acts_on_last_observation_alone(rest, nob, d.IPERD);
            if (victim == 0 || (f && !frees) || (f == frees && t > latest)) {
                victim = k;
                latest = t;
                frees = f;
            }
        }
        if (victim == 0) break;
        const int32_t ns = d.NSERIE;
        DEL(victim, d.SERNAM.view(), del_site::SERIES_END);
        if (d.NSERIE == ns) break;  // a deletion refused: the set stays as it is
    }
    RUNCTL.INEC = inec;
    return IER == 0 && d.NSERIE < before;
}

// The model is forecast only with admissible noise factors: an explosive autoregressive or a
// non-invertible moving-average factor makes the forecast weights grow without bound. The
// rejected factors are brought inside the region with their lags kept (pull_inside), and the
// model is estimated again with every step kept inside the region, so the estimates are the
// best admissible ones of the same structure. A factor that is still rejected (the
// estimation could not run) is deleted. False when the run ends.
bool admissible_noise_factors() {
    const int32_t ns = DATSET.NSERIE;
    FArray<int32_t, MAXFAC> flags{};
    if (first_rejected_factor(flags) == 0) return true;
    pull_inside(flags);
    for (int32_t f = first_rejected_factor(flags); f != 0; f = first_rejected_factor(flags))
        if (!delete_factor(f, ns)) break;
    constant_for_coefficients();
    // The estimation of the repaired model supersedes an earlier estimation error.
    const auto estimate_inside = [](int32_t site) {
        failure_handled(Boundary::Superseded);
        keep_noise_factors_admissible(true);
        const bool ok = estimate(site);
        keep_noise_factors_admissible(false);
        return ok || !stopped();
    };
    if (!estimate_inside(EST_ADMISSIBLE)) return false;
    for (int32_t f = first_rejected_factor(flags); f != 0; f = first_rejected_factor(flags)) {
        if (!delete_factor(f, ns)) break;
        if (!estimate_inside(EST_FACTOR_DROPPED)) return false;
    }
    return true;
}

}  // namespace

StageNext significance_reexamination(StageRun& run) {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    const double critt = CRITVALS.CRITT;

    // A transfer-function model that explains nothing: the output alone, a constant only.
    if (r.ITFID == 1 && r.DOITAFLAG == 0 && r.IDEFRUN == 0 && RSQOUT.R <= NO_FIT_R2 && d.NSERIE >= 2 &&
        r.IPCON == 0) {
        output_alone();
        ACON1(CONSTANT_START);
        IMMODEL.CONVAL = start_in_output_units(CONSTANT_START);  // the output's power is 1 now
        if (r.IEST == 1) {
            if (!estimate(EST_COLLAPSED)) return StageNext::Return;
            for (;;) {
                CNTPAR();
                const int32_t np = RSQOUT.NPMOD, ns = d.NSERIE;
                stepdown(STEP_COLLAPSED, critt);
                if (!estimate(EST_COLLAPSED_STEP)) return StageNext::Return;
                CNTPAR();
                if ((RSQOUT.NPMOD == np && d.NSERIE == ns) || estimations_spent()) break;
            }
        }
    }

    // A model family the host asked for by its method code, without allowing the engine to
    // change it, is not re-examined: its pulses and final stepdowns would change the model the
    // host fixed (the defaults allow changes for every run, so the switch alone cannot say so).
    const bool family_fixed = ENTRY.fixed_method == 1 && PREDEF == 1;
    if (r.DOITAFLAG == 1 || r.IDEFRUN == 1 || ITRIGGER(SW_NOPULSE) == 1 || (IENGIN == 1 && r.IDSUF == 0) ||
        (METHOD != 0 && ITRIGGER(SW_ALLOWMOD) != 1) || family_fixed ||
        (ITRIGGER(SW_ENGINE) == 1 && r.IPULSE == 0) || RSQOUT.R > NO_REVISION_R2)
        return StageNext::FinalBlock;
    if (!mark_large_residuals()) return StageNext::FinalBlock;

    // Pulses at the marked observations. The cap of the detection and, when series were added,
    // the sufficiency setting go back to their values after the repetitions, before the final
    // stepdowns; an earlier way out puts them back too.
    r.IDSUF = run.IDSUF_SETUP;
    CNTPAR();
    const int32_t np_before = RSQOUT.NPMOD;
    const int32_t ns_before = d.NSERIE;
    struct Restore {
        const StageRun& run;
        int32_t maxout, ns_before;
        bool armed = true;
        void now() {
            if (!armed) return;
            armed = false;
            RUNCTL.MAXOUT = maxout;
            if (DATSET.NSERIE > ns_before) RUNCTL.ISSUF = run.ISSUF0;
        }
        ~Restore() { now(); }
    } restore{run, r.MAXOUT, ns_before};
    if (!file_exists("FAST.SPA") && !(ITRIGGER(SW_ZANTHORP) == 1 && IENGIN == 0) && r.MAXOUT >= 1) {
        r.IDSUF = 1;
        r.IPULSE = 1;
        int32_t flag = 0;
        BJMAIN5(bjmain5_kind::FINAL, flag);
        if (stopped()) return StageNext::Return;
    }
    r.INEC = run.INEC_SETUP;

    // At most two repetitions while the pulses (then the stepdown) changed the model.
    CNTPAR();
    bool changed = RSQOUT.NPMOD != np_before;
    for (int32_t rep = 1; rep <= 2 && changed; ++rep) {
        report_line(" SIGNIFICANCE TESTING !!");
        if (!estimate(EST_SIGNIFICANCE) && stopped()) return StageNext::Return;
        if (RSQOUT.R > NO_REVISION_R2) return StageNext::FinalBlock;
        double t = 0.0;
        if (residual_mean_t(t) && std::fabs(t) > MEAN_T) {
            IMMODEL.ICONST = 1;
            IMMODEL.CONVAL = start_in_output_units(single(0.1f));
            if (!estimate(EST_MEAN) && stopped()) return StageNext::Return;
            if (RSQOUT.R > NO_REVISION_R2) return StageNext::FinalBlock;
        }
        if (ITRIGGER(SW_ZANTHORP) == 1) r.INEC = 0;
        changed = stepdown(STEP_SIGNIFICANCE, single(0.7f) * critt);
        if (stopped()) return StageNext::Return;
    }

    restore.now();
    if (stop_file_present()) {
        IER = ERR_STOP;
        return StageNext::Return;
    }

    // Final stepdowns until the stepdown removes nothing.
    r.INEC = 1;
    for (;;) {
        const bool removed = stepdown(STEP_FINAL, critt);
        if (stopped()) return StageNext::Return;
        if (!estimate(EST_FINAL_STEP) && stopped()) return StageNext::Return;
        if (!removed || estimations_spent() || RSQOUT.R > NO_REVISION_R2) break;
    }
    return StageNext::FinalBlock;
}

void final_block(StageRun& run) {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    int32_t F = 0;  // 1: the model is estimated once more as it stands

    if (r.IDEFRUN == 0 && r.INTERM == 1 && d.NSERIE == 1 && r.IEST == 1 && r.IFORE == 1 &&
        !undo_intermittent_demand(F))
        return;
    // A lone series outside a tournament's final run keeps its structure.
    if (d.NSERIE == 1 && FBLIM <= 3.0) F = 1;
    if (F == 0 && !unit_root_repair()) return;

    // Only the user's stop ends the run here; any other estimation error goes on to the
    // finishing of the model, which sees it in IER.
    // A series modelled on its own keeps the model its identification and revision gave it,
    // the differencing its autocorrelations asked for included: a stationary input or output
    // made a random walk would be forecast from its last value (a last 0 of an input that is
    // often 0 carried to every horizon) and difference every series of the transfer function.
    // Only a noise model outside the stationary and invertible region, which the unit-root
    // repair leaves alone here, falls back to the random walk with drift.
    if (F == 1) {
        FArray<int32_t, MAXFAC> flags{};
        const bool walk = r.DOITAFLAG == 1 && first_rejected_factor(flags) != 0;
        if (walk) random_walk_with_drift();
        if (!estimate(walk ? EST_RANDOM_WALK : EST_FINAL) && stopped()) return;
    }
    // A stored model only forecast (no estimation) keeps its inputs as they are.
    if (r.IEST == 1 && drop_series_end_pulses() && !estimate(EST_SERIES_END) && stopped()) return;
    // Late pulses that start the last level become a level shift. Not in a tournament
    // candidate: candidates are compared on the models detection gave them, and the final run
    // of the winner's settings applies the rule.
    if (r.IEST == 1 && r.IDEFRUN == 0 && level_start_for_series_end_pulses() && !settle_level_start()) return;
    if (r.IEST == 1 && r.IDEFRUN == 0 && level_at_last_two_under_difference() && !settle_level_start()) return;
    if (r.IEST == 1 && drop_inputs_carried_by_last_value() && !settle_level_start()) return;
    if (r.IEST == 1 && drop_last_observation_stand_ins() && !estimate(EST_SERIES_END) && stopped()) return;
    if (r.IEST == 1 && r.IDEFRUN == 0 && drop_cycle_of_last_value(run) && !settle_level_start()) return;
    if (ITRIGGER(SW_NOCONSTA) == 1 && IMMODEL.ICONST == 1) {
        IMMODEL.ICONST = 0;
        if (!estimate(EST_NO_CONSTANT) && stopped()) return;
    }
    if (r.IEST == 1 && !admissible_noise_factors()) return;
    if (PROP0(1) >= 1) d.IPERD = PROP0(1);

    int32_t issuf = run.ISSUF0;
    int32_t iexist = 0;
    int32_t estmod2 = run.ESTMOD2_SETUP;
    int32_t estmod1 = run.ESTMOD1_SETUP;
    if (d.NSERIE >= 2 && r.IDEFRUN == 0 && r.DOITAFLAG == 0) {
        int32_t kind = 7;
        BJM2(kind, *run.IUSCR, *run.IUFORE, issuf, iexist, estmod2, estmod1, run.MODELP);
    }
    int32_t kind = 10;
    BJM2(kind, *run.IUSCR, *run.IUFORE, issuf, iexist, estmod2, estmod1, run.MODELP);
}

}  // namespace qbx
