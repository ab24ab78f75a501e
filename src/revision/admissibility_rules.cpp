// The admissibility rules of the output series' noise factors within diagnostic checking:
// explosive or near-unit autoregressive factors become differencing factors, over-
// differencing is undone, non-invertible moving-average factors go, redundant ARMA pairs are
// cancelled, and in the extreme cases the model becomes a random walk or a constant plus
// white noise.
#include <cmath>
#include <cstring>

#include "detection/detection.h"
#include "estimation/estimation_stage.h"
#include "foundation/admissibility.h"
#include "foundation/notes.h"
#include "foundation/start_values.h"
#include "foundation/trace.h"
#include "input/series_deletion.h"
#include "model/expansion.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "revision/diagnostic_rules.h"
#include "revision/root_without_last_observation.h"
#include "revision/simplification.h"
#include "revision/structure_deletion.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr double ADMISSIBLE_BOUND = 0.98f;   // bound of the admissibility check
constexpr double MA1_LOWER = 0.7f;           // a univariate MA(1) below -0.7 goes
constexpr double CANCEL_MA = 0.7f;           // moving average of a cancelled pair
constexpr double OTHER_LAG_UNIT = 0.95f;     // near-unit value at a lag other than 1
constexpr double OVERDIFF_T = 1.96f;         // |p - 1| / se(p) of an over-differenced AR
constexpr double OVERDIFF_P = 0.8f;
constexpr int32_t SITE_DC = 41;              // call site of DC's deletions
constexpr int32_t SITE_DEL = 42;             // call site of DC's input deletions

void note(int32_t row, int32_t n) {
    if (RUNCTL.IPRTA == 1) PRTNOTE(row, n, 1);
}

int32_t nserie() { return DATSET.NSERIE; }

// Total deletion of factor f of the output series.
void delete_factor(int32_t f) {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = nserie();
    MSDELM(msdelm_kind::FACTOR, f, factor_start(f), m.IM_NF.col(ns), SITE_DC, m.IM_SE.col(ns), m.IM_NPF.col(ns),
           m.IM_LAG.col(ns), m.IM_PAR.col(ns), ns, m.ICONST);
}

// Partial deletion of the coefficient at position pos of factor f of the output series.
void delete_coefficient(int32_t f, int32_t pos) {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = nserie();
    MSDELM(msdelm_kind::COEFFICIENT, f, pos, m.IM_NF.col(ns), SITE_DC, m.IM_SE.col(ns), m.IM_NPF.col(ns),
           m.IM_LAG.col(ns), m.IM_PAR.col(ns), ns, m.ICONST);
}

// The output's moving-average factors leave the model.
void drop_ma_factors() {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = nserie();
    for (int32_t f = m.IM_NF(1, ns) + 1; f <= MAXFAC; ++f) m.IM_NPF(f, ns) = 0;
    m.IM_NF(2, ns) = 0;
}

DcNext end_call() {
    CNTPAR();
    return DcNext::end_call;
}

