// The first half of a pass of the stage driver: how the model to be estimated is obtained (a
// given start model, the detect-first start with plain regression inputs, or automatic
// identification), the lead and lag adjustments of event inputs, the paucity and capacity
// deletions, early detection on the raw series, and the estimation of the identified model
// with its error-driven input deletions. Shortened passes enter at the estimation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "detection/detection.h"
#include "estimation/estimation_stage.h"
#include "estimation/model_printing.h"
#include "estimation/transfer_identification.h"
#include "estimation/univariate_identification.h"
#include "foundation/correlations.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/fit_statistics.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "input/save_areas.h"
#include "model/expansion.h"
#include "model/model.h"
#include "modelling/deletion_lines.h"
#include "modelling/stage_run.h"
#include "modelling/stage_support.h"
#include "modelling/work_partitions.h"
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
#include "records/simset.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "records/interval_series.h"
#include "report/model_section.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr double OVER_PARAMETERISED = 0.999999; // after the first estimation of a pass

// Estimation call sites of this half of the pass.
constexpr int32_t EST_REGRESSION = 1;
constexpr int32_t EST_FIXED_EFFECT = 2;
constexpr int32_t EST_EVENT_LAG = 3;
constexpr int32_t EST_EVENT_LEAD = 4;
constexpr int32_t EST_PRESET_STEP = 5;
constexpr int32_t EST_PULSES = 6;
constexpr int32_t EST_IDENTIFIED = bjes_kind::IDENTIFIED;
constexpr int32_t EST_NO_MA = 8;
constexpr int32_t EST_LIMIT_STEP = 9;
constexpr int32_t EST_FALLBACK = 10;
constexpr int32_t EST_DETECTED = 11;
constexpr int32_t EST_STAGE_END = 12;
// Stepdown call sites.
constexpr int32_t STEP_PRESET = 1;
constexpr int32_t STEP_LIMIT = 2;
// Model printer call sites.
constexpr int32_t PRM_IDENTIFIED = 77;
constexpr int32_t PRM_STAGE_END = 78;
// Parameter counts (trace labels).
constexpr int32_t COUNT_START = 30;
constexpr int32_t COUNT_CAPACITY = 31;
constexpr int32_t COUNT_ESTIMATION = 32;

const char* const OVER_PARAMETERISED_LINE =
    "* SIMCAST DISABLED DUE TO MODEL OVER-PARAMETERIZATION .. HIGH RSQ ";

void report_line(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }

// The user's stop file: IER 21.
bool stop_requested() {
    if (!stop_file_present()) return false;
    IER = ERR_STOP;
    return true;
}

// After a deletion that did not happen: a refusal of the deletion rules lets the rule go on
// with the next input (true, IER cleared); a stop does not (false).
bool deletion_refused() {
    if (IER == ERR_STOP) return false;
    failure_handled(Boundary::Fallback);
    return true;
}

// Where a fit beyond the revision leads: a tournament trial ends, any other run finishes.
StageNext perfect_fit() { return RUNCTL.IDEFRUN == 1 ? StageNext::Return : StageNext::FinalBlock; }

// The rules after an estimation of the detect-first start: a stop ends the run, and so does
// any other error when ANY_ERROR_ENDS (the estimations after fixed effects were deleted);
// otherwise an error is cleared and the start goes on from the model as it stands, the
// estimation stage of the pass estimating it again. A perfect fit goes to the final block.
// Next when the start goes on.
StageNext after_start_estimate(bool any_error_ends = false) {
    if (IER == ERR_STOP || (IER != 0 && any_error_ends)) return StageNext::Return;
    failure_handled(Boundary::Superseded);
    if (RSQOUT.R > NO_REVISION_R2) return perfect_fit();
    return StageNext::Next;
}

// The model-report flags, on for the model listings of this stage.
void model_reports_on() {
    RUNCTL.IPREST = 1;
    RUNCTL.IPRES2 = 1;
}

// Prints the current model at SITE in print mode KODE with the model-report flags on. They
// stay on, as the switches of print_model_section do, for the reports that follow.
void print_model(int32_t kode, int32_t site) {
    model_reports_on();
    print_model_section(kode, DATSET.NSERIE, IMMODEL, site);
}

int32_t coefficient_count(int32_t k) {
    const ImmodelRecord& m = IMMODEL;
    const int32_t nf = std::min(m.IM_NF(1, k) + m.IM_NF(2, k), MAXFAC);
    int32_t c = 0;
    for (int32_t f = 1; f <= nf; ++f) c += m.IM_NPF(f, k);
    return std::min(c, MAXNP);
}

// Slot k without factors (its differencing stays).
void clear_factors(int32_t k) {
    ImmodelRecord& m = IMMODEL;
    const int32_t n = coefficient_count(k);
    m.IM_NF(1, k) = 0;
    m.IM_NF(2, k) = 0;
    for (int32_t f = 1; f <= MAXFAC; ++f) m.IM_NPF(f, k) = 0;
    for (int32_t u = 1; u <= n; ++u) {
        m.IM_LAG(u, k) = 0;
        m.IM_PAR(u, k) = 0.0;
        m.IM_SE(u, k) = 0.0;
    }
}

