// The detection passes: the work areas of one pass carved from the shared work arrays, the
// raw-series pass (the output regressed on its inputs, or its mean taken out, and searched)
// and the residual pass (the innovations of the current model searched with patterns filtered
// through the same model), and the tidy rules of the accepted events.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "detection/detection.h"
#include "detection/quick_estimation.h"
#include "detection/stage.h"
#include "estimation/residuals.h"
#include "foundation/failure_handled.h"
#include "foundation/notes.h"
#include "foundation/polynomial.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "model/model.h"
#include "model/save_areas.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/work_areas.h"
#include "report/line_plot.h"
#include "report/page.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

// ---- Tidy rules ----

void tidy_positions(EventList ev, int32_t L) {
    const int32_t n = *ev.NEV;
    for (int32_t i = 1; i <= n; ++i)
        if (ev.KIND(i) == KIND_TREND && ev.POS(i) == 1) ev.POS(i) = 2;
    const RunctlRecord& r = RUNCTL;
    const int32_t s = DATSET.IPERD;
    if (r.IPLSTP == 1) {
        for (int32_t i = 1; i <= n; ++i)
            if (ev.KIND(i) == KIND_PULSE && ev.POS(i) == L) ev.KIND(i) = KIND_LEVEL;
    } else if (r.ISPULS == 1 && r.IPLSPL == 1 && s > 1) {
        for (int32_t i = 1; i <= n; ++i)
            if (ev.POS(i) > L - s) {
                ev.KIND(i) = KIND_SEASONAL;
                ev.CYCLE(i) = s;
            }
    }
}

void events_to_observations(EventList ev, int32_t FIRST) {
    for (int32_t i = 1; i <= *ev.NEV; ++i) ev.OBS(i) = ev.POS(i) + FIRST - 1;
}

void trend_to_level(EventList ev, int32_t& FLAG) {
    if (FLAG == 0) return;
    if (*ev.NEV >= 2 && ev.KIND(2) == KIND_TREND) ev.KIND(2) = KIND_LEVEL;
    FLAG = 0;
}

void trend_level_pair_to_pulse(EventList ev) {
    if (*ev.NEV < 2 || ev.KIND(1) != KIND_TREND || ev.KIND(2) != KIND_LEVEL || ev.OBS(2) != 2) return;
    ev.KIND(2) = KIND_PULSE;
    ev.OBS(2) = 1;
}

void trend_from_start(EventList ev) {
    if (*ev.NEV >= 1 && ev.KIND(1) == KIND_TREND) ev.OBS(1) = 1;
}

