#include "estimation/univariate_identification.h"

#include <algorithm>
#include <cmath>

#include "estimation/identification_statistics.h"
#include "estimation/order_search.h"
#include "estimation/report_switches.h"
#include "foundation/correlations.h"
#include "foundation/error_codes.h"
#include "foundation/notes.h"
#include "foundation/polynomial.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "report/correlation_report.h"
#include "report/stage_tables.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// Thresholds held in single precision and compared in double.
constexpr double DECAY = static_cast<double>(0.9f);       // persistence of the autocorrelations
constexpr double PACF_UNIT = static_cast<double>(0.85f);  // first partial autocorrelation of a regular step
constexpr double STRONG = static_cast<double>(0.8f);      // a strong autocorrelation
constexpr double SIG_FACTOR = static_cast<double>(0.6f);  // share of the critical value that flags a lag
constexpr double SEASON_PACF = static_cast<double>(0.3f); // seasonal partial autocorrelation of the search
constexpr double MA_START = static_cast<double>(0.05f);   // start value of the single MA coefficient
constexpr double SHORT_R1 = 0.78;   // first autocorrelation that differences a short series
constexpr int32_t SHORT_NOB = 40;   // observations of a short series
constexpr int32_t NOTE_STOP = 4;    // note rows: too few observations after differencing, stopping
constexpr int32_t SITE_DIFFERENCED = 8;  // call site of the correlation report after a step

// The output's history from XRAW into YW(1..NOB), power-transformed and differenced by the
// slot's differencing factors; N := the length that remains. False, with the stopping notes
// and IER 1, when no observation remains.
bool build_output_series(int32_t& N) {
    const DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    const int32_t k = d.NSERIE, nob = d.NOB;
    const long base = static_cast<long>(k - 1) * nob;
    for (int32_t t = 1; t <= nob; ++t) YW(t) = DATVAL.XRAW(base + t);
    const FVec<double> y(&YW(1), nob);
    // The offset takes no part in the transform; a copy keeps the model's power pair as it is.
    double offset = m.IM_PWR(k, 2);
    int32_t dir = 1;
    PWRTRN(y, nob, m.IM_PWR(k, 1), offset, dir);
    N = nob;
    const int32_t nd = std::min(m.IM_ND(k), MAXDIF);
    if (nd != 0 && m.IM_DLAG(1, k) != 0)
        DIFFLAG(y, nob, nd, FVec<int32_t>(&m.IM_DLAG(1, k), MAXDIF), y, N);
    if (N >= 1) return true;
    PRTNOTE(NOTE_STOP, 2, 1);
    IER = ERR_BJUID;
    return false;
}

// The identification table of the output series.
void list_table(int32_t iskip, int32_t N, double xbar, double var) {
    const ImmodelRecord& m = IMMODEL;
    const int32_t k = DATSET.NSERIE;
    PRTIH(k, iskip, m.IM_ND(k), FVec<const int32_t>(&m.IM_DLAG(1, k), MAXDIF), m.IM_PWR(k, 1), N, xbar, var);
}

// The most seasonal differencing factors a series gets at period Q: one below period 12,
// two from 12 on.
int32_t seasonal_cap(int32_t Q) { return Q < 12 ? 1 : 2; }

// The differencing factors of slot k at lag Q.
int32_t seasonal_factors(int32_t k, int32_t Q) {
    const ImmodelRecord& m = IMMODEL;
    int32_t n = 0;
    for (int32_t i = 1; i <= std::min(m.IM_ND(k), MAXDIF); ++i)
        if (m.IM_DLAG(i, k) == Q) ++n;
    return n;
}

void report(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void empty_lines() { uwrite(RPTPAGE.IREPU, "(/)", {}); }

}  // namespace

