// The set-up phase between the settings and the identification roads. The steps run in a
// fixed order and later steps override what earlier ones set; the late setting rules run at
// two named points inside it. An error stops the phase where a step tests for it; the errors
// of the optional steps after the start value of the constant are judged where they arise.
#include "run/calendar_setup.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calendar/holidays.h"
#include "calendar/month_effects.h"
#include "foundation/earlier_hooks.h"
#include "input/future_values.h"
#include "search/input_screening.h"
#include "search/seasonal_period_search.h"
#include "foundation/build_flavour.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/polynomial.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/data_preparation.h"
#include "input/datafile.h"
#include "input/save_areas.h"
#include "model/model_file.h"
#include "model/predefined_models.h"
#include "model/short_series_rule.h"
#include "model/special_models.h"
#include "modelling/constant_output.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/units.h"
#include "records/interval_series.h"
#include "run/settings_rules.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// Call-site numbers shown in the trace names of the data-file routines.
constexpr int32_t SITE_SCREENED = 40;
constexpr int32_t SITE_PREDEFINED = 41;
constexpr int32_t SITE_ALL_ZERO = 42;
constexpr int32_t SITE_ZEROS_DROPPED = 43;
constexpr int32_t SITE_SEASON_SEARCH = 44;

constexpr int32_t ERR_FUTURE_FILE = 2218;  // "DATAYOU.123" unreadable for the causal inputs
constexpr int32_t PREDEFINED_SEASONAL = 11;  // method code of the seasonal-dummy model
constexpr int32_t SEARCH_CAP = 60;           // longest trial period of the seasonality search
constexpr double ZERO = 1e-7;  // a value or change at most this fraction of the output's scale
                               // counts as 0 (1e-5 for values near 100)

int32_t code() { return HOSTARGS.objectives().get(1); }
void set_code(int32_t v) { HOSTARGS.objectives().put(1, static_cast<int16_t>(v)); }

bool starts_with(const FChar<22>& name, std::string_view head) {
    return name.str().substr(0, head.size()) == head;
}

bool daily_or_business(int32_t p) { return p == 5 || p == 7; }

// The output series' history.
FVec<const double> output() {
    return FVec<const double>(&DATVAL.X(1, DATSET.NSERIE), DATSET.NOB);
}

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

// The level at or below which a value or change of the output counts as 0: ZERO of its scale
// (series_scale), so that a series in any units meets the same tests.
double zero_level() { return ZERO * series_scale(output(), DATSET.NOB); }

// The output's changes from one observation to the next: m counts those above the zero level
// in size, c those above 0.
void count_changes(int32_t& m, int32_t& c) {
    m = 0;
    c = 0;
    const FVec<const double> x = output();
    const double zero = zero_level();
    for (int32_t t = 2; t <= DATSET.NOB; ++t) {
        const double d = std::fabs(x(t) - x(t - 1));
        if (d > zero) ++m;
        if (d > 0.0) ++c;
    }
}

// The size of the variance of the output's history about its mean (divisor NOB - 1), 0 for a
// single observation; the sums leave the run's error code as it was.
double output_variance() {
    const int32_t n = DATSET.NOB;
    if (n < 2) return 0.0;
    const int32_t kept = IER;
    double mean = 0.0, ss = 0.0, var = 0.0;
    SUMSQ(output(), 1, n, n - 1, mean, ss, var);
    IER = kept;
    return std::fabs(var);
}

// The short-series rule. False when it failed.
bool short_series_rule() {
    const RunctlRecord& r = RUNCTL;
    int32_t m = 0, c = 0;
    count_changes(m, c);
    constexpr int32_t ONE = 1;  // the rule's flag, which this call site always sets
    if (r.ISIM == 0 && r.INTERM == 0 && DATSET.NOB > 2 * DATSET.IPERD && PREDEF == 0) {
        HARD(on(SW_2SEASON) ? hard_site::LONG_SERIES_2SEASON : hard_site::LONG_SERIES, output_variance(), ONE, m,
             PREDEF, HOSTARGS.objectives());
        if (interval_series_name(DATSET.SERNAM(1))) RUNCTL.ISTEP = 1;
    } else if (c <= 4) {
        HARD(hard_site::FEW_CHANGES, output_variance(), ONE, 1, PREDEF, HOSTARGS.objectives());
    }
    return IER == 0;
}