namespace {

constexpr double NO_FIT = 1e30;

void copy_events(EventList from, EventList to, int32_t first) {
    *to.NEV = *from.NEV;
    for (int32_t i = 1; i <= *from.NEV; ++i) {
        to.POS(i) = from.POS(i);
        to.KIND(i) = from.KIND(i);
        to.COEF(i) = from.COEF(i);
        to.PROB(i) = from.PROB(i);
        to.CYCLE(i) = from.CYCLE(i);
        to.OBS(i) = from.POS(i) + first - 1;
    }
}

// Clears the first M entries of the list, never more than it holds: the search may raise
// the cap ("SWISS.KVP") past the room the pass carved for the cap in force when it began.
void clear_events(EventList ev, int32_t m) {
    m = static_cast<int32_t>(std::min({static_cast<long>(m), ev.POS.size(), ev.KIND.size(), ev.CYCLE.size(),
                                       ev.OBS.size(), ev.COEF.size(), ev.PROB.size()}));
    for (int32_t i = 1; i <= m; ++i) {
        ev.POS(i) = ev.KIND(i) = ev.CYCLE(i) = ev.OBS(i) = 0;
        ev.COEF(i) = ev.PROB(i) = 0.0;
    }
    *ev.NEV = 0;
}

void report_events(EventList ev, double clds, int32_t iresult, int32_t& idup) {
    PRTAID(prtaid_site::DETECTION_PASS, clds, *ev.NEV, ev.OBS, ev.KIND, ev.COEF, ev.PROB, iresult, ev.CYCLE,
           DATSET.NSERIE, idup);
}

int32_t kind_switches_on(FArray<int32_t, 4>& k) {
    const RunctlRecord& r = RUNCTL;
    k(1) = r.IPULSE;
    k(2) = r.ISTEP;
    k(3) = r.ISPULS;
    k(4) = r.ITREND;
    return k(1) + k(2) + k(3) + k(4);
}

void take_kind_switches(const FArray<int32_t, 4>& k) {
    RunctlRecord& r = RUNCTL;
    r.IPULSE = k(1);
    r.ISTEP = k(2);
    r.ISPULS = k(3);
    r.ITREND = k(4);
}

// Runs the search on N values of RES; the criterion value is left in CRIT (1e30 when nothing
// was fitted), the trend-to-level flag in FLAG.
void run_search(FVec<double> RES, int32_t N, int32_t IFILT, FVec<double> FILTW, double clds, int32_t& MAXOUT,
                EventList ev, FVec<double> pattern, double& CRIT, int32_t& FLAG) {
    RunctlRecord& r = RUNCTL;
    FArray<int32_t, 4> ksw;
    kind_switches_on(ksw);
    double alpha = clds;
    SearchOutcome out{.RESVAR = NO_FIT};
    int32_t nst3 = r.NSTAUX;
    BBFOUT(SEARCH_FULL, RES, N, DATSET.IPERD, IFILT, FILTW, alpha, ksw.view(),
           SearchEvents{.MAXOUT = MAXOUT,
                        .NEV = *ev.NEV,
                        .EVPOS = ev.POS,
                        .EVKIND = ev.KIND,
                        .EVCOEF = ev.COEF,
                        .EVPROB = ev.PROB,
                        .EVPERD = ev.CYCLE},
           pattern, out, MAXSER, r.NST, nst3);
    CRIT = out.RESVAR;
    r.NSTAUX = nst3;
    take_kind_switches(ksw);
    FLAG = out.TRSTAT;
}

// The output regressed on its inputs with a constant alone as its noise model: the
// regression residuals are left in YW. False on a run error.
bool regress_on_inputs() {
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = d.NSERIE;
    m.IM_ND(ns) = 0;
    m.IM_NF(1, ns) = 0;
    m.IM_NF(2, ns) = 0;
    for (int32_t f = 1; f <= MAXFAC; ++f) m.IM_NPF(f, ns) = 0;
    m.ICONST = 1;
    m.CONVAL = start_in_output_units(10.0);
    // The regression runs at most 5 iterations (handed to the quick estimation); the run's own
    // limit is put back right after it, so later estimations of the run are not cut short.
    const int32_t run_maxit = RUNCTL.MAXIT;
    RUNCTL.MAXIT = 5;
    NPAZ(npaz_site::DETECTION_PASS);
    int32_t n = 0, maxit = 5, irpt = 0;
    double tol1 = 0.0, tol2 = static_cast<double>(0.001f), red = 0.0, blast = 0.0, ss = 0.0;
    MODQ1(n, maxit, tol1, tol2, quick_arrays(RWORK.from(RW_BETA)), 0.0,
          QuickFit{.R = red, .BLAST = blast, .S_OUT = ss}, irpt);
    RUNCTL.MAXIT = run_maxit;
    // The quick estimation names the slots after the inputs for a trend pair; the first of
    // them is the output's own slot, which keeps its name.
    d.SERNAM(ns) = d.CURNAM;
    return IER == 0;
}

// The output minus its mean into OUT (NOB values).
void mean_corrected_output(FVec<double> OUT) {
    DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    double mean = 0.0;
    XMEAN(FVec<const double>(&DATVAL.X(1, ns), d.NOB), d.NOB, mean);
    for (int32_t t = 1; t <= d.NOB; ++t) OUT(t) = DATVAL.X(t, ns) - mean;
}

// The sites of expand_model, handed to the expansion's trace.
constexpr int32_t EXPAND_UNDIFFERENCED = 21;  // the model without its output differencing
constexpr int32_t EXPAND_PASS = 22;           // before the differencing passes
constexpr int32_t EXPAND_PASS_FILTER = 23;    // each pass's filter, with its differencing

void expand_model(int32_t site) {
    ImmodelRecord& m = IMMODEL;
    MsexoutRecord& x = MSEXOUT;
    const int32_t ns = DATSET.NSERIE;
    int32_t kb = 0;
    MSEX(FACTOR_FORM_PLAIN, EXPAND_FROM_MODEL, RWORK.from(RW_BETA), RWORK.from(RW_SE), ns, ns, expansion_model(m), kb,
         expansion_output(x), site);
}

// The output's regular differences (lag 1) kept in DETECT.ENDDIFF while a pass searches the
// residuals of its model, whose differencing the pass takes off, and DETECT.SERIESEND set: the
// searched values end at the series' last observation. Both back to 0 when it ends.
struct EndDifferences {
    EndDifferences() {
        DETECT.ENDDIFF = output_regular_differences();
        DETECT.SERIESEND = 1;
    }
    ~EndDifferences() {
        DETECT.ENDDIFF = 0;
        DETECT.SERIESEND = 0;
    }
    EndDifferences(const EndDifferences&) = delete;
    EndDifferences& operator=(const EndDifferences&) = delete;
};

// Trend mode note: the search may evaluate local trends.
void trend_note() {
    if (RUNCTL.ITREND == 1 && DETECT.IVSWITCH == 1) PRTNOTE(48, 1, 1);
}

}  // namespace