// Inserts a coefficient with lag LAG and start value VALUE at position POS of slot k (the
// later coefficients move up one place) into factor 1. False when the slot is full.
bool insert_coefficient(int32_t k, int32_t pos, int32_t lag, double value) {
    ImmodelRecord& m = IMMODEL;
    const int32_t n = coefficient_count(k);
    if (n >= MAXNP) return false;
    for (int32_t u = n; u >= pos; --u) {
        m.IM_LAG(u + 1, k) = m.IM_LAG(u, k);
        m.IM_PAR(u + 1, k) = m.IM_PAR(u, k);
        m.IM_SE(u + 1, k) = m.IM_SE(u, k);
    }
    m.IM_LAG(pos, k) = lag;
    m.IM_PAR(pos, k) = value;
    m.IM_SE(pos, k) = 0.0;
    m.IM_NPF(1, k) += 1;
    return true;
}

// Removes the coefficient at position POS of factor F of slot k; a factor left empty goes,
// the later factors move down one place.
void remove_coefficient(int32_t k, int32_t f, int32_t pos) {
    ImmodelRecord& m = IMMODEL;
    const int32_t n = coefficient_count(k);
    for (int32_t u = pos; u < n; ++u) {
        m.IM_LAG(u, k) = m.IM_LAG(u + 1, k);
        m.IM_PAR(u, k) = m.IM_PAR(u + 1, k);
        m.IM_SE(u, k) = m.IM_SE(u + 1, k);
    }
    m.IM_LAG(n, k) = 0;
    m.IM_PAR(n, k) = 0.0;
    m.IM_SE(n, k) = 0.0;
    m.IM_NPF(f, k) -= 1;
    if (m.IM_NPF(f, k) > 0) return;
    const int32_t nf = m.IM_NF(1, k) + m.IM_NF(2, k);
    for (int32_t g = f; g < nf && g < MAXFAC; ++g) m.IM_NPF(g, k) = m.IM_NPF(g + 1, k);
    if (nf <= MAXFAC) m.IM_NPF(nf, k) = 0;
    if (f <= m.IM_NF(1, k))
        m.IM_NF(1, k) -= 1;
    else
        m.IM_NF(2, k) -= 1;
}

// The output's expanded polynomials cleared within their lengths (beyond them they hold 0).
void clear_expansion() {
    MsexoutRecord& x = MSEXOUT;
    for (int32_t i = 1; i <= std::min(x.L0, MAXTERM); ++i) x.P0(i) = 0.0;
    x.L0 = 0;
    for (int32_t j = 1; j <= MAXSLOT; ++j) {
        for (int32_t i = 1; i <= std::min(x.LS(j), MAXTERM); ++i) x.P(i, j) = 0.0;
        x.LS(j) = 0;
    }
    x.MLOST = 0;
}

bool name_begins(int32_t k, std::string_view prefix) {
    return DATSET.SERNAM(k).str().substr(0, prefix.size()) == prefix;
}

// The number in columns FIRST..FIRST+WIDTH-1 of the name of series k when those columns hold
// digits only, else -1: a name without them carries no period.
int32_t name_number(int32_t k, int32_t first, int32_t width) {
    const std::string_view name = DATSET.SERNAM(k).str();
    int32_t v = 0;
    for (int32_t i = 0; i < width; ++i) {
        const char c = name[static_cast<std::size_t>(first - 1 + i)];
        if (c < '0' || c > '9') return -1;
        v = 10 * v + (c - '0');
    }
    return v;
}

// The period of intervention input k when it is of the kind numbered KIND, else -1.
int32_t intervention_period(int32_t k, int32_t kind) {
    if (!name_of_kind(DATSET.SERNAM(k), kind)) return -1;
    return name_number(k, 4, 5);
}

// Changes of the output series from one observation to the next.
int32_t output_changes() {
    const int32_t ns = DATSET.NSERIE;
    int32_t c = 0;
    for (int32_t t = 1; t < DATSET.NOB; ++t)
        if (DATVAL.X(t, ns) != DATVAL.X(t + 1, ns)) ++c;
    return c;
}

// The lead (LEAD) or lag limit of input k from "LEAD&LAG.KVP": the first record whose name
// (columns 1-22, cut at its last non-blank) is the input's name gives it, from columns 30-31
// (lead) or 33-34 (lag). DEFLT when no record names the input, or its field holds no number.
int32_t event_limit(int32_t k, bool lead, int32_t deflt) {
    if (!file_exists("LEAD&LAG.KVP")) return deflt;
    int32_t iu = 0;
    FIOGTU(iu);
    if (iu < 1) return deflt;
    KVPOPEN(iu, "LEAD&LAG.KVP");
    int32_t limit = deflt;
    const std::string_view input = DATSET.SERNAM(k).trim();
    std::string rec;
    while (io_connected(iu) && io_read_record(iu, rec) == IO_OK) {
        rec.resize(34, ' ');
        std::string_view name = std::string_view(rec).substr(0, 22);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (name.empty() || name != input) continue;
        int32_t v = 0;
        const std::string field = rec.substr(lead ? 29 : 32, 2);
        if (read_internal(field, "(I2)", {v}) == IO_OK) limit = v;
        break;
    }
    FILECLOSE(iu, 0);
    return limit;
}