// Differencing at lag d instead of a factor outside the admissible region; the airline model
// when the output ends with regular and seasonal differencing.
DcNext difference_instead(DcCall& c) {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = nserie();
    int32_t d = 1;
    if (c.FFLAG(1) != 1) d = m.IM_LAG(m.IM_NPF(1, ns) + m.IM_NPF(2, ns), ns);
    if (ISWISS == 1) d = 1;
    if (d < 1) d = 1;  // a second factor without coefficients names no lag
    for (int32_t k = 1; k <= ns; ++k) add_differencing(k, d);
    if (any_input_of_kind(KIND_TREND)) {
        m.ICONST = 0;
    } else {
        m.ICONST = 1;
        m.CONVAL = differenced_constant_start(START_AT_100);
    }
    // Regular and seasonal differencing, whichever came first. A series without a season
    // (periodicity 1) has no seasonal lag: two regular differences there are a trend, not the
    // airline pattern, and two moving-average factors at lag 1 could not both be estimated.
    const int32_t d1 = m.IM_DLAG(1, ns), d2 = m.IM_DLAG(2, ns), per = DATSET.IPERD;
    if (per > 1 && m.IM_ND(ns) == 2 && ((d1 == 1 && d2 == per) || (d1 == per && d2 == 1))) {
        uwrite(RPTPAGE.IREPU, "(A)", {" STRICT INVERTABILITY IN EFFECT AND DOUBLE DIFFERENCING HAS BEEN DETECTED."});
        RUNCTL.MAXOUT = 0;
        clear_output_factors();
        m.IM_NF(2, ns) = 2;
        m.IM_NPF(1, ns) = 1;
        m.IM_NPF(2, ns) = 1;
        m.IM_LAG(1, ns) = 1;
        m.IM_LAG(2, ns) = DATSET.IPERD;
        m.IM_PAR(1, ns) = START_AT_100;
        m.IM_PAR(2, ns) = START_AT_100;
        m.IM_SE(1, ns) = 0.0;
        m.IM_SE(2, ns) = 0.0;
        m.ICONST = 0;
    } else {
        clear_output_factors();
    }
    c.IAGAIN = 2;
    return end_call();
}

// The first flagged autoregressive factor (of one coefficient: a positive one) whose root only
// the last observation makes is deleted instead of becoming a differencing factor: an outlier
// at the last observation, which no pulse may take, would otherwise difference the series at
// a lag that is no period of it (two dips two periods apart). Roots at lag 1 and at seasonal
// lags are left to the rules (root_lag_asked).
bool ends_root_alone(DcCall& c, int32_t nar) {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = nserie();
    for (int32_t f = 1; f <= nar; ++f) {
        if (c.FFLAG(f) != 1) continue;
        const int32_t p = factor_start(f);
        if (!root_lag_asked(m.IM_LAG(p, ns))) return false;
        if (m.IM_NPF(f, ns) == 1 && !(m.IM_PAR(p, ns) > 0.0)) return false;
        if (root_stands_without_last_observation(f, ADMISSIBLE_BOUND)) return false;
        delete_factor(f);
        c.IAGAIN = 2;
        c.changed = true;
        return true;
    }
    return false;
}

// The observation of a pulse input "I~Pnnnnn...", 0 when the name carries no number there.
int32_t pulse_period(const FChar<22>& name) {
    if (!name_of_kind(name.str(), KIND_PULSE)) return 0;
    return observation_in_name(name);
}

// Removes the first differencing factor at lag L of series k, the later ones moving up.
void remove_differencing(int32_t k, int32_t L) {
    ImmodelRecord& m = IMMODEL;
    const int32_t nd = m.IM_ND(k);
    for (int32_t d = 1; d <= nd && d <= MAXDIF; ++d) {
        if (m.IM_DLAG(d, k) != L) continue;
        for (int32_t e = d; e < nd; ++e) m.IM_DLAG(e, k) = m.IM_DLAG(e + 1, k);
        m.IM_ND(k) = nd - 1;
        return;
    }
}

bool has_differencing(int32_t k, int32_t L) {
    const ImmodelRecord& m = IMMODEL;
    for (int32_t d = 1; d <= m.IM_ND(k) && d <= MAXDIF; ++d)
        if (m.IM_DLAG(d, k) == L) return true;
    return false;
}

