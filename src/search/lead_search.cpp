// The lead search of event inputs (see lead_search.h).
#include "search/lead_search.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "calendar/calendar_inputs.h"
#include "estimation/model_printing.h"
#include "estimation/regression_fits.h"
#include "foundation/build_flavour.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/fit_statistics.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/save_areas.h"
#include "model/model.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/model_section.h"
#include "report/model_statistics.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SITE_SAVE = 47;        // DA2 before the search and after it
constexpr int32_t SITE_TRIAL = 48;       // DA2 at the start of every estimation
constexpr int32_t SITE_COUNT = 82;       // the parameter count before a trial
constexpr int32_t SITE_FILE = 4801;      // "FAST.DAT" after the search
constexpr int32_t SITE_REPORT = 82;      // the model section in the log (debug)
constexpr double START_MINIMUM = 1e50;
constexpr double ZERO_MEAN = 1e-31;
constexpr double EVENT_VALUE = 1e-6;     // a value of larger magnitude counts as an event
constexpr int32_t MIN_EVENTS = 3;
constexpr double SE_TOO_LARGE = 1.1e20;
constexpr double ZERO_VARIANCE_SCORE = -99999.0;
// Start values held in single precision, as the estimation has always started from them.
const double CONSTANT_START = static_cast<double>(0.77f);

// Extra trial coefficients of daily holidays known to act over several days, by the name's
// first characters (matches add up).
struct NameExtra {
    std::string_view prefix;
    int32_t extra;
};
constexpr NameExtra DAILY_EXTRAS[] = {
    {"goodfriday", 3},   {"GOODFRIDAY", 3}, {"M_GOODFRIDAY", 3}, {"christmas", 2},   {"Christmas", 2},
    {"m_christmas", 2},  {"New_Year", 2},   {"NEW_YEAR", 2},     {"m_New_Year", 2},  {"M_New_Year", 2},
    {"G_RECONCIL", 4},   {"DayofRecon", 4}, {"M_CHRISTMAS", 3},  {"CHRISTMAS", 3},   {"XMAS", 3},
    {"M_VETERANSDAY", 3},
};

bool begins(const FChar<22>& name, std::string_view prefix) { return name.str().substr(0, prefix.size()) == prefix; }

// The trimmed name of series K as the lead search reads it (the second name table).
std::string_view name2(int32_t k) { return SERNAM2(k).trim(); }

// The lag count cc of a "DYNcc" or "M_DYNcc" input; false for another name or a count that
// does not read.
bool dyn_count(int32_t k, int32_t& c) {
    const FChar<22>& nm = SERNAM2(k);
    if (!begins(nm, "DYN") && !begins(nm, "M_DYN")) return false;
    const std::size_t len = name2(k).size();
    const long first = len == 6 ? 5 : 7;
    c = 0;
    return read_internal(nm.sub(first, first + 1), "(I2)", {c}) == IO_OK;
}

// Values of column K among rows 1..N beyond 1e-6 in magnitude, counted up to MIN_EVENTS.
int32_t events_in(int32_t k, int32_t n) {
    int32_t c = 0;
    for (int32_t t = 1; t <= n && c < MIN_EVENTS; ++t)
        if (std::fabs(DATVAL.X(t, k)) > EVENT_VALUE) ++c;
    return c;
}

// The lead input K carries at the table's LEAD: weekly memorial days 1, "NYD" names and
// inputs of type 1 0.
int32_t carried_lead(int32_t k, int32_t lead) {
    const FChar<22>& nm = SERNAM2(k);
    if (DATSET.IPERD == 52 &&
        (begins(nm, "mem") || begins(nm, "MEM") || nm.sub(1, 13) == "M_MEMORIALDAY" || nm.sub(1, 11) == "MEMORIALDAY"))
        lead = 1;
    if (begins(nm, "NYD")) lead = 0;
    if (DATSET.ITYPE(k) == 1) lead = 0;
    return lead;
}

// The largest lead among the inputs, at least 0.
int32_t largest_lead() {
    int32_t m = 0;
    for (int32_t k = 1; k < DATSET.NSERIE; ++k) m = std::max(m, IMMODEL.IM_LEAD(k));
    return m;
}

