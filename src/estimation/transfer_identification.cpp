#include "estimation/transfer_identification.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "estimation/lag_regression.h"
#include "estimation/model_printing.h"
#include "estimation/order_search.h"
#include "estimation/report_switches.h"
#include "estimation/residuals.h"
#include "foundation/correlations.h"
#include "foundation/distributions.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/model_filter.h"
#include "foundation/notes.h"
#include "foundation/power_transform.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/calendar.h"
#include "records/hostargs.h"
#include "records/intervention_kinds.h"
#include "records/msexout.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/work_areas.h"
#include "records/interval_series.h"
#include "report/correlation_report.h"
#include "report/html_text.h"
#include "report/model_section.h"
#include "report/report_template.h"
#include "report/stage_tables.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

TfidWorkArea TFIDWORK;

void TfidWorkArea::reset() {
    for (int32_t k = 1; k <= std::min(pwser_blocks, MAXSLOT); ++k)
        for (int32_t t = 1; t <= std::min(pwser_rows, PWSER_BLOCK); ++t) PWSER(t, k) = 0.0;
    pwser_rows = pwser_blocks = 0;
    for (int32_t& v : IDYN) v = 0;
    for (int32_t k = 1; k <= MAXSLOT; ++k)
        for (int32_t i = 1; i <= CCFSAV_LAGS; ++i) CCFSAV(i, k) = 0.0;
    for (int32_t& v : NPAST) v = 0;
    for (int32_t& v : NLOSTPW) v = 0;
    MLOSTPW = 0;
    LISTING.reset();
}