// Lags of event inputs: an input that is on one period before a large residual gets one more
// coefficient at the next lag. True when an input changed.
bool add_event_lags(double sd) {
    const DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    bool changed = false;
    for (int32_t k = 1; k < d.NSERIE; ++k) {
        if (d.ITYPE(k) != 3 || m.IM_NF(1, k) + m.IM_NF(2, k) < 1 || m.IM_NPF(1, k) < 1) continue;
        const int32_t limit = ITRIGGER(SW_PMML) == 1 ? event_limit(k, false, 0) : 0;
        const int32_t last = m.IM_NPF(1, k);
        if (limit != 0 && m.IM_LAG(last, k) - m.IM_LEAD(k) >= limit) continue;
        for (int32_t t = IAAPTR + 1; t <= d.NOB - 1; ++t) {
            if (std::fabs(DATVAL.X(t, k) - 1.0) > 1e-6 || std::fabs(YW(t + 1)) <= 2.0 * sd) continue;
            if (insert_coefficient(k, last + 1, m.IM_LAG(last, k) + 1, 0.25)) changed = true;
            break;
        }
    }
    return changed;
}

// Leads of event inputs: an input that is on one period after a large residual acts one
// period earlier: its first factor's lags move up one, a coefficient at lag 0 joins it and
// its values move one period earlier. True when an input changed.
bool add_event_leads(double sd) {
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    bool changed = false;
    const bool scratch = file_exists("DATARET.123");
    for (int32_t k = 1; k < d.NSERIE; ++k) {
        if (d.ITYPE(k) != 3 || m.IM_NF(1, k) + m.IM_NF(2, k) < 1 || m.IM_NPF(1, k) < 1) continue;
        const int32_t limit = ITRIGGER(SW_PMML) == 1 ? event_limit(k, true, 99) : 99;
        if (m.IM_LEAD(k) >= limit || scratch) continue;
        for (int32_t t = IAAPTR + 1; t <= d.NOB - 1; ++t) {
            if (std::fabs(DATVAL.X(t, k) - 1.0) > 1e-6 || std::fabs(YW(t - 1)) <= 3.0 * sd ||
                m.IM_LEAD(k) >= 3)
                continue;
            const int32_t n = m.IM_NPF(1, k);
            if (!insert_coefficient(k, 1, 0, single(0.3f))) break;
            for (int32_t u = 2; u <= n + 1; ++u) m.IM_LAG(u, k) += 1;
            // The lead is counted, so that the limits above hold on later passes.
            m.IM_LEAD(k) += 1;
            // The whole input moves, its future rows beyond NOB too, so that the data set
            // holds it as one series; the last future row is off. (The forecasting stage
            // reads an input's future values from the future-values file, whose block of a led
            // input must move the same way when that stage is built.)
            const int32_t last = std::min(MAXROW, d.NOB + DA2_FUTURE_ROWS);
            for (int32_t s = 1; s < last; ++s) DATVAL.X(s, k) = DATVAL.X(s + 1, k);
            DATVAL.X(last, k) = 0.0;
            changed = true;
            break;
        }
    }
    return changed;
}

// The file copy of the data set from the data matrix.
void data_to_file_copy() {
    const DatsetRecord& d = DATSET;
    for (int32_t k = 1; k <= d.NSERIE; ++k) {
        const long base = static_cast<long>(k - 1) * d.NOB;
        for (int32_t t = 1; t <= d.NOB; ++t) DATVAL.XRAW(base + t) = DATVAL.X(t, k);
    }
}

// Moves pulse input k from period p one season later, in its names and its values.
void move_pulse(int32_t k, int32_t p) {
    const DatsetRecord& d = DATSET;
    const int32_t q = p + d.IPERD;
    FChar<5> digits;
    write_internal(digits, "(I5.5)", {q});
    DATSET.SERNAM(k).sub(4, 8) = digits.str();
    SERNAM2(k).sub(4, 8) = digits.str();
    const long base = static_cast<long>(k - 1) * d.NOB;
    DATVAL.X(p, k) = 0.0;
    DATVAL.X(q, k) = 1.0;
    DATVAL.XRAW(base + p) = 0.0;
    DATVAL.XRAW(base + q) = 1.0;
}

// The pulse inputs after the detect-first detection: pulses misplaced by the season are
// moved, pulses that duplicate a seasonal effect or lie in the span lost at the start are
// marked. Returns the highest-numbered marked pulse (0 when none) and its fixed-effect
// partner (0 when none was recorded).
int32_t examine_pulses(int32_t& partner) {
    const DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    const int32_t s = std::max(d.IPERD, 1);
    int32_t L = 1;
    for (int32_t u = 1; u <= coefficient_count(ns); ++u) L += IMMODEL.IM_LAG(u, ns);
    int32_t marked = 0;
    partner = 0;
    for (int32_t k = ns - 1; k >= 1; --k) {
        const int32_t p = intervention_period(k, KIND_PULSE);
        if (p < 0) continue;
        bool seasonal_at_period = false;
        for (int32_t j = 1; j < ns; ++j)
            if (j != k && intervention_period(j, KIND_SEASONAL) == s) seasonal_at_period = true;
        if (p == s && d.NOB < 3 * s && p + s <= d.NOB && seasonal_at_period) {
            move_pulse(k, p);
            continue;
        }
        bool mark = false;
        int32_t with = 0;
        if (p >= L) {
            for (int32_t j = 1; j < ns; ++j) {
                if (j == k) continue;
                const int32_t q = intervention_period(j, KIND_SEASONAL);
                if (q >= 0 && q % s == p % s && 4 * s >= d.NOB) mark = true;
                if (with == 0 && name_begins(j, "FIXED_EFF_N1_")) {
                    const int32_t e = name_number(j, 14, 3);
                    if (e >= 0 && e % s == p % s) {
                        mark = true;
                        with = j;
                    }
                }
            }
        } else {
            mark = true;
        }
        if (mark && marked == 0) {
            marked = k;
            partner = with;
        }
    }
    return marked;
}