// The shift of step "every series moved back by its lead": rows 1..N of series S take rows
// 1 + L .. N + L. "FIXED_EFF" inputs and inputs of type 1 are not shifted.
int32_t shift_of(int32_t s) {
    if (s >= DATSET.NSERIE || DATSET.ITYPE(s) == 1 || begins(DATSET.SERNAM(s), NAME_SEASONAL_DUMMY.substr(0, 9)))
        return 0;
    return std::max(IMMODEL.IM_LEAD(s), 0);
}

// The report unit goes back to the report on every return of an estimation.
struct ReportOnLog {
    explicit ReportOnLog(int32_t iu) { RPTPAGE.IREPU = iu; }
    ~ReportOnLog() { RPTPAGE.IREPU = REPORT_UNIT; }
    ReportOnLog(const ReportOnLog&) = delete;
    ReportOnLog& operator=(const ReportOnLog&) = delete;
};

// The history of every series from the file-order store into rows 1..NOB (DA2 restores the
// store, not the rows).
void history_from_store() {
    const DatsetRecord& d = DATSET;
    for (int32_t k = 1; k <= d.NSERIE; ++k)
        for (int32_t t = 1; t <= d.NOB; ++t) DATVAL.X(t, k) = DATVAL.XRAW(static_cast<int64_t>(k - 1) * d.NOB + t);
}

// The numerator factor of input K: WINDOW coefficients at lags 0.. with start values
// 0.02, 0.03, ... (single precision); no denominator, power 1 and offset 0.
void set_window(int32_t k, int32_t window) {
    ImmodelRecord& m = IMMODEL;
    m.IM_NF(1, k) = 0;
    m.IM_NF(2, k) = 1;
    m.IM_NPF(1, k) = window;
    m.IM_PWR(k, 1) = 1.0;
    m.IM_PWR(k, 2) = 0.0;
    for (int32_t j = 1; j <= window; ++j) {
        m.IM_LAG(j, k) = j - 1;
        m.IM_PAR(j, k) = start_in_weight_units(static_cast<double>(0.01f * static_cast<float>(j) + 0.01f), k);
    }
}

// Return of an estimation without a score from the residuals.
void reject(double score) {
    LEADSET.AICVAL = score;
    RSQOUT.store_statistics(0.0, RSQOUT.VARRES, RSQOUT.ASOS);
}

}  // namespace

int32_t lead_trial_count(int32_t L, FVec<const double> X, int32_t N) {
    int32_t c = 0;
    for (int32_t t = 1; t <= N && c < MIN_EVENTS; ++t)
        if (std::fabs(X(t)) > EVENT_VALUE) ++c;
    if constexpr (flavour::kAllLeadsForSparseEvents) return L + 1;
    return c < MIN_EVENTS ? 1 : L + 1;
}

bool lead_trial_scored(double C) {
    return std::isfinite(C) && C != LEAD_REJECTED && C != LEAD_UNJUDGED && C != LEAD_BAD_MODEL;
}

int32_t lead_window(int32_t K, int32_t& LEAD, int32_t N) {
    const DatsetRecord& d = DATSET;
    const FChar<22>& nm = SERNAM2(K);
    LEAD = carried_lead(K, LEAD);
    int32_t w = LEAD + 1;
    if (d.IPERD == 7)
        for (const NameExtra& e : DAILY_EXTRAS)
            if (begins(nm, e.prefix)) w += e.extra;
    if (d.ITYPE(K) == 3 && d.NSERIE <= 5) w += 2;
    if (d.ITYPE(K) == 1) w = 1;
    int32_t c = 0;
    if (dyn_count(K, c)) w += std::min(c, 50);
    const int32_t r = d.NSERIE > 1 ? N / (d.NSERIE - 1) : N;
    const int32_t cap = static_cast<int32_t>(0.3f * static_cast<float>(r));
    if (w > cap) w = cap + 1;
    if (r <= 4) MAXLAG = 1;
    if (!begins(nm, "DYN")) w = std::min(w, MAXLAG + 1 + LEAD);
    if (events_in(K, N) < MIN_EVENTS) w = 1;
    // A slot holds at most MAXNP coefficients.
    return std::clamp(w, 1, MAXNP);
}

void fill_shifted_rows(int32_t N) {
    const DatsetRecord& d = DATSET;
    for (int32_t k = 1; k < d.NSERIE; ++k) {
        const int32_t L = shift_of(k);
        if (L <= 0) continue;
        for (int32_t t = std::max(N + 1, 1); t <= d.NOB; ++t) DATVAL.X(t, k) = DATVAL.X(std::min(t + L, MAXROW), k);
    }
}