void IDUDIF(int32_t P, double CRIT, int32_t NLAG, FVec<const double> R, FVec<const double> SE,
            FVec<const double> PACF, int32_t MAXD, int32_t& ND, FVec<int32_t> DLAG, int32_t& LAG,
            int32_t NOB) {
    Trace t("IDUDIF");
    const int32_t Q = ITRIGGER(SW_NOSEASAR) == 1 ? 1 : P;
    LAG = 0;
    if (NLAG <= 1) return;

    // Depth L of the persistence test and its thresholds: one lag more per 50 observations, up
    // to 8 lags; f for the first autocorrelation and g for the seasonal one, in single precision.
    int32_t L = 1;
    float f = 0.85f + 0.01f;
    float g = f - 0.15f;
    for (int32_t i = 1; i <= std::min(NLAG, 8); ++i) {
        if (50 * (i - 1) >= NOB) continue;
        L = i;
        f = 0.85f + 0.01f * static_cast<float>(i);
        g = f - 0.15f;
    }

    // A short series with a large first autocorrelation is differenced at once.
    if (NOB <= SHORT_NOB && R(1) > SHORT_R1) {
        if (ND >= MAXD) return;
        ++ND;
        DLAG(ND) = 1;
        LAG = 1;
        return;
    }

    int32_t lag = 0;
    bool persistent = R(1) > static_cast<double>(f);
    for (int32_t k = 2; k <= L && persistent; ++k)
        if (!(R(k) >= DECAY * (R(k - 1) * R(k - 1)))) persistent = false;
    if (persistent) {
        if (SE(1) <= 0.0) return;
        if (PACF(1) > PACF_UNIT) lag = 1;
    }

    if (lag == 0) {
        // Seasonal differencing: a significant, strong and persistent autocorrelation at Q.
        if (Q <= 1 || NLAG < Q) return;
        if (SE(Q) <= 0.0) return;
        if (std::fabs(R(Q) / SE(Q)) < CRIT) return;
        if (R(Q) < static_cast<double>(g)) return;
        if (2 * Q <= NLAG && R(2 * Q) < DECAY * (R(Q) * R(Q))) return;
        int32_t n = 0;
        for (int32_t i = 1; i <= std::min(ND, MAXD); ++i)
            if (DLAG(i) == Q) ++n;
        if (n >= seasonal_cap(Q)) return;
        // The first seasonal difference replaces the factors the list held.
        if (n == 0) ND = 0;
        lag = Q;
    }

    if (ND >= MAXD) return;
    if (Q == 12 && NLAG >= 3 && std::fabs(R(3)) > STRONG && std::fabs(PACF(3)) > 0.5) lag = 3;
    if (NLAG >= 24 && Q == 168 && std::fabs(R(24)) > STRONG && std::fabs(PACF(24)) > 0.5) lag = 24;
    // The new lag is always entered, so that the series the caller rebuilds from the list is
    // differenced by the step it reports.
    ++ND;
    DLAG(ND) = lag;
    LAG = lag;
}