// Step 10 of the detect-first start: estimation with the misplaced pulses taken out, one per
// estimation. Next when the start is complete.
StageNext estimate_and_clean_pulses() {
    ImmodelRecord& m = IMMODEL;
    for (;;) {
        NPAZ(COUNT_START);
        if (m.ICONST == 0) {
            // Starts for data near 100, in the data's units; a first coefficient of a
            // denominator has none.
            m.IM_PAR(1, 1) = m.IM_NF(1, 1) == 0 ? start_in_weight_units(single(0.1f), 1) : single(0.1f);
            m.CONVAL = start_in_output_units(single(0.1f));
        }
        estimate(EST_PULSES);
        if (IER == 0 && stop_requested()) return StageNext::Return;
        if (const StageNext next = after_start_estimate(); next != StageNext::Next) return next;
        int32_t partner = 0;
        const int32_t k = examine_pulses(partner);
        if (k == 0) return StageNext::Next;
        // A pulse the deletion refuses stays, and the start ends with it.
        if (!delete_input(2, k, EST_PULSES)) return IER ? StageNext::Return : StageNext::Next;
        // The pulse takes its same-phase fixed effect with it, and only that one; a pulse
        // without a recorded partner goes alone.
        if (partner > 0) {
            if (partner > k) --partner;
            delete_input(3, partner, EST_PULSES);
        }
        if (IER) return StageNext::Return;
    }
}

// The detect-first start: the inputs enter as plain regression terms, fixed effects that are
// not significant and misplaced pulses go, event inputs get their lags and leads, and
// detection runs before any noise model is identified. Next when the pass goes on to the
// capacity rule.
StageNext detect_first_start(StageRun& run) {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;

    if (d.NSERIE == 2 && r.INTERM == 1 && interval_series_name(d.SERNAM(1))) r.ISPULS = 0;
    r.IPRES2 = 1;
    r.IPRES3 = 1;
    for (int32_t k = 1; k < d.NSERIE; ++k) {
        if (m.IM_NF(1, k) + m.IM_NF(2, k) != 0) continue;
        m.IM_NF(2, k) = 1;
        m.IM_NPF(1, k) = 1;
        m.IM_LAG(1, k) = 0;
        m.IM_PAR(1, k) = start_in_weight_units(single(0.1f), k);
        m.IM_SE(1, k) = 0.0;
    }
    estimate(EST_REGRESSION);
    if (const StageNext next = after_start_estimate(); next != StageNext::Next) return next;

    // Fixed effects that are not significant, from the last input to the first.
    if (r.ICAUS == 0) {
        for (int32_t k = d.NSERIE - 1; k >= 1; --k) {
            if (k >= d.NSERIE || !name_begins(k, "FIXED_EFF")) continue;
            const double b = m.IM_PAR(1, k);
            const double se = m.IM_SE(1, k);
            const double t = se != 0.0 ? std::fabs(b / se) : (b == 0.0 ? 0.0 : HUGE_VAL);
            // A fixed effect is a change of the output: its bound is that of data near 100.
            if (!(t <= CRITVALS.CRITT || b > 1e10 * input_coefficient_units(k))) continue;
            if (!delete_input(1, k, EST_FIXED_EFFECT)) continue;
            estimate(EST_FIXED_EFFECT);
            if (const StageNext next = after_start_estimate(true); next != StageNext::Next) return next;
        }
    }

    MAXNV(EVCAP, maxnv_site::START_MODEL);
    const bool detect = EVCAP >= 1;
    if (stop_requested()) return StageNext::Return;

    // Lags, then leads, of event inputs next to large residuals.
    if (d.NSERIE >= 2 && MAXLAG >= 1) {
        double v = residual_variance();
        // A residual variance at the rounding level of the output's units is none (1e-6 for
        // values near 100).
        const double sd_floor = output_tolerance(1e-5, 1e-3);
        const double v_floor = sd_floor * sd_floor;
        if (v > v_floor && add_event_lags(std::sqrt(v))) {
            estimate(EST_EVENT_LAG);
            if (const StageNext next = after_start_estimate(); next != StageNext::Next) return next;
            v = residual_variance();
        }
        if (r.IDEFRUN == 0 && r.DOITAFLAG == 0 && v > v_floor && add_event_leads(std::sqrt(v))) {
            data_to_file_copy();
            MAKD(EST_EVENT_LEAD);
            if (IER) return StageNext::Return;
            if (d.ISNU != 0)
                RDATA4(EST_EVENT_LEAD);
            else
                RDA2(EST_EVENT_LEAD);
            if (IER) return StageNext::Return;
            DA2(1, EST_EVENT_LEAD);
            estimate(EST_EVENT_LEAD);
            if (const StageNext next = after_start_estimate(); next != StageNext::Next) return next;
        }
    }

    // A preset short-series model with fixed effects only: a stricter stepdown.
    bool fixed_only = d.NSERIE >= 2;
    for (int32_t k = 1; k < d.NSERIE; ++k) fixed_only = fixed_only && name_begins(k, "FIXED_EFF");
    if (IPRESET == 1 && fixed_only) {
        const bool removed = stepdown(STEP_PRESET, 3.0);
        if (IER == ERR_STOP) return StageNext::Return;
        failure_handled(Boundary::Fallback);  // the model stays as it was estimated
        if (removed) {
            estimate(EST_PRESET_STEP);
            if (const StageNext next = after_start_estimate(); next != StageNext::Next) return next;
        }
    }

    // Detection, one event fewer than the cap allows.
    SeriesRunRecord& s = SERIESRUN;
    if (detect && r.IDSUF == 1 && s.IEDONE == 0) {
        EVCAP = std::min(INT(single(0.3f) * d.NOB), EVCAP);
        EVCAP = EVCAP > 0 ? EVCAP - 1 : 0;
        PREAID(preaid_kind::DETECT_FIRST, PASS_RAW);
        RPTPAGE.IREPU = REPORT_UNIT;
        s.IEDONE = 1;
        if (IER) return StageNext::Return;
    }

    if (const StageNext next = estimate_and_clean_pulses(); next != StageNext::Next) return next;

    if (d.NSERIE > 1 && run.INEC_SETUP == 1) r.INEC = 1;
    if (r.IDSUF == 0) s.IAGAIN = 0;
    r.IDSUF = 0;
    return StageNext::Next;
}