namespace {

constexpr int32_t SITE_FILTER_INPUT = 401;
constexpr int32_t SITE_FILTER_OUTPUT = 402;
constexpr int32_t SITE_CCF_REPORT = 403;
constexpr int32_t SITE_EXPANSION = 41;
constexpr int32_t MAX_SPAN = 8;       // numerator span without "MAXLAG.KVP"
constexpr int32_t MAX_DYN_LAGS = 50;

// Start values and fall-backs held in single precision. The weights' and the constant's are
// those of an output near 100 and an input near 1, carried to the data's units where they are
// set (start_in_weight_units, start_in_output_units).
constexpr double PW_START = static_cast<double>(0.333f);   // coefficient of an empty filter factor
constexpr double INTERVENTION_IRW = static_cast<double>(0.321f);
constexpr double REGRESSION_START = 10.0;
constexpr double TINY_WEIGHT = 1e-11;

bool screening_running() { return io_unit_of("KITCSNK2.TXT") != 0; }

void report(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void empty_record() { uwrite(RPTPAGE.IREPU, "(/)", {}); }

// Input j's slot of IMMODEL set to one weight W at lag LAG (0 unless a delay was found).
void single_weight(int32_t j, double w, int32_t lag = 0) {
    ImmodelRecord& m = IMMODEL;
    m.IM_NF(1, j) = 0;
    m.IM_NF(2, j) = 1;
    m.IM_NPF(1, j) = 1;
    m.IM_LAG(1, j) = lag;
    m.IM_PAR(1, j) = w;
}

// The slot whose prewhitening differencing series k takes into the model: every input takes
// the output's, so that both sides of the equation are differenced alike. The transfer function
// relates the series as they are differenced together: an undifferenced input beside a
// differenced output fits the output's changes with the input's level, and a differenced input
// beside an undifferenced output (a random-walk input whose output's own model is stationary)
// fits the output's level with the input's changes; either way most of the input's effect is
// lost. The input's own differencing stays in its prewhitening filter, where it makes the
// input's cross-correlations those of a stationary series.
int32_t differencing_source(int32_t k) {
    const int32_t ns = DATSET.NSERIE;
    return k < ns ? ns : k;
}

// Series k's model differencing from its source slot (above); the output's differencing is
// also copied into an input's prewhitening model when the output has any, so that the later
// cross-correlation checks filter the input as the model differences it. An input beside an
// undifferenced output keeps its own differencing in its filter.
void adopt_differencing(int32_t k, bool into_filter) {
    ImmodelRecord& m = IMMODEL;
    IpmodelRecord& p = IPMODEL;
    const int32_t src = differencing_source(k);
    m.IM_ND(k) = p.IP_ND(src);
    for (int32_t i = 1; i <= MAXDIF; ++i) m.IM_DLAG(i, k) = p.IP_DLAG(i, src);
    if (!into_filter || src == k || p.IP_ND(src) <= 0) return;
    p.IP_ND(k) = p.IP_ND(src);
    for (int32_t i = 1; i <= MAXDIF; ++i) p.IP_DLAG(i, k) = p.IP_DLAG(i, src);
}

// Expands the prewhitening model of slot k (IPMODEL) as a one-series model into the work
// area's P0 and PY; returns the observations it loses at the start.
int32_t expand_filter(int32_t k, int32_t& l0, int32_t& ly) {
    TfidWorkArea& w = TFIDWORK;
    FArray<int32_t, 1> ls{};
    int32_t lost = 0;
    expand_input_slot(k,
                      ExpansionOutput{.P0 = w.P0.view(),
                                      .P = w.PY.view(),
                                      .L0 = l0,
                                      .LS = ls.view(),
                                      .MLOST = lost,
                                      .W1 = MSEXOUT.W1.view(),
                                      .W2 = MSEXOUT.W2.view()},
                      SITE_EXPANSION);
    ly = ls(1);
    return lost;
}

// Filters SRC(1..NOB) (the series the work area's PWSRC holds) with the expanded filter into
// DEST(1..NOB).
void run_filter(int32_t l0, int32_t ly, FVec<double> dest) {
    TfidWorkArea& w = TFIDWORK;
    const int32_t nob = DATSET.NOB;
    FArray<int32_t, 1> ls{};
    ls(1) = ly;
    MSFILT(1, 1, 1, nob, nob, w.P0.view(), l0, w.PY.view(), ls.view(), MAXTERM, 0.0, w.PWSRC.view(), MAXROW,
           dest);
}

// Series k's history from XRAW into PWSRC, on the scale of its prewhitening model's power;
// a refused transform is dropped with the notes.
void load_history(int32_t k) {
    TfidWorkArea& w = TFIDWORK;
    const int32_t nob = DATSET.NOB;
    const long base = static_cast<long>(k - 1) * nob;
    for (int32_t t = 1; t <= nob; ++t) w.PWSRC(t) = DATVAL.XRAW(base + t);
    double offset = IPMODEL.IP_PWR(k, 2);
    int32_t dir = 1;
    PWRTRN(FVec<double>(&w.PWSRC(1), nob), nob, IPMODEL.IP_PWR(k, 1), offset, dir);
    if (dir == -1) {
        IPMODEL.IP_PWR(k, 1) = 1.0;
        PRTNOTE(1, 3, 1);
    }
}

// Mean and variance (divisor n) of X(1..n).
void moments(FVec<const double> x, int32_t n, double& mean, double& var) {
    mean = var = 0.0;
    if (n <= 0) return;
    double s = 0.0;
    for (int32_t t = 1; t <= n; ++t) s += x(t);
    mean = s / n;
    double ss = 0.0;
    for (int32_t t = 1; t <= n; ++t) ss += (x(t) - mean) * (x(t) - mean);
    var = ss / n;
}

// A column of a K x e partition (leading dimension LD).
FVec<double> column(FVec<double> a, int32_t ld, int32_t j) { return a.from(static_cast<long>(j - 1) * ld + 1); }

// Shifts every prewhitened block (and the prewhitened output SERIES) so that observation L + 1
// comes first.
void align(int32_t L, FVec<double> series) {
    TfidWorkArea& w = TFIDWORK;
    const int32_t nob = DATSET.NOB;
    if (L <= 0 || L >= nob) return;
    for (int32_t k = 1; k <= std::min(w.pwser_blocks, MAXSLOT); ++k)
        for (int32_t t = 1; t <= nob - L; ++t) w.PWSER(t, k) = w.PWSER(t + L, k);
    for (int32_t t = 1; t <= nob - L; ++t) series(t) = series(t + L);
    // The counts are spent: a later alignment leaves the series where they are.
    for (int32_t k = 1; k <= DATSET.NSERIE; ++k) w.NLOSTPW(k) = 0;
}

// The distributed-lag form of regression input j with lags 0..d.
void distributed_lag(int32_t j, int32_t d) {
    ImmodelRecord& m = IMMODEL;
    TFIDWORK.IDYN(j) = 1;
    m.IM_ND(j) = 0;
    m.IM_DLAG(1, j) = 0;
    m.IM_NF(1, j) = 0;
    m.IM_NF(2, j) = 1;
    m.IM_NPF(1, j) = d + 1;
    m.IM_PWR(j, 1) = IPMODEL.IP_PWR(j, 1) = 1.0;
    m.IM_PWR(j, 2) = IPMODEL.IP_PWR(j, 2) = 0.0;
    const double start = start_in_weight_units(START_AT_100, j);
    for (int32_t i = 1; i <= d + 1; ++i) {
        m.IM_LAG(i, j) = i - 1;
        m.IM_PAR(i, j) = start;
    }
}

// The lag-0 regression slope of the output (differenced by its own differencing) on input j
// over the observations both have.
double regression_slope(int32_t j, double& mx, double& my) {
    const DatsetRecord& d = DATSET;
    const ImmodelRecord& m = IMMODEL;
    TfidWorkArea& w = TFIDWORK;
    const int32_t nob = d.NOB, ns = d.NSERIE;
    const long ybase = static_cast<long>(ns - 1) * nob, xbase = static_cast<long>(j - 1) * nob;
    for (int32_t t = 1; t <= nob; ++t) w.PWSRC(t) = DATVAL.XRAW(ybase + t);
    int32_t first = 1;
    for (int32_t i = 1; i <= std::min(m.IM_ND(ns), MAXDIF); ++i) {
        const int32_t lag = m.IM_DLAG(i, ns);
        if (lag < 1) continue;
        for (int32_t t = nob; t >= first + lag; --t) w.PWSRC(t) -= w.PWSRC(t - lag);
        first += lag;
    }
    const int32_t n = nob - first + 1;
    mx = my = 0.0;
    if (n < 2) return 0.0;
    const FVec<const double> y(&w.PWSRC(first), n), x(&DATVAL.XRAW(xbase + first), n);
    double ssx = 0.0, ssy = 0.0, vx = 0.0, vy = 0.0;
    SUMSQ(x, 1, n, n - 1, mx, ssx, vx);
    SUMSQ(y, 1, n, n - 1, my, ssy, vy);
    if (IER) return 0.0;
    const double sx = vx > 0.0 ? std::sqrt(vx) : 0.0, sy = vy > 0.0 ? std::sqrt(vy) : 0.0;
    // Bounds for an input near 1 and output data near 100, carried to the series' units.
    if (sx <= 1e-5 * input_units(j) || sy <= 1e-5 * output_units_ratio()) return 0.0;
    FArray<double, 1> r{}, se{};
    SSCCOR(ssccor_kind::CROSS_CORRELATIONS, x, y, n, 1, mx, vx, my, vy, r.view(), se.view());
    return r(1) * sy / sx;
}

// The listing of input j's prewhitening analysis (step 8 of the stage).
void list_input(int32_t j, int32_t K, int32_t ld, double CRIT, const TfidPartitions& parts) {
    const CrossCorrelations& cc = parts.cc;
    const DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    const IpmodelRecord& p = IPMODEL;
    ImmodelRecord& f = TFIDWORK.LISTING;
    const int32_t ns = d.NSERIE;
    FArray<int32_t, MAXSLOT> leads{};
    for (int32_t k = 1; k <= ns; ++k) {
        leads(k) = m.IM_LEAD(k);
        m.IM_LEAD(k) = 0;
    }
    // The filter as a one-slot model: its factors, differencing and power.
    f.reset();
    copy_prewhitening_to_slot(p, j, f, 1);

    FChar<33> line;
    empty_record();
    line = " ANALYZING:";
    line.sub(12, 33) = d.SERNAM(j).str();
    report(line_for_unit(RPTPAGE.IREPU, line.str(), 12, 33));
    empty_record();
    print_model_section(prm_kode::INPUT_FILTER, 1, f, SITE_FILTER_INPUT);
    empty_record();
    line = " VERSUS   :";
    line.sub(12, 33) = d.SERNAM(ns).str();
    report(line_for_unit(RPTPAGE.IREPU, line.str(), 12, 33));
    empty_record();
    print_model_section(prm_kode::OUTPUT_FILTER, 1, f, SITE_FILTER_OUTPUT);
    PRTTSS(PRTTSS_IDENTIFICATION, d.ITYPE(j), j, ns, K, K,
           {.MX = cc.MX(j), .VX = cc.VX(j), .MY = cc.MY(j), .VY = cc.VY(j), .CCF = column(cc.CCF, ld, j),
            .CCFSE = column(cc.CCFSE, ld, j), .RCCF = column(cc.RCCF, ld, j), .RCCFSE = column(cc.RCCFSE, ld, j),
            .IRW = column(parts.IRW, ld, j), .IRWSE = column(parts.IRWSE, ld, j)});
    int32_t itrc = SITE_CCF_REPORT;
    correlation_switches();
    PRTP(itrc, prtp_kind::CROSS_CORRELATIONS, 0, CRIT, K, column(cc.CCF, ld, j), column(cc.CCFSE, ld, j),
         column(cc.RCCF, ld, j));
    for (int32_t k = 1; k <= ns; ++k) m.IM_LEAD(k) = leads(k);
}

// PRTTSS helpers: a value into field I of the report line.
void put_field(int32_t I, OutItem v) {
    const int32_t first = RPTFLD.FIRSTC(I), last = RPTFLD.LASTC(I);
    if (first < 1 || first > last || last > 80) return;
    write_internal(RPTPAGE.LINE.sub(first, last), RPTFLD.FMTS(I).trim(), {v});
}
void print_line() { uwrite(RPTPAGE.IREPU, "(200A)", {RPTPAGE.LINE.sub(1, 80)}); }
void load_row(int32_t& cursor) { TBLINES(0, 1, 0, 0, cursor); }
double deviation(double v) { return v <= 1e-30 ? 1e-6 : std::sqrt(v); }

// An input's delay found past the identification window: the delay, and the impulse-response
// weights and significance flags of the lags from the delay on (span values each).
struct BeyondWindow {
    int32_t delay = -1;
    int32_t span = 0;
    std::vector<double> wgt;
    std::vector<int32_t> sig;
    bool found() const { return delay >= 0; }
};

// A lag past the window counts as the delay only beyond this t-ratio: more lags are looked
// at than the window holds, so chance alone must not make one.
constexpr double BEYOND_T = 3.0;

// Input j's cross-correlations with the output, both prewhitened by the input's filter (X and Y,
// N values each, their means and variances with the divisor N - 1), kept for a look past the
// identification window: lags 0 to one seasonal period, or to the longest lag of "MAXLAG.KVP"
// when that is longer, and at most a quarter of the N values.
void correlations_past_window(int32_t j, FVec<const double> x, FVec<const double> y, int32_t n, double mx,
                              double vx, double my, double vy) {
    TfidWorkArea& w = TFIDWORK;
    const int32_t reach = std::min({std::max(DATSET.IPERD, MAXLAG_FILE), n / 4, PAST_LAGS - 1});
    if (reach < 1) return;
    SSCCOR(ssccor_kind::CROSS_CORRELATIONS, x, y, n, reach + 1, mx, vx, my, vy, w.CCFPAST.col(j), w.SEPAST.col(j));
    w.NPAST(j) = reach + 1;
}

// The t-ratio a lag must pass when the strongest of COUNT lags is taken: the two-sided chance
// that one of them passes is that of one lag passing BEYOND_T (0.27 %), so looking at more lags
// does not add more chance lags. One lag gives BEYOND_T itself; seven give 3.55.
double strongest_of_lags_t(int32_t count) {
    if (count <= 1) return BEYOND_T;
    const double tail = std::erfc(BEYOND_T / std::sqrt(2.0));
    double z = 0.0;
    NORMINV(z, 1.0 - tail / (2.0 * count));
    return std::max(z, BEYOND_T);
}

// Input j's delay past the window of W lags (0..W-1), when the window found none: an input
// acting later than the window reaches (a monthly input acting 4 or more periods later) would
// otherwise be searched at lag 0, where it does not act, and lost. The first lag of the kept
// cross-correlations past the window whose t-ratio passes the threshold for the number of lags
// looked at there (strongest_of_lags_t: 3 for one lag, about 3.6 for the nine lags 4-12 of
// monthly data) is the delay. With 3 for every lag, a chance correlation among the nine (a
// t of 3.09 at lag 9, where a price input that acts at once had 1.93 at lag 0 beside a strong
// promotion input) became the delay, and the input, estimated at lags 9 and 10 where it does
// not act, was deleted. The impulse weights (VX, VY the variances of the prewhitened input
// and output) from the delay on span as many lags as the window, their flags marking a
// t-ratio above T1.
BeyondWindow delay_beyond_window(int32_t j, int32_t W, double t1, double vx, double vy) {
    const TfidWorkArea& w = TFIDWORK;
    BeyondWindow r;
    const int32_t reach = w.NPAST(j) - 1;
    if (W < 1 || reach < W || vx <= 0.0 || vy <= 0.0) return r;
    const auto t_ratio = [&](int32_t lag) {
        const double s = w.SEPAST(lag + 1, j);
        return std::fabs(s) > 1e-5 ? std::fabs(w.CCFPAST(lag + 1, j) / s) : 0.0;
    };
    const double strong = strongest_of_lags_t(reach - W + 1);
    for (int32_t lag = W; lag <= reach && r.delay < 0; ++lag)
        if (t_ratio(lag) > strong) r.delay = lag;
    if (r.delay < 0) return r;
    r.span = std::min(W, reach + 1 - r.delay);
    if (ITRIGGER(SW_MAXLAG) != 1) r.span = std::min(r.span, MAX_SPAN);
    const double g = std::sqrt(vy) / std::sqrt(vx);
    const double tiny = TINY_WEIGHT * input_coefficient_units(j);
    for (int32_t i = 0; i < r.span; ++i) {
        const int32_t lag = r.delay + i;
        double wt = w.CCFPAST(lag + 1, j) * g;
        if (std::fabs(wt) <= tiny) wt = tiny;
        r.wgt.push_back(wt);
        r.sig.push_back(t_ratio(lag) > t1 ? 1 : 0);
    }
    return r;
}

// Strong lags of the window past the last lag of input j's numerator, added to it. The order
// search matches a pattern of consecutive lags from the delay (its first six weights at most),
// so a weight further on is left out: an input acting at lags 2 and 9, or one whose delay came
// from a chance correlation at a lag before the one where it acts, kept only the first lag,
// and the estimation then lost the second weight or the whole input. Every lag up to REACH
// (exclusive) whose t-ratio is no smaller than those of its neighbours in the window and above
// the threshold for the number of lags looked at (strongest_of_lags_t: 3 for one lag, 3.55 for
// seven) gets a weight of its own, started at its impulse weight with the numerator's sign
// (c1 B^l1 - c2 B^l2 - ...); the stepdown removes what the estimation does not support. With
// 3 for every lag, each of up to seven lags had the chance of one, and inputs acting at one lag
// alone got a weight of pure noise far out in the window, which the estimation on the detection
// road's pulses then kept at a t-ratio of 2 to 2.5. The
// peak rule leaves alone the weights of a response spread over several lags, which fall away
// after the numerator. A form with a denominator is left as the search chose it: its later
// weights come from the denominator, and a weight added beside it can leave that coefficient
// near 0, which the estimation takes for an input it cannot estimate and deletes whole.
void add_strong_window_lags(int32_t j, int32_t reach, FVec<const double> ccf, FVec<const double> ccfse,
                            FVec<const double> irw) {
    ImmodelRecord& m = IMMODEL;
    if (m.IM_NF(1, j) != 0 || m.IM_NF(2, j) != 1) return;
    int32_t n = m.IM_NPF(1, j);
    if (n < 1) return;
    int32_t last = 0;
    for (int32_t i = 1; i <= n; ++i) last = std::max(last, m.IM_LAG(i, j));
    // The lags whose correlations were computed: a neighbour past REACH still counts for the
    // peak rule, so that the rising edge of a peak beyond the span is not added for a peak.
    const int32_t window = std::min<int32_t>(static_cast<int32_t>(ccf.size()), static_cast<int32_t>(ccfse.size()));
    reach = std::min<int32_t>({reach, window, static_cast<int32_t>(irw.size())});
    const auto t_ratio = [&](int32_t lag) {
        const double s = ccfse(lag + 1);
        return std::fabs(s) > 1e-5 ? std::fabs(ccf(lag + 1) / s) : 0.0;
    };
    const double strong = strongest_of_lags_t(reach - (last + 1));
    for (int32_t lag = last + 1; lag < reach && n < MAXNP; ++lag) {
        const double t = t_ratio(lag);
        if (!(t > strong) || t < t_ratio(lag - 1) || (lag + 1 < window && t < t_ratio(lag + 1))) continue;
        ++n;
        m.IM_LAG(n, j) = lag;
        m.IM_PAR(n, j) = -irw(lag + 1);
    }
    m.IM_NPF(1, j) = n;
}

// Input j's transfer function from the delay and weights found past the window: the order
// search on those weights, or one weight at the delay when it chooses no factor.
void identify_beyond_window(int32_t j, const BeyondWindow& later, double mx, const TfidPartitions& parts) {
    const DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    const int32_t nob = d.NOB, ns = d.NSERIE;
    NOBSAV = nob;
    m.IM_NF(1, j) = m.IM_NF(2, j) = 0;
    for (int32_t i = 1; i <= MAXFAC; ++i) m.IM_NPF(i, j) = 0;
    for (int32_t i = 1; i <= MAXNP; ++i) m.IM_LAG(i, j) = 0;
    int32_t ityp = IDF_INITIAL;
    IDF(IDF_TRANSFER_FUNCTION, FVec<const double>(&DATVAL.X(1, j), nob), d.IPERD,
        FVec<const double>(later.wgt.data(), later.span), later.span, nob, mx,
        FVec<const int32_t>(later.sig.data(), later.span), {.THEO = parts.W1, .TFWORK = parts.W2},
        {.NF = m.IM_NF.col(j), .NPF = m.IM_NPF.col(j), .LAG = m.IM_LAG.col(j), .PAR = m.IM_PAR.col(j)}, ityp, j,
        later.delay, IDF_FROM_OTHER_INPUT);
    if (IER) return;
    const bool differenced = m.IM_ND(ns) > 0;
    m.CONVAL = differenced ? 0.0 : start_in_output_units(START_AT_100);
    m.ICONST = differenced ? 0 : 1;
    if (m.IM_NF(1, j) + m.IM_NF(2, j) == 0) single_weight(j, later.wgt.front(), later.delay);
}

// The weights of the lags 0..REACH of every input searched from its correlations, estimated
// together: least squares of the output on those lags and on the other inputs at lag 0, every
// series differenced as the model differences it (the output's differencing). Each input's
// cross-correlations are read with the output filtered by that input's own filter alone, so a
// stationary input beside a random-walk input met an output that the filter leaves a walk, and
// its true lag did not show (a t of 0.6-1.2 where least squares gives 20); an input correlated
// with its partners shows their lags in its window, while its own lag, past them, is never
// tried; and a lone input's filter that leaves the output's seasonal noise spreads its
// correlations over every lag (an input acting 8 quarters later was searched at lag 0). The
// joint weights have none of these faults: a partner's effect is taken out by its own columns,
// and the noise's autocorrelation by the quasi-differences below.
struct JointLags {
    int32_t reach = -1;  // the lags 0..reach of each input; -1: no fit
    // Per input (index j - 1), per lag: the weight and its standard error of an entered lag (0
    // for the others), and the t-ratio each lag has beside the entered ones (an entered lag's
    // own). Empty: the input is not in the fit.
    std::vector<std::vector<double>> coef, se, beside;
    bool has(int32_t j) const { return reach >= 0 && !coef[static_cast<size_t>(j - 1)].empty(); }
};

// Whether input j's weights are searched from its cross-correlations (types 0 and 2, neither a
// distributed lag nor the interval series).
bool identified_from_correlations(int32_t j) {
    const int32_t type = DATSET.ITYPE(j);
    return (type == 0 || type == 2) && TFIDWORK.IDYN(j) == 0 && !interval_series_name(DATSET.SERNAM(j));
}

// Series k's history on the model's scale (an input's prewhitening power; the output as it
// stands), with DIFFERENCE differenced by the output's differencing: values from FIRST (0-based)
// on are valid.
std::vector<double> model_history(int32_t k, bool transform, bool difference, size_t& first) {
    const DatsetRecord& d = DATSET;
    const ImmodelRecord& m = IMMODEL;
    const int32_t nob = d.NOB, ns = d.NSERIE;
    const long base = static_cast<long>(k - 1) * nob;
    std::vector<double> v(static_cast<size_t>(nob));
    for (int32_t t = 1; t <= nob; ++t) v[static_cast<size_t>(t - 1)] = DATVAL.XRAW(base + t);
    if (transform && IPMODEL.IP_PWR(k, 1) != 1.0) {
        std::vector<double> raw(v);
        double offset = IPMODEL.IP_PWR(k, 2);
        int32_t dir = 1;
        PWRTRN(FVec<double>(v.data(), nob), nob, IPMODEL.IP_PWR(k, 1), offset, dir);
        if (dir == -1) v = raw;  // refused: the notes were printed by the prewhitening
    }
    first = 0;
    for (int32_t i = 1; difference && i <= std::min(m.IM_ND(ns), MAXDIF); ++i) {
        const size_t lag = static_cast<size_t>(std::max(m.IM_DLAG(i, ns), 0));
        if (lag == 0) continue;
        for (size_t t = v.size(); t-- > first + lag;) v[t] -= v[t - lag];
        first += lag;
    }
    return v;
}

// The joint fit holds the offered lags' columns at once: beyond this many values (32 MB) the
// inputs keep the identification of their own correlations.
constexpr double JOINT_VALUES = 4e6;

// A lag-1 autocorrelation of the joint fit's residuals beyond this is taken out before the lags
// are chosen again.
constexpr double QUASI_DIFFERENCE = 0.2;

// The joint fit, when some input is identified from its correlations: the lags 0..reach of each (as far as one input's look past its window of W lags: one seasonal period,
// or the longest lag of "MAXLAG.KVP"; at least the window), the other inputs at lag 0 always in
// the fit. The lags enter one at a time, the one with the largest t-ratio beside those already
// in, while that ratio passes the threshold for the number of lags offered (strongest_of_lags_t);
// a fit of every lag at once spread the weight of three inputs correlated at 0.8 over 40
// columns, and an input that least squares finds at a t of 7 showed 3.4 there.
JointLags joint_lag_weights(int32_t W) {
    const DatsetRecord& d = DATSET;
    const int32_t nob = d.NOB, ns = d.NSERIE, e = ns - 1;
    JointLags jl;
    int32_t searched = 0;
    for (int32_t j = 1; j <= e; ++j) searched += identified_from_correlations(j) ? 1 : 0;
    if (searched < 1) return jl;
    size_t first = 0;
    const std::vector<double> y = model_history(ns, false, true, first);
    const int32_t usable = nob - static_cast<int32_t>(first);
    const int32_t reach = std::max(W - 1, std::min({std::max(d.IPERD, MAXLAG_FILE), usable / 4, PAST_LAGS - 1}));
    if (reach < 0 || usable - reach < 20) return jl;
    const size_t start = first + static_cast<size_t>(reach), n = static_cast<size_t>(nob) - start;
    if (static_cast<double>(searched) * (reach + 1) * static_cast<double>(n) > JOINT_VALUES) return jl;
    // The fixed columns (other inputs at lag 0) and the offered ones (input, lag).
    std::vector<std::vector<double>> fixed, offered;
    std::vector<std::pair<int32_t, int32_t>> at;
    for (int32_t j = 1; j <= e; ++j) {
        size_t f = 0;
        const std::vector<double> x = model_history(j, d.ITYPE(j) != 1, true, f);
        const bool searched_j = identified_from_correlations(j);
        for (int32_t lag = 0; lag <= (searched_j ? reach : 0); ++lag) {
            std::vector<double> col(x.begin() + static_cast<std::ptrdiff_t>(start - static_cast<size_t>(lag)),
                                    x.begin() + static_cast<std::ptrdiff_t>(start - static_cast<size_t>(lag) + n));
            if (!searched_j) {
                fixed.push_back(std::move(col));
                continue;
            }
            offered.push_back(std::move(col));
            at.emplace_back(j, lag);
        }
    }
    std::vector<double> yy(y.begin() + static_cast<std::ptrdiff_t>(start), y.end());
    const double entry = strongest_of_lags_t(static_cast<int32_t>(offered.size()));
    LagSelection sel = forward_selection(fixed, offered, yy, entry);
    // Autocorrelated noise (an AR noise, or a random walk the output's own model did not
    // difference) makes the t-ratios of least squares those of many fewer observations, and
    // lags of pure chance enter: the selection is made again on the series less rho times their
    // previous values, rho the lag-1 autocorrelation of the first selection's residuals.
    const std::vector<double>& u = sel.resid;
    double c0 = 0.0, c1 = 0.0;
    for (size_t t = 0; t < u.size(); ++t) {
        c0 += u[t] * u[t];
        if (t > 0) c1 += u[t] * u[t - 1];
    }
    const double rho = c0 > 0.0 ? c1 / c0 : 0.0;
    if (std::fabs(rho) > QUASI_DIFFERENCE) {
        quasi_difference(yy, rho);
        for (std::vector<double>& v : fixed) quasi_difference(v, rho);
        for (std::vector<double>& v : offered) quasi_difference(v, rho);
        sel = forward_selection(fixed, offered, yy, entry);
    }
    jl.reach = reach;
    jl.coef.resize(static_cast<size_t>(e));
    jl.se.resize(static_cast<size_t>(e));
    jl.beside.resize(static_cast<size_t>(e));
    for (int32_t j = 1; j <= e; ++j)
        if (identified_from_correlations(j))
            for (auto* v : {&jl.coef, &jl.se, &jl.beside})
                (*v)[static_cast<size_t>(j - 1)].assign(static_cast<size_t>(reach + 1), 0.0);
    for (size_t c = 0; c < offered.size(); ++c) {
        const auto [j, lag] = at[c];
        jl.beside[static_cast<size_t>(j - 1)][static_cast<size_t>(lag)] = sel.t[c];
    }
    for (size_t i = 0; i < sel.chosen.size() && sel.fit.fitted(); ++i) {
        const auto [j, lag] = at[sel.chosen[i]];
        jl.coef[static_cast<size_t>(j - 1)][static_cast<size_t>(lag)] = sel.fit.coef[fixed.size() + i];
        jl.se[static_cast<size_t>(j - 1)][static_cast<size_t>(lag)] = sel.fit.se[fixed.size() + i];
    }
    return jl;
}

// Input j's delay and weights from the joint fit, when they overrule its own correlations: some
// lag of the input entered the joint fit, and the delay its own correlations gave (OLD, its
// numerator reaching OLD_SPAN lags from there) did not, and either would be neither significant
// nor a delay beside the lags that entered (a t-ratio there not above T1 or not above T2, the
// window's thresholds of significance and delay) or leaves an entered lag outside its
// numerator. The first entered lag is then the delay, and the
// joint weights from it on (as many as the window W, at most MAX_SPAN unless "MAXLAG.KVP" is
// set), with flags for a t-ratio above T1, go to the order search. Where the joint fit supports
// the old delay, the input keeps its own identification (an input acting with 0.26 at once and
// 2 one period later keeps its delay 0): its correlations come from series prewhitened by its
// own filter, and the form of a response (a decay, a denominator) is read better from them.
BeyondWindow joint_delay(const JointLags& jl, int32_t j, int32_t old, int32_t old_span, int32_t W, double t1,
                         double t2) {
    BeyondWindow r;
    const std::vector<double>& c = jl.coef[static_cast<size_t>(j - 1)];
    const std::vector<double>& s = jl.se[static_cast<size_t>(j - 1)];
    const auto t_ratio = [&](int32_t lag) {
        const double se = s[static_cast<size_t>(lag)];
        return se > 0.0 ? std::fabs(c[static_cast<size_t>(lag)] / se) : 0.0;
    };
    const auto entered = [&](int32_t lag) { return s[static_cast<size_t>(lag)] > 0.0; };
    if (old >= 0 && old <= jl.reach) {
        bool covered = true;
        for (int32_t lag = 0; lag <= jl.reach; ++lag)
            covered = covered && (!entered(lag) || (lag >= old && lag < old + old_span));
        if (entered(old) || (covered && jl.beside[static_cast<size_t>(j - 1)][static_cast<size_t>(old)] > std::max(t1, t2)))
            return r;
    }
    for (int32_t lag = 0; lag <= jl.reach && r.delay < 0; ++lag)
        if (entered(lag)) r.delay = lag;
    if (r.delay < 0) return r;
    r.span = std::min(W, jl.reach + 1 - r.delay);
    if (ITRIGGER(SW_MAXLAG) != 1) r.span = std::min(r.span, MAX_SPAN);
    const double tiny = TINY_WEIGHT * input_coefficient_units(j);
    for (int32_t i = 0; i < r.span; ++i) {
        const int32_t lag = r.delay + i;
        double wt = c[static_cast<size_t>(lag)];
        if (std::fabs(wt) <= tiny) wt = tiny;
        r.wgt.push_back(wt);
        r.sig.push_back(t_ratio(lag) > t1 ? 1 : 0);
    }
    return r;
}

// The Engle-Granger critical values at 1 % (MacKinnon's, with a constant) of the Dickey-Fuller
// ratio of regression residuals, for 2 to 6 series in the regression.
constexpr double LEVELS_CRITICAL[] = {-3.90, -4.29, -4.64, -4.96, -5.25};

// Whether the output's one regular difference is that of a random-walk input it follows: the
// output less its inputs at their identified lags (least squares in levels, a constant) leaves
// residuals whose Dickey-Fuller ratio is below the 1 % critical value for that many series, so
// the output is stationary about its inputs, and whose standard error is below that of the same
// fit of the differences. The second test keeps the difference of an output whose noise is a
// random walk beside a stationary part (a sales series beside its leading indicator: the
// Dickey-Fuller ratio of -10 there is that of the stationary part, but the fit in levels leaves
// 2.7 times the error of the differences, and the model in levels ended with an AR(1) of 0.94
// at 1.09 times the differenced model's error). The output's own model took the difference from
// the walk it carries; taken into the model it differenced a stationary noise as well, and the
// noise model then met residuals whose lag-1 autocorrelation is -0.5 and whose seasonal
// structure it missed (an AR(1) of -0.29 in place of a seasonal AR(1) of 0.6, at twice least
// squares' error). Only a model of two or more inputs whose differencing is one regular
// difference, beside an input whose own model is differenced, is so checked; event inputs leave
// it as it is. A single input is left differenced: in levels the power check of the final model
// (a logarithm taken at 1 % less sum of squares) took a logarithm by chance for an annual walk
// input whose differenced model it had left untransformed.
bool output_follows_walk_input() {
    const DatsetRecord& d = DATSET;
    const ImmodelRecord& m = IMMODEL;
    const IpmodelRecord& p = IPMODEL;
    const int32_t nob = d.NOB, ns = d.NSERIE, e = ns - 1;
    if (m.IM_ND(ns) != 1 || m.IM_DLAG(1, ns) != 1 || e < 2) return false;
    bool walk = false;
    for (int32_t j = 1; j <= e; ++j) {
        if (d.ITYPE(j) == 3) return false;
        walk = walk || ((d.ITYPE(j) == 0 || d.ITYPE(j) == 2) && p.IP_ND(j) >= 1);
    }
    if (!walk) return false;
    // The columns: every input at each lag of its numerator.
    std::vector<std::vector<double>> history(static_cast<size_t>(e));
    std::vector<std::pair<int32_t, int32_t>> columns;
    int32_t top = 0, series = 0;
    for (int32_t j = 1; j <= e; ++j) {
        int32_t den = 0, num = 0;
        for (int32_t f = 1; f <= m.IM_NF(1, j); ++f) den += m.IM_NPF(f, j);
        for (int32_t f = m.IM_NF(1, j) + 1; f <= m.IM_NF(1, j) + m.IM_NF(2, j) && f <= MAXFAC; ++f)
            num += m.IM_NPF(f, j);
        const size_t before = columns.size();
        for (int32_t i = den + 1; i <= den + num && i <= MAXNP; ++i) {
            const int32_t lag = std::max(m.IM_LAG(i, j), 0);
            if (std::find(columns.begin() + static_cast<std::ptrdiff_t>(before), columns.end(), std::pair{j, lag}) ==
                columns.end())
                columns.emplace_back(j, lag);
            top = std::max(top, lag);
        }
        if (columns.size() == before) continue;
        ++series;
        size_t first = 0;
        history[static_cast<size_t>(j - 1)] = model_history(j, d.ITYPE(j) != 1, false, first);
    }
    const int32_t n = nob - top;
    const auto k = static_cast<int32_t>(columns.size());
    if (series == 0 || n < 20 || n < 3 * (k + 1)) return false;
    // The fit in levels, or of the differences of every series (rows from the second on).
    const auto fit_of = [&](bool difference, double& error) {
        size_t first = 0;
        std::vector<double> y = model_history(ns, false, false, first);
        std::vector<std::vector<double>> X;
        for (const auto& [j, lag] : columns) {
            const std::vector<double>& x = history[static_cast<size_t>(j - 1)];
            X.emplace_back(x.begin() + (top - lag), x.begin() + (top - lag) + n);
        }
        y.erase(y.begin(), y.begin() + top);
        if (difference) {
            quasi_difference(y, 1.0);
            for (std::vector<double>& v : X) quasi_difference(v, 1.0);
        }
        LagRegression f = lag_regression(X, y);
        double rss = 0.0;
        for (double r : f.resid) rss += r * r;
        error = f.fitted() ? std::sqrt(rss / static_cast<double>(f.resid.size() - columns.size() - 1)) : 0.0;
        return f;
    };
    double levels_error = 0.0, differences_error = 0.0;
    const LagRegression fit = fit_of(false, levels_error);
    if (!fit.fitted()) return false;
    const int32_t at = std::min<int32_t>(series, static_cast<int32_t>(std::size(LEVELS_CRITICAL))) - 1;
    if (!(dickey_fuller_ratio(fit.resid) < LEVELS_CRITICAL[at])) return false;
    const LagRegression changes = fit_of(true, differences_error);
    return changes.fitted() && levels_error < differences_error;
}

}  // namespace

TfidPartitions tfid_partitions(int64_t E, int64_t K, int64_t NOB) {
    int64_t at = 1;
    const auto take = [&](int64_t len) {
        FVec<double> v(&RWORK(static_cast<long>(at)), static_cast<long>(len));
        at += len;
        return v;
    };
    TfidPartitions parts;
    CrossCorrelations& cc = parts.cc;
    cc.MX = take(E), cc.VX = take(E), cc.MY = take(E), cc.VY = take(E);
    cc.CCF = take(K * E), cc.CCFSE = take(K * E), cc.RCCF = take(K * E), cc.RCCFSE = take(K * E);
    parts.IRW = take(K * E), parts.IRWSE = take(K * E);
    parts.W1 = take(NOB), parts.W2 = take(NOB);
    parts.ISIGX = FVec<int32_t>(&IWORK(1), static_cast<long>(K + 1), 0);
    return parts;
}

int32_t distributed_lag_count(const FChar<22>& name) {
    const std::string_view s = name.trim();
    if (!s.starts_with("DYN") && !s.starts_with("M_DYN")) return -1;
    const std::size_t at = s.size() == 8 ? 6 : 4;  // positions 7 (trimmed length 8) or 5, from 0
    const std::string_view digits = name.str().substr(at, 2);
    int32_t d = 0, seen = 0;
    for (const char c : digits) {
        if (c == ' ') continue;
        if (c < '0' || c > '9') return -1;
        d = 10 * d + (c - '0');
        ++seen;
    }
    if (seen == 0) return -1;
    return std::min(d, MAX_DYN_LAGS);
}

void IDTFS(int32_t KIND, int32_t IALIGN, int32_t IPWY, int32_t ICCF, int32_t K, int32_t& LOSTY, int32_t& N,
           const CrossCorrelations& CC, int32_t& OK) {
    Trace t("IDTFS", 11, 12, "(I2)", {KIND});
    const FVec<double> MX = CC.MX, VX = CC.VX, MY = CC.MY, VY = CC.VY;
    const DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    IpmodelRecord& p = IPMODEL;
    TfidWorkArea& w = TFIDWORK;
    const int32_t nob = d.NOB, ns = d.NSERIE, e = ns - 1;
    const bool residuals = KIND == IDTFS_RESIDUALS;
    const bool filter = KIND == IDTFS_PREWHITEN || KIND == IDTFS_PREWHITEN_AGAIN || residuals;
    OK = 1;
    // The filtered output: YW, or for the residuals a block of its own, so that the
    // residuals the caller keeps in YW stay as they are.
    const FVec<double> pwy = residuals ? w.PWSER.col(ns) : YW.view();
    const int32_t offset = residuals ? std::clamp(LOSTY, 0, nob) : 0;

    if (filter) {
        if (w.MLOSTPW == 0) w.MLOSTPW = 1;
        if (file_exists("CROSS.KVP")) {
            // The correlations of the raw series: no filter factors, no differencing.
            for (int32_t k = 1; k <= ns; ++k) {
                p.IP_NF(1, k) = p.IP_NF(2, k) = 0;
                for (int32_t i = 1; i <= MAXFAC; ++i) p.IP_NPF(i, k) = 0;
                for (int32_t i = 1; i <= MAXNP; ++i) p.IP_LAG(i, k) = 0;
                m.IM_ND(k) = p.IP_ND(k) = 0;
                for (int32_t i = 1; i <= MAXDIF; ++i) m.IM_DLAG(i, k) = p.IP_DLAG(i, k) = 0;
            }
        }
        w.pwser_blocks = std::max(w.pwser_blocks, ns);
        w.pwser_rows = std::max(w.pwser_rows, nob);
        if (!residuals) LOSTY = 0;
        const int32_t ydiff = m.IM_ND(ns) >= 1 && m.IM_ND(ns) <= MAXDIF ? m.IM_DLAG(m.IM_ND(ns), ns) : 0;

        for (int32_t j = 1; j <= e; ++j) {
            const int32_t type = d.ITYPE(j);
            // Event inputs are prewhitened like stochastic ones (their correlations are not
            // computed): left out, their empty block would end the identification of every
            // input.
            if (!residuals) w.NPAST(j) = 0;
            if (type == 1) continue;
            if (p.IP_NF(1, j) == 0 && p.IP_NF(2, j) == 1 && p.IP_NPF(1, j) == 0) {
                p.IP_NPF(1, j) = 1;
                p.IP_LAG(1, j) = 0;
                p.IP_PAR(1, j) = PW_START;
            }
            int32_t l0 = 1, ly = 1;
            w.MLOSTPW = expand_filter(j, l0, ly);
            if (IER) return;
            if (ydiff > 0) w.MLOSTPW += ydiff;
            // The residuals' pass keeps the counts of the identification's alignment as they
            // are, so that no later alignment shifts the residuals the caller keeps in YW.
            const int32_t lostj = w.MLOSTPW;
            if (!residuals) w.NLOSTPW(j) = lostj;
            if (nob < lostj + K) {
                OK = 0;
                continue;
            }
            load_history(j);
            run_filter(l0, ly, w.PWSER.col(j));
            if (IER) return;

            int32_t ylost = w.MLOSTPW;
            if (IPWY == 1) {
                if (residuals) {
                    for (int32_t t2 = 1; t2 <= nob; ++t2) w.PWSRC(t2) = t2 > offset ? YW(t2) : 0.0;
                    ylost += offset;
                } else {
                    load_history(ns);
                }
                run_filter(l0, ly, pwy);
                if (IER) {
                    failure_handled(Boundary::Fallback);
                    single_weight(j, start_in_weight_units(START_AT_100, j));
                }
            }
            if (!residuals) LOSTY = std::max(LOSTY, ylost);

            // Statistics over the observations both filters leave.
            const int32_t L = std::max(ylost, lostj);
            const int32_t n = nob - L;
            N = n;
            if (n <= 0) continue;
            const FVec<const double> x(&w.PWSER(L + 1, j), n), y(&pwy(L + 1), n);
            moments(x, n, MX(j), VX(j));
            moments(y, n, MY(j), VY(j));
            if (ICCF != 1 || type == 3) continue;
            // The correlation routine takes variances with the divisor n - 1.
            const double c = n > 1 ? static_cast<double>(n) / (n - 1) : 1.0;
            FVec<double> r = column(CC.CCF, K, j), se = column(CC.CCFSE, K, j);
            SSCCOR(ssccor_kind::CROSS_CORRELATIONS, x, y, n, K, MX(j), VX(j) * c, MY(j), VY(j) * c, r, se);
            if (std::fabs(r(1)) < 1e-30 || (K > 1 && std::fabs(r(2)) < 1e-30)) r(1) = 0.1;
            if (!residuals) correlations_past_window(j, x, y, n, MX(j), VX(j) * c, MY(j), VY(j) * c);
            if (!screening_running())
                SSCCOR(ssccor_kind::CROSS_CORRELATIONS, y, x, n, K, MY(j), VY(j) * c, MX(j), VX(j) * c,
                       column(CC.RCCF, K, j), column(CC.RCCFSE, K, j));
        }
    }

    if (IALIGN == 1) {
        int32_t L = std::max(LOSTY, 0);
        for (int32_t j = 1; j <= e; ++j) L = std::max(L, w.NLOSTPW(j));
        N = nob - L;
        align(L, pwy);
    }
}

void PRTTSS(int32_t KIND, int32_t ITYPE, int32_t, int32_t, int32_t K, int32_t M, const InputCorrelations& X) {
    Trace t("PRTTSS");
    const double MX = X.MX, VX = X.VX, MY = X.MY, VY = X.VY;
    const FVec<const double> CCF = X.CCF, CCFSE = X.CCFSE, RCCF = X.RCCF, RCCFSE = X.RCCFSE, IRW = X.IRW,
                             IRWSE = X.IRWSE;
    const RunctlRecord& r = RUNCTL;
    if (ITRIGGER(SW_ROLLING) == 1) return;
    if (KIND == PRTTSS_IDENTIFICATION && (r.IPRTA == 0 || r.IPRSWA == 0)) return;
    if (KIND != PRTTSS_IDENTIFICATION && (r.IPRTA == 0 || r.IPRSWB == 0)) return;

    int32_t cursor = template_block_start(2);
    TBLINES(12, 3, 0, 1, cursor);
    report("        PRE-WHITENED X                          PRE-WHITENED Y");
    // Mean, variance and standard deviation; the label columns stay blank.
    const bool regression = ITYPE == 1;
    put_field(2, MX);
    put_field(4, MY);
    print_line();
    load_row(cursor);
    put_field(6, VX);
    put_field(8, VY);
    print_line();
    load_row(cursor);
    put_field(10, regression ? VX : deviation(VX));
    put_field(12, regression ? VY : deviation(VY));
    print_line();

    if (regression) {
        TBLINES(8, 0, 0, 1, cursor);
        cursor += 4;  // the cross-correlation table's rows are passed over
    } else {
        TBLINES(8, 0, 0, 4, cursor);
        FChar<81> pattern;
        pattern = RPTPAGE.LINE.sub(1, 81);
        const int32_t n = std::min<int32_t>(K, static_cast<int32_t>(std::min({CCF.size(), CCFSE.size(), RCCF.size(),
                                                                               RCCFSE.size()})));
        for (int32_t i = 1; i <= n; ++i) {
            RPTPAGE.LINE.sub(1, 81) = pattern.str();
            put_field(1, i - 1);
            put_field(2, CCF(i));
            put_field(3, CCFSE(i));
            if (CCFSE(i) != 0.0) put_field(4, CCF(i) / CCFSE(i));
            put_field(5, i - 1);
            put_field(6, RCCF(i));
            put_field(7, RCCFSE(i));
            if (RCCFSE(i) != 0.0) put_field(8, RCCF(i) / RCCFSE(i));
            print_line();
        }
        load_row(cursor);
        print_line();
        empty_record();
        if (KIND == PRTTSS_DIAGNOSTIC_CHECKING) return;
    }

    TBLINES(4, 0, 0, 4, cursor);
    FChar<81> pattern;
    pattern = RPTPAGE.LINE.sub(1, 81);
    const int32_t rows = regression ? 1 : std::min<int32_t>(M, static_cast<int32_t>(std::min(IRW.size(), IRWSE.size())));
    for (int32_t i = 1; i <= rows; ++i) {
        RPTPAGE.LINE.sub(1, 81) = pattern.str();
        put_field(1, i - 1);
        put_field(2, IRW(i));
        put_field(3, IRWSE(i));
        if (IRWSE(i) != 0.0) put_field(4, IRW(i) / IRWSE(i));
        print_line();
    }
    load_row(cursor);
    print_line();
    empty_record();
}

void BJTFID(int32_t ITFID, int32_t IADOPT, double CRIT, int32_t& K, int32_t& NRES, int32_t IESTF,
            int32_t& IDIFF, int32_t, const TfidPartitions& parts, int32_t KIND) {
    Trace t("BJTFID", 11, 12, "(I2)", {KIND});
    const CrossCorrelations& cc = parts.cc;
    const FVec<double> MX = cc.MX, VX = cc.VX, VY = cc.VY, CCF = cc.CCF, CCFSE = cc.CCFSE;
    const FVec<double> IRW = parts.IRW, IRWSE = parts.IRWSE, W1 = parts.W1, W2 = parts.W2;
    const FVec<int32_t> ISIGX = parts.ISIGX;
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    IpmodelRecord& p = IPMODEL;
    TfidWorkArea& w = TFIDWORK;
    const int32_t nob = d.NOB, e = d.NSERIE - 1;
    const int32_t ld = K;  // the partitions keep the leading dimension they were laid out with
    int32_t losty = 0, n = 0, ok = 1;

    // Step 1: the longest lag looked at, and the stage banner (with the count of the
    // output's identification stages, which this stage does not advance). Monthly data look at
    // lags 0..3 unless "MAXLAG.KVP" gives the longest lag.
    MAXLAG = d.IPERD == 12 ? 3 : 12;
    if (d.IPERD == 12 && MAXLAG_FILE >= 0) MAXLAG = MAXLAG_FILE;
    RPTPAGE.LINE = "MODEL STAGE:          IDEN";
    write_internal(RPTPAGE.LINE.sub(18, 21), "(BN,I4)", {NSTGID});
    empty_record();

    const auto finish = [&] {
        // Step 11: alignment only.
        int32_t none = 0;
        IDTFS(IDTFS_ALIGN_END, 1, 0, 0, ld, none, n, cc, ok);
    };

    // Step 2: a start model that is estimated as it stands.
    if (ITFID == 0 && IESTF == 1) {
        IDTFS(IDTFS_ALIGN_START, 1, 0, 0, ld, losty, n, cc, ok);
        if (IER) return;
        return finish();
    }

    // Step 3: prewhitening and cross-correlations.
    if (ITFID == 0 && IESTF == 0) IDIFF = 0;
    for (long i = 1; i <= std::min<long>(static_cast<long>(ld) * e, IRW.size()); ++i) IRW(i) = 0.0;
    for (int32_t j = 1; j <= e; ++j) w.IDYN(j) = 0;
    if (ITFID == 1)
        for (int32_t k = 1; k <= MAXSLOT; ++k) m.IM_NF(1, k) = m.IM_NF(2, k) = 0;
    const int32_t ns0 = d.NSERIE;
    IDTFS(IDTFS_PREWHITEN, 1, 1, 1, ld, losty, n, cc, ok);
    if (IER) return;
    for (int32_t j = 1; j <= e; ++j)
        for (int32_t i = 1; i <= std::min(ld, CCFSAV_LAGS); ++i) w.CCFSAV(i, j) = column(CCF, ld, j)(i);
    if (d.NSERIE != ns0 && d.NSERIE < nob) {
        IDTFS(IDTFS_PREWHITEN_AGAIN, 1, 1, 1, ld, losty, n, cc, ok);
        if (IER) return;
    }

    // Step 4.
    if (MAXLAG < K) K = MAXLAG + 1;
    m.ICONST = 1;
    m.CONVAL = start_in_output_units(START_AT_100);

    const int32_t ns = d.NSERIE;
    if (ns >= nob) return finish();

    // Step 5: regression inputs.
    const bool screening = screening_running();
    bool first_regression = true;
    for (int32_t j = 1; j <= e; ++j) {
        if (d.ITYPE(j) != 1) continue;
        // A regression input is taken as it stands (power 1, offset 0), and its weight starts
        // in the units that power gives it.
        m.IM_PWR(j, 1) = p.IP_PWR(j, 1) = 1.0;
        m.IM_PWR(j, 2) = p.IP_PWR(j, 2) = 0.0;
        int32_t dyn = -1;
        if (!screening) {
            m.IM_ND(j) = 0;
            single_weight(j, start_in_weight_units(REGRESSION_START, j));
            dyn = distributed_lag_count(d.SERNAM(j));
            if (dyn >= 0) {
                distributed_lag(j, dyn);
                continue;
            }
        }
        if (intervention_name(DATSET.SERNAM(j))) {
            IRW(static_cast<long>(j - 1) * ld + 1) = INTERVENTION_IRW;
            continue;
        }
        double mx = 0.0, my = 0.0;
        const double slope = regression_slope(j, mx, my);
        if (IER) return;
        IRW(static_cast<long>(j - 1) * ld + 1) = slope;
        if (ITFID == 1) {
            double c = my - mx * slope;
            if (!first_regression) c = (m.CONVAL + c) / 2.0;
            first_regression = false;
            m.CONVAL = c;
            m.ICONST = 1;
        }
    }

    // Step 6: impulse-response weights of the other inputs.
    for (int32_t j = 1; j <= e; ++j) {
        if (d.ITYPE(j) == 1) continue;
        if (VX(j) <= 0.0 || std::fabs(VX(j)) <= 1e-11 * input_units(j) * input_units(j)) {
            m.ICONST = 0;
            for (int32_t i = 1; i <= e; ++i) {
                m.IM_NF(2, i) = 1;
                m.IM_NPF(1, i) = 1;
                m.IM_LAG(1, i) = 0;
                m.IM_PAR(1, i) = start_in_weight_units(START_AT_100, i);
            }
            return;
        }
        const double g = std::sqrt(VY(j)) / std::sqrt(VX(j));
        FVec<double> irw = column(IRW, ld, j), irwse = column(IRWSE, ld, j);
        const FVec<double> ccf = column(CCF, ld, j), ccfse = column(CCFSE, ld, j);
        // A weight's floor is that of output data near 100 and an input near 1, carried to the
        // series' units (a weight is a change of the output per unit of the input).
        const double tiny = TINY_WEIGHT * input_coefficient_units(j);
        for (int32_t i = 1; i <= K; ++i) {
            irw(i) = ccf(i) * g;
            irwse(i) = ccfse(i) * g;
            if (std::fabs(irw(i)) <= tiny) irw(i) = tiny;
        }
    }

    // Step 7: the output's table; the prewhitening differencing adopted.
    // (A lone series has its table from its own identification, with its statistics.)
    if (e > 0)
        PRTIH(ns, 0, m.IM_ND(ns), FVec<const int32_t>(&m.IM_DLAG(1, ns), MAXDIF), m.IM_PWR(ns, 1), n, 0.0, 0.0);
    if (IDIFF == 1)
        for (int32_t k = 1; k <= ns; ++k)
            if (k < ns || p.IP_ND(k) > 0) adopt_differencing(k, false);

    // Step 8: the listing of every stochastic input.
    if (TOURNEY.ICAND == 0 || IDEBUG == 1)
        for (int32_t j = 1; j <= e; ++j)
            if ((d.ITYPE(j) == 0 || d.ITYPE(j) == 2) && w.IDYN(j) == 0)
                list_input(j, K, ld, CRIT, parts);

    // Step 9: delay and orders of every input.
    if (ITFID == 1 && KIND < 3) {
        // The lags' weights of the inputs searched from their correlations fitted together, to
        // overrule a delay that an input's own correlations gave and the joint fit does not
        // support (the model is fitted on the output's differencing, so only when it is adopted).
        JointLags joint;
        if (KIND == TFID_FROM_DRIVER && IDIFF == 1 && LEADSET.LEADFLAG == 0) joint = joint_lag_weights(K);
        for (int32_t j = 1; j <= e; ++j) {
            if (w.IDYN(j) == 1) continue;
            for (int32_t i = 1; i <= K; ++i) ISIGX(i) = 0;
            if (d.ITYPE(j) == 1) {
                single_weight(j, start_in_weight_units(START_AT_100, j));
                continue;
            }
            const double t1 = nob < 60 ? 1.64 : 2.0;
            const double t2 = nob >= 61 ? 3.0 : 1.0;
            int32_t W = K;
            if (MAXLAG == 0) W = std::min(m.IM_LEAD(j) + 1, K);
            int32_t b = -1;
            const FVec<double> ccf = column(CCF, ld, j), ccfse = column(CCFSE, ld, j);
            for (int32_t i = 1; i <= W; ++i) {
                if (std::fabs(ccfse(i)) <= 1e-5) continue;
                const double tv = std::fabs(ccf(i) / ccfse(i));
                if (tv > t1) {
                    ISIGX(i) = 1;
                    if (b < 0 && tv > t2) b = i - 1;
                }
            }
            // Nothing strong in the window: the input may act later than the window reaches.
            BeyondWindow later;
            if (b < 0 && LEADSET.LEADFLAG == 0 && d.ITYPE(j) != 3 && !interval_series_name(d.SERNAM(j)))
                later = delay_beyond_window(j, W, t1, VX(j), VY(j));
            // No lag strong enough for a delay, in the window or past it: the window's strongest
            // lag is the delay (lag 0 when every correlation is 0). A random-walk input's level at
            // lag 0 stands in for its level some periods before (its changes are what the
            // prewhitening leaves), so a search from lag 0 fitted that stand-in (a quarterly walk
            // acting 4 periods later got 0.50 at lag 0 where least squares gives 0.58 at lag 4)
            // and lost the lag where the input acts, whose correlation stood out below the delay
            // threshold. An input acting at once keeps lag 0 where its correlation there is the
            // strongest.
            if (b < 0 && !later.found()) {
                b = 0;
                double best = 0.0;
                for (int32_t i = 1; i <= W && d.ITYPE(j) != 3; ++i)
                    if (std::fabs(ccfse(i)) > 1e-5 && std::fabs(ccf(i) / ccfse(i)) > best) {
                        best = std::fabs(ccf(i) / ccfse(i));
                        b = i - 1;
                    }
            }
            bool from_joint = false;
            if (joint.has(j)) {
                const int32_t old = later.found() ? later.delay : b;
                const int32_t old_span = later.found() ? later.span : std::min(W - b, MAX_SPAN);
                BeyondWindow joint_lag = joint_delay(joint, j, old, old_span, W, t1, t2);
                from_joint = joint_lag.found();
                if (from_joint) later = std::move(joint_lag);
            }
            if (later.found()) {
                if (HOSTARGS.objectives().get(1) == METHOD_MEAN) return;
                identify_beyond_window(j, later, MX(j), parts);
                if (IER) return;
                // Strong joint weights past the searched form's numerator join it, as the
                // window's strong lags do.
                if (from_joint) {
                    const std::vector<double>& c = joint.coef[static_cast<size_t>(j - 1)];
                    const std::vector<double>& s = joint.se[static_cast<size_t>(j - 1)];
                    const auto lags = static_cast<long>(c.size());
                    const FVec<const double> jc(c.data(), lags), js(s.data(), lags);
                    add_strong_window_lags(j, joint.reach + 1, jc, js, jc);
                }
                continue;
            }
            if (LEADSET.LEADFLAG != 0) b = 0;
            int32_t span = W - b;
            if (nob / ns < 3) span = 1;
            if (m.IM_LEAD(j) != 0 && span <= m.IM_LEAD(j) + 1) span = m.IM_LEAD(j) + 1;
            if (interval_series_name(d.SERNAM(j))) {
                b = 0;
                span = 2;
            }
            if (ITRIGGER(SW_MAXLAG) != 1) span = std::min(span, MAX_SPAN);
            const int32_t form = d.ITYPE(j) == 3 ? IDF_FROM_EVENT_INPUT : IDF_FROM_OTHER_INPUT;
            NOBSAV = nob;
            if (HOSTARGS.objectives().get(1) == METHOD_MEAN) return;

            m.IM_NF(1, j) = m.IM_NF(2, j) = 0;
            for (int32_t i = 1; i <= MAXFAC; ++i) m.IM_NPF(i, j) = 0;
            for (int32_t i = 1; i <= MAXNP; ++i) m.IM_LAG(i, j) = 0;
            // The delay is the first strong lag of the window examined (at most MAXLAG): an
            // input acting four or more periods later keeps that delay, as a shorter one does.
            // Starting the search at lag 0 would hand it weights of lags where the input does
            // not act, and the estimation would then lose the input.
            if (b > MAXLAG) b = MAXLAG;
            int32_t ityp = IDF_INITIAL;
            IDF(IDF_TRANSFER_FUNCTION, FVec<const double>(&DATVAL.X(1, j), nob), d.IPERD,
                IRW.from(static_cast<long>(j - 1) * ld + b + 1), span, nob, MX(j), ISIGX.from(b + 1),
                {.THEO = W1, .TFWORK = W2},
                {.NF = m.IM_NF.col(j), .NPF = m.IM_NPF.col(j), .LAG = m.IM_LAG.col(j), .PAR = m.IM_PAR.col(j)},
                ityp, j, b, form);
            if (IER) return;
            const bool differenced = m.IM_ND(ns) > 0;
            m.CONVAL = differenced ? 0.0 : start_in_output_units(START_AT_100);
            m.ICONST = differenced ? 0 : 1;
            // An input left without a search result keeps the delay found above: one weight at
            // lag b, the impulse weight of that lag (weight b + 1 of the column, which holds lag 0
            // first). Taking lag 0 here would put an input acting b periods later at the wrong
            // time, and the estimation then drops it.
            if (m.IM_NF(1, j) + m.IM_NF(2, j) == 0)
                single_weight(j, IRW(static_cast<long>(j - 1) * ld + b + 1), b);
            if (d.ITYPE(j) != 3 && LEADSET.LEADFLAG == 0 && !interval_series_name(d.SERNAM(j)))
                add_strong_window_lags(j, std::min(W, b + span), ccf, ccfse, column(IRW, ld, j));
        }
    }

    // The output stationary about a random-walk input: the model is fitted in levels, every
    // series without the difference (the inputs keep theirs in their filters), with a constant.
    const bool levels = ITFID == 1 && KIND == TFID_FROM_DRIVER && IDIFF == 1 && IADOPT != 0 &&
                        LEADSET.LEADFLAG == 0 && output_follows_walk_input();

    // Step 10: the prewhitening transforms adopted, the data re-read, the residuals.
    if (IADOPT != 0) {
        p.IP_PWR(ns, 1) = 1.0;
        p.IP_PWR(ns, 2) = 0.0;
        for (int32_t k = ns; k >= 1; --k) {
            if (k < ns && w.IDYN(k) == 1) continue;
            m.IM_PWR(k, 1) = p.IP_PWR(k, 1);
            m.IM_PWR(k, 2) = p.IP_PWR(k, 2);
            if (IDIFF == 1 && !levels) adopt_differencing(k, true);
            if (levels) {
                m.IM_ND(k) = 0;
                for (int32_t i = 1; i <= MAXDIF; ++i) m.IM_DLAG(i, k) = 0;
            }
        }
        if (levels) {
            m.ICONST = 1;
            m.CONVAL = start_in_output_units(START_AT_100);
        }
        for (int32_t k = 1; k <= ns; ++k) {
            if (k < ns && w.IDYN(k) == 1) continue;
            const long base = static_cast<long>(k - 1) * nob;
            for (int32_t t2 = 1; t2 <= nob; ++t2) DATVAL.X(t2, k) = DATVAL.XRAW(base + t2);
            if (k < ns && d.ITYPE(k) == 1) continue;
            double offset = m.IM_PWR(k, 2);
            int32_t dir = 1;
            PWRTRN(FVec<double>(&DATVAL.X(1, k), nob), nob, m.IM_PWR(k, 1), offset, dir);
            if (dir == -1) {
                m.IM_PWR(k, 1) = 1.0;
                PRTNOTE(1, 3, 1);
            }
        }
        if (ITFID == 0) {
            // A start model without estimation, adopted: free-form numerators of K weights.
            // Without adoption the given model stays as it is.
            for (int32_t k = 1; k <= e; ++k) {
                m.IM_NF(2, k) = 1;
                if (d.ITYPE(k) == 1) continue;
                m.IM_NPF(1, k) = K;
                for (int32_t i = 1; i <= K; ++i) {
                    m.IM_LAG(i, k) = i - 1;
                    m.IM_PAR(i, k) = IRW(static_cast<long>(k - 1) * ld + i);
                }
            }
            m.ICONST = 1;
            m.CONVAL = 0.0;
        }
        int32_t np = 0;
        EFFIT(0, W1, W2, ns, YW.view(), NRES, np);
        if (IER) return;
    }
    finish();
}

void IDTF(int32_t& K) {
    Trace t("IDTF");
    const DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    IpmodelRecord& p = IPMODEL;
    ImmodelRecord& m = IMMODEL;
    TfidWorkArea& w = TFIDWORK;
    if (r.ITFID != 1 || d.NSERIE <= 1) return;
    const int32_t nob = d.NOB, e = d.NSERIE - 1;

    int32_t c = 0;
    if (d.IPERD > 4) c = std::min(std::max(nob - 5, 0), 12);
    else if (d.IPERD == 1) c = 10;
    else c = 9;
    K = std::min(static_cast<int32_t>(0.3f * static_cast<float>(nob)), c);
    if (K == 0) K = 1;

    const int64_t size = 2 * static_cast<int64_t>(nob) + 4 * e + 1 + 6 * static_cast<int64_t>(K) * e;
    if (size > MAXRWS || !rwork_reserve(size)) {
        IER = ERR_TF_REAL;
        DELSCR();
        return;
    }
    if (K + 1 > MAXIWS) {
        IER = ERR_TF_INT;
        DELSCR();
        return;
    }
    for (int64_t i = 1; i <= size; ++i) RWORK(static_cast<long>(i)) = 0.0;
    for (int32_t i = 1; i <= K + 1; ++i) IWORK(i) = 0;
    for (int32_t k = 1; k <= d.NSERIE; ++k) {
        m.IM_ND(k) = p.IP_ND(k) = 0;
        w.NLOSTPW(k) = 0;
        for (int32_t t2 = 1; t2 <= std::min(nob, PWSER_BLOCK); ++t2) w.PWSER(t2, k) = 0.0;
    }
    w.MLOSTPW = 0;
    r.IPRTA = r.IPRSWA = r.IPRSWB = 1;

    // Prewhitening by the mean alone.
    for (int32_t k = 1; k <= d.NSERIE; ++k) {
        double mean = 0.0;
        XMEAN(FVec<const double>(&DATVAL.XRAW(static_cast<long>(k - 1) * nob + 1), nob), nob, mean);
        p.IP_CONST(k) = mean;
        p.IP_PWR(k, 1) = 1.0;
        p.IP_PWR(k, 2) = 0.0;
        p.IP_ND(k) = 0;
        p.IP_NF(1, k) = p.IP_NF(2, k) = 0;
    }

    // The screening adopts nothing: its inputs keep the form the screening gives them, and
    // the residual count is not read.
    int32_t nres = 0;
    BJTFID(1, 0, ZCRIT, K, nres, r.IEST, r.IDIFTF, r.IPRTA, tfid_partitions(e, K, nob), TFID_FROM_SCREENING);
    if (IER) DELSCR();
}

}  // namespace qbx
