#include "estimation/preliminary_estimates.h"

#include <cmath>
#include <cstdlib>

#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/model.h"

namespace qbx {

namespace {

// The starting value of a coefficient that cannot be estimated: 0.1 held in single precision.
constexpr double kStart = static_cast<double>(0.1f);
constexpr int32_t kMaxOrder = MAXNP;  // coefficients of one side

// Every estimate of both sides := the default start; the failure flag is set.
void fail_all(int32_t P, int32_t Q, FVec<double> PHI, FVec<double> THETA, int32_t& IFAIL) {
    for (int32_t i = 1; i <= P; ++i) PHI(i) = kStart;
    for (int32_t i = 1; i <= Q; ++i) THETA(i) = kStart;
    IFAIL = 1;
}

// The preliminary estimates of one ARMA (or transfer-function) structure of orders P and Q
// from x(0), x(1), ... = X(1), X(2), ...: Box and Jenkins' method of moments.
void box_jenkins_estimates(int32_t KIND, int32_t P, int32_t Q, FVec<const double> X, FVec<double> PHI,
                           FVec<double> THETA, int32_t& IFAIL) {
    IFAIL = 0;
    if (P < 0 || Q < 0 || P > kMaxOrder || Q > kMaxOrder) {
        IFAIL = 1;
        return;
    }
    // The sequence must reach the highest lag the equations read: x(P + Q) for the
    // autocorrelation kinds, x(P + Q - 1) for weights (the denominator equations start one lag
    // lower and the numerator reads lags 0 .. Q - 1). A shorter one cannot be estimated from
    // rather than read past its end.
    const long highest = static_cast<long>(P) + Q - (KIND == 2 ? 1 : 0);
    if (X.size() < highest + 1) {
        fail_all(P, Q, PHI, THETA, IFAIL);
        return;
    }
    // The autocorrelation kinds are defined with r(0) = 1, but the order search passes
    // autocovariances: they are taken relative to x(0), so that the singularity test of the
    // solver and the stop of the Newton iteration do not depend on the series' units (a
    // logged and differenced series has autocovariances of a few thousandths, an input in
    // units of 1e-20 ones of 1e-40). Weights keep their units: the numerator is expressed in
    // them.
    const double x0 = X.size() > 0 ? X(1) : 0.0;
    const bool relative = KIND != 2 && x0 != 0.0;
    auto x = [&](int32_t lag) { return relative ? X(lag + 1) / x0 : X(lag + 1); };
    // The units of the weights: the solver's singularity test is taken in them (their largest).
    double unit = 1.0;
    if (KIND == 2) {
        double largest = 0.0;
        for (int32_t i = 1; i <= X.size(); ++i) largest = std::fmax(largest, std::fabs(X(i)));
        if (largest > 0.0 && std::isfinite(largest)) unit = largest;
    }

    // Autoregressive (denominator) part: the P x P system M phi = y.
    if (P > 0) {
        if (P > 3) {
            fail_all(P, Q, PHI, THETA, IFAIL);
            return;
        }
        double m[9], y[3];
        for (int32_t j = 1; j <= P; ++j) {
            for (int32_t k = 1; k <= P; ++k) {
                double v = 0.0;
                if (KIND == 1) {
                    v = x(std::abs(Q + j - k));
                } else if (KIND == 2) {
                    if (Q + j - k - 1 >= 0) v = x(Q + j - k - 1);
                } else {
                    if (Q + j - k >= 0) v = x(Q + j - k);
                }
                m[(j - 1) + (k - 1) * P] = v;
            }
            y[j - 1] = KIND == 2 ? x(Q + j - 1) : x(Q + j);
        }
        int32_t ising = 0;
        MATINV3(FVec<double>(m, P * P), P, ising, unit);
        if (ising != 0) {
            fail_all(P, Q, PHI, THETA, IFAIL);
            return;
        }
        for (int32_t j = 1; j <= P; ++j) {
            double s = 0.0;
            for (int32_t k = 1; k <= P; ++k) s += m[(j - 1) + (k - 1) * P] * y[k - 1];
            PHI(j) = s;
        }
    }
    if (Q == 0) return;

    if (KIND == 2) {
        // Numerator of a transfer function, omega(B) = omega0 - omega1 B - ..., from the
        // weights: omega(j) = sum over i = 1..min(j, P) of phi(i) v(j - i) - v(j). The Q
        // coefficients are those of lags 0 .. Q - 1 (the denominator equations above start
        // at lag Q), omega(0) = v(0) in THETA(1).
        THETA(1) = x(0);
        for (int32_t j = 1; j <= Q - 1; ++j) {
            double s = 0.0;
            for (int32_t i = 1; i <= (j < P ? j : P); ++i) s += PHI(i) * x(j - i);
            THETA(j + 1) = s - x(j);
        }
        return;
    }

    // Moving-average part: the autocovariances of the autoregression-filtered series,
    // c'(j) = sum over k, l = 0..P of phi'(k) phi'(l) x(|j + k - l|), phi'(0) = -1.
    for (int32_t l = 1; l <= Q; ++l) THETA(l) = kStart;
    if (Q > 2) {
        // The Newton matrix of order Q + 1 passes the 3 x 3 the solver inverts.
        IFAIL = 1;
        return;
    }
    double phip[4], c[3], tau[3], f[3], t[9];
    phip[0] = -1.0;
    for (int32_t k = 1; k <= P; ++k) phip[k] = PHI(k);
    for (int32_t j = 0; j <= Q; ++j) {
        double s = 0.0;
        for (int32_t k = 0; k <= P; ++k)
            for (int32_t l = 0; l <= P; ++l) s += phip[k] * phip[l] * x(std::abs(j + k - l));
        c[j] = s;
    }
    tau[0] = c[0] > 1e-31 ? std::sqrt(c[0]) : kStart;
    for (int32_t j = 1; j <= Q; ++j) tau[j] = 0.0;

    const int32_t n = Q + 1;
    IFAIL = 1;  // until the first Newton step has been made
    for (int32_t pass = 1; pass <= 11; ++pass) {
        double fmax = 0.0;
        for (int32_t k = 0; k <= Q; ++k) {
            double s = 0.0;
            for (int32_t i = 0; i <= Q - k; ++i) s += tau[i] * tau[i + k];
            f[k] = s - c[k];
            if (std::fabs(f[k]) > fmax) fmax = std::fabs(f[k]);
        }
        for (int32_t k = 0; k <= Q; ++k)
            for (int32_t j = 0; j <= Q; ++j) {
                double v = k + j <= Q ? tau[k + j] : 0.0;
                if (j >= k) v += tau[j - k];
                t[k + j * n] = v;
            }
        int32_t ising = 0;
        MATINV3(FVec<double>(t, n * n), n, ising);
        if (ising != 0) {
            // A singular step after a good one keeps the estimates reached so far.
            if (pass > 1) IFAIL = 0;
            return;
        }
        IFAIL = 0;
        double step[3];
        for (int32_t k = 0; k <= Q; ++k) {
            double s = 0.0;
            for (int32_t j = 0; j <= Q; ++j) s += t[k + j * n] * f[j];
            step[k] = s;
        }
        for (int32_t k = 0; k <= Q; ++k) tau[k] -= step[k];
        for (int32_t l = 1; l <= Q; ++l) THETA(l) = tau[l] / (-tau[0]);
        if (!(fmax > 1e-16)) return;
    }
}

}  // namespace

void MSBJS2(int32_t KIND, int32_t P, int32_t Q, FVec<const double> X, FVec<double> PHI, FVec<double> THETA,
            int32_t& IFAIL) {
    Trace t("MSBJS2");
    box_jenkins_estimates(KIND, P, Q, X, PHI, THETA, IFAIL);
}

void MSBJS1(int32_t KIND, int32_t P, int32_t Q, FVec<const double> X, FVec<double> PHI, FVec<double> THETA,
            int32_t& IFAIL) {
    Trace t("MSBJS1");
    box_jenkins_estimates(KIND, P, Q, X, PHI, THETA, IFAIL);
}

void ESTPSV(int32_t KIND, FVec<const double> X, FVec<const int32_t> NF, FVec<const int32_t> NPF,
            FVec<const int32_t> LAG, FVec<double> PAR, int32_t& IFAIL) {
    Trace t("ESTPSV");
    IFAIL = 0;
    // Work storage: one seasonal factor's input values, the two sides' estimates.
    double seas[kMaxOrder + 1], phi[kMaxOrder], theta[kMaxOrder];
    const int32_t nfac = NF(1) + NF(2);
    int32_t order[3] = {0, 0, 0};     // regular order of side 1 and side 2
    int32_t regular_at[3] = {0, 0, 0};  // coefficients before each side's regular factor
    int32_t npar = 0;
    if (NF(1) < 0 || NF(2) < 0 || nfac > NPF.size()) {
        // Factor counts the structure cannot hold: no coefficient can be placed.
        IFAIL = 1;
        return;
    }

    for (int32_t fac = 1; fac <= nfac; ++fac) {
        const int32_t side = fac <= NF(1) ? 1 : 2;
        const int32_t cnt = NPF(fac);
        const int32_t first = npar;
        if (cnt > 0) npar += cnt;
        if (IFAIL) continue;
        if (cnt < 1 || cnt > kMaxOrder || npar > LAG.size() || npar > PAR.size()) {
            IFAIL = 1;
            continue;
        }
        if (LAG(first + 1) <= 1) {
            // The side's regular factor: estimated with the other side's regular factor below.
            if (order[side] != 0 || regular_at[side] != 0) {
                IFAIL = 1;
                continue;
            }
            order[side] = cnt;
            regular_at[side] = first + 1;
            continue;
        }
        // A seasonal factor: consecutive lags, estimated on its own from r(0) (or v(0)) and
        // the values at its lags.
        bool consecutive = true;
        for (int32_t i = 2; i <= cnt; ++i)
            if (LAG(first + i) != LAG(first + i - 1) + 1) consecutive = false;
        if (!consecutive || LAG(first + cnt) + 1 > X.size()) {
            IFAIL = 1;
            continue;
        }
        seas[0] = X(1);
        for (int32_t i = 1; i <= cnt; ++i) seas[i] = X(LAG(first + i) + 1);
        const FVec<const double> w(seas, cnt + 1);
        const FVec<double> est = PAR.from(first + 1);
        if (side == 1)
            MSBJS2(KIND, cnt, 0, w, est, FVec<double>(theta, kMaxOrder), IFAIL);
        else
            MSBJS1(KIND, 0, cnt, w, FVec<double>(phi, kMaxOrder), est, IFAIL);
        if (IER) return;
    }

    if (IFAIL) {
        const int32_t n = npar < PAR.size() ? npar : static_cast<int32_t>(PAR.size());
        for (int32_t i = 1; i <= n; ++i) PAR(i) = kStart;
        return;
    }
    const int32_t p = order[1], q = order[2];
    if (p == 0 && q == 0) return;
    if (p > 0)
        MSBJS2(KIND, p, q, X, FVec<double>(phi, kMaxOrder), FVec<double>(theta, kMaxOrder), IFAIL);
    else
        MSBJS1(KIND, p, q, X, FVec<double>(phi, kMaxOrder), FVec<double>(theta, kMaxOrder), IFAIL);
    if (IER) return;
    for (int32_t i = 1; i <= p; ++i) PAR(regular_at[1] + i - 1) = phi[i - 1];
    for (int32_t i = 1; i <= q; ++i) PAR(regular_at[2] + i - 1) = theta[i - 1];
}

}  // namespace qbx
