#include "forecast/forecast_variance.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "forecast/forecast_origin.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "runtime/exact_real.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// Work areas of the two routines, in static storage so that no call allocates.
FArray<double, MAXACF> acf_table;     // residual autocorrelation of lag i
long acf_written = 0;                 // lags 1..acf_written may hold a value; the rest are zero
FArray<double, MAXSER> sum_sq_psi;    // per series: squared weights summed up to the period
FArray<double, MAXPSI> cum_psi_sq;    // A(m): squared weights of lags 0..m-1
FArray<double, MAXPSI> cross_psi;     // per lag distance d: sum of psi(i) psi(i + d), i < h
FArray<double, MAXPSI> sum_variance;  // variance of the sum of the first L forecast errors

// Reads the residual autocorrelations of the output series from its ".AC3" file into
// acf_table and returns how many lags were read. The table is cleared first, so no lag keeps
// a value from another series; a file that announces more lags than the table holds is read
// up to the table's size, and a record that is missing or cannot be decoded ends the table
// there, so that the count never covers a lag without a value. Only the lags an earlier read
// wrote are cleared: the rest of the table was never written, and a series of a few hundred
// lags leaves the table's other pages untouched.
int32_t read_autocorrelations() {
    for (long i = 1; i <= acf_written; ++i) acf_table(i) = 0.0;
    acf_written = 0;
    const std::string name = output_file_name("AC3");
    if (!whole_name_exists(name)) return 0;
    int32_t iu = 0;
    FIOGTU(iu);
    if (iu <= 0) return 0;
    KVPOPEN(iu, name);
    int32_t announced = 0, second = 0;
    double third = 0.0;
    int32_t nacf = 0;
    if (uread(iu, "(2I12,F10.4)", {announced, second, third}) == IO_OK) {
        const int32_t want = std::clamp(announced, 0, MAXACF);
        FChar<80> line;
        for (int32_t i = 1; i <= want; ++i) {
            int32_t lag = 0;
            double r = 0.0, other = 0.0;
            if (uread(iu, "(200A)", {line}) != IO_OK) break;
            if (read_internal(line.str(), "(I5,2F25.10)", {lag, r, other}) != IO_OK) break;
            acf_table(i) = r;
            acf_written = i;
            nacf = i;
        }
    }
    FILECLOSE(iu, 0);
    return nacf;
}

// Growth of a forecast variance over the one-step variance beyond which it counts as
// exploding.
constexpr double kExplodingGrowth = 1e10;

// The variances T(1..n) of the sums of the first 1, 2, ..., n forecast errors; n when they
// are formed, 0 when they are not available (see SSAVAR).
int32_t lead_time_variances(int32_t n, FVec<const double> V, FVec<const double> PSI, FVec<double> T) {
    // Without the weights of every lag up to n - 1 the correlations cannot be formed; the
    // figures are then not available, as for an exploding variance: one that grows beyond 1e10
    // times the one-step variance (a bound relative to it, so that the figures do not depend
    // on the units of the data).
    if (n < 1 || n > PSI.size() || n > MAXPSI || n > T.size() || n > V.size()) return 0;
    for (int32_t h = 1; h <= n; ++h)
        if (!(V(h) <= kExplodingGrowth * std::fabs(V(1)))) return 0;

    // A(m) = psi(0)^2 + ... + psi(m-1)^2.
    double a = 0.0;
    for (int32_t m = 1; m <= n; ++m) {
        a += PSI(m) * PSI(m);
        cum_psi_sq(m) = a;
    }
    // T(h2) first collects what period h2 adds to the sum's variance: its own variance and
    // twice its covariance with every earlier period h, sd(h) sd(h2) times the correlation
    // the weights give, [psi(0)psi(d) + ... + psi(h-1)psi(h-1+d)] / sqrt(A(h) A(h2)) with
    // d = h2 - h. Rows h in increasing order: cross_psi(d) grows by one product per row.
    for (int32_t h = 1; h <= n; ++h) T(h) = V(h);
    for (int32_t d = 1; d < n; ++d) cross_psi(d) = 0.0;
    for (int32_t h = 1; h < n; ++h) {
        const double sh = std::sqrt(std::max(V(h), 0.0));
        const double psi_h = PSI(h);  // psi(h - 1)
        for (int32_t d = 1; d <= n - h; ++d) {
            cross_psi(d) += psi_h * PSI(h + d);
            const int32_t h2 = h + d;
            const double aa = cum_psi_sq(h) * cum_psi_sq(h2);
            const double r = aa <= 1e-5 ? 0.0 : cross_psi(d) / std::sqrt(aa);
            const double sh2 = std::sqrt(std::max(V(h2), 0.0));
            T(h2) += 2.0 * sh * sh2 * r;
        }
    }
    // The sum over the first L periods holds what periods 1..L add.
    for (int32_t h = 2; h <= n; ++h) T(h) += T(h - 1);
    return n;
}