void FINDL1(int32_t MODE, int32_t K, int32_t I, FVec<int32_t> LEADS, int32_t IU) {
    Trace trace("FINDL1");
    const ReportOnLog on_log(IU);
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    RunctlRecord& rc = RUNCTL;
    const bool trial = MODE == 1;
    // A trial that ends before its score is not a candidate.
    LEADSET.AICVAL = LEAD_REJECTED;
    DA2(2, SITE_TRIAL);
    if (IER != 0) return;
    history_from_store();
    const int32_t ns = d.NSERIE;
    uwrite_list(IU, {std::string_view(" IN FINDL1 LOOK AT ISW"), MODE, K, I});
    for (int32_t s = 1; s <= ns; ++s) uwrite_list(IU, {LEADS(s)});

    // The leads, and the shortened sample.
    clear_fit_work_areas();
    for (int32_t s = 1; s <= ns; ++s) m.IM_LEAD(s) = s < ns ? LEADS(s) : 0;
    if (trial) m.IM_LEAD(K) = I - 1;
    for (int32_t s = 1; s < ns; ++s) m.IM_LEAD(s) = carried_lead(s, m.IM_LEAD(s));
    const int32_t leadmax = largest_lead();
    const int32_t n = d.NOB - leadmax;
    if (n < 1) {
        reject(LEAD_REJECTED);
        return;
    }
    for (int32_t s = 1; s <= ns; ++s) {
        const int32_t L = shift_of(s);
        if (L > 0)
            for (int32_t t = 1; t <= n; ++t) DATVAL.X(t, s) = DATVAL.X(t + L, s);
    }
    d.NOB = n;

    for (int32_t s = 1; s <= ns; ++s) {
        double mean = 0.0;
        for (int32_t t = 1; t <= n; ++t) mean += DATVAL.X(t, s);
        mean /= n;
        uwrite_list(IU, {std::string_view(" "), d.SERNAM(s), s, mean});
        if (std::fabs(mean) <= ZERO_MEAN) {
            reject(LEAD_REJECTED);
            return;
        }
    }

    if (trial) {
        failure_handled(Boundary::Trial);
        rc.ITFID = 0;
        d.ISERNO(0) = ns;
        for (int32_t s = 1; s <= ns; ++s) d.ISERNO(s) = s;
        for (int32_t s = 1; s <= ns; ++s) m.IM_PWR(s, 2) = 0.0;
        for (int32_t t = 1; t <= n; ++t) TSAYRES.WEIGHT(t) = 1.0;
    }
    // The output is taken as it stands; the starts below are in its units (and the inputs').
    m.IM_PWR(ns, 1) = 1.0;
    m.ICONST = 1;
    m.CONVAL = start_in_output_units(CONSTANT_START);
    for (int32_t s = 1; s < ns; ++s) {
        int32_t lead = m.IM_LEAD(s);
        set_window(s, lead_window(s, lead, n));
        m.IM_LEAD(s) = lead;
    }
    for (int32_t s = 1; s <= ns; ++s) {
        const bool own = rc.IDIFTF != 0 && s < ns;
        m.IM_ND(s) = own ? IPMODEL.IP_ND(s) : 0;
        for (int32_t j = 1; j <= m.IM_ND(s); ++j) m.IM_DLAG(j, s) = IPMODEL.IP_DLAG(j, s);
    }
    rc.IEST = 1;
    clear_standard_errors(ns);
    m.CONSE = 0.0;
    if constexpr (flavour::kRaiseEventStartValues)
        for (int32_t s = 1; s < ns; ++s)
            if (d.ITYPE(s) == 3)
                m.IM_PAR(1, s) = static_cast<double>(static_cast<float>(m.IM_PAR(1, s)) +
                                                     static_cast<float>(start_in_weight_units(0.1f * static_cast<float>(s), s)));

    int32_t first = 1, nres = 0, np = 0;
    double sos = 0.0, var = 0.0;
    if (!fit_start_residuals(first, nres, np, sos, var)) return;
    rc.PCTSS = 0.0;
    rc.PCTPAR = 0.0;
    fit_estimate(first, np, sos, var);
    if (IER != 0) return;
    NPAZ(SITE_COUNT);

    if (IDEBUG == 1) {
        rc.IPREST = 1;
        rc.IPRES2 = 1;
        rc.IPRES3 = 1;
        uwrite(IU, "(200A)", {std::string_view(" POINT 4")});
        int32_t nr = nres, f = first;
        if (TSAYRES.GLSFLAG != 1) RSQOUT.store(FITSTAT(RSQOUT.value(), d.NOB, YW.view(), DATVAL.X.col(ns), false));
        store_fit_aic(d.NOB, YW.view());
        PRTEH(1, 0, ns, nr, d.NOB, np, YW.view(), DATVAL.X.col(ns), f, prteh_kind::ESTIMATION);
        if (IER != 0) return;
        print_model_section(prm_kode::ESTIMATED, ns, m, SITE_REPORT);
        if (IER != 0) return;
    }
    const int32_t kk = std::clamp(K, 1, std::max(ns - 1, 1));
    const double b = m.IM_PAR(1, kk), s = m.IM_SE(1, kk);
    uwrite_list(IU, {kk, 1, b, s});
    if (s == 0.0) uwrite(IU, "(200A)", {std::string_view(" TVAL IS ZERO ")});
    // A weight's standard error is in the output's units per unit of the input: its bound is
    // that of output data near 100 and an input near 1, carried to the series' units (a
    // denominator's has none; the stand-in 0.1 is a marker, tested as it is).
    const double units = m.IM_NF(1, kk) == 0 ? input_coefficient_units(kk) : 1.0;
    if (std::fabs(s - 0.1) <= 1e-6 || std::fabs(s) > 1e9 * units || s == 0.0 || std::fabs(b / s) <= 1e-6) {
        uwrite(IU, "(200A)", {std::string_view(" IBADKK IS A 1 ")});
        reject(LEAD_UNJUDGED);
        return;
    }
    for (int32_t j = 1; j <= ns; ++j) {
        const int32_t count = [&] {
            int32_t c = 0;
            for (int32_t f = 1; f <= m.IM_NF(1, j) + m.IM_NF(2, j); ++f) c += m.IM_NPF(f, j);
            return c;
        }();
        for (int32_t i = 1; i <= count; ++i)
            if (m.IM_SE(i, j) > SE_TOO_LARGE) {
                uwrite(IU, "(200A)", {std::string_view(" THIS GUY IS BAD ")});
                reject(LEAD_BAD_MODEL);
                return;
            }
    }
    if (m.CONSE > SE_TOO_LARGE) {
        uwrite(IU, "(200A)", {std::string_view(" THIS GUY IS BAD ")});
        reject(LEAD_BAD_MODEL);
        return;
    }

    uwrite(IU, "(200A)", {std::string_view(" POINT 5")});
    double v = 0.0, ssr = 0.0, se = 0.0, varr = 0.0, meanr = 0.0, sst = 0.0;
    const int32_t count = d.NOB - first + 1;
    RSQ(count, np, v, ssr, se, varr, meanr, sst, FVec<const double>(&YW(first), count),
        FVec<const double>(&DATVAL.X(first, ns), count));
    if (IER != 0) return;
    LEADSET.AICVAL = varr > 0.0 ? 2.0 * np + n * std::log(varr) : ZERO_VARIANCE_SCORE;
    const double sk = m.IM_SE(1, kk);
    const double t = std::fabs(sk) <= 1e-5 * units ? 0.0 : std::fabs(m.IM_PAR(1, kk) / sk);
    if (ns == 2 && t < CRITVALS.CRITT) reject(LEAD_REJECTED);
    uwrite(IU, "(200A)", {std::string_view(" POINT 99")});
}