void BJUID(int32_t IDENT, int32_t IESTF, int32_t NLAG, double CRIT, int32_t& N, FVec<double> WORK,
           FVec<double> R, FVec<double> SE, FVec<double> PACF, FVec<double> ACOV, FVec<double> WORK2,
           FVec<int32_t> ISIG) {
    Trace t("BJUID");
    RunctlRecord& rc = RUNCTL;
    const DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    const int32_t k = d.NSERIE, nob = d.NOB, iperd = d.IPERD;
    const bool single = k == 1;

    rc.IPRTA = 0;
    ++NSTGID;
    RPTPAGE.LINE = "MODEL STAGE:          IDEN";
    write_internal(RPTPAGE.LINE.sub(18, 21), "(BN,I4)", {NSTGID});
    if (IDEBUG == 1) report(RPTPAGE.LINE.sub(1, 26));
    empty_lines();

    int32_t start = 1;  // where the series starts in YW
    if (single) {
        for (int32_t j = 1; j <= NLAG; ++j) R(j) = SE(j) = PACF(j) = 0.0;
        if (IDENT != 0) {
            m.IM_NF(1, 1) = m.IM_NF(2, 1) = 0;
            if (ITRIGGER(SW_NOCONSTA) != 1) m.ICONST = 1;
        }
        if (ITRIGGER(SW_NOARIMA) == 1) return;
        if (!build_output_series(N)) return;
    } else {
        // The noise series the driver left in the last N places of YW; none there is a stop as
        // for a single series differenced away.
        if (N < 1 || N > nob) {
            PRTNOTE(NOTE_STOP, 2, 1);
            IER = ERR_BJUID;
            return;
        }
        start = nob - N + 1;
    }

    RSQOUT.store_parameters(1);
    double xbar = 0.0, ss = 0.0, var = 0.0;
    // IDUS leaves the lags without a pair of observations (and, for a very short series, the
    // partial autocorrelations and autocovariances) as it found them: every run starts from
    // cleared statistics, so that after a differencing step no lag keeps a value of the series
    // before it, to be flagged or matched by the order search.
    const auto statistics = [&] {
        for (int32_t j = 1; j <= NLAG; ++j) R(j) = SE(j) = PACF(j) = 0.0;
        for (int32_t j = 1; j <= NLAG + 1; ++j) ACOV(j) = 0.0;
        IDUS(FVec<const double>(&YW(start), N), N, NLAG, 1, xbar, ss, var, R, SE, PACF, ACOV, WORK2);
    };
    statistics();
    if (IER) return;
    if (single) list_table(0, N, xbar, var);
    PRTUSS(1, R, SE, PACF, NLAG, N, 0);

    if (IDENT == 1 && single) {
        int32_t lag = 0;
        FVec<int32_t> dlag(&m.IM_DLAG(1, k), MAXDIF);
        IDUDIF(iperd, CRIT, NLAG, R, SE, PACF, MAXDIF, m.IM_ND(k), dlag, lag, nob);
        m.CONVAL = xbar;
        bool step = lag != 0;
        // A short quarterly series with a clear lag-4 autocorrelation: one seasonal difference
        // instead of the list. A lag beyond NLAG has no statistic and counts as not significant.
        if (lag == 0 && iperd == 4 && nob <= SHORT_NOB && NLAG >= 4 && std::fabs(R(4)) > 0.4) {
            m.IM_ND(k) = 1;
            m.IM_DLAG(1, k) = 4;
            step = true;
        }
        // A strong seasonal autocorrelation adds a seasonal difference when the series has
        // none yet: the autocorrelation is that of the series before differencing, so after a
        // seasonal step of the decision (or the quarterly rule) it would difference a stable
        // seasonal pattern twice. After a regular step it still brings in the season that the
        // first differences alone would leave in the residuals. The slot keeps room for it.
        // In the models of a call's series on their own (the prewhitening filters, whose
        // differencing the transfer-function model takes), a regular step's series must also
        // show the season as a peak: its lag-period autocorrelation above the one a lag before.
        // A random walk's autocorrelations fall slowly from lag 1 on, so that of a quarterly
        // walk at lag 4 is often above 0.8 with no season at all; the seasonal difference then
        // taken over-differences the walk (a seasonal MA near 1 in its filter) and, for the
        // output, differences both sides of the transfer function seasonally (residual s.e.
        // 1.64 where least squares on the levels gives 1.02).
        const bool walk_persistence = lag != 0 && rc.DOITAFLAG == 1 && iperd >= 2 && iperd <= NLAG &&
                                      R(iperd) <= R(iperd - 1);
        if (iperd >= 2 && iperd <= NLAG && std::fabs(R(iperd)) > STRONG && m.IM_ND(k) < MAXDIF &&
            seasonal_factors(k, iperd) == 0 && !walk_persistence) {
            ++m.IM_ND(k);
            m.IM_DLAG(m.IM_ND(k), k) = iperd;
            step = true;
        }
        if (step) {
            report(" WE NOW DIFFERENCE THE DATA ");
            empty_lines();
            if (!build_output_series(N)) return;
            statistics();
            if (IER) return;
            if (IDEBUG == 1) {
                list_table(1, N, xbar, var);
                PRTUSS(1, R, SE, PACF, NLAG, N, 0);
            }
            if (rc.IPRTA != 0 || rc.IPRTB != 0) {
                int32_t itrc = SITE_DIFFERENCED;
                correlation_switches();
                PRTP(itrc, prtp_kind::AUTOCORRELATIONS, 0, CRIT, NLAG, R, SE, PACF);
            }
            lag = 0;
            IDUDIF(iperd, CRIT, NLAG, R, SE, PACF, MAXDIF, m.IM_ND(k), dlag, lag, nob);
            m.CONVAL = xbar;
            if (lag != 0) {
                if (!build_output_series(N)) return;
                statistics();
                if (IER) return;
                list_table(1, N, xbar, var);
            }
            PRTUSS(1, R, SE, PACF, NLAG, N, 0);
        }
    }

    if (IDENT == 1) {
        // Significant lags: the critical value (1 for 20 observations or fewer), halved at the
        // seasonal lags of a data set that has the output series alone.
        const double h = nob > 20 ? CRIT : 1.0;
        bool any = false;
        for (int32_t j = 1; j <= NLAG; ++j) {
            const double threshold = d.ISERNO(0) == 1 && iperd > 0 && j % iperd == 0 ? 0.5 * h : h;
            if (std::fabs(SE(j)) <= 1e-10) {
                ISIG(j) = 0;
                return;
            }
            ISIG(j) = std::fabs(R(j) / SE(j)) >= SIG_FACTOR * threshold ? 1 : 0;
            if (ISIG(j) == 1) any = true;
        }

        // The order search reads the series from column k of X; it is put back from XRAW on
        // every way out, so that no later stage meets the transformed and differenced values.
        DatvalRecord& v = DATVAL;
        const long base = static_cast<long>(k - 1) * nob;
        const auto restore_column = [&] {
            for (int32_t t = 1; t <= nob; ++t) v.X(t, k) = v.XRAW(base + t);
        };
        if (any) {
            for (int32_t t = 1; t <= N; ++t) v.X(t, k) = YW(start + t - 1);
            if (NLAG == 1) {
                m.IM_NF(2, k) = 1;
                m.IM_NPF(1, k) = 1;
                m.IM_LAG(1, k) = 1;
                m.IM_PAR(1, k) = MA_START;
            } else {
                m.IM_NF(1, k) = m.IM_NF(2, k) = 0;
                m.IM_NPF(1, k) = m.IM_NPF(2, k) = 0;
                m.IM_LAG(1, k) = 0;
                if (IESTF == 1) {
                    NOBSAV = nob;
                    // The seasonal period of the search: none for a seasonal difference that
                    // leaves too few years, or a weak seasonal partial autocorrelation (none
                    // at all when the period lies beyond the lags).
                    int32_t s = iperd;
                    const bool short_seasonal =
                        m.IM_ND(k) == 1 && m.IM_DLAG(1, k) == iperd && 2 * nob < iperd * iperd;
                    const bool weak_seasonal =
                        iperd != 1 && (iperd > NLAG || std::fabs(PACF(iperd)) < SEASON_PACF);
                    if (short_seasonal || weak_seasonal) s = 1;
                    // The pattern of the last candidate first, the search's own work after it;
                    // the pattern needs room for NLAG + 1 and 2 IPERD + 1 values.
                    const long split = std::min<long>(std::max<long>({N, NLAG + 1, 2L * iperd + 1}), WORK.size());
                    int32_t ityp = IDF_INITIAL;
                    IDF(IDF_ARIMA, FVec<const double>(&v.X(1, k), nob), s, ACOV, NLAG + 1, nob, xbar, ISIG,
                        {.THEO = FVec<double>(WORK.data(), split), .TFWORK = WORK.from(split + 1)},
                        {.NF = m.IM_NF.col(k), .NPF = m.IM_NPF.col(k), .LAG = m.IM_LAG.col(k),
                         .PAR = m.IM_PAR.col(k)},
                        ityp, 0, 0, IDF_FROM_UNIVARIATE);
                    if (IER) {
                        restore_column();
                        return;
                    }
                }
            }
        }
        restore_column();
        // The constant starts where the identified model puts the series' mean.
        m.CONVAL = xbar * ar_gain(m, k);
        if (m.IM_ND(k) == 0 && NLAG == 1) {
            // The constant of an undifferenced series with a single lag: the mean of its history.
            double mean = 0.0, ssq = 0.0, vraw = 0.0;
            SUMSQ(FVec<const double>(&v.XRAW(base + 1), nob), 1, nob, nob, mean, ssq, vraw);
            if (IER) return;
            m.CONVAL = mean;
        }
        m.ICONST = 1;
    }

    report(" ADDED ARIMA MODEL STRUCTURE");
}

}  // namespace qbx