// Per start period s: the weight of the shock of period s in the sum of the first L
// (weighted) forecast errors.
FArray<double, MAXPSI> shock_weight;

// One record "(I4,3F25.10)" of "CANWE.TXT" or "REGLIM.TXT": the period and three values, each
// in its fixed field where that holds it exactly, else in the exact text that fits the field
// and reads back through it, so that the limits and variances read back in any units (a
// variance of 1e-12 is not 0, one of 1e20 no row of asterisks).
void write_period(int32_t u, int32_t k, double a, double b, double c) {
    char period[4];
    write_internal(period, sizeof period, "(I4)", {k});
    std::string rec(period, sizeof period);
    for (double v : {a, b, c}) rec += exact_real_text(v, 25, "(F25.10)");
    uwrite(u, "(200A)", {rec});
}

}  // namespace

int32_t output_error_dof(int32_t N) {
    const int32_t dof = N - RSQOUT.NPMOD;
    return dof > 0 ? dof : N;
}

double output_error_variance() {
    const int32_t first = std::max(IAAPTR, 1), nob = DATSET.NOB;
    double ss = 0.0;
    for (int32_t t = first; t <= nob; ++t) ss += YW(t) * YW(t);
    const int32_t n = nob - first + 1;
    return n > 0 ? ss / output_error_dof(n) : 0.0;
}

bool vanishing_variance(double sig2, FVec<const double> FC, int32_t nf) {
    double level = 0.0;
    for (int32_t k = 1; k <= nf && k <= FC.size(); ++k) level = std::max(level, std::fabs(FC(k)));
    const double floor = kVanishingSd * level;
    return std::fabs(sig2) <= floor * floor;
}

void SSFVAR(int32_t NSER, FMat<double> PSI, FVec<double> SIG2, FVec<const int32_t> flags, double Z,
            FVec<const double> FC, FVec<double> FVAR, FVec<double> FLOW, FVec<double> FUPP,
            double SDREPL) {
    Trace t("SSFVAR");
    const int32_t NF = DATSET.NF;
    FILEDEL("CANWE.TXT");
    const int32_t nacf = read_autocorrelations();

    if (vanishing_variance(SIG2(NSER), FC, NF)) SIG2(NSER) = SDREPL;
    // A slot without factors or differencing is white noise: its only weight is at lag 0.
    if (IMMODEL.IM_NF(1, NSER) + IMMODEL.IM_NF(2, NSER) == 0 && IMMODEL.IM_ND(NSER) == 0 && NF > 0) {
        PSI(1, NSER) = 1.0;
        for (int32_t j = 2; j <= NF; ++j) PSI(j, NSER) = 0.0;
    }

    int32_t iu_canwe = 0, iu_reglim = 0;
    if (!open_pooled(iu_canwe, "CANWE.TXT")) return;
    if (!open_pooled(iu_reglim, "REGLIM.TXT")) {
        FILECLOSE(iu_canwe, 1);
        return;
    }

    // The symmetric limits come from the weights, not from a simulation: said once per call.
    if (NF > 0 && RUNCTL.DOITAFLAG == 0 && SIMSET.simulated())
        uwrite(RPTPAGE.IREPU, "(200A)",
               {" SYMMETRIC NOSIM LIMITS ARE BASED ON MODEL PSI WGTS & ERROR VARIANCE "});

    auto contributes = [&](int32_t l) { return l == NSER || flags(l) == 0; };
    for (int32_t l = 1; l <= NSER; ++l) sum_sq_psi(l) = 0.0;
    const bool limits = std::fabs(Z) > 1e-6;
    const int32_t ncanwe = std::min(nacf, NF);
    for (int32_t k = 1; k <= NF; ++k) {
        double S = 0.0;
        for (int32_t l = 1; l <= NSER; ++l) {
            if (!contributes(l)) continue;
            const double w = PSI(k, l);
            sum_sq_psi(l) += w * w;
            S += SIG2(l) * sum_sq_psi(l);
        }
        if (limits) {
            FVAR(k) = std::max(0.0, S);
            const double e = std::sqrt(FVAR(k)) * Z;
            FLOW(k) = FC(k) - e;
            FUPP(k) = FC(k) + e;
        } else {
            FVAR(k) = S;
        }
        if (k <= ncanwe) write_period(iu_canwe, k, FC(k), FVAR(k), acf_table(k));
        write_period(iu_reglim, k, FLOW(k), FUPP(k), FC(k));
    }

    FILECLOSE(iu_reglim, 0);
    const bool drop = RUNCTL.DOITAFLAG == 1 || nacf < NF || ITRIGGER(SW_ROLLING) != 0;
    FILECLOSE(iu_canwe, drop ? 1 : 0);
}

