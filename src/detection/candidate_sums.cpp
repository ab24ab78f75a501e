#include "detection/candidate_sums.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace qbx {

namespace {

// The transform's length: a power of two that holds the residuals and the pattern's support
// without wrapping round.
constexpr long MAXFFT = 32768;

struct Cplx {
    double re;
    double im;
};

FArray<Cplx, MAXFFT, 0> PATF;       // the transform of the pulse pattern
FArray<Cplx, MAXFFT, 0> WORKF;      // the residuals (real) and the comb's series (imaginary)
FArray<Cplx, MAXFFT / 2, 0> ROOTS;  // exp(-2 pi i j / M), each from its own cosine and sine
long ROOTLEN = 0;

void make_roots(long m) {
    if (ROOTLEN == m) return;
    for (long j = 0; j < m / 2; ++j) {
        const double a = -2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(m);
        ROOTS(j) = {std::cos(a), std::sin(a)};
    }
    ROOTLEN = m;
}

// In-place radix-2 transform of X(0..M-1); INVERSE conjugates the roots (no 1/M scaling).
void transform(FArray<Cplx, MAXFFT, 0>& X, long m, bool inverse) {
    for (long i = 1, j = 0; i < m; ++i) {
        long bit = m >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(X(i), X(j));
    }
    for (long len = 2; len <= m; len <<= 1) {
        const long half = len / 2, step = m / len;
        for (long i = 0; i < m; i += len)
            for (long j = 0; j < half; ++j) {
                const Cplx w = ROOTS(j * step);
                const double wi = inverse ? -w.im : w.im;
                const Cplx u = X(i + j);
                const Cplx x = X(i + j + half);
                const Cplx v = {x.re * w.re - x.im * wi, x.re * wi + x.im * w.re};
                X(i + j) = {u.re + v.re, u.im + v.im};
                X(i + j + half) = {u.re - v.re, u.im - v.im};
            }
    }
}

long transform_length(int32_t n, int32_t l) {
    long m = 1;
    while (m < static_cast<long>(n) + l - 1) m <<= 1;
    return m;
}

}  // namespace

void build_search_patterns(FVec<double> PAT, int32_t N, int32_t S, int32_t FILTER, FVec<const double> W) {
    const auto P = [&PAT, N](int32_t i, int32_t c) -> double& { return PAT(i + static_cast<long>(c - 1) * N); };
    const int32_t s = S < 1 ? 1 : S;
    const double ds = static_cast<double>(s);
    if (FILTER == 0) {
        for (int32_t t = 1; t <= N; ++t) {
            P(t, 1) = t == 1 ? 1.0 : 0.0;
            P(t, 2) = 1.0;
            P(t, 3) = (t - 1) % s == 0 ? 1.0 - 1.0 / ds : -1.0 / ds;
        }
        return;
    }
    // Each column is its unit pattern convolved with the weights: the pulse gives the weights
    // themselves, the level shift their running sum; the seasonal pulse sums its products
    // row by row. The products of weights that are zero are zero and leave a sum as it is.
    int32_t l = 0;
    for (int32_t m = 1; m <= N; ++m)
        if (W(m) != 0.0) l = m;
    double cum = 0.0;
    for (int32_t i = 1; i <= N; ++i) {
        const double w = i <= l ? W(i) : 0.0;
        cum += w;
        P(i, 1) = w;
        P(i, 2) = cum;
    }
    // Row i of the seasonal column takes, in order, the products of weights 1 .. i with the
    // comb read backwards from row i; the comb repeats with period s, so its first i - s
    // products are those of row i - s, and row i goes on from the sum that row ended with.
    const double on = 1.0 - 1.0 / ds, off = -1.0 / ds;
    for (int32_t i = 1; i <= N; ++i) {
        const int32_t from = i > s ? i - s + 1 : 1;
        double sum = i > s ? P(i - s, 3) : 0.0;
        for (int32_t m = from; m <= std::min(i, l); ++m) sum += W(m) * ((i - m) % s == 0 ? on : off);
        P(i, 3) = sum;
    }
}