// ---- The raw-series pass ----

void DETAID(int32_t, double CLDS, int32_t& IRESULT, PassWork& w) {
    Trace t("DETAID");
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    RunctlRecord& r = RUNCTL;
    IRESULT = 0;
    const int32_t nob = d.NOB, ns = d.NSERIE;
    // The data matrix from the file-order copy, kept for the restore after the search.
    for (int32_t k = 1; k <= ns; ++k)
        for (int32_t t = 1; t <= nob; ++t) {
            DATVAL.X(t, k) = DATVAL.XRAW(static_cast<long>(k - 1) * nob + t);
            w.XCOPY(static_cast<long>(k - 1) * nob + t) = DATVAL.X(t, k);
        }
    for (int32_t t = 1; t <= nob; ++t) w.WORK1(t) = 1.0;
    const EndDifferences end_differences;
    m.ICONST = 1;
    d.ITYPE(0) = ns - 1;

    // Residuals of the current model; the output then loses its differencing.
    int32_t n = 0, np = 0;
    if (ns > 1) {
        EFFIT(0, RWORK.from(RW_BETA), RWORK.from(RW_SE), ns, w.RESWORK, n, np);
    } else if (m.IM_ND(ns) > 0) {
        FArray<int32_t, MAXDIF> lags;
        for (int32_t i = 1; i <= m.IM_ND(ns); ++i) lags(i) = m.IM_DLAG(i, ns);
        for (int32_t t2 = 1; t2 <= nob; ++t2) w.RESWORK(t2) = DATVAL.X(t2, ns);
        DIFFLAG(w.RESWORK, nob, m.IM_ND(ns), lags.view(), w.RESWORK, n);
    } else {
        for (int32_t t2 = 1; t2 <= nob; ++t2) w.RESWORK(t2) = DATVAL.X(t2, ns);
        n = nob;
    }
    if (IER) return;
    m.IM_ND(ns) = 0;
    expand_model(EXPAND_UNDIFFERENCED);
    if (IER) return;
    if (nob - MSEXOUT.MLOST == 1) return;

    trend_note();
    // The searched series.
    if (ns == 1) {
        mean_corrected_output(w.SERIES);
    } else {
        if (!regress_on_inputs()) return;
        for (int32_t t2 = 1; t2 <= nob; ++t2) w.SERIES(t2) = YW(t2);
    }
    double mean = 0.0, ss = 0.0, var = 0.0;
    SUMSQ(w.SERIES, 1, nob, nob, mean, ss, var);
    if (IER) return;
    if (IDEBUG == 1) {
        const int32_t u = RPTPAGE.IREPU;
        uwrite(u, "(/)", {});
        uwrite(u, "(A,I5)", {" SAMPLE SIZE   = ", nob});
        uwrite(u, "(A,I5)", {" LOST VALUES   = ", 0});
        uwrite(u, "(A,I5)", {" FIRST RESIDUAL= ", 1});
        uwrite(u, "(A,I5)", {" # OF RESIDUALS= ", nob});
        uwrite(u, "(/)", {});
    }
    double crit = NO_FIT;
    int32_t flag = 0;
    for (int32_t t2 = 1; t2 <= nob; ++t2) w.WORK2(t2) = 1.0;
    run_search(w.SERIES, nob, 0, w.WORK2, CLDS, r.MAXOUT, w.search, w.PATTERN, crit, flag);
    if (IER) return;

    tidy_positions(w.search, nob);
    copy_events(w.search, w.report, 1);
    for (int32_t k = 1; k <= ns; ++k)
        for (int32_t t2 = 1; t2 <= nob; ++t2) DATVAL.X(t2, k) = w.XCOPY(static_cast<long>(k - 1) * nob + t2);
    IRESULT = (*w.report.NEV > 0 && r.IDSUF != 0) ? 2 : 0;
    if (r.ISTEP == 1) trend_to_level(w.report, flag);
    trend_level_pair_to_pulse(w.report);
    DETECT.PASSKIND = 2;
    int32_t idup = 0;
    report_events(w.report, CLDS, IRESULT, idup);
    if (IER) return;

    d.NSERIE = ns;
    m.IM_NF(1, ns) = 0;
    m.IM_NF(2, ns) = 0;
    m.ICONST = 1;
    m.IM_ND(ns) = 0;
    if (IRESULT == 2 && idup == 0) {
        m.IM_DLAG(1, ns) = 0;
        int32_t count = std::max(0, std::min(*w.report.NEV, EVCAP));
        trend_from_start(w.report);
        ADDDE(addde_site::DETECTED_TREND, w.WORK1, d.SERNAM.view(), 1, w.report.OBS, w.report.KIND, w.report.COEF, count);
    }
}