// Views of the real work area.
FVec<double> rw(int64_t first, int64_t n) {
    return FVec<double>(&RWORK(static_cast<long>(first)), static_cast<long>(n));
}

// Consecutive arrays carved from the start of the real work area.
struct Carver {
    int64_t at = 1;
    FVec<double> take(int64_t n) {
        FVec<double> v = rw(at, n);
        at += n;
        return v;
    }
};

// Transfer-function identification of every input and the noise model, on the partition
// the driver checked at the first pass.
void identify_transfer_functions(StageRun& run) {
    const DatsetRecord& d = DATSET;
    SeriesRunRecord& s = SERIESRUN;
    RunctlRecord& r = RUNCTL;
    s.KCCF = std::min(s.KCCF, 12);
    const int64_t e = d.NSERIE - 1;
    const int64_t K = s.KCCF;
    const int64_t nob = d.NOB;
    const int64_t size = 4 * e + 6 * K * e + 2 * nob + 1;
    if (!rwork_reserve(size)) {
        IER = ERR_TF_REAL;
        return;
    }
    BJTFID(r.ITFID, run.IDFLAG, ZCRIT, s.KCCF, s.NRES, r.IEST, r.IDIFTF, r.IPRTA, tfid_partitions(e, K, nob),
           TFID_FROM_DRIVER);
}

// The identification parts of the work areas cleared before identification starts.
void clear_identification_work() {
    const DatsetRecord& d = DATSET;
    const int64_t e = d.NSERIE - 1;
    const int64_t K = SERIESRUN.KCCF;
    const int64_t size = std::min<int64_t>(4 * e + 6 * K * e + 2 * static_cast<int64_t>(d.NOB) + 1, MAXRWS);
    if (rwork_reserve(size))
        for (int64_t i = 1; i <= size; ++i) RWORK(static_cast<long>(i)) = 0.0;
    for (int64_t i = 1; i <= std::min<int64_t>(K + 1, MAXIWS); ++i) IWORK(static_cast<long>(i)) = 0;
}

// Univariate identification of the output series on its partition: the work of the order
// search, then R, SE, PACF and ACOV with room for L + 1 values each and the partial
// autocorrelations' work, L = max(NLAGS, periodicity). The search's work is two parts of
// max(NOB, L + 1, 2 x periodicity + 1) values: the stage splits it after the candidate pattern
// (NEFF, NLAGS + 1 and 2 x periodicity + 1 values at least), which a short seasonal series
// (fewer observations than two periods) would otherwise find cut.
void identify_output() {
    const int64_t L = std::max(NLAGS, DATSET.IPERD);
    const int64_t nob = DATSET.NOB, iperd = DATSET.IPERD;
    const int64_t part = std::max({nob, L + 1, 2 * iperd + 1});
    const int64_t work = 2 * part;
    if (!rwork_reserve(work + 6 * L + 4)) {
        IER = ERR_UNI_REAL;
        return;
    }
    Carver c;
    const auto take = [&](int64_t n) { return c.take(n); };
    FVec<double> WORK = take(work), R = take(L + 1), SE = take(L + 1), PACF = take(L + 1),
                 ACOV = take(L + 1), WORK2 = take(2 * L);
    FVec<int32_t> ISIG(&IWORK(1), NLAGS);
    BJUID(RUNCTL.ITFID, RUNCTL.IEST, NLAGS, ZCRIT, NEFF, WORK, R, SE, PACF, ACOV, WORK2, ISIG);
}

// The constant of a model with inputs, or of an output that is not differenced. A run that
// does not estimate (the moving average of switch CLASSIC, a stored model only forecast, an
// identification-only run such as the simulation road's first pass) keeps the constant it was
// given: one switched on here would never be estimated and would forecast with whatever start
// value it held. The simulation road's second pass estimates, and the rule applies there.
void constant_rule() {
    const int32_t ns = DATSET.NSERIE;
    if (RUNCTL.IEST != 1) return;
    if ((ns >= 2 && RUNCTL.IDIFTF == 0) || IMMODEL.IM_ND(ns) == 0) IMMODEL.ICONST = 1;
}