void CandidateSums::set_patterns(FVec<const double> PAT, int32_t N, int32_t S, Method method) {
    N_ = N;
    S_ = S < 1 ? 1 : S;
    PAT_ = PAT;
    const auto P = [&PAT, N](int32_t i, int32_t c) { return PAT(i + static_cast<long>(c - 1) * N); };
    const double n = static_cast<double>(N);
    double cum1 = 0.0, cum2 = 0.0, cum3 = 0.0;
    double mean1 = 0.0, m21 = 0.0, mean3 = 0.0, m23 = 0.0;
    L_ = 0;
    for (int32_t k = 1; k <= N; ++k) {
        const double x1 = P(k, 1), x3 = P(k, 3);
        W(k) = x1;
        if (x1 != 0.0) L_ = k;
        cum1 += x1;
        cum2 += P(k, 2);
        cum3 += x3;
        PM1(k) = k * (cum1 / k) / n;
        PM2(k) = k * (cum2 / k) / n;
        PM3(k) = k * (cum3 / k) / n;
        // The sums of squares about PM: about the mean of the first k rows (updated row by
        // row) plus k times the squared distance of that mean from PM.
        const double d1 = x1 - mean1;
        mean1 += d1 / k;
        m21 += d1 * (x1 - mean1);
        SXX1(k) = m21 + k * (mean1 - PM1(k)) * (mean1 - PM1(k));
        const double d3 = x3 - mean3;
        mean3 += d3 / k;
        m23 += d3 * (x3 - mean3);
        SXX3(k) = m23 + k * (mean3 - PM3(k)) * (mean3 - PM3(k));
    }
    if (L_ == 0) L_ = 1;
    const long m = transform_length(N, L_);
    if (method == Method::automatic) {
        // Direct sums cost about 2 N L products a pass, the two transforms about 10 M log2 M.
        const double direct = 2.0 * N * static_cast<double>(L_);
        const double fourier = 10.0 * static_cast<double>(m) * std::log2(static_cast<double>(m));
        transform_ = m <= MAXFFT && fourier < direct;
    } else {
        transform_ = method == Method::transform && m <= MAXFFT;
    }
    if (!transform_) return;
    make_roots(m);
    for (long j = 0; j < m; ++j) PATF(j) = {j < L_ ? W(j + 1) : 0.0, 0.0};
    transform(PATF, m, false);
}

void CandidateSums::set_residuals(FVec<const double> E, double ME) {
    const int32_t N = N_;
    const int32_t s = S_;
    E_ = E;
    ME_ = ME;
    SS_ = 0.0;
    PRE(0) = 0.0;
    for (int32_t t = 1; t <= N; ++t) {
        EC(t) = E(t) - ME;
        PRE(t) = PRE(t - 1) + EC(t);
        SS_ += EC(t) * EC(t);
    }
    SUF(N + 1) = 0.0;
    for (int32_t t = N; t >= 1; --t) SUF(t) = SUF(t + 1) + EC(t);
    // The comb's series: EC summed from t at steps of s, less SUF(t) / s.
    for (int32_t t = N; t >= 1; --t) G(t) = EC(t) + (t + s <= N ? G(t + s) : 0.0);
    const double ds = static_cast<double>(s);
    for (int32_t t = 1; t <= N; ++t) G(t) = G(t) - SUF(t) / ds;

    if (!transform_) {
        for (int32_t T = 1; T <= N; ++T) {
            const int32_t upto = std::min(L_, N - T + 1);
            double c1 = 0.0, c3 = 0.0;
            for (int32_t i = 1; i <= upto; ++i) {
                c1 += W(i) * EC(T + i - 1);
                c3 += W(i) * G(T + i - 1);
            }
            C1(T) = c1;
            C3(T) = c3;
        }
        return;
    }
    // Both correlations with the pulse pattern from one transform: the residuals as the real
    // part, the comb's series as the imaginary part.
    const long m = transform_length(N, L_);
    for (long j = 0; j < m; ++j) WORKF(j) = j < N ? Cplx{EC(j + 1), G(j + 1)} : Cplx{0.0, 0.0};
    transform(WORKF, m, false);
    for (long j = 0; j < m; ++j) {
        const Cplx a = WORKF(j), b = PATF(j);
        // a times the conjugate of b: the correlation, not the convolution.
        WORKF(j) = {a.re * b.re + a.im * b.im, a.im * b.re - a.re * b.im};
    }
    transform(WORKF, m, true);
    const double scale = 1.0 / static_cast<double>(m);
    for (int32_t T = 1; T <= N; ++T) {
        C1(T) = WORKF(T - 1).re * scale;
        C3(T) = WORKF(T - 1).im * scale;
    }
}