// The holiday and month regressors of daily data, and the earlier build's holidays of weekly
// data. A generator that added series tells the host that the inputs now carry NF future
// values. False when a generator failed: its series may be half appended, so the set-up does
// not go on with them.
bool calendar_regressors() {
    DatsetRecord& d = DATSET;
    if constexpr (kEarlierBuild) {
        // The earlier build's holidays of weekly data, where daily data get theirs.
        if (d.IPERD == 52) {
            const int32_t before = d.NSERIE;
            call_hook(kEarlierHooks.HOLW);
            if (IER != 0) return false;
            if (d.NSERIE > before) HOSTARGS.dataprop().put(6, static_cast<int16_t>(d.NF));
            return true;
        }
    }
    if (d.IPERD != 7) return true;
    int32_t before = d.NSERIE;
    HOLM();
    if (IER != 0) return false;
    if (d.NSERIE > before) HOSTARGS.dataprop().put(6, static_cast<int16_t>(d.NF));
    if (d.NOB >= 37) {
        before = d.NSERIE;
        GENMON();
        if (IER != 0) return false;
        if (d.NSERIE > before) HOSTARGS.dataprop().put(6, static_cast<int16_t>(d.NF));
    }
    return true;
}

// Reads "DATAYOU.123" once through as the causal inputs need it: for every input of a type
// other than 0 a name record and IWNU values. False at an early end or an unreadable value.
bool future_file_readable() {
    int32_t iu = 0;
    if (!open_pooled(iu, "DATAYOU.123")) return false;
    bool ok = true;
    const DatsetRecord& d = DATSET;
    for (int32_t k = 1; ok && k <= d.NSERIE - 1; ++k) {
        if (d.ITYPE(k) == 0) continue;
        FChar<200> name;
        ok = uread(iu, "(200A)", {name}) == IO_OK;
        for (int32_t i = 1; ok && i <= d.IWNU; ++i) {
            double v = 0.0;
            ok = uread(iu, "(F30.10)", {v}) == IO_OK;
        }
    }
    FILECLOSE(iu, 0);
    failure_handled(Boundary::Success);
    return ok;
}

// The future values of causal inputs without a settings file must be readable before the
// inputs are prepared. A failure clears the extra rows; the file is read the same way again
// (it has not changed, so the second reading gives the same answer) and the call stops.
bool future_values_checked() {
    if (IENGIN == 1 || ROLLSET.IPASS != 0 || !file_exists("DATAYOU.123")) return true;
    if (future_file_readable()) return true;
    FUTVAL.NEXTRA = 0;
    IER = ERR_FUTURE_FILE;
    return false;
}

// "KITCHSNK.LST": every series name, the output's included, one 22-character name a record.
// The list is a by-product: an error pending before it (of the future values of the inputs)
// stays pending whether or not the list could be written, and a list that cannot be written
// is only noted.
void write_series_list() {
    const int32_t pending = IER;
    FILEDEL("KITCHSNK.LST");
    int32_t iu = 0;
    if (!open_pooled(iu, "KITCHSNK.LST")) {
        IER = pending;
        log_line(" KITCHSNK.LST COULD NOT BE WRITTEN");
        return;
    }
    for (int32_t k = 1; k <= DATSET.NSERIE; ++k) uwrite(iu, "(200A)", {DATSET.SERNAM(k)});
    FILECLOSE(iu, 0);
    IER = pending;
}

// The dead-series rule: an output that ends in more zeros than the window is not looked at
// for local trends, and one whose last non-zero value comes early has no seasonal pulses.
void dead_series_rule() {
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    DEADWIN = static_cast<int16_t>(static_cast<int32_t>(0.2 * d.NOB));
    if (r.ITFID != 1 || d.NOB <= 10) return;
    const FVec<const double> x = output();
    const double zero = zero_level();
    int32_t last = 0;
    for (int32_t t = d.NOB; t >= 1; --t) {
        if (std::fabs(x(t)) > zero) {
            last = t;
            break;
        }
    }
    if (on(SW_DEADCUST) && file_exists("DEADCUST.KVP")) {
        // A window the 16-bit count cannot hold, or a negative one, leaves the computed one.
        int32_t w = 0;
        if (read_option("DEADCUST.KVP", w) && w >= 0 && w <= 32767)
            DEADWIN = static_cast<int16_t>(w);
        else
            log_line(" NO USABLE WINDOW IN DEADCUST.KVP : THE DEFAULT IS KEPT");
    }
    if (ISWISS == 1) DEADWIN = 10000;
    if (DEADWIN < d.NOB - last) {
        r.ITREND = 0;
        ITRIGGER(SW_NOTREND) = 1;
    }
    if (last < d.IPERD + 5) r.ISPULS = 0;
}