void FINDLEAD() {
    if (ITRIGGER(SW_NOLEAD) == 1) return;
    Trace trace("FINDLEAD");
    if (ITRIGGER(SW_2SEASON) == 1) return;
    DatsetRecord& d = DATSET;
    RunctlRecord& rc = RUNCTL;
    const int32_t report_unit = RPTPAGE.IREPU;
    const int32_t ns = d.NSERIE;

    // The log, named after the output series.
    const std::string log_name = series_file_name(d.SERNAM(ns).str(), "LED");
    int32_t iu = 0;
    open_plain_if_possible(iu, log_name);
    // Without its log the search still runs: its lines go nowhere.
    const int32_t logu = iu;
    const auto close_log = [&]() {
        if (iu > 0) FILECLOSE(iu, IDEBUG == 1 ? 0 : 1);
        RPTPAGE.IREPU = report_unit;
    };
    int32_t L = rc.MAXLED;
    uwrite_list(logu, {std::string_view(" IN FINDLEAD "), L, ns});

    int32_t events = 0;
    for (int32_t k = 1; k < ns; ++k) {
        if (d.ITYPE(k) == 3) ++events;
        if (d.ITYPE(k) == 1) IMMODEL.IM_LEAD(k) = 0;
    }
    uwrite_list(logu, {std::string_view(" IN FINDLEAD 1"), L, events});
    if (events == 0) {
        L = 0;
        rc.MAXLED = 0;
    }
    uwrite(logu, "(200A)", {std::string_view(" IN FINDLEAD 2")});
    if (L < 1) return close_log();

    uwrite(logu, "(200A)", {std::string_view(" IN FINDLEAD 3")});
    FArray<int32_t, MAXSER> leads;
    leads.fill(0);
    IpmodelRecord& p = IPMODEL;
    ImmodelRecord& m = IMMODEL;
    for (int32_t k = 1; k <= ns; ++k) {
        p.IP_NF(1, k) = 0;
        p.IP_NF(2, k) = 0;
        p.IP_ND(k) = 0;
        p.IP_ICON(k) = 1;
        double mean = 0.0;
        if (k < ns) {
            for (int32_t t = 1; t <= d.NOB; ++t) mean += DATVAL.X(t, k);
            mean /= std::max(d.NOB, 1);
        }
        p.IP_CONST(k) = mean;
        p.IP_PWR(k, 1) = 1.0;
        p.IP_PWR(k, 2) = 0.0;
        m.IM_ND(k) = 0;
        m.IM_PWR(k, 1) = 1.0;
        m.IM_PWR(k, 2) = 0.0;
    }
    uwrite(logu, "(200A)", {std::string_view(" IN FINDLEAD 4")});
    DA2(1, SITE_SAVE);
    if (IER != 0) return close_log();
    const int32_t nob = d.NOB;

    // The trials. The running minimum is the score of the best model found so far; only a
    // scored trial competes, so a lead never comes from a failed or unjudgeable estimation.
    double minimum = START_MINIMUM;
    int32_t last_event = 0;
    for (int32_t k = 1; k < ns; ++k) {
        if (d.ITYPE(k) != 3) continue;
        last_event = k;
        const int32_t trials = lead_trial_count(L, FVec<const double>(&DATVAL.X(1, k), nob), nob);
        for (int32_t i = 1; i <= trials; ++i) {
            d.NOB = nob;
            int32_t count = 0;
            NPAZ(count, SITE_COUNT);
            if (count < flavour::kLeadTrialParameterLimit) {
                FINDL1(1, k, i, leads.view(), logu);
                uwrite_list(logu, {std::string_view(" IN FINDLEAD "), IER});
                if (IER == ERR_STOP) return close_log();
                const double c = LEADSET.AICVAL;
                uwrite_list(logu, {c, minimum});
                if (IER == 0 && lead_trial_scored(c) && c < minimum) {
                    minimum = c;
                    leads(k) = i - 1;
                    IMMODEL.IM_LEAD(k) = i - 1;
                }
                // A failed estimation only loses its trial.
                failure_handled(Boundary::Trial);
            }
            if (IDEBUG != 1 && iu > 0) REWINDU(iu);
        }
    }

    // The chosen model once more, with the reports on.
    rc.IPRTA = 1;
    rc.IPREST = 1;
    FINDL1(2, last_event, 1, leads.view(), logu);
    const int32_t n = d.NOB;
    if (IER == ERR_STOP) return close_log();
    const int32_t ier = IER;
    failure_handled(Boundary::Cleanup);

    // The full sample again: the shifted rows after the shortened sample come from the later
    // rows, and the shifted data become the backup and the data file.
    d.NOB = nob;
    fill_shifted_rows(n);
    rebuild_xraw();
    DA2(1, SITE_SAVE);
    if (IER == 0) rewrite_data_file(SITE_FILE);
    LEADSET.LEADFLAG = 1;
    if (ier != 0 && IER == 0) IER = ier;
    close_log();
}

}  // namespace qbx