// Identification of the noise model (one series) or its clearing (several series).
StageNext identification() {
    RunctlRecord& r = RUNCTL;
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    if (r.DOITAFLAG == 0) model_reports_on();
    clear_factors(ns);
    if (stop_requested()) return StageNext::Return;
    if (ns != 1) {
        // Sufficiency checking adds the noise model of a model with inputs later.
        constant_rule();
        return StageNext::Next;
    }
    EVCAP = r.MAXOUT;
    const int32_t nd = m.IM_ND(1);
    const int32_t d1 = m.IM_DLAG(1, 1), d2 = m.IM_DLAG(2, 1), d3 = m.IM_DLAG(3, 1);
    identify_output();
    if (IER == ERR_STOP) return StageNext::Return;
    if (IER != 0) {
        // Identification failed: white noise about a constant.
        failure_handled(Boundary::Fallback);
        clear_factors(1);
        m.IM_ND(1) = 0;
        m.ICONST = 1;
        m.CONVAL = start_in_output_units(0.5);
    } else if (m.IM_ND(1) != nd || m.IM_DLAG(1, 1) != d1 || m.IM_DLAG(2, 1) != d2 || m.IM_DLAG(3, 1) != d3) {
        m.ICONST = 1;
        m.CONVAL = start_in_output_units(single(0.1f));
    }
    print_model(prm_kode::START_MODEL, PRM_IDENTIFIED);
    if (IER) return StageNext::Return;
    if (stop_requested()) return StageNext::Return;
    return StageNext::Next;
}

// Detection on the raw output series before its noise model is identified.
StageNext early_detection(StageRun& run) {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    SeriesRunRecord& s = SERIESRUN;
    r.MAXOUT = std::min(d.NOB - 3, r.MAXOUT);
    const int32_t c = output_changes();
    if (c < EVCAP - 1) EVCAP = c;
    MAXNV(EVCAP, maxnv_site::RAW_DETECTION);
    if (EVCAP < 1) return StageNext::Next;
    if (stop_requested()) return StageNext::Return;
    EVCAP = std::min(INT(single(0.3f) * d.NOB), EVCAP);
    const int32_t ns = d.NSERIE;
    PREAID(preaid_kind::RAW_SERIES, PASS_RAW);
    RPTPAGE.IREPU = REPORT_UNIT;
    if (IER) return StageNext::Return;
    if (RSQOUT.R > NO_REVISION_R2) return perfect_fit();
    s.IDSUF0 = 1;
    s.IEDONE = 1;
    s.KEARLY = 0;
    run.raw_detection = true;
    if (d.NSERIE > ns && run.INEC_SETUP == 1) r.INEC = 1;
    return StageNext::Next;
}

// The residual statistics of the current model's residuals (the autocorrelations the
// revision starts from), laid at the start of the real work area.
void residual_statistics() {
    const int32_t nob = DATSET.NOB;
    const int32_t n = SERIESRUN.NRES;
    const int32_t first = nob - n + 1;
    const int32_t lags = std::min(NLAGS, n - 1);
    if (lags < 1 || first < 1) return;
    const int64_t L = lags;
    if (!rwork_reserve(6 * L + 3)) return;
    double xbar = 0.0, ss = 0.0, var = 0.0;
    IDUS(FVec<const double>(&YW(first), n), n, lags, 1, xbar, ss, var, rw(1, L), rw(L + 1, L + 1),
         rw(2 * L + 2, L), rw(3 * L + 2, L + 1), rw(4 * L + 3, 2 * L));
}

// Inputs of several series whose numerator ends in an unestimable coefficient lose it.
void trim_unestimable_lags() {
    ImmodelRecord& m = IMMODEL;
    for (int32_t k = 1; k < DATSET.NSERIE; ++k) {
        const int32_t first = m.IM_NF(1, k) + 1;
        const int32_t last = std::min(m.IM_NF(1, k) + m.IM_NF(2, k), MAXFAC);
        if (last < first) continue;
        int32_t pos = 0, held = 0;
        for (int32_t f = 1; f <= last; ++f) {
            pos += m.IM_NPF(f, k);
            if (f >= first) held += m.IM_NPF(f, k);
        }
        // The bound of a weight (the first numerator factor's) is carried to the series' units.
        const double units = last == first ? input_coefficient_units(k) : 1.0;
        if (held < 2 || pos < 1 || std::fabs(m.IM_SE(pos, k)) <= 1e10 * units) continue;
        remove_coefficient(k, last, pos);
    }
}

// The output's moving-average factors removed.
void drop_output_ma() {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    for (int32_t f = std::min(m.IM_NF(1, ns) + m.IM_NF(2, ns), MAXFAC); f > m.IM_NF(1, ns); --f) {
        int32_t pos = 0;
        for (int32_t g = 1; g <= f; ++g) pos += m.IM_NPF(g, ns);
        while (m.IM_NPF(f, ns) > 0 && m.IM_NF(2, ns) > 0 && f <= m.IM_NF(1, ns) + m.IM_NF(2, ns)) {
            remove_coefficient(ns, f, pos);
            --pos;
        }
    }
}

}  // namespace