void CandidateSums::exact_statistic(int32_t C, int32_t K, double& PM, double& SXY, double& SXX) const {
    const int32_t N = N_;
    const int32_t T = N - K + 1;
    const auto P = [this, N](int32_t i, int32_t c) { return PAT_(i + static_cast<long>(c - 1) * N); };
    PM = C == 1 ? PM1(K) : C == 2 ? PM2(K) : PM3(K);
    SXY = 0.0;
    SXX = 0.0;
    if (C == 2) {
        for (int32_t t = 1; t <= T - 1; ++t) SXY += (-PM) * (E_(t) - ME_);
        for (int32_t t = T; t <= N; ++t) SXY += (1.0 - PM) * (E_(t) - ME_);
        SXX = K * (1.0 - PM) * (1.0 - PM) + (N - K) * PM * PM;
        return;
    }
    for (int32_t i = 1; i <= K; ++i) {
        const double d = P(i, C) - PM;
        SXY += d * (E_(T + i - 1) - ME_);
        SXX += d * d;
    }
}

void CandidateSums::statistic_without_last(int32_t C, int32_t K, double& PM, double& SXY, double& SXX) const {
    const int32_t N = N_;
    const int32_t T = N - K + 1;
    const auto P = [this, N](int32_t i, int32_t c) { return PAT_(i + static_cast<long>(c - 1) * N); };
    PM = 0.0;
    SXY = 0.0;
    SXX = 0.0;
    if (N < 2 || K < 2 || K > N) return;
    double me = 0.0;
    for (int32_t t = 1; t < N; ++t) me += E_(t);
    me /= N - 1;
    for (int32_t i = 1; i < K; ++i) PM += P(i, C);
    PM /= N - 1;
    for (int32_t i = 1; i < K; ++i) {
        const double d = P(i, C) - PM;
        SXY += d * (E_(T + i - 1) - me);
        SXX += d * d;
    }
}

int32_t CandidateSums::pick(int32_t C, FVec<const int32_t> KS, int32_t M, double BEST, FVec<double> WORK,
                            double& RED, double& COEF) const {
    // The pass's sums are within far less than TOL of the candidates' own (no reduction
    // exceeds the sum of squares SS_); a candidate whose reduction from them is more than TOL
    // below another's own reduction cannot win. A candidate whose sums are not usable is
    // looked at on its own rows.
    const double tol = 1e-7 * SS_;
    for (int32_t j = 1; j <= M; ++j) {
        double pm = 0.0, sxy = 0.0, sxx = 0.0;
        statistic(C, KS(j), pm, sxy, sxx);
        const double r = std::fabs(sxy * (sxy / sxx));
        WORK(j) = sxx > 0.0 && std::isfinite(r) ? r : HUGE_VAL;
    }
    int32_t win = 0;
    double wred = -HUGE_VAL, wcoef = 0.0;
    for (;;) {
        // The candidate with the largest reduction from the pass's sums not looked at yet.
        int32_t j = 0;
        for (int32_t i = 1; i <= M; ++i)
            if (WORK(i) >= 0.0 && (j == 0 || WORK(i) > WORK(j))) j = i;
        if (j == 0) break;
        if (WORK(j) + tol <= BEST || WORK(j) + tol < wred) break;
        WORK(j) = -1.0;
        double pm = 0.0, sxy = 0.0, sxx = 0.0;
        exact_statistic(C, KS(j), pm, sxy, sxx);
        if (!(std::fabs(sxx) > 0.0)) continue;
        const double b = sxy / sxx;
        const double r = std::fabs(sxy * b);
        if (r > wred || (r == wred && j < win)) {
            win = j;
            wred = r;
            wcoef = b;
        }
    }
    if (win == 0 || !(wred > BEST)) return 0;
    RED = wred;
    COEF = wcoef;
    return KS(win);
}

}  // namespace qbx
