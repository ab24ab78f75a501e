// The stochastic sufficiency rules of diagnostic checking: autocorrelation left in the
// residuals of the current model is identified as ARIMA structure, and the model is repaired
// (AR(2) replacement, differencing for near-unit roots), the proposal copied into an empty
// noise model, or one autoregressive coefficient added, so that the noise model grows by at
// most one coefficient per call; otherwise the model is sufficient and checking ends.
#include <algorithm>
#include <cmath>

#include "estimation/estimation_stage.h"
#include "estimation/order_search.h"
#include "foundation/notes.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "revision/diagnostic_rules.h"
#include "revision/structure_deletion.h"
#include "revision/sufficiency_addition.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr double SMALL_R1 = 0.2f;        // a lag-1 residual autocorrelation this small is no sign
constexpr double MA_TOO_LARGE = 0.7f;    // a proposed MA factor ending above this is dropped
constexpr double SEASONAL_AR = 0.45f;    // a seasonal MA start above this is read as AR
constexpr double AR2_FIRST = 0.6f;       // start values of the AR(2) replacement
constexpr double AR2_SECOND = 0.4f;
constexpr int32_t ROOM = 150;            // parameters a model may hold
constexpr int32_t SITE_DC = 43;          // call site of the additions and deletions

// The proposal of the order search, in fixed storage.
struct Proposal {
    FArray<int32_t, 2> NF;
    FArray<int32_t, MAXFAC> NPF;
    FArray<int32_t, MAXNP> LAG;
    FArray<double, MAXNP> PAR;

    int32_t factors() const { return NF(1) + NF(2); }
    int32_t start(int32_t f) const {
        int32_t p = 1;
        for (int32_t g = 1; g < f; ++g) p += NPF(g);
        return p;
    }
    int32_t first_lag() const {
        for (int32_t f = 1; f <= factors() && f <= MAXFAC; ++f)
            if (NPF(f) > 0) return LAG(start(f));
        return 0;
    }
    // Factor f keeps its first n coefficients; the lists close the gap, so that every later
    // factor keeps its own lags and start values.
    void cut(int32_t f, int32_t n) {
        const int32_t old = NPF(f);
        if (n >= old || n < 0) return;
        const int32_t from = start(f) + old, to = start(f) + n;
        const int32_t total = start(factors() + 1);
        for (int32_t i = 0; from + i < total && from + i <= MAXNP; ++i) {
            LAG(to + i) = LAG(from + i);
            PAR(to + i) = PAR(from + i);
        }
        NPF(f) = n;
    }
    // Factor f leaves the proposal.
    void drop(int32_t f) {
        cut(f, 0);
        for (int32_t g = f; g < MAXFAC; ++g) NPF(g) = NPF(g + 1);
        NPF(MAXFAC) = 0;
        if (f <= NF(1)) --NF(1);
        else --NF(2);
    }
};

Proposal PROPOSAL;

// Work vectors of the order search: room for the longest pattern of any periodicity.
struct SearchWork {
    FArray<double, MAXROW> THEO;
    FArray<double, MAXROW> TFWORK;
};
SearchWork SEARCHWORK;

DcNext close(DcCall& c) {
    c.IAGAIN = 0;
    RUNCTL.ISSUF = 0;
    CNTPAR();
    return DcNext::end_call;
}

DcNext end_call() {
    CNTPAR();
    return DcNext::end_call;
}

void capacity_notes() {
    if (RUNCTL.IPRTA == 1) PRTNOTE(14, 2, 1);
}

void debug_line(std::string_view text) {
    if (IDEBUG == 1) uwrite(RPTPAGE.IREPU, "(A)", {text});
}

}  // namespace