StageNext start_and_identification(StageRun& run) {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    SeriesRunRecord& s = SERIESRUN;
    ImmodelRecord& m = IMMODEL;

    // The detect-first start (a start model is given).
    const bool detect_first = d.NSERIE >= 2 && s.KEARLY == 1 && r.IDSUF == 1 && r.ITFID == 0;
    bool identified = false;
    if (detect_first) {
        if (const StageNext next = detect_first_start(run); next != StageNext::Next) return next;
    } else if (r.ITFID == 1 && s.IEDONE == 0) {
        // Automatic identification of the transfer functions.
        identified = true;
        clear_identification_work();
        IAAPTR = 0;
        clear_expansion();
        if (stop_requested()) return StageNext::Return;
        if (r.IEST == 1 || METHOD == METHOD_MEAN || r.INEC == 1 || r.ISSUF == 1) {
            identify_transfer_functions(run);
            if (ITRIGGER(SW_NOARIMA) == 1) {
                if (IER) return StageNext::ReturnKeepScratch;
            } else if (IER == 0) {
                m.ICONST = 1;
                m.CONVAL = start_in_output_units(single(0.1f));
            }
            if (METHOD == METHOD_MEAN) return StageNext::Return;
            if (IER == 0 && stop_requested()) return StageNext::Return;
            if (IER) return StageNext::Return;
        }
    }
    // Paucity: fewer series than observations.
    if (!detect_first && !identified && d.NSERIE >= d.NOB) {
        int32_t count = std::min(d.NSERIE - d.NOB + 1, d.NSERIE - 1);
        for (int32_t k = d.NSERIE - 1; k >= 1 && count > 0; --k) {
            if (delete_input(5, k, COUNT_CAPACITY))
                --count;
            else if (!deletion_refused())
                return StageNext::Return;
        }
    }

    // Capacity.
    NPAZ(COUNT_CAPACITY);
    // A model already beyond the capacity leaves no room for interventions (never a negative
    // count).
    r.MAXOUT = std::max(0, std::min(INT(single(0.8f) * (MAXSER - RSQOUT.NPMOD)), r.MAXOUT));
    if (r.ITFID == 1 && s.IEDONE == 0 && r.IDIFTF == 0) {
        for (int32_t k = 1; k <= d.NSERIE; ++k) m.IM_ND(k) = 0;
        m.ICONST = 1;
        m.CONVAL = start_in_output_units(0.1);
    }
    for (int32_t k = d.NSERIE - 1; k >= 1 && RSQOUT.NPMOD > MAXSER; --k) {
        if (delete_input(6, k, COUNT_CAPACITY))
            NPAZ(COUNT_CAPACITY);
        else if (!deletion_refused())
            return StageNext::Return;
    }

    // The detect-first flag after identification.
    const bool kinds = r.IPULSE == 1 || r.ISTEP == 1 || r.ISPULS == 1 || r.ITREND == 1;
    bool univariate = false;
    if (kinds && r.IEST == 1 && s.KEARLY == 1) {
        univariate = true;
    } else if (!kinds && r.IEST == 1) {
        s.KEARLY = 1;
        univariate = true;
    } else {
        s.KEARLY = 0;
        univariate = !(d.NSERIE >= 2 && r.IDSUF != 1);
    }
    if (!univariate) return StageNext::Next;

    // Univariate identification and early detection.
    if (!univariate_identification_fits(NLAGS, d.IPERD)) return StageNext::Return;
    if (run.IDFLAG == 0) return StageNext::Next;
    if (d.NSERIE == 1 && s.KEARLY == 1) {
        if (r.ITFID == 0) return IER ? StageNext::Return : StageNext::Next;
        if (s.IEDONE == 0 && r.DOITAFLAG == 0 && r.IDSUF == 1)
            return r.IEST == 1 ? early_detection(run) : StageNext::Next;
        return identification();
    }
    if (r.ITFID == 0) {
        constant_rule();
        return IER ? StageNext::Return : StageNext::Next;
    }
    return identification();
}

