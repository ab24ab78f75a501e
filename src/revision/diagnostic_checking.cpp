#include "revision/diagnostic_checking.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "estimation/identification_statistics.h"
#include "estimation/report_switches.h"
#include "estimation/transfer_identification.h"
#include "foundation/correlations.h"
#include "foundation/failure_handled.h"
#include "foundation/fit_statistics.h"
#include "foundation/start_values.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "report/correlation_report.h"
#include "report/stage_tables.h"
#include "revision/diagnostic_rules.h"
#include "revision/input_sufficiency.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "runtime/memory.h"

namespace qbx {

namespace {

constexpr int32_t FREE_PARAMETERS = 6;        // fewer free of MAXTNP end checking
constexpr int32_t MAX_FULL_CALLS = 20;        // full checks since the call of the engine began
constexpr int32_t MAX_SERIES_CHECKED = 75;    // larger data sets skip the input phase
constexpr double SINGLE_SERIES_BOUND = 10.0;  // coefficient bound of a lone output series
constexpr double BOUND = 0.95f;               // coefficient bound otherwise
constexpr int32_t SITE_COUNT = 44;            // call site of the parameter counts
constexpr int32_t SITE_SUMMARY = 45;          // call site of the summary

// The residual statistics of one call: room for every lag the call computes and the
// autocovariance of lag 0, so that the statistics never reach past a partition.
struct DcStatistics {
    FArray<double, DC_MAXLAG + 1> R;
    FArray<double, DC_MAXLAG + 1> SE;
    FArray<double, DC_MAXLAG + 1> PACF;
    FArray<double, DC_MAXLAG + 6> ACOV;
    FArray<double, 2 * DC_MAXLAG> WORK;
    FArray<double, 4 * MAXNP> POLY;  // the expanded factor of the admissibility check
};
DcStatistics DCSTATS;

void report_line(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void empty_record() { uwrite(RPTPAGE.IREPU, "(A)", {""}); }

// Copies the first n values of a statistic into a work partition, as far as it reaches.
void keep(FVec<double> to, const double* from, int32_t n) {
    const long m = std::min<long>(n, to.size());
    for (long i = 1; i <= m; ++i) to(i) = from[i - 1];
}

}  // namespace

int32_t output_coefficients() {
    const ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    int32_t n = 0;
    for (int32_t f = 1; f <= m.IM_NF(1, ns) + m.IM_NF(2, ns) && f <= MAXFAC; ++f) n += m.IM_NPF(f, ns);
    return n;
}

int32_t factor_start(int32_t f) {
    const ImmodelRecord& m = IMMODEL;
    int32_t p = 1;
    for (int32_t g = 1; g < f && g <= MAXFAC; ++g) p += m.IM_NPF(g, DATSET.NSERIE);
    return p;
}

void clear_output_factors() {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    m.IM_NF(1, ns) = 0;
    m.IM_NF(2, ns) = 0;
    for (int32_t f = 1; f <= MAXFAC; ++f) m.IM_NPF(f, ns) = 0;
}

bool add_differencing(int32_t k, int32_t lag) {
    ImmodelRecord& m = IMMODEL;
    if (m.IM_ND(k) >= MAXDIF) return false;
    m.IM_ND(k) += 1;
    m.IM_DLAG(m.IM_ND(k), k) = lag;
    return true;
}

bool any_input_named(const char* prefix) {
    const std::string_view p(prefix);
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (DATSET.SERNAM(k).sub(1, static_cast<long>(p.size())) == p) return true;
    return false;
}

bool any_input_of_kind(int32_t kind) {
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (name_of_kind(DATSET.SERNAM(k), kind)) return true;
    return false;
}

void PREBJDCS(int32_t& KCCF, FVec<int32_t> P, FVec<int32_t> Q, int32_t& C) {
    Trace t("PREBJDCS");
    if (RUNCTL.ISSUF != 1) return;
    const int64_t K = std::max(KCCF, 0), M = std::max(NLAGS, 0), L = std::max(DATSET.NSERIE - 1, 0);
    const int64_t N = DATSET.NOB, S = DATSET.NSERIE, EV = std::max(EVCAP, 0);
    int64_t p[21] = {};
    p[2] = 1;
    p[3] = M + 1;
    p[4] = 2 * M + 1;
    p[5] = p[4] + K * L;
    p[6] = p[4] + 2 * K * L;
    p[7] = p[6] + M + 1;
    p[8] = p[7] + M + 1;
    p[9] = p[8] + 2 * M;
    p[10] = p[9] + K * L;
    p[11] = p[9] + 2 * K * L;
    p[12] = p[11] + L;
    p[13] = p[11] + 2 * L;
    p[14] = p[11] + 3 * L;
    p[15] = p[11] + 4 * L;
    p[16] = p[15] + N;
    p[17] = p[15] + 2 * N;
    p[18] = p[17] + 51;
    p[19] = p[17] + 10051;
    p[20] = p[19] + EV + 1;
    int64_t q[30] = {};
    q[21] = 1;
    q[22] = 4 * S + 1;
    q[23] = std::max(K, M) + 4 * S + 1;
    q[24] = q[23] + 2;
    q[25] = q[23] + 6;
    q[26] = q[25] + EV;
    q[27] = q[25] + 2 * EV;
    q[28] = q[25] + 3 * EV;
    q[29] = q[25] + 4 * EV;
    for (int32_t i = 2; i <= 20; ++i) P(i) = static_cast<int32_t>(std::min<int64_t>(p[i], INT32_MAX));
    for (int32_t i = 21; i <= 29; ++i) Q(i) = static_cast<int32_t>(std::min<int64_t>(q[i], INT32_MAX));
    C = static_cast<int32_t>(EV + 1);
    // The driver checks the layout against the work areas before the call; the clear never
    // goes past them. The real area is cleared in place: its partitions are sized for 10000
    // observations, and pages that no check has written are neither faulted in nor written.
    const int64_t nr = std::min<int64_t>(p[20], MAXRWS), ni = std::min<int64_t>(q[29], MAXIWS);
    zero_in_place(RWORK.data(), static_cast<std::size_t>(nr) * sizeof(double));
    std::memset(IWORK.data(), 0, static_cast<std::size_t>(ni) * sizeof(int32_t));
}

DcWork dc_work(FVec<const int32_t> P, FVec<const int32_t> Q) {
    const auto real = [&](int32_t i) {
        const long n = std::max<long>(0, P(i + 1) - P(i));
        return FVec<double>(&RWORK(std::max(1, P(i))), n);
    };
    const auto integer = [&](int32_t i) {
        const long n = std::max<long>(0, Q(i + 1) - Q(i));
        return FVec<int32_t>(&IWORK(std::max(1, Q(i))), n);
    };
    return DcWork{.ACF = real(2),
                  .SEACF = real(3),
                  .CCF = real(4),
                  .SECCF = real(5),
                  .PACF = real(6),
                  .ACF2 = real(7),
                  .STWORK = real(8),
                  .TFW1 = real(9),
                  .TFW2 = real(10),
                  .TFV1 = real(11),
                  .TFV2 = real(12),
                  .TFV3 = real(13),
                  .TFV4 = real(14),
                  .IDW1 = real(15),
                  .IDW2 = real(16),
                  .START = real(17),
                  .NEWCOL = real(18),
                  .EVVAL = real(19),
                  .FFLAG = integer(21),
                  .ISIG = integer(22),
                  .NFID = integer(23),
                  .NPFID = integer(24),
                  .LAGID = integer(25),
                  .EVPER = integer(26),
                  .EVKIND = integer(27),
                  .EVFLAG = integer(28)};
}

void DC(int32_t& ICCFADD, int32_t& NLAGS, int32_t& KCCF, int32_t& NRES, int32_t& NPEST, int32_t& IAGAIN,
        FVec<int32_t> IDCFIRST, const DcWork& W, int32_t& EVCAP1, int32_t& KINDDC, int32_t& ICALLDC) {
    Trace t("DC", 3, 8, "(I4,I2)", {ICALLDC, KINDDC});
    DcstateRecord& st = DCSTATE;
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE, nob = DATSET.NOB, s = DATSET.IPERD;

    // Entry.
    st.CRITR = 1.0;
    for (long i = 1; i <= std::min<long>(4, W.NPFID.size()); ++i) W.NPFID(i) = 0;
    if (MAXTNP - RSQOUT.NPMOD < FREE_PARAMETERS) RUNCTL.ISSUF = 0;
    const double rsq = RSQOUT.R;
    if (std::fabs(rsq - 1.0) <= 1e-8) {
        RUNCTL.ISSUF = 0;
        KINDDC = 1;
    }
    st.NDCPASS += 1;
    RUNCTL.IPRTA = 1;
    if (IDEBUG == 1)
        uwrite(RPTPAGE.IREPU, "(A,4I6)", {" IN BJDCS", KINDDC, st.DC2CNT, RUNCTL.ISSUF, SERIESRUN.ESTPASS});
    IAGAIN = 0;
    if (m.IM_ND(ns) == 1 && any_input_named("TIME")) RUNCTL.ISSUF = 0;
    if (RUNCTL.ISSUF == 0) return;
    if (KINDDC == 2 && (rsq > EXACT_FIT_R2 || st.NDCPASS > MAX_FULL_CALLS)) {
        RUNCTL.ISSUF = 0;
        return;
    }
    // Too few residuals to examine, or more than the observations (which no estimation
    // leaves): nothing is read outside the residual series.
    if (NRES < 4 || NRES > nob) return;
    if (KINDDC == 2) st.DC2CNT += 1;
    if (IDEBUG == 1) {
        FChar<26> line;
        line = "MODEL STAGE:          DIAG";
        write_internal(line.sub(13, 16), "(I4)", {ICALLDC});
        write_internal(line.sub(18, 21), "(I4)", {st.DC2CNT});
        report_line(line.trim());
        empty_record();
    }
    if (KINDDC == 2 && st.DC2CNT > 1 && ITRIGGER(SW_2SEASON) == 1) return;
    if (IDEBUG == 1) uwrite(RPTPAGE.IREPU, "(A,2I5)", {" IN BJDCS ICALLDC= ", ICALLDC, KINDDC});
    if (!(ns == 1 || NRES - NPEST > 3)) return;

    const int32_t kinddc_entry = KINDDC;
    DcStatistics& w = DCSTATS;
    const FVec<const double> resid(&YW(nob - NRES + 1), NRES);
    // The lags with statistics in this call: no more than the residuals carry and the marks'
    // partition holds (the lag count may have grown since the layout).
    int32_t nstat = static_cast<int32_t>(
        std::clamp<long>(std::min<long>(std::min(NLAGS, NRES - 1), W.ISIG.size()), 0, DC_MAXLAG));
    DcCall c{IAGAIN, NRES, NLAGS, NPEST, IDCFIRST, W.FFLAG, w.POLY.view(), kinddc_entry, ICALLDC, nstat,
             w.R.view(), w.SE.view(), w.PACF.view(), w.ACOV.view(), W.ISIG, 0.0};
    for (long k = 1; k <= std::min<long>(std::max(NLAGS, KCCF), W.ISIG.size()); ++k) W.ISIG(k) = 0;
    for (auto* a : {&w.R, &w.SE, &w.PACF}) std::fill(a->begin(), a->end(), 0.0);
    std::fill(w.ACOV.begin(), w.ACOV.end(), 0.0);

    // Residual statistics.
    double ss = 0.0, var = 0.0;
    auto statistics = [&] {
        IDUS(resid, NRES, nstat, 1, c.resid_mean, ss, var, w.R.view(), w.SE.view(), w.PACF.view(), w.ACOV.view(),
             w.WORK.view());
        failure_handled(Boundary::Optional);  // a failure of the statistics is no failure of the checks
        keep(W.ACF, w.R.data(), nstat);
        keep(W.SEACF, w.SE.data(), nstat);
        keep(W.PACF, w.PACF.data(), nstat + 1);
        keep(W.ACF2, w.ACOV.data(), nstat + 1);
    };
    auto print_statistics = [&] { PRTUSS(1, w.R.view(), w.SE.view(), w.PACF.view(), nstat, NRES, NPEST); };
    double tmean = 0.0;
    if (rsq > EXACT_FIT_R2) {
        NLAGS = std::min(NLAGS, NRES - 1);
        statistics();
        print_statistics();
        failure_handled(Boundary::Optional);
        report_line(" BEFORE ");
    } else {
        RUNCTL.ARBOUND = ns == 1 && RUNCTL.DOITAFLAG == 0 ? SINGLE_SERIES_BOUND : BOUND;
        statistics();
        print_statistics();
        if (KINDDC == 1) print_statistics();
        failure_handled(Boundary::Optional);
        st.R1RES = nstat >= 1 ? w.R(1) : 0.0;
        if (var > 0.0 && ITRIGGER(SW_NOARIMA) != 1) {
            empty_record();
            report_line("QUORBEX WILL NOW ANALYZE THE RESIDUALS IN ORDER TO ASSESS THE SUFFICIENCY AND");
            report_line("TO DETERMINE POSSIBLE MODEL IMPROVEMENTS.");
            report_line(std::string("   ") + std::string(RPTTPL(228).trim()));
            empty_record();
            NLAGS = std::min(NLAGS, NRES - 1);
            if (NRES > 3 * s) NLAGS = 2 * s + 2;
            // A cut lag count (2 + 2 at periodicity 1) holds for the rest of the call; a grown
            // one has statistics only for the lags computed above.
            nstat = std::min(nstat, std::max(NLAGS, 0));
            c.nstat = nstat;
            if (KINDDC == 1) print_statistics();
            failure_handled(Boundary::Optional);
            int32_t itrc = ICALLDC == 5 && ITRIGGER(SW_NOCSV) != 1 ? 9 : 1;
            const int32_t year = DATSET.IYEAR0, period = DATSET.IPER0;
            correlation_switches();
            PRTP(itrc, prtp_kind::AUTOCORRELATIONS, 0, CRITVALS.CRITT, nstat, w.R.view(), w.SE.view(), w.PACF.view());
            DATSET.IYEAR0 = year;
            DATSET.IPER0 = period;
            if (IER) return (void)CNTPAR();
        }

        // Admissibility of the output's noise factors.
        const int32_t ncoef = output_coefficients();
        if (ncoef > 0 && m.IM_LAG(1, ns) == 1 && admissibility_rules(c) == DcNext::end_call) return;

        // Residual cross-correlations of the stochastic inputs.
        const int32_t ninput = ns - 1;
        if (ninput > 0 && RUNCTL.ISSUF == 1) {
            // The inputs and the residuals (which start after the observations the model
            // loses) prewhitened by each input's model; the feedback direction goes to the
            // cross-correlation work.
            int32_t computed = 0, offset = nob - NRES, n = 0;
            IDTFS(IDTFS_RESIDUALS, 0, 1, 1, KCCF, offset, n,
                  {.MX = W.TFV1, .VX = W.TFV2, .MY = W.TFV3, .VY = W.TFV4, .CCF = W.CCF, .CCFSE = W.SECCF, .RCCF = W.TFW1,
                   .RCCFSE = W.TFW2},
                  computed);
            if (IER) return (void)CNTPAR();
            for (int32_t k = 1; k <= ninput && computed == 1; ++k) {
                if (DATSET.ITYPE(k) != 0 && DATSET.ITYPE(k) != 2) continue;
                const long b = static_cast<long>(k - 1) * KCCF + 1;
                if (KCCF < 1 || b + KCCF - 1 > W.CCF.size() || b + KCCF - 1 > W.SECCF.size()) break;
                empty_record();
                FChar<33> name;
                name = " ANALYSING ";
                name.sub(12, 33) = DATSET.SERNAM(k).sub(1, 22);
                report_line(name.sub(1, 33));
                empty_record();
                PRTTSS(PRTTSS_DIAGNOSTIC_CHECKING, DATSET.ITYPE(k), k, ns, KCCF, KCCF,
                       {.MX = W.TFV1(k), .VX = W.TFV2(k), .MY = W.TFV3(k), .VY = W.TFV4(k), .CCF = W.CCF.from(b),
                        .CCFSE = W.SECCF.from(b), .RCCF = W.TFW1.from(b), .RCCFSE = W.TFW2.from(b),
                        .IRW = {}, .IRWSE = {}});
                int32_t itrc = 2;
                correlation_switches();
                PRTP(itrc, prtp_kind::CROSS_CORRELATIONS, 0, CRITVALS.CRITT, KCCF, W.CCF.from(b), W.SECCF.from(b),
                     W.SECCF.from(b));
                if (IER) return (void)CNTPAR();
            }
        }

        if (KINDDC == 1) return (void)CNTPAR();
        if (RUNCTL.INEC == 0 && RUNCTL.ISSUF == 0) {
            IAGAIN = 0;
            return (void)CNTPAR();
        }
        const int32_t df = NRES - NPEST;
        if (df > 0 && ss > 0.0) tmean = std::fabs(c.resid_mean) / std::sqrt((ss / df) / df);
        EVCAP = EVCAP1 - 1;
        if (!c.changed) IAGAIN = 0;  // a moving average dropped above is still to be estimated

        // An input whose residual cross-correlations show a strong effect at a lag its numerator
        // lacks is extended first: the missing term also shows in the residual
        // autocorrelations, and the noise and sufficiency rules below would model it as noise
        // and end the call (or the checking) before the inputs are examined.
        if (IAGAIN == 0 && RUNCTL.ISSUF == 1 && ns > 1 && ns <= MAX_SERIES_CHECKED &&
            strong_missing_input_lag(KCCF, W.CCF, W.SECCF)) {
            input_cross_correlation_sufficiency(KCCF, W.CCF, W.SECCF, W.TFV2, W.TFV4, W.ISIG, W.START, IAGAIN);
            NPAZ(SITE_COUNT);
            if (IER) return (void)CNTPAR();
            if (IAGAIN == 2) {
                ICCFADD = 1;
                return (void)CNTPAR();
            }
        }

        if (noise_rules(c) == DcNext::end_call) return;
    }

    // Stochastic sufficiency.
    if (IAGAIN == 0 && sufficiency_rules(c) == DcNext::end_call) return;

    // Summary and constant (an input deletion of the noise rules may have moved the output).
    const int32_t nser = DATSET.NSERIE;
    RUNCTL.IPREST = 1;  // the sufficiency summary turns the estimation and identification reports on
    RUNCTL.IPRTA = 1;
    PRTDCS(prtdcs_kind::NOISE, st.CRITR, W.ISIG, nstat, c.structure_added ? 1 : 0, RUNCTL.ISSUF, nser,
           nser == 1 ? 1 : 0, SITE_SUMMARY);
    NPAZ(SITE_COUNT);
    if (IER) return (void)CNTPAR();
    if (ITRIGGER(SW_NOCONSTA) != 1 && m.ICONST == 0 && RUNCTL.ISSUF == 1 && tmean >= st.CRITR) {
        m.ICONST = 1;
        m.CONVAL = start_in_output_units(START_AT_100);
        IAGAIN = 2;
    }
    if (RUNCTL.ISSUF == 1 && c.structure_added) IAGAIN = 2;

    // The inputs' cross-correlations.
    if (nser > MAX_SERIES_CHECKED) {
        RUNCTL.ISSUF = 0;
        IAGAIN = 1;
        return (void)CNTPAR();
    }
    if (nser > 1) input_cross_correlation_sufficiency(KCCF, W.CCF, W.SECCF, W.TFV2, W.TFV4, W.ISIG, W.START, IAGAIN);
    NPAZ(SITE_COUNT);
    if (IAGAIN == 2) ICCFADD = 1;
    CNTPAR();
}

}  // namespace qbx