// ARMA(1,1) to trend: a strong lag-1 pair of the output is removed by the simplification and,
// while stochastic sufficiency is on, replaced by a local-trend input from observation 1 (the
// output then keeps no differencing). An error of the addition is met by the error test after
// the identification of the sufficiency rules.
void arma_to_trend(DcCall& c) {
    if (nserie() == MAXSER) return;
    int32_t nfac = 0, icoef = 0, idone = 0, icall = SITE_DC;
    FArray<double, 1> work{};
    SIMP(3, nserie(), 0, nfac, DATSET.SERNAM(nserie()), icoef, idone, work.view(), icall);
    if (idone != 1 || RUNCTL.ISSUF != 1) return;
    EVCAP = 1;
    int32_t obs = 1, kind = KIND_TREND, nev = 1;
    double start = 0.0;
    static FArray<double, MAXNOB> raw;  // the output's history while the trend goes in
    ADDDE(addde_site::DIAGNOSTIC_TREND, raw.view(), DATSET.SERNAM.view(), 2, FVec<int32_t>(&obs, 1),
          FVec<int32_t>(&kind, 1), FVec<double>(&start, 1), nev);
    note(45, 2);
    c.IAGAIN = 2;
    c.changed = true;
}

}  // namespace

DcNext admissibility_rules(DcCall& c) {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = nserie();
    const int32_t nar = m.IM_NF(1, ns), nma = m.IM_NF(2, ns);

    // Random walk: an explosive negative AR(1).
    if (nar == 1 && m.IM_NPF(1, ns) == 1 && m.IM_PAR(1, ns) < -1.0) {
        m.ICONST = 0;
        m.IM_ND(ns) = 1;
        m.IM_DLAG(1, ns) = 1;
        m.IM_PWR(ns, 1) = 1.0;
        m.IM_PWR(ns, 2) = 0.0;
        clear_output_factors();
        RUNCTL.ISSUF = 0;
        return end_call();
    }

    // Admissibility of every factor.
    const int32_t n = nar + nma;
    if (n < 1 || n > MAXFAC) return DcNext::go_on;
    const bool check = ITRIGGER(SW_INVERT) == 1 || (c.ICALLDC <= 2 && RUNCTL.ISSUF == 1 && DATSET.ISERNO(0) > 1);
    if (!check) return DcNext::go_on;
    CIBOUND = ADMISSIBLE_BOUND;
    for (int32_t f = 1; f <= MAXFAC; ++f) c.FFLAG(f) = 0;
    MSCI(n, m.IM_NPF.col(ns), m.IM_LAG.col(ns), m.IM_PAR.col(ns), c.FFLAG, c.work, c.work, 1, SITE_DC);
    if (IER) return end_call();
    for (int32_t f = 1; f <= n; ++f)
        if (c.FFLAG(f) == 1) c.flagged = true;
    if (c.FFLAG(n) == 1 && nma > 0) {
        drop_ma_factors();
        SERIESRUN.NPSAVE = 0;
        c.IAGAIN = 2;
        c.changed = true;
        if (m.IM_ND(ns) == 0) return end_call();
        return DcNext::go_on;
    }
    if (c.flagged && m.IM_ND(ns) < MAXDIF) {
        if (ends_root_alone(c, nar)) return end_call();
        return difference_instead(c);
    }
    return DcNext::go_on;
}