StageNext first_estimation(StageRun& run) {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    SeriesRunRecord& s = SERIESRUN;
    ImmodelRecord& m = IMMODEL;

    NPAZ(COUNT_ESTIMATION);
    failure_handled(Boundary::Start);
    if (r.MAXIT == 0) r.IPRES2 = r.IPRES3 = r.IPRES4 = 0;
    if (r.IEST != 1) return StageNext::Next;

    for (;;) {
        r.IPRES2 = 1;
        if (r.MAXIT == 0) {
            r.MAXIT = 100;
            r.PCTSS = 0.0;
            r.PCTPAR = 0.0;
        }
        estimate(EST_IDENTIFIED);
        if (IER == ERR_STOP) return StageNext::Return;
        if (RSQOUT.R > OVER_PARAMETERISED) {
            r.INEC = 0;
            r.ISSUF = 0;
            SIMSET.set_limits(LimitMethod::psi_weights);
            FILEDEL("SIPLIM.TXT");
            report_line(OVER_PARAMETERISED_LINE);
            return StageNext::FinalBlock;
        }
        const int32_t ns = d.NSERIE;
        const int32_t nc = coefficient_count(ns);
        if (m.IM_NF(1, ns) + m.IM_NF(2, ns) > 0 && nc >= 1 && std::fabs(m.IM_PAR(nc, ns)) <= 1e-6) {
            drop_output_ma();
            estimate(EST_NO_MA);
            if (IER == ERR_STOP) return StageNext::Return;
        } else if (m.IM_NF(1, ns) + m.IM_NF(2, ns) == 0 && ns > 1) {
            trim_unestimable_lags();
        }

        if ((IER == 31 || IER == 20) && d.NSERIE > 1) {
            const int32_t code = IER;
            failure_handled(Boundary::Fallback);
            const int32_t k = d.NSERIE - 1;
            const bool trend = name_of_kind(DATSET.SERNAM(k), KIND_TREND);
            if (!delete_input(7, k, EST_IDENTIFIED)) {
                if (IER == 0) IER = code;  // the series stays: the error cannot be absorbed
                return StageNext::Return;
            }
            if (trend) m.ICONST = 1;
            continue;
        }
        if (RSQOUT.R > NO_REVISION_R2 && s.IEDONE == 1) r.ISSUF = 0;

        if (s.ESTPASS > s.ESTPLIM) {
            // Only a stop ends the run here: the estimation stage of the pass ends either way.
            stepdown(STEP_LIMIT, CRITVALS.CRITT);
            if (IER == ERR_STOP) return StageNext::Return;
            estimate(EST_LIMIT_STEP);
            if (IER == ERR_STOP) return StageNext::Return;
            failure_handled(Boundary::Superseded);  // the stage's closing estimation below estimates the model again
            s.IAGAIN = 0;
            break;
        }

        if (IER == 20 && d.NSERIE == 1) failure_handled(Boundary::Fallback);
        const bool trial = r.IDEFRUN == 1 || r.DOITAFLAG == 1;
        if (IER == ERR_STOP || (IER != 0 && !trial)) return StageNext::Return;
        if (r.IDEFRUN == 1 && RSQOUT.R > NO_REVISION_R2) return StageNext::Return;

        if (IER == 0) {
            s.lost_at_start = d.NOB - s.NRES;
            if (d.NSERIE > 1 && s.KEARLY == 1 && r.IDSUF == 1 && r.ITFID == 1) {
                s.IAGAIN = 2;
                MAXNV(EVCAP, maxnv_site::EARLY_DETECTION);
                const int32_t c = output_changes();
                EVCAP = std::max(0, std::min({c - 2, MAXSER - (d.NSERIE - 1), EVCAP}));
                if (EVCAP >= 1) {
                    if (stop_requested()) return StageNext::Return;
                    // The identified input lags are stepped down before detection: pulses
                    // fitted to the residuals of an over-long numerator absorb the observations
                    // that speak against its chance lags, which then pass the later stepdown.
                    // Models with generated inputs (calendar effects, events) keep their order.
                    bool user_inputs = true;
                    for (int32_t k = 1; k < d.NSERIE; ++k)
                        user_inputs = user_inputs && !name_begins(k, "FIXED_") &&
                                      !intervention_name(DATSET.SERNAM(k).str());
                    if (s.IEDONE == 0 && run.INEC_SETUP == 1 && user_inputs) {
                        const int32_t inec = r.INEC;
                        r.INEC = 1;
                        for (int32_t i = 0; i < 20; ++i) {
                            if (!stepdown(STEP_LIMIT, CRITVALS.CRITT)) break;
                            if (IER) return StageNext::Return;
                            estimate(EST_DETECTED);
                            if (IER) return StageNext::Return;
                        }
                        r.INEC = inec;
                    }
                    if (s.IEDONE == 0) {
                        PREAID(preaid_kind::IDENTIFIED, PASS_RESIDUALS);
                        s.IEDONE = 1;
                        RPTPAGE.IREPU = REPORT_UNIT;
                        r.IDSUF = 1;
                        if (IER) return StageNext::Return;
                    }
                }
                if (d.NSERIE > 1 && run.INEC_SETUP == 1) r.INEC = 1;
                estimate(EST_DETECTED);
                if (IER) return StageNext::Return;
                if (RSQOUT.R > NO_REVISION_R2) return perfect_fit();
            }
            break;
        }

        // An error left in a tournament trial or an input's baseline run.
        if (d.NSERIE > 1) {
            const int32_t code = IER;
            failure_handled(Boundary::Fallback);
            if (!delete_input(8, d.NSERIE - 1, EST_FALLBACK)) {
                if (IER == 0) IER = code;
                return StageNext::Return;
            }
            continue;
        }
        if (IER == ERR_SCALE_DATA && m.IM_ND(ns) > 0) {
            m.ICONST = 0;
            failure_handled(Boundary::Fallback);
            estimate(EST_FALLBACK);
        } else {
            constant_fallback(EST_FALLBACK);
        }
        if (IER == ERR_STOP) return StageNext::Return;
        if (RSQOUT.R > NO_REVISION_R2) return perfect_fit();
        if (IER) return StageNext::Return;
        break;
    }

    // The estimated model of the pass: its residual statistics, a fresh estimation count and
    // the model printed.
    NPAZ(COUNT_ESTIMATION);
    residual_statistics();
    if (IER) return StageNext::Return;
    s.ESTPASS = 1;
    clear_estimation_passes();
    estimate(EST_STAGE_END);
    if (IER) return StageNext::Return;
    print_model(r.IEST == 1 ? prm_kode::ESTIMATED : prm_kode::START_MODEL, PRM_STAGE_END);
    if (IER) return StageNext::Return;
    return StageNext::Next;
}

}  // namespace qbx