// The start value of the constant: the mean of the output's changes. False (IER 28) when a
// value of the output or of its changes is too large to be summed.
bool constant_start_value() {
    const int32_t n = DATSET.NOB;
    std::vector<double> work(static_cast<std::size_t>(std::max(n, 1)));
    FVec<double> w(work.data(), n);
    const FVec<const double> x = output();
    for (int32_t t = 1; t <= n; ++t) w(t) = x(t);
    double xm = 0.0, ss = 0.0, var = 0.0;
    SUMSQ(FVec<const double>(work.data(), n), 0, n, 1, xm, ss, var);
    if (IER != 0) return false;
    int32_t lag = 1, nout = 0;
    DIFFLAG(w, n, 1, FVec<int32_t>(&lag, 1), w, nout);
    SUMSQ(FVec<const double>(work.data(), std::max(nout, 0)), 0, std::max(nout, 0), 1, xm, ss, var);
    if (IER != 0) return false;
    IMMODEL.CONVAL = xm;
    return true;
}

// The predefined seasonal-dummy model (method code 11) for short or quarterly and weekly
// series without inputs.
void predefined_seasonal_model() {
    const DatsetRecord& d = DATSET;
    const int32_t p = d.IPERD;
    if (code() == PREDEFINED_SEASONAL && p > MAXSER - 2) {
        set_code(0);
        PREDEF = 0;
    }
    bool r = p == 4;
    if (p == 12 && d.NOB >= 16 && d.NOB <= 48) {
        r = true;
        if (ENTRY.fixed_method == 0) {
            ITRIGGER(SW_NOMOD) = 0;
            ITRIGGER(SW_ALLOWMOD) = 1;
        }
    }
    if (p == 52 && !on(SW_NOWEEKLY) && d.NOB >= 56) r = true;
    if (on(SW_USEMOD)) r = false;
    if (p != 12) ITRIGGER(SW_USEDUM11) = 1;
    if (d.NSERIE == 1 && code() == 0 && on(SW_USEDUM11) && r && d.NOB / p >= 2 && !on(SW_NOFIXED)) {
        PREDEF = 1;
        set_code(PREDEFINED_SEASONAL);
        MAKEBJ4(PREDEFINED_SEASONAL);
        if ((p == 4 || p == 52) && !on(SW_NOMOD)) {
            ITRIGGER(SW_STEPUPDE) = 1;
            ITRIGGER(SW_ALLOWMOD) = 1;
        }
    }
}

// A predefined start model is prepared for the run. Its failure is forgiven: the run goes on
// without the predefined model.
void prepare_predefined_model() {
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    if (PREDEF != 1) return;
    if (on(SW_ENGINE) && on(SW_NOWEEKLY) && (d.IPERD == 4 || d.IPERD == 52)) {
        PREDEF = 0;
        return;
    }
    ITRIGGER(SW_NOMOD) = on(SW_ALLOWMOD) ? 0 : 1;
    for (int32_t k = 1; k <= d.NSERIE - 1; ++k)
        if (d.ITYPE(k) == 3) d.ITYPE(k) = 1;
    // The output's block in the retained-values file stays where the import put it: the
    // re-read below numbers the series afresh, and the method's generated inputs (a trend,
    // fixed effects, harmonics) stand before the output with no block of their own there.
    const int32_t output_number = d.ISERNO(d.NSERIE);
    PRESPEC(HOSTARGS.objectives());
    if (r.INEC == 1) r.ISSUF = 1;
    ITRIGGER(SW_NOMONDUM) = 1;
    if (on(SW_POOL)) r.ITFID = 0;
    if (code() == 16) r.IEST = 0;
    if (file_exists("DATAYOU.123")) d.IWNU = d.NF;
    copy_file("STARTMOD.123", "IMPLICIT.MOD");
    RDA2(SITE_PREDEFINED);
    if (d.NSERIE >= 1 && d.NSERIE <= MAXSER) d.ISERNO(d.NSERIE) = output_number;
    for (int32_t k = 1; k <= d.NSERIE; ++k)
        if (starts_with(d.SERNAM(k), "TIME")) r.ITREND = 0;
    if (starts_with(d.SERNAM(1), "TIME")) d.IWNU = d.NF;
    METHOD = code();
    if (IER != 0) {
        log_line(" THE PREDEFINED MODEL COULD NOT BE PREPARED : AUTOMATIC MODELLING");
        failure_handled(Boundary::Fallback);
        // Left with the code and its settings, the run would forecast an empty model.
        automatic_modelling_instead();
    }
}