DcNext sufficiency_rules(DcCall& c) {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE, nob = DATSET.NOB, s = DATSET.IPERD;
    const int32_t n = c.nstat;
    auto inside = [&](int32_t k) { return k >= 1 && k <= n; };
    auto rr = [&](int32_t k) { return inside(k) ? c.r(k) : 0.0; };
    auto marked = [&](int32_t k) { return inside(k) && c.ISIG(k) == 1; };
    auto threshold = [&](int32_t k) { return k == 2 * s ? 0.5 : 1.5; };

    // Significant lags.
    bool any = false;
    for (int32_t k = 1; k <= n; ++k) {
        c.ISIG(k) = c.se(k) != 0.0 && std::fabs(c.r(k) / c.se(k)) > threshold(k) ? 1 : 0;
        if (c.ISIG(k) == 1) any = true;
    }
    if (nob - RSQOUT.NPMOD < 3 || !any || RUNCTL.ISSUF == 0) return DcNext::go_on;

    // The kind of identification: full ARIMA, or seasonal only.
    const bool short_lags = marked(1) || marked(2);
    int32_t type = 0;
    if (n == 1) {
        type = IDF_ARIMA;
    } else if (marked(s) || std::fabs(rr(s)) > 0.4) {
        type = short_lags ? IDF_ARIMA : IDF_SEASONAL_ARIMA;
    } else if (s != 12 || n < 4) {
        if (!short_lags) return DcNext::go_on;
        type = IDF_ARIMA;
    } else if (short_lags) {
        type = IDF_ARIMA;
    } else {
        for (int32_t L = 3; L <= n && type == 0; ++L)
            if (c.ISIG(L) == 1 && (12 % L == 0 || L % 12 == 0)) type = IDF_SEASONAL_ARIMA;
        if (type == 0) return DcNext::go_on;
    }

    Proposal& q = PROPOSAL;
    q.NF(1) = 0, q.NF(2) = 0;
    for (int32_t f = 1; f <= MAXFAC; ++f) q.NPF(f) = 0;
    if (RUNCTL.MAXIT == 0) return DcNext::go_on;

    // Changes of the output series: above 1e-8 of its scale (1e-6 near 100).
    const double tol = 1e-8 * history_scale(ns, nob);
    int32_t changes = 0;
    for (int32_t t = 2; t <= nob; ++t)
        if (std::fabs(DATVAL.X(t, ns) - DATVAL.X(t - 1, ns)) > tol) ++changes;

    // A small lag-1 autocorrelation and an insignificant seasonal lag: sufficient.
    const bool lag1_first = output_coefficients() > 0 && m.IM_LAG(1, ns) == 1;
    if (std::fabs(rr(1)) <= SMALL_R1 || (rr(1) <= SMALL_R1 && lag1_first)) {
        if (s == 1 && c.kinddc_entry == 1 && c.ICALLDC == 2) return close(c);
        const double ts = inside(s) && std::fabs(c.se(s)) >= 1e-6 ? std::fabs(c.r(s) / c.se(s)) : 0.0;
        if (ts <= 2.0) return close(c);
    }
    if (m.IM_NF(1, ns) + m.IM_NF(2, ns) > 3 || changes <= RSQOUT.NPMOD + 3) return DcNext::go_on;

    // The order search on the residuals.
    const int32_t nobr = std::max(0, c.NRES - c.NPEST);
    int32_t p = nobr - s < 5 ? 1 : s;
    int32_t nl = n + 1;
    if (s != 1 && inside(s) && std::fabs(c.pacf(s)) < 0.3) {
        p = 1;
        nl = 6;
    } else if (s != 1 && !inside(s)) {
        p = 1;
        nl = 6;
    }
    if (IDEBUG == 1) {
        debug_line(" SECOND CALL ");
        uwrite(RPTPAGE.IREPU, "(A,I5,F10.4)", {" BEFORE IDFNDX", s, inside(s) ? c.pacf(s) : 0.0});
    }
    // The order search reads the observation count its callers leave in NOBSAV and searches
    // nothing while that count is at most 4. The identification stages set it; a road that
    // identifies nothing (a regression model given in advance, such as a trend with seasonal
    // dummies) leaves it 0, and its residuals would never be searched however correlated they
    // are. There the output's observation count stands in for it during this search; the
    // count found is put back, so that diagnostic checking leaves it as it finds it.
    const int32_t nobsav = NOBSAV;
    if (NOBSAV <= 4) NOBSAV = nob;
    int32_t ityp = IDF_MODIFICATION;
    const FVec<const double> resid(&YW(nob - c.NRES + 1), c.NRES);
    IDF(type, resid, p, c.acov, nl, c.NRES, c.resid_mean, c.ISIG,
        {.THEO = SEARCHWORK.THEO.view(), .TFWORK = SEARCHWORK.TFWORK.view()},
        {.NF = q.NF.view(), .NPF = q.NPF.view(), .LAG = q.LAG.view(), .PAR = q.PAR.view()}, ityp, ns, 0,
        IDF_FROM_DIAGNOSTIC_CHECKING);
    NOBSAV = nobsav;
    CNTPAR();  // the search counts its own candidates in RSQOUT.NPMOD
    if (IER) return end_call();
    if (IDEBUG == 1) {
        uwrite(RPTPAGE.IREPU, "(A,2I3,4I3)", {" PROPOSAL", q.NF(1), q.NF(2), q.NPF(1), q.NPF(2), q.NPF(3), q.NPF(4)});
    }

    // A seasonal AR(1) the output already has is not proposed again.
    if (q.NF(1) == 1 && q.NPF(1) == 1 && q.LAG(1) == s && m.IM_NF(1, ns) == 1 && m.IM_NPF(1, ns) == 1 &&
        m.IM_LAG(1, ns) == s)
        q.drop(1);

    // Significance of lags 1 and 2 at the threshold of the run's lag count NLAGS. The residual
    // report may have raised that count past the lags with statistics in this call (24 of a
    // monthly series' 26); the threshold is a rule of the lag, so every lag count has one.
    const double tlags = threshold(c.NLAGS);
    bool flag1 = inside(1) && c.se(1) >= 1e-6 && std::fabs(c.r(1) / c.se(1)) > tlags;
    const bool flag2 = inside(2) && c.se(2) >= 1e-6 && std::fabs(c.r(2) / c.se(2)) > tlags;
    if (inside(2)) c.ISIG(2) = flag2 ? 1 : 0;

    if (nob >= 200 && !flag1 && !flag2 && q.first_lag() == 1) {
        RUNCTL.ISSUF = 0;
        return end_call();
    }
    // A small single coefficient proposed for an empty noise model is no structure; beside an
    // existing noise model (the search's modification, its type 2) it is kept.
    if (ityp != 2 && q.factors() == 1 && q.NPF(1) == 1 && std::fabs(q.PAR(1)) <= 0.25) q.drop(1);

    if (SEASDUM.NSEAS > 0 && q.NF(1) == 0) {
        q.NF(1) = q.NF(2);
        q.NF(2) = 0;
    }
    if (q.factors() == 0) return DcNext::go_on;
    for (int32_t f = 1; f <= q.factors() && f <= MAXFAC; ++f)
        if (q.NPF(f) > 3) return close(c);

    if (q.NF(2) == 1) {
        const int32_t f = q.NF(1) + 1;
        const int32_t last = q.start(f) + q.NPF(f) - 1;
        if (q.NPF(f) > 0 && q.PAR(last) > MA_TOO_LARGE) {
            q.drop(f);
        } else if (q.first_lag() == s && s > 1 && q.NF(1) == 0 && std::fabs(q.PAR(1)) > SEASONAL_AR) {
            q.NF(1) = 1;
            q.NF(2) = 0;
        }
    }
    if (q.NPF(1) + q.NPF(2) == 5) {
        c.IAGAIN = 1;
        return end_call();
    }
    const int32_t first_lag = q.first_lag();
    if (m.IM_NF(1, ns) >= 2 && first_lag == 1) {
        RUNCTL.ISSUF = 0;
        return end_call();
    }
    for (int32_t i = 1, nc = 0; nc < m.IM_NF(1, ns) && nc < MAXFAC; ++nc) {
        for (int32_t j = 0; j < m.IM_NPF(nc + 1, ns); ++j, ++i)
            if (m.IM_LAG(i, ns) == s) flag1 = false;
    }

    // Significant lag-1 correlation and short-lag structure proposed: the season count of the
    // fixed-effect scheme takes the number of autoregressive factors (it changes how a later
    // proposal is read), a proposed AR(2) replaces the noise model, and the model is estimated
    // again before anything is added. An empty noise model that is not replaced goes on to the
    // copy of the proposal instead: estimated again it would leave the same residuals, the
    // same proposal and the same request in every later call, and the structure they show
    // would never enter the model.
    if (flag1 && first_lag >= 1 && first_lag < 3) {
        SEASDUM.NSEAS = m.IM_NF(1, ns);
        const bool replace = q.NF(1) == 1 && q.NF(2) == 0 && q.NPF(1) == 2 && ITRIGGER(SW_STARTMOD) != 1;
        if (replace) {
            clear_output_factors();
            m.IM_NF(1, ns) = 1;
            m.IM_NPF(1, ns) = 2;
            m.IM_LAG(1, ns) = 1;
            m.IM_LAG(2, ns) = 2;
            m.IM_PAR(1, ns) = AR2_FIRST;
            m.IM_PAR(2, ns) = AR2_SECOND;
            m.IM_SE(1, ns) = 0.0;
            m.IM_SE(2, ns) = 0.0;
        }
        if (replace || m.IM_NF(1, ns) + m.IM_NF(2, ns) > 0) {
            c.IAGAIN = 1;
            return end_call();
        }
    }

    c.structure_added = q.factors() > 0;
    if (RUNCTL.ISSUF != 1) return DcNext::go_on;

    // A univariate unit root: the AR(1) becomes a difference.
    if (ns == 1 && m.IM_NF(1, ns) == 1 && m.IM_NPF(1, ns) == 1 && m.IM_LAG(1, ns) == 1 && m.IM_ND(ns) == 0 &&
        q.NF(1) == 1 && q.NF(2) == 0 && q.NPF(1) == 1 && q.LAG(1) == 1) {
        MSDELM(msdelm_kind::FACTOR, 1, 1, m.IM_NF.col(ns), SITE_DC, m.IM_SE.col(ns), m.IM_NPF.col(ns), m.IM_LAG.col(ns),
               m.IM_PAR.col(ns), ns, m.ICONST);
        if (IER) return end_call();
        add_differencing(ns, 1);
        m.ICONST = 1;
        m.CONVAL = start_in_output_units(START_AT_100);
        c.IAGAIN = 2;
        return end_call();
    }

    // First pass over the proposed autoregressive factors.
    int32_t room = ROOM - c.NPEST, pos = 1;
    bool over = false;
    if (q.factors() >= 1) q.cut(1, 1);
    for (int32_t f = 1; f <= q.NF(1) && f <= MAXFAC; ++f) {
        if (f > 1) pos = 2;
        const int32_t cnt = std::min(q.NPF(f), std::max(room, 0));
        q.cut(f, cnt);
        if (cnt + pos > MAXNP || room <= 0) {
            capacity_notes();
            over = true;
            continue;
        }
        over = false;
        if (nob - RSQOUT.NPMOD <= 2) continue;
        if (f == 1 && q.factors() == 1 && q.NPF(1) == 1 && q.LAG(1) == 1 && q.PAR(1) > 0.95 && m.IM_ND(ns) <= 2) {
            // A near-unit proposal: one more lag-1 difference for every series.
            for (int32_t k = 1; k <= ns; ++k) add_differencing(k, 1);
            m.ICONST = 1;
            m.CONVAL = differenced_constant_start(UNIT_ROOT_CONSTANT);
            c.IAGAIN = 2;
            if (ns == 1) return end_call();
        } else {
            if (ns > 1) {
                c.IAGAIN = 2;
                if (any_input_named("FIXED_EFF") && RUNCTL.DOITAFLAG != 1 && RUNCTL.IDEFRUN != 1 && first_lag == s)
                    c.IAGAIN = 0;
            }
            if (output_coefficients() == 1 && std::fabs(q.PAR(1)) < 0.1) return end_call();
            const double first_out = output_coefficients() > 0 ? m.IM_PAR(1, ns) : 0.0;
            if (first_out < 0.8 || ITRIGGER(SW_NODIF) == 1 || std::fabs(q.PAR(1)) < 0.1) c.IAGAIN = 0;
            // A near-unit AR(1) of the output and an AR proposal at lag 1: difference instead.
            if (m.IM_NF(1, ns) == 1 && m.IM_NPF(1, ns) == 1 && m.IM_LAG(1, ns) == 1 && m.IM_PAR(1, ns) > 0.95 &&
                m.IM_ND(ns) == 0 && q.NF(1) == 1 && q.NF(2) == 0 && q.LAG(1) == 1) {
                for (int32_t k = 1; k <= ns; ++k) add_differencing(k, 1);
                MSDELM(msdelm_kind::FACTOR, 1, 1, m.IM_NF.col(ns), SITE_DC, m.IM_SE.col(ns), m.IM_NPF.col(ns),
                       m.IM_LAG.col(ns), m.IM_PAR.col(ns), ns, m.ICONST);
                c.IAGAIN = 2;  // the structure changed: estimate it
                return end_call();
            }
        }
        if (q.NPF(f) == 0) q.NPF(f) = 1;
        pos += q.NPF(f);
        room -= q.NPF(f);
    }

    // The addition.
    if (m.IM_NF(1, ns) + m.IM_NF(2, ns) == 0) {
        const bool small_ar1 = q.NF(1) == 1 && q.NF(2) == 0 && q.NPF(1) == 1 && q.LAG(1) == 1 &&
                               std::fabs(q.PAR(1)) < 0.2;
        if (!small_ar1) {
            m.IM_NF(1, ns) = q.NF(1);
            m.IM_NF(2, ns) = q.NF(2);
            for (int32_t f = 1; f <= MAXFAC; ++f) m.IM_NPF(f, ns) = f <= q.factors() ? q.NPF(f) : 0;
            const int32_t total = q.start(q.factors() + 1) - 1;
            for (int32_t i = 1; i <= total && i <= MAXNP; ++i) {
                m.IM_LAG(i, ns) = q.LAG(i);
                m.IM_PAR(i, ns) = q.PAR(i);
                m.IM_SE(i, ns) = 0.0;
            }
        }
        return DcNext::go_on;
    }
    if (over || q.NF(1) < 1) return DcNext::go_on;
    const int32_t next = q.NF(2) > 0 && q.NF(1) + 1 <= MAXFAC ? q.NPF(q.NF(1) + 1) : 0;
    if (next + pos > MAXNP || room <= 0) {
        capacity_notes();
        return DcNext::go_on;
    }
    if (nob - RSQOUT.NPMOD <= 2) return DcNext::go_on;
    CIBOUND = ITRIGGER(SW_NODIF) == 1 ? 999999.0 : 0.9;
    if (RUNCTL.DOITAFLAG == 1 && std::fabs(m.IM_PAR(1, ns)) < 0.3) {
        RUNCTL.ISSUF = 0;
        debug_line(" FINITO");
        c.IAGAIN = 0;
        return end_call();
    }
    bool changed = false;
    if (m.IM_NF(1, ns) == 1 && m.IM_NPF(1, ns) == 1 && m.IM_LAG(1, ns) == 1 && m.IM_PAR(1, ns) > CIBOUND &&
        m.IM_ND(ns) < MAXDIF) {
        for (int32_t k = 1; k <= ns; ++k) add_differencing(k, 1);
        MSDELM(msdelm_kind::FACTOR, 1, 1, m.IM_NF.col(ns), SITE_DC, m.IM_SE.col(ns), m.IM_NPF.col(ns), m.IM_LAG.col(ns),
               m.IM_PAR.col(ns), ns, m.ICONST);
        changed = true;
    }
    FArray<int32_t, 1> lagadd{};
    FArray<double, 1> paradd{};
    lagadd(1) = q.LAG(1);
    paradd(1) = q.PAR(1);
    int32_t ipoly = 0, ifull = 0;
    MSADDM(1, 1, ipoly, 1, lagadd.view(), paradd.view(), m.IM_NF.col(ns), m.IM_NPF.col(ns), m.IM_LAG.col(ns),
           m.IM_PAR.col(ns), MAXTNP, ifull, SITE_DC, m.IM_SE.col(ns));
    if (ifull == 0) changed = true;
    if (changed) {
        c.IAGAIN = 2;
        SERIESRUN.NPSAVE = 0;
    }
    return end_call();
}

}  // namespace qbx