DcNext noise_rules(DcCall& c) {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = nserie();
    auto nar = [&] { return m.IM_NF(1, ns); };
    auto nma = [&] { return m.IM_NF(2, ns); };

    // A univariate MA(1) below -0.7 without differencing: constant plus white noise.
    if (!c.flagged && ns == 1 && nar() == 0 && nma() == 1 && m.IM_NPF(1, ns) == 1 && m.IM_LAG(1, ns) == 1 &&
        m.IM_PAR(1, ns) < -MA1_LOWER && m.IM_ND(ns) == 0) {
        delete_factor(1);
        if (IER) return end_call();
        c.changed = true;
        // The model changed, so it is estimated again in every run (trial and baseline runs
        // keep their differencing, the only part they leave alone).
        c.IAGAIN = 2;
        if (RUNCTL.DOITAFLAG != 1 && RUNCTL.IDEFRUN != 1) {
            for (int32_t k = 1; k <= ns; ++k) m.IM_ND(k) = 0;
            clear_output_factors();
            MSEXOUT.MLOST = 0;
            c.NRES = DATSET.NOB;
            m.ICONST = 1;
            m.CONVAL = start_in_output_units(START_AT_100);
        }
    }

    // A non-invertible MA(2).
    if (nar() <= 3 && nma() == 1 && nar() + 1 <= MAXFAC && m.IM_NPF(nar() + 1, ns) == 2) {
        const int32_t j = factor_start(nar() + 1);
        const double t1 = m.IM_PAR(j, ns), t2 = m.IM_PAR(j + 1, ns);
        if (t1 + t2 >= 1.0 || t2 - t1 >= 1.0 || std::fabs(t2) >= 1.0) {
            delete_factor(nar() + 1);
            if (IER) return end_call();
            note(50, 1);
            RUNCTL.ISSUF = 1;
            c.IAGAIN = ns == 1 ? 1 : 2;
            return end_call();
        }
    }

    // The first moving-average factor F outside the invertibility bounds.
    if (nar() <= 3 && nma() >= 1 && nar() + 1 <= MAXFAC) {
        const int32_t F = nar() + 1;
        const int32_t j = factor_start(F);
        const double bound = RUNCTL.ARBOUND;
        if (m.IM_NPF(F, ns) == 1 && m.IM_LAG(j, ns) == 1 && std::fabs(m.IM_PAR(j, ns)) > 1.0) {
            if (j == 1) {
                drop_ma_factors();
            } else {
                delete_factor(F);
                if (IER) return end_call();
            }
            note(53, 1);
            c.IAGAIN = 2;
            return end_call();
        }
        if (m.IM_NPF(F, ns) == 2 && m.IM_LAG(j, ns) == 1 && m.IM_LAG(j + 1, ns) == 2) {
            const double t1 = m.IM_PAR(j, ns), t2 = m.IM_PAR(j + 1, ns);
            if (std::fabs(t1 + t2) > bound) {
                drop_ma_factors();
                note(54, 2);
                c.IAGAIN = 2;
                return end_call();
            }
            const int32_t row = std::fabs(t2) > bound ? 58 : t2 - t1 > bound ? 60 : 0;
            if (row != 0) {
                delete_factor(F);
                if (IER) return end_call();
                c.IAGAIN = 2;
                note(row, 2);
                return end_call();
            }
        }
    }

    // Near-unit factors, in the first call of a run only.
    int32_t marked = 0, L = 0;
    bool marked_ar = false;
    if (c.ICALLDC == 1) {
        const int32_t nfac = nar() + nma();
        const double bound = RUNCTL.ARBOUND;
        for (int32_t f = 1; f <= nfac && f <= MAXFAC && marked == 0; ++f) {
            const int32_t p = factor_start(f), k = m.IM_NPF(f, ns);
            double sum = 0.0;
            for (int32_t i = 0; i < k && i < 3; ++i) sum += m.IM_PAR(p + i, ns);
            if ((k == 1 && std::fabs(sum) > bound) || (k == 2 && sum > 1.0) || (k == 3 && sum > bound)) marked = f;
        }
        if (marked == 0 || RUNCTL.IARBND == 0) {
            if (!c.changed) c.IAGAIN = 0;  // never the request of a change made in this call
        }
        if (marked == 0) return DcNext::go_on;
        const int32_t i = factor_start(marked);
        L = m.IM_LAG(i, ns);
        marked_ar = marked <= nar();
        const double ci = m.IM_PAR(i, ns);

        // Cancellation of a redundant ARMA structure.
        if (m.IM_NPF(marked, ns) >= 2 && nma() == 1 && nar() >= 1) {
            const int32_t jm = factor_start(nar() + 1);
            if (m.IM_LAG(jm, ns) == 1 && m.IM_PAR(jm, ns) > CANCEL_MA) {
                clear_output_factors();
                if (m.ICONST == 0) {
                    m.ICONST = 1;
                    m.CONVAL = start_in_output_units(START_AT_100);
                }
                RUNCTL.ISSUF = 0;
                c.IAGAIN = 2;
                note(51, 2);
                return end_call();
            }
        }

        const bool unit_value = L == 1 ? ci > 1.0 : ci > OTHER_LAG_UNIT;
        if (!any_input_named("FIXED_EFF_") && !any_input_of_kind(KIND_TREND) && unit_value) {
            if (RUNCTL.IARBND == 1 && marked_ar) {
                // A unit root: differencing at lag L instead of the factor.
                const int32_t kind = L == 1 ? 5 : 6;
                if (c.IDCFIRST(kind) == 0 && ITRIGGER(SW_NODIF) != 1 && m.IM_ND(ns) < MAXDIF) {
                    c.IDCFIRST(kind) = 1;
                    // A root that only the last observation makes: the factor goes, the
                    // series stays as it is.
                    if (root_lag_asked(L) && m.IM_NPF(marked, ns) == 1 &&
                        !root_stands_without_last_observation(marked, OTHER_LAG_UNIT)) {
                        delete_factor(marked);
                        if (IER) return end_call();
                        c.IAGAIN = 2;
                        c.changed = true;
                        return end_call();
                    }
                    add_differencing(ns, L);
                    c.IAGAIN = 2;
                    RUNCTL.ISSUF = 1;
                    if (ns > 1 && m.IM_ND(ns) < MAXDIF) {
                        for (int32_t k = 1; k < ns; ++k) add_differencing(k, L);
                        m.CONVAL = differenced_constant_start(UNIT_ROOT_CONSTANT);
                        m.ICONST = 1;
                        delete_factor(marked);
                        return end_call();
                    }
                    delete_factor(marked);
                    if (IER) return end_call();
                    const int32_t limit = MSEXOUT.MLOST + L;
                    for (int32_t k = DATSET.NSERIE - 1; k >= 1; --k) {
                        const int32_t period = pulse_period(DATSET.SERNAM(k));
                        if (period < 1 || period > limit) continue;
                        DEL(k, DATSET.SERNAM.view(), SITE_DEL);
                        if (IER) return end_call();
                    }
                }
            } else {
                // Over-differencing: the factor and the differencing at its lag cancel.
                const int32_t kind = L == 1 ? 3 : 4;
                if (c.IDCFIRST(kind) == 0) {
                    c.IDCFIRST(kind) = 1;
                    bool marked_gone = false;
                    if (has_differencing(ns, L)) {
                        delete_factor(marked);
                        if (IER) return end_call();
                        marked_gone = true;
                        for (int32_t k = 1; k <= ns; ++k) remove_differencing(k, L);
                    }
                    for (int32_t g = 1; g <= nar(); ++g) {
                        const int32_t p = factor_start(g);
                        if (m.IM_NPF(g, ns) != 1 || m.IM_LAG(p, ns) != L) continue;
                        const double v = m.IM_PAR(p, ns), s = m.IM_SE(p, ns);
                        if (!(s > 0.0) || std::fabs(v - 1.0) / s >= OVERDIFF_T || v <= OVERDIFF_P) continue;
                        delete_coefficient(g, p);
                        if (IER) return end_call();
                        if (g == marked) marked_gone = true;
                        if (!marked_gone && marked <= nar() + nma() && m.IM_NPF(marked, ns) > 0) {
                            delete_coefficient(marked, factor_start(marked));
                            if (IER) return end_call();
                        }
                        marked_gone = true;
                        break;
                    }
                    // A changed model is estimated again, whatever the switch of the unit-root
                    // rules asked before.
                    if (marked_gone) c.IAGAIN = 2;
                }
            }
        }
    }

    // ARMA(1,1) to trend.
    arma_to_trend(c);

    // Bookkeeping of the marked factor.
    if (marked != 0) {
        if (!marked_ar) {
            c.IDCFIRST(1) = 1;
            c.IDCFIRST(5) = 0;
            if (L != 1) c.IDCFIRST(6) = 0;
        } else {
            c.IDCFIRST(2) = 1;
        }
    }
    return DcNext::go_on;
}

}  // namespace qbx