// ---- The residual pass ----

// The residuals of the current model as the residual pass finds them, on the report under a
// title line of 43 characters and the legend name "PRE-INTERVENTION".
void pre_detection_plot() {
    const int32_t u = RPTPAGE.IREPU;
    FChar<43> title;
    title = " PLOT OF RESIDUALS PRIOR TO DETECTION";
    uwrite(u, "(200A)", {title.str()});
    FChar<22> name;
    name = "PRE-INTERVENTION";
    const int32_t nob = DATSET.NOB;
    double ymin = 0.0, ymax = 0.0;
    int32_t unit = u, status = 0;
    // The passes of one call often start from the same residuals: the plot is then drawn again
    // from its kept records.
    repeatable_line_plot({.KPLOT = PLOT_DETECTION_PASS, .Y = FVec<const double>(YW.data(), nob), .LDY = MAXROW,
                          .NPTS = nob, .YMIN = ymin, .YMAX = ymax, .NAMES = FVec<const FChar<22>>(&name, 1),
                          .IUNIT = unit, .LBUF = LINBUF, .ISTAT = status});
}

void BJAID(int32_t, double CLDS, int32_t& IRESULT, PassWork& w, int32_t& MAXOUT, FVec<FChar<22>> NAMES) {
    Trace t("BJAID");
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    RunctlRecord& r = RUNCTL;
    IRESULT = 0;
    if (r.INTERM == 1) {
        r.ISPULS = 0;
        r.ITREND = 0;
        r.IFIXUP = 0;
    }
    // The trend mode's regression limits the iterations to 5; like the other trial changes of
    // the pass (differencing, constant-only model) that does not outlive it.
    const int32_t itrend = r.ITREND, nob = d.NOB, maxit = r.MAXIT;
    struct Restore {
        int32_t itrend, nob, maxit;
        ~Restore() {
            RUNCTL.ITREND = itrend;
            DATSET.NOB = nob;
            RUNCTL.MAXIT = maxit;
        }
    } restore{itrend, nob, maxit};
    int32_t idup = 0;

    pre_detection_plot();
    const EndDifferences end_differences;
    SAFE(1, safe_site::DETECTION_PASS);
    DETECT.PASSKIND = 1;
    const int32_t ns = d.NSERIE;
    // The innovations of the current model, from its first residual on: the inputs' effects,
    // the differencing and the noise model are all taken out, so what the search sees is
    // what the model leaves unexplained, and the filter weights below carry its patterns
    // through the same model.
    int32_t n = 0, np = 0;
    EFFIT(0, RWORK.from(RW_BETA), RWORK.from(RW_SE), ns, w.RESWORK, n, np);
    if (IER) {
        SAFE(2, safe_site::DETECTION_PASS);
        return;
    }
    const int32_t first = nob - n + 1;
    const int32_t D = m.IM_ND(ns);
    FArray<int32_t, MAXDIF> dlag;
    for (int32_t i = 1; i <= std::min(D, MAXDIF); ++i) dlag(i) = m.IM_DLAG(i, ns);
    m.IM_ND(ns) = 0;
    const int32_t passes = D >= 1 ? 2 : 1;
    expand_model(EXPAND_PASS);
    if (IER) {
        SAFE(2, safe_site::DETECTION_PASS);
        return;
    }
    if (n <= 1 || first > nob) {
        clear_events(w.report, 0);
        report_events(w.report, CLDS, 0, idup);
        SAFE(2, safe_site::DETECTION_PASS);
        return;
    }
    const int32_t L = nob - first + 1;

    double best = NO_FIT;
    bool adopted = false;
    int32_t flag = 0;
    EventList& ev = w.search;
    for (int32_t j = 1; j <= passes; ++j) {
        if (passes == 2 && j == passes && r.ITREND == 0) break;
        r.ITREND = itrend;
        const bool last = j == passes;
        const bool trend_mode = last && r.ITREND == 1 && MAXSER - d.NSERIE >= 2;
        if (last && r.ITREND == 1 && !trend_mode) PRTNOTE(49, 1, 1);
        int32_t ifilt = 0;
        SAFE(2, safe_site::DETECTION_PASS);
        if (!trend_mode) {
            m.IM_ND(ns) = std::min(j - 1, std::min(D, MAXDIF));
            for (int32_t i = 1; i <= m.IM_ND(ns); ++i) m.IM_DLAG(i, ns) = dlag(i);
            expand_model(EXPAND_PASS_FILTER);
            if (IER) return;
            // The weights of the model's inverse (output side over noise side) filter the
            // search's patterns as the model filters the data.
            const MsexoutRecord& x = MSEXOUT;
            for (int32_t i = 1; i <= nob; ++i) w.WORK2(i) = 0.0;
            RMPDIV(FVec<double>(const_cast<double*>(&x.P(1, ns)), MAXTERM), x.LS(ns),
                   FVec<double>(const_cast<double*>(&x.P0(1)), MAXTERM), x.L0, nob, w.WORK2);
            if (IER) return;
            for (int32_t i = 1; i <= L; ++i) w.SERIES(i) = w.RESWORK(first + i - 1);
            double mean = 0.0, ss = 0.0, var = 0.0;
            SUMSQ(w.SERIES, 0, L, L, mean, ss, var);
            if (IER) return;
            // Nothing to search: a sum of squares of rounding size in the output's units (1e-10
            // for data near 100).
            const double units = output_units_ratio();
            if (std::fabs(ss) <= 1e-10 * units * units) {
                clear_events(w.report, 0);
                SAFE(2, safe_site::DETECTION_PASS);
                report_events(w.report, CLDS, 0, idup);
                return;
            }
            ifilt = 1;
        } else {
            trend_note();
            if (ns == 1) {
                mean_corrected_output(w.SERIES);
            } else {
                if (!regress_on_inputs()) return;
                for (int32_t i = 1; i <= nob; ++i) w.SERIES(i) = YW(i);
            }
            for (int32_t i = 1; i <= nob; ++i) w.WORK2(i) = 1.0;
        }
        clear_events(ev, MAXOUT + 2);
        SAFE(2, safe_site::DETECTION_PASS);
        if (r.DOITAFLAG != 1) STOEQUA(1);
        SAFE(1, safe_site::DETECTION_PASS);
        // The trend mode searches the whole series (its regression keeps every observation);
        // the filter mode the innovations from the first residual on.
        const int32_t from = trend_mode ? 1 : first;
        const int32_t len = trend_mode ? nob : L;
        double crit = NO_FIT;
        int32_t f = 0;
        run_search(w.SERIES, len, ifilt, w.WORK2, CLDS, MAXOUT, ev, w.PATTERN, crit, f);
        if (IER) return;
        if (d.NSERIE + *ev.NEV >= MAXSER) *ev.NEV = std::max(0, MAXSER - 5 - d.NSERIE);
        tidy_positions(ev, len);
        SAFE(2, safe_site::DETECTION_PASS);
        if (r.DOITAFLAG != 1) STOEQUA(2);
        bool take = j == 1;
        if (!take && crit <= best && *ev.NEV >= 1 && r.ISTEP == 1) {
            for (int32_t i = 1; i <= *ev.NEV; ++i)
                if (ev.KIND(i) == KIND_TREND) take = true;
        }
        if (take) {
            best = crit;
            adopted = true;
            flag = f;
            copy_events(ev, w.report, from);
        } else if (passes == 2) {
            flag = f;
        }
    }
    (void)adopted;
    IRESULT = (*w.report.NEV > 0 && r.IDSUF != 0) ? 2 : 0;
    if (passes == 1) flag = 0;

    // Repeated events: a later one with the observation and kind of an earlier one becomes a
    // pulse.
    bool pairs = false;
    for (int32_t i = 2; i <= *w.report.NEV; ++i)
        for (int32_t k = 1; k < i; ++k)
            if (w.report.OBS(i) == w.report.OBS(k) && w.report.KIND(i) == w.report.KIND(k)) {
                pairs = true;
                if (i < d.NSERIE) w.report.KIND(i) = KIND_PULSE;
            }
    if (pairs) flag = 0;
    else trend_to_level(w.report, flag);
    trend_level_pair_to_pulse(w.report);
    if (MAXOUT >= 1) report_events(w.report, CLDS, IRESULT, idup);
    if (IER) return;

    d.NSERIE = ns;
    if (ns == MAXSER || idup == 1 || IRESULT != 2) {
        SAFE(2, safe_site::DETECTION_PASS);
        r.IEST = 1;
        return;
    }
    // The count the model has room for: never negative, never above the stage's cap or the
    // room left in the series table and among the parameters.
    int32_t count = *w.report.NEV;
    count = std::max(0, std::min({count, 145 - d.NSERIE, EVCAP, MAXSER - RSQOUT.NPMOD}));
    trend_from_start(w.report);
    ADDDE(addde_site::DETECTED, w.WORK1, NAMES, 1, w.report.OBS, w.report.KIND, w.report.COEF, count);
}