// An output that is zero throughout is modelled alone, as a constant. False when the data
// file could not be written again.
bool all_zero_output() {
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    if (r.ITFID != 1 || DEADWIN < 1) return true;
    const FVec<const double> x = output();
    const double zero = zero_level();
    for (int32_t t = 1; t <= d.NOB; ++t)
        if (std::fabs(x(t)) > zero) return true;

    const int32_t slot = d.NSERIE;  // the output's model slot
    if (slot != 1) {
        d.SERNAM(1) = d.SERNAM(slot);
        for (int32_t t = 1; t <= MAXROW; ++t) DATVAL.X(t, 1) = DATVAL.X(t, slot);
        for (int32_t t = 1; t <= d.NOB; ++t)
            DATVAL.XRAW(t) = DATVAL.XRAW(static_cast<long>(slot - 1) * d.NOB + t);
        d.ITYPE(1) = 0;
    }
    d.NSERIE = 1;
    d.ITYPE(0) = 0;
    d.ISERNO(0) = 1;
    FILEDEL("DATAYOU.123");
    FILEDEL("DATARET.123");
    MAKD(SITE_ALL_ZERO);
    if (IER != 0) return false;
    RDA2(SITE_ALL_ZERO);
    DROPZERO();
    PROP0(1) = d.IPERD;
    PROP0(2) = d.IYEAR0;
    PROP0(3) = d.IPER0;
    if (!on(SW_STARTMOD)) {
        if (IMMODEL.IM_ND(slot) != 0) {
            IMMODEL.ICONST = 0;
            IMMODEL.CONVAL = 0.0;
        } else {
            IMMODEL.ICONST = 1;
            IMMODEL.CONVAL = double(0.1f);
        }
    }
    XMEAN(output(), d.NOB, IMMODEL.CONVAL);
    r.IDEFRUN = 0;
    r.ITFID = 0;
    r.IVARCH = 0;
    r.IVARCH2 = 0;
    r.ITREND = 0;
    r.MAXLED = 0;
    r.IEST = 1;
    return true;
}

// The seasonality search of "UCM.KVP". A search that fails keeps the periodicity the data
// came with: the data set and the settings are put back as they were before it.
void seasonality_search() {
    RunctlRecord& r = RUNCTL;
    int32_t first = 0, last = 0;
    if (seasonality_search_range(first, last)) {
        // The search saves the data set and the settings itself before its trials, so these
        // saves hold what its own hold.
        const int32_t period = DATSET.IPERD;
        DA2(1, SITE_SEASON_SEARCH);
        STO2(1, SITE_SEASON_SEARCH);
        FINDSEAS(HOSTARGS.objectives(), first, last);
        if (IER != 0) {
            log_line(" THE SEASONALITY SEARCH FAILED : THE PERIODICITY IS KEPT");
            failure_handled(Boundary::Optional);
            DA2(2, SITE_SEASON_SEARCH);
            STO2(2, SITE_SEASON_SEARCH);
            DATSET.IPERD = period;
            MAKD(SITE_SEASON_SEARCH);
        }
    } else {
        log_line(" NO USABLE PERIODS IN UCM.KVP : NO SEASONALITY SEARCH");
    }
    ITRIGGER(SW_UCM) = 0;
    r.ITFID = 1;
    r.IFIXUP = 0;
    SEASDUM.NSEAS = 0;
    r.IDEFRUN = 1;
}

}  // namespace

