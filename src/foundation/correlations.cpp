#include "foundation/correlations.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/fit.h"
#include "records/model.h"

namespace qbx {

namespace {

// Two doubles that one instruction adds or multiplies, each as on its own.
typedef double DoublePair __attribute__((vector_size(16)));

}  // namespace

void XCOVSUM(FVec<const double> X, double XBAR, FVec<const double> Y, double YBAR, int32_t M, int32_t N,
             double& SUM, double& COV) {
    double s = 0.0;
    for (int32_t i = 1; i <= M; ++i) s += (X(i) - XBAR) * (Y(i) - YBAR);
    SUM = s;
    // A series of one value has no divisor N - 1: its covariance is 0 rather than a division by
    // zero that would carry an infinity or NaN into every statistic built on it.
    COV = N > 1 ? s / static_cast<double>(N - 1) : 0.0;
}

void SSCCOR(int32_t KIND, FVec<const double> X, FVec<const double> Y, int32_t N, int32_t NLAG, double XBAR,
            double XVAR, double YBAR, double YVAR, FVec<double> R, FVec<double> SE) {
    Trace t("SSCCOR");
    if (NLAG <= 0) return;
    // Only the three statistics exist; any other request leaves the results as they were.
    if (KIND < ssccor_kind::AUTOCORRELATIONS || KIND > ssccor_kind::CROSS_CORRELATIONS) return;

    // A constant (or damaged) X has no correlations: the results keep what the caller had and
    // the standard errors are those of white noise. Constant is a standard deviation of at most
    // 1e-15 of the largest value (a variance of 1e-30 for values near 1), so that a series in
    // any units meets the same test.
    const double xs = largest_magnitude(X, N);
    if (XVAR < 0.0 || std::fabs(XVAR) <= 1e-30 * xs * xs) {
        const double se = N > 0 ? 1.0 / std::sqrt(static_cast<double>(N)) : 1e-6;
        for (int32_t i = 1; i <= NLAG; ++i) SE(i) = se;
        return;
    }

    int32_t first = 0;
    double c = 1.0;
    if (KIND == ssccor_kind::AUTOCORRELATIONS) {
        first = 1;
        c = 1.0 / XVAR;
    } else if (KIND == ssccor_kind::CROSS_CORRELATIONS) {
        // Nor has a pair of which either series varies by no more than rounding: a standard
        // deviation below 1e-7 of its largest value.
        const double ys = largest_magnitude(Y, N);
        if (YVAR < 0.0 || std::fabs(YVAR) <= 1e-30 * ys * ys || std::sqrt(XVAR) < 1e-7 * xs ||
            std::sqrt(YVAR) < 1e-7 * ys)
            return;
        c = 1.0 / (std::sqrt(XVAR) * std::sqrt(YVAR));
    }

    // Lag k pairs X at time t with Y at time t + k (X leads); lags without a pair keep R.
    // Four lags are summed side by side: each sum takes the terms XCOVSUM takes, in the same
    // order, so the values are its own to the last bit, but four independent sums keep the
    // processor busy where one waits for each addition before the next.
    // The deviations from the means are worked out once (each is the same subtraction
    // wherever it is used), and the four sums of a round advance as two pairs, each lane its
    // own sum.
    int32_t i = 1;
    static std::vector<double> xdev, ydev;  // X(t) - XBAR and Y(t) - YBAR at [t]
    if (NLAG >= 4 && N - (first + 3) >= 1) {
        if (xdev.size() < static_cast<std::size_t>(N) + 1) {
            xdev.resize(static_cast<std::size_t>(N) + 1);
            ydev.resize(static_cast<std::size_t>(N) + 1);
        }
        for (int32_t t = 1; t <= N; ++t) {
            xdev[static_cast<std::size_t>(t)] = X(t) - XBAR;
            ydev[static_cast<std::size_t>(t)] = Y(t) - YBAR;
        }
    }
    for (; i + 3 <= NLAG && N - (first + i + 2) >= 1; i += 4) {
        const int32_t k = first + i - 1;
        const int32_t m = N - k - 3;  // the terms all four lags have
        DoublePair s01 = {0.0, 0.0}, s23 = {0.0, 0.0};
        const double* const dy = ydev.data() + k;
        for (int32_t t = 1; t <= m; ++t) {
            const double dx = xdev[static_cast<std::size_t>(t)];
            const DoublePair dxx = {dx, dx};
            DoublePair y01, y23;
            std::memcpy(&y01, dy + t, sizeof y01);
            std::memcpy(&y23, dy + t + 2, sizeof y23);
            s01 = s01 + dxx * y01;
            s23 = s23 + dxx * y23;
        }
        double s0 = s01[0], s1 = s01[1], s2 = s23[0], s3 = s23[1];
        // The last terms of the shorter lags, in their order.
        for (int32_t t = m + 1; t <= m + 2; ++t) {
            const double dx = X(t) - XBAR;
            s0 += dx * (Y(t + k) - YBAR);
            s1 += dx * (Y(t + k + 1) - YBAR);
        }
        s0 += (X(m + 3) - XBAR) * (Y(m + 3 + k) - YBAR);
        s2 += (X(m + 1) - XBAR) * (Y(m + 1 + k + 2) - YBAR);
        const double d = N > 1 ? static_cast<double>(N - 1) : 0.0;
        R(i) = N > 1 ? s0 / d : 0.0;
        R(i + 1) = N > 1 ? s1 / d : 0.0;
        R(i + 2) = N > 1 ? s2 / d : 0.0;
        R(i + 3) = N > 1 ? s3 / d : 0.0;
    }
    for (; i <= NLAG; ++i) {
        const int32_t k = first + i - 1;
        const int32_t m = N - k;
        if (m < 1) continue;
        double sum = 0.0, cov = 0.0;
        XCOVSUM(X, XBAR, Y.from(1 + k), YBAR, m, N, sum, cov);
        R(i) = cov;
    }
    if (KIND == ssccor_kind::COVARIANCES) return;

    // Only the lags that had a pair are scaled: the others keep exactly what the caller had.
    for (int32_t i = 1; i <= NLAG; ++i)
        if (N - (first + i - 1) >= 1) R(i) = c * R(i);

    if (KIND == ssccor_kind::AUTOCORRELATIONS) {
        // Bartlett's standard errors: var r(i) = (1 + 2 (r(1)^2 + ... + r(i-1)^2)) / N.
        double acc = 0.0;
        for (int32_t i = 1; i <= NLAG; ++i) {
            SE(i) = 1.0 + 2.0 * acc;
            acc += R(i) * R(i);
        }
        if (N <= 0) {
            for (int32_t i = 1; i <= NLAG; ++i) SE(i) = 1e-6;
            return;
        }
        const double rn = 1.0 / static_cast<double>(N);
        for (int32_t i = 1; i <= NLAG; ++i) {
            if (std::fabs(SE(i)) <= 1e-6) SE(i) = 1e-6;
            SE(i) = std::sqrt(SE(i) * rn);
        }
        return;
    }

    // KIND 3: 1 / sqrt(pairs), the root of the count taken in single precision.
    for (int32_t i = 1; i <= NLAG; ++i) {
        const int32_t cnt = N - (i - 1);
        if (cnt >= 1) SE(i) = 1.0 / static_cast<double>(std::sqrt(static_cast<float>(cnt)));
        if (std::fabs(SE(i)) <= 1e-6) SE(i) = 1e-6;
    }
}

void SSPCOR(int32_t MAXK, int32_t& NLAG, FVec<const double> R, FVec<double> PACF, FVec<double> WORK) {
    Trace t("SSPCOR");
    if (NLAG <= 0) return;
    PACF(1) = R(1);
    if (NLAG == 1) return;
    if (MAXK < NLAG) NLAG = MAXK;
    const int32_t n = NLAG;
    if (n < 1) return;
    // phi(k, j) of the current order in WORK(j), the order being built in WORK(n + j).
    WORK(1) = R(1);
    for (int32_t k = 1; k <= n - 1; ++k) {
        double num = R(k + 1), den = 1.0;
        for (int32_t j = 1; j <= k; ++j) {
            num -= WORK(j) * R(k + 1 - j);
            den -= WORK(j) * R(j);
        }
        if (std::fabs(den) <= 1e-5) {
            // The recursion is singular here (a unit autocorrelation): the rest is cut off.
            PACF(k + 1) = R(k + 1);
            for (int32_t j = k + 2; j <= n; ++j) PACF(j) = 0.0;
            return;
        }
        const double pkk = num / den;
        PACF(k + 1) = pkk;
        for (int32_t j = 1; j <= k; ++j) WORK(n + j) = WORK(j) - pkk * WORK(k + 1 - j);
        for (int32_t j = 1; j <= k; ++j) WORK(j) = WORK(n + j);
        WORK(k + 1) = pkk;
    }
}

void IDUS(FVec<const double> X, int32_t N, int32_t NLAG, int32_t ICENT, double& XBAR, double& SS,
          double& VAR, FVec<double> R, FVec<double> SE, FVec<double> PACF, FVec<double> ACOV,
          FVec<double> WORK) {
    Trace t("IDUS");
    // The sums leave the variance alone when there is no divisor (fewer than two values): it
    // is then 0, which the correlations treat as a series without variance.
    VAR = 0.0;
    SUMSQ(X, ICENT, N, N - 1, XBAR, SS, VAR);
    if (IER) return;
    SSCCOR(ssccor_kind::AUTOCORRELATIONS, X, X, N, NLAG, XBAR, VAR, XBAR, VAR, R, SE);
    if (RSQOUT.NPMOD + 1 < N) {
        int32_t nlag = NLAG;
        SSPCOR(NLAG, nlag, R, PACF, WORK);
        SSCCOR(ssccor_kind::COVARIANCES, X, X, N, NLAG + 1, XBAR, VAR, XBAR, VAR, ACOV, SE);
    }
}

}  // namespace qbx