// ---- Pass selection ----

void AID(int32_t PMODE, int32_t KIND) {
    Trace t("AID");
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    FChar<251>& line = RPTPAGE.LINE;
    line.blank();
    line.sub(1, 30) = "MODEL STAGE:              DIAG";
    write_internal(line.sub(13, 16), "(I4)", {KIND});
    write_internal(line.sub(18, 21), "(I4)", {DCSTATE.NDCPASS});
    write_internal(line.sub(22, 25), "(I4)", {PMODE});
    const int32_t u = RPTPAGE.IREPU;
    if (IDEBUG == 1) uwrite(u, "(A)", {std::string(line.sub(1, 30).str())});
    uwrite(u, "(/)", {});

    if (r.IPRTA == 0 && r.IDSUF == 0) EVCAP = 0;
    // The cap only ever goes down within the stage: room for the parameters lowers it.
    if (r.MAXOUT >= MAXSER - RSQOUT.NPMOD) EVCAP = std::min(EVCAP, std::max(0, 145 - RSQOUT.NPMOD));
    if (EVCAP < 1) return;
    HTMSECT(1);
    uwrite(u, "(/)", {});
    // The residuals of the model as it enters detection, plotted in "DETAILS.HTM" (the plot
    // kind that goes there with its own title), for the reported model of the output series.
    if (r.IDEFRUN == 0 && r.DOITAFLAG == 0 && r.IEST == 1 && r.IPRTA == 1) {
        constexpr int32_t UNIT_DETAILS = 14;
        FChar<72> title;
        title = " PLOT OF THE MODEL RESIDUALS BEFORE INTERVENTION DETECTION";
        uwrite(UNIT_DETAILS, "(200A)", {title.str()});
        double ymin = 0.0, ymax = 0.0;
        int32_t unit = UNIT_DETAILS, status = 0;
        PLTLINA({.KPLOT = PLOT_PRE_DETECTION, .Y = FVec<const double>(YW.data(), d.NOB), .LDY = MAXROW,
                 .NPTS = d.NOB, .YMIN = ymin, .YMAX = ymax, .NAMES = FVec<const FChar<22>>(&d.SERNAM(d.NSERIE), 1),
                 .IUNIT = unit, .LBUF = LINBUF, .LMAX = 100, .ISTAT = status});
        uwrite(UNIT_DETAILS, "(/)", {});
    }
    failure_handled(Boundary::Start);
    if (r.ITREND == 1 && r.MAXOUT == 1 && IENGIN != 1) r.MAXOUT = 2;

    const int64_t N = d.NOB, M = std::max(r.MAXOUT, 0);
    if (8 * N + 4 * M + 1545601 > MAXRWS) {
        IER = ERR_DETECT_REAL_SPACE;
        return;
    }
    if (6 * M + 6 > MAXIWS + 1) {
        IER = ERR_DETECT_INDEX_SPACE;
        return;
    }
    if (PMODE != 1 && EVCAP < 1) return;

    // The pass's areas, carved after the estimation's fixed places and its matrix of
    // perturbed residuals (which the quick estimations of the pass use): the searched series
    // and its work columns, the pattern matrix, the event lists with room for MAXOUT + 2
    // entries (a trend pair may take the count past MAXOUT), and the data matrix the raw pass
    // keeps.
    const int64_t E = M + 2;
    const int64_t base = RW_PERTURB + N * MAXTNP;
    const int64_t pos_series = base, pos_w1 = base + N, pos_w2 = base + 2 * N, pos_pat = base + 3 * N,
                  pos_res = base + 7 * N, pos_ev = base + 8 * N, pos_x = pos_ev + 4 * E;
    const int64_t extent = pos_x + N * d.NSERIE;
    if (extent > MAXRWS || 6 * E > MAXIWS) {
        IER = extent > MAXRWS ? ERR_DETECT_REAL_SPACE : ERR_DETECT_INDEX_SPACE;
        return;
    }
    rwork_reserve(extent);
    std::memset(&RWORK(pos_series), 0, static_cast<std::size_t>(pos_x - pos_series) * sizeof(double));
    std::memset(IWORK.data(), 0, static_cast<std::size_t>(6 * E) * sizeof(int32_t));

    int32_t nev_search = 0, nev_report = 0;
    auto iv = [&](int64_t block) { return FVec<int32_t>(&IWORK(block * E + 1), E); };
    auto rv = [&](int64_t at, int64_t len) { return FVec<double>(&RWORK(at), len); };
    PassWork w{rv(pos_series, N),
               rv(pos_w1, N),
               rv(pos_w2, N),
               rv(pos_pat, 4 * N),
               rv(pos_res, N),
               rv(pos_x, std::max<int64_t>(N * d.NSERIE, 1)),
               EventList{&nev_search, iv(0), iv(1), rv(pos_ev, E), rv(pos_ev + E, E), iv(2), iv(0)},
               EventList{&nev_report, iv(3), iv(4), rv(pos_ev + 2 * E, E), rv(pos_ev + 3 * E, E), iv(5), iv(3)}};
    // Each list keeps one column of places: the search's list its positions (nothing reads
    // observations of it), the report list its observations. The search's list must not
    // reach the report's column: the residual pass clears its list before a second search,
    // and the events adopted from the first would lose their observations.
    int32_t iresult = 0;
    const double clds = r.CLDS;
    if (PMODE == 1) {
        const int32_t ns = d.NSERIE;
        if (d.ISERNO(0) == 1) {
            IpmodelRecord& p = IPMODEL;
            const ImmodelRecord& m = IMMODEL;
            copy_slot_to_prewhitening(m, ns, p, 1);
            p.IP_ICON(1) = m.ICONST;
            p.IP_CONST(1) = m.CONVAL;
        }
        if (r.IDSUF != 0 || DETECT.IVSWITCH != 0) {
            int32_t maxout = r.MAXOUT;
            BJAID(PMODE, clds, iresult, w, maxout, d.SERNAM.view());
            r.MAXOUT = maxout;
        }
    } else {
        DETECT.PASSKIND = 2;
        IMMODEL.IM_PWR(d.NSERIE, 1) = 1.0;
        IMMODEL.IM_PWR(d.NSERIE, 2) = 0.0;
        if (r.MAXOUT == 1) r.ITREND = 0;
        DETAID(PMODE, clds, iresult, w);
    }
    const int32_t keep = IER;
    HTMSECT(2);
    if (keep) IER = keep;
}

}  // namespace qbx