ScreeningCaps screening_caps(int32_t NOB, int32_t NSERIE, int32_t IPERD) {
    ScreeningCaps s{};
    const float n = static_cast<float>(NOB);
    if (NOB <= 300) {
        s.h = 16;
    } else {
        const float share = NOB <= 400 ? 0.07f : NOB <= 500 ? 0.09f : NOB <= 600 ? 0.10f : 0.12f;
        s.h = static_cast<int32_t>(share * n);
    }
    if (NOB <= 40) {
        s.c = static_cast<int32_t>((daily_or_business(IPERD) ? 0.2f : 0.25f) * n);
    } else {
        s.c = std::min(static_cast<int32_t>(0.2f * n), std::min(99 - (NSERIE - 1), s.h) + 1);
    }
    // More inputs than the intervention room leaves no interventions, never a negative count.
    s.maxout = std::max(s.c, 0) / 2;
    return s;
}

void decide_season_scheme() {
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    SeasdumRecord& sd = SEASDUM;
    const int32_t p = d.IPERD;
    const int32_t n = d.NOB;
    const int32_t q = p > 0 ? n / p : 0;
    const int32_t ns = d.NSERIE;
    const double w = WEEKPCT;
    sd.L1 = sd.L2 = sd.L3 = 0;

    if ((p == 12 && n <= 36) || (!on(SW_NOWEEKLY) && q < w && daily_or_business(p) && n > 52 * p) ||
        ns + p > n - 10 || (IENGIN == 1 && r.IDSUF == 0) || on(SW_NOFIXED))
        r.IFIXUP = 0;
    sd.NSEAS = 0;
    if (r.ITFID != 1 || r.IEST != 1 || r.IFIXUP != 1) return;

    auto in = [p](std::initializer_list<int32_t> set) { return std::find(set.begin(), set.end(), p) != set.end(); };
    bool a = in({5, 7, 17, 18, 19, 20, 21, 22, 23, 24, 48, 52}) || p > 60;
    if (p == 12 && n <= 40) {
        a = true;
        if (!on(SW_SETTREND)) r.NSTAUX = r.NST;
    }
    if (!a) return;
    if (n < p * w) return;
    if (q < 2) {
        r.ISPULS = 0;
        r.ITREND = 0;
    }
    const bool b = in({17, 18, 19, 20, 24, 48}) && q < 14;
    const int32_t weeks = static_cast<int32_t>(52.0 * w);
    bool k = false;
    if (daily_or_business(p)) {
        k = q < weeks;
        if (!k && !on(SW_NOMONDUM)) ITRIGGER(SW_NOWEEKLY) = 1;
    }

    int32_t s = 0;
    if (in({17, 18, 19, 20, 23, 24, 48}) || p > 60) {
        // Hours or shorter periods of a day: the day, then the weekday and the week of the
        // year as far as the series capacity allows.
        if (b || on(SW_NODAY) || ns + 6 > MAXSER) return;
        sd.L1 = p;
        s = 1;
        if (!on(SW_NOWEEKLY)) {
            if (ns + 12 <= MAXSER) {
                sd.L2 = 7;
                s = 2;
            }
            if (ns + 63 <= MAXSER && n > 364 * p) {
                (s == 2 ? sd.L3 : sd.L2) = 52;
                ++s;
            }
        }
        sd.NSEAS = s;
        return;
    }
    if (ns + p - 1 <= MAXSER) {
        sd.L1 = p;
        s = 1;
    }
    if (!on(SW_NOWEEKLY) && daily_or_business(p) && !k) {
        if (ns + p + 50 <= MAXSER) {
            (s == 1 ? sd.L2 : sd.L1) = 52;
            ++s;
        }
        // Two seasons, the week of the year first: only when both fit.
        if (on(SW_2SEASON) && s == 2) {
            sd.L1 = 52;
            sd.L2 = p;
        }
    }
    sd.NSEAS = s;
}

bool seasonality_search_range(int32_t& FIRST, int32_t& LAST) {
    FIRST = 0;
    LAST = 0;
    int32_t iu = 0;
    if (!file_exists("UCM.KVP") || !open_pooled(iu, "UCM.KVP")) {
        failure_handled(Boundary::Optional);
        return false;
    }
    int32_t a = 0, b = 0;
    const bool read = uread_list(iu, {a, b}) == IO_OK;
    FILECLOSE(iu, 0);
    if (!read) return false;
    b = std::min(b, std::min(DATSET.NOB / 2, SEARCH_CAP));
    if (a < 1 || a > b) return false;
    FIRST = a;
    LAST = b;
    return true;
}