int32_t SSAVAR(int32_t n, FVec<const double> V, FVec<const double> PSI, double& result, FVec<double> T) {
    Trace t("SSAVAR");
    result = 0.0;
    const bool room = n >= 1 && T.size() >= n;
    const FVec<double> sums = room ? T : sum_variance.view();
    const bool formed = n >= 1 && lead_time_variances(n, V, PSI, sums) == n;
    if (formed) result = sums(n);
    if (formed && room) return n;
    for (long h = 1; h <= T.size(); ++h) T(h) = 0.0;
    return 0;
}

int32_t SSAVAR(int32_t n, int32_t NSER, FMat<double> PSI, FVec<const double> SIG2,
               FVec<const int32_t> flags, FVec<const double> V, FVec<const double> G, double& result,
               FVec<double> T) {
    Trace t("SSAVAR");
    result = 0.0;
    const bool room = n >= 1 && T.size() >= n;
    for (long h = 1; h <= T.size(); ++h) T(h) = 0.0;
    if (n < 1 || n > PSI.rows() || n > MAXPSI || n > V.size() || NSER > PSI.cols() || NSER > SIG2.size() ||
        (G.size() > 0 && n > G.size()))
        return 0;
    // An exploding variance (one that grows beyond 1e10 times the one-step variance) leaves
    // the figures unavailable, as for one series.
    for (int32_t h = 1; h <= n; ++h)
        if (!(V(h) <= kExplodingGrowth * std::fabs(V(1)))) return 0;
    const FVec<double> sums = room ? T : sum_variance.view();
    for (int32_t L = 1; L <= n; ++L) sums(L) = 0.0;
    // The error of period h is the sum over the series l of psi_l(0) a_l(h) + ... +
    // psi_l(h-1) a_l(1), the shocks independent across periods and series. The sum of the
    // first L errors, period h weighted by g(h), gives the shock a_l(s) the weight
    // w_L(s) = g(s) psi_l(0) + ... + g(L) psi_l(L-s), so its variance adds SIG2(l) w_L(s)^2 over
    // s = 1..L; w_L(s) grows from w_(L-1)(s) by g(L) psi_l(L-s).
    for (int32_t l = 1; l <= NSER; ++l) {
        if (l < NSER && flags(l) != 0) continue;
        const double sig2 = SIG2(l);
        for (int32_t L = 1; L <= n; ++L) {
            const double g = G.size() > 0 ? G(L) : 1.0;
            shock_weight(L) = 0.0;
            double ss = 0.0;
            for (int32_t s = 1; s <= L; ++s) {
                shock_weight(s) += g * PSI(L - s + 1, l);
                ss += shock_weight(s) * shock_weight(s);
            }
            sums(L) += sig2 * ss;
        }
    }
    result = sums(n);
    return room ? n : 0;
}

}  // namespace qbx