SetupEnd calendar_and_screening() {
    Trace t("CALENDAR");
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;

    // A failed short-series rule is reported at once and the call ends through the common
    // exit.
    if (!short_series_rule()) return SetupEnd::ReportExit;

    settings_rules_before_calendar();
    if (IER != 0) return SetupEnd::ErrorExit;
    if (!calendar_regressors()) return SetupEnd::ErrorExit;
    settings_rules_after_calendar();
    if (IER != 0) return SetupEnd::ErrorExit;

    if (!future_values_checked()) return SetupEnd::ErrorExit;

    if (d.NOB <= 365) ITRIGGER(SW_NOHOLDUM) = 1;
    if (starts_with(d.SERNAM(d.NSERIE), "__")) ITRIGGER(SW_ALLOWMOD) = 1;
    CHOWRES.NOBFULL = d.NOB;
    d.ITYPE(0) = d.NSERIE - 1;

    // Future values of the inputs, and the screening of many inputs.
    if (file_exists("DATAYOU.123")) GETWU4();
    if (d.NSERIE > 1 && r.ITFID == 1 && code() == 0) {
        if (r.IEST == 1 && d.NOB > 1 && d.NSERIE > 2 && IER != 0) return SetupEnd::ErrorExit;
        DETDONE = 1;
        if (MODE <= 4 && d.ISNU == 0 && file_exists("GROUPLST.KVP")) return SetupEnd::ErrorExit;
        if (MODE <= 4 && d.ISNU == 0 && !on(SW_SIMSIMP)) write_series_list();
        if (d.NSERIE - 1 > KS) {
            KITCHSNK();
            r.MAXOUT = screening_caps(d.NOB, d.NSERIE, d.IPERD).maxout;
            DA2(1, SITE_SCREENED);
            r.MAXLED = 0;
        }
    }

    if (d.NOB < 3) {
        CONST(const_code::UNDER_THREE);
        ENTRY.constant_output = 1;
    } else {
        dead_series_rule();
    }
    if (IER != 0 || !constant_start_value()) return SetupEnd::ErrorExit;

    if (r.ISIM == 1) {
        r.IEST = 0;
        r.IFORE = 0;
        r.ITFID = 0;
    }
    if (r.IEST == 0) ISAVMD = 0;
    if (FUTVAL.NEXTRA != 0) WFNAME(2) = "DATARET.123";

    predefined_seasonal_model();
    prepare_predefined_model();
    if (ENTRY.fixed_method == 1) {
        ITRIGGER(SW_NOMOD) = 1;
        ITRIGGER(SW_NODIF) = 1;
    }

    if (r.INTERM != 0) {
        // The intermittent setting was switched off: no constancy or variance tests. (A
        // reporting flag cleared here is held by no record.)
        r.IPCON = 0;
        r.IVARCH = 0;
    } else {
        if (!all_zero_output()) return SetupEnd::ErrorExit;
        decide_season_scheme();
    }

    if (ITRIGGER(SW_ZEROS_DROPPED) > 0) {
        MAKD(SITE_ZEROS_DROPPED);
        if (IER != 0) return SetupEnd::ErrorExit;
    }
    for (int32_t k = 1; k <= d.NSERIE; ++k) {
        FChar<12>& name = PWNAME(k);
        name = "PW";
        write_internal(name.sub(3, 5), "(I3.3)", {k});
        name.sub(6, 9) = ".123";
    }

    if (r.IEST == 0) r.IDEFRUN = 0;
    if (file_exists("STARTMOD.123")) r.ITFID = 0;
    if (file_exists("DATAYOU.123")) WFNAME(3) = "DATAYOU.123";
    // (With more than 3 series a reporting flag is cleared that no record holds.)

    if (on(SW_UCM)) seasonality_search();

    // Nothing of a trial run stays behind, and no error of the optional steps above is
    // carried into the identification roads.
    TOURNEY.reset();
    failure_handled(Boundary::Start);

    if (r.ITFID == 0 || r.INTERM == 1) {
        // No identification listings without identification.
        r.IPRTA = 0;
        r.IPRTB = 0;
        r.IPRSWA = 0;
        r.IPRSWB = 0;
    }
    return SetupEnd::Model;
}

}  // namespace qbx
