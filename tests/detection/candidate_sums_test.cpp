// The search's candidate sums formed for every position at once, against the sums formed
// candidate by candidate (the patterns convolved with the weights row by row, then each
// candidate's cross-product and sum of squares over its own rows): series short and long,
// unfiltered and filtered through weights that stop, die out slowly or repeat for ever, every
// candidate position from the last residual to the first, by direct sums and by transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "detection/candidate_sums.h"

namespace qbx {
namespace {

// The weights of the expansion of NUM / DEN (coefficients from lag 0), N terms, terms below
// 1e-41 set to zero as the model's expansion does.
std::vector<double> expansion(const std::vector<double>& num, const std::vector<double>& den, int32_t n) {
    std::vector<double> w(static_cast<std::size_t>(n), 0.0);
    for (int32_t j = 0; j < n; ++j) {
        double q = j < static_cast<int32_t>(num.size()) ? num[j] : 0.0;
        for (int32_t r = 1; r < static_cast<int32_t>(den.size()) && r <= j; ++r) q -= den[r] * w[j - r];
        w[j] = std::fabs(q) < 1e-41 ? 0.0 : q;
    }
    return w;
}

// (1 - a B^lag) as coefficients from lag 0, and the product of two such.
std::vector<double> factor(double a, int32_t lag) {
    std::vector<double> p(static_cast<std::size_t>(lag) + 1, 0.0);
    p[0] = 1.0;
    p[lag] = -a;
    return p;
}
std::vector<double> times(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> p(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) p[i + j] += a[i] * b[j];
    return p;
}

// Noise with a pulse, a level shift and a seasonal pulse planted, about a level OFFSET.
std::vector<double> residuals(int32_t n, int32_t s, double offset, uint32_t seed) {
    std::vector<double> e(static_cast<std::size_t>(n));
    double ar = 0.0;
    for (int32_t t = 0; t < n; ++t) {
        seed = seed * 1664525u + 1013904223u;
        ar = 0.4 * ar + (-1.73 + 3.46 * (seed >> 8) / 16777216.0);
        e[t] = offset + ar;
    }
    e[static_cast<std::size_t>(n / 4)] += 5.0;
    for (int32_t t = n / 2; t < n; ++t) e[t] += 2.0;
    for (int32_t t = n - 1; t >= 3 * n / 4; t -= std::max(s, 1)) e[t] += 3.0;
    return e;
}

struct Case {
    std::string name;
    int32_t n;
    int32_t s;
    int32_t filter;
    std::vector<double> num, den;  // the weights are the expansion of num / den
    double offset;
};

std::vector<Case> cases() {
    const auto ar = factor(0.6, 1), d1 = factor(1.0, 1), d12 = factor(1.0, 12), d4 = factor(1.0, 4);
    return {
        {"unfiltered monthly", 120, 12, 0, {1.0}, {1.0}, 0.0},
        {"unfiltered short quarterly", 7, 4, 0, {1.0}, {1.0}, 0.0},
        {"unfiltered far from zero", 500, 12, 0, {1.0}, {1.0}, 1e4},
        {"autoregressive weights", 300, 12, 1, ar, {1.0}, 0.0},
        {"differenced weights", 400, 12, 1, times(times(ar, d1), d12), {1.0}, 0.0},
        {"moving average, dies out", 300, 4, 1, times(d1, d4), factor(0.7, 1), 0.0},
        {"seasonal moving average, dies out slowly", 2000, 12, 1, times(factor(0.5, 1), d12), factor(0.9, 12), 0.0},
        {"weights that repeat", 600, 12, 1, d1, factor(1.0, 12), 0.0},
        {"weights that repeat, far from zero", 240, 12, 1, {1.0}, factor(1.0, 12), 50.0},
        {"mixed, odd length", 999, 7, 1, times(ar, factor(1.0, 7)), times(factor(0.5, 1), factor(0.8, 7)), 3.0},
    };
}

// The sums candidate by candidate.
struct Reference {
    std::vector<double> pat;
    int32_t n;
    double P(int32_t i, int32_t c) const { return pat[static_cast<std::size_t>(i - 1 + (c - 1) * n)]; }

    Reference(int32_t n_, int32_t s, int32_t filter, const std::vector<double>& w) : pat(3 * n_), n(n_) {
        const double ds = s;
        std::vector<double> u(3 * n_);
        for (int32_t t = 1; t <= n; ++t) {
            u[t - 1] = t == 1 ? 1.0 : 0.0;
            u[n + t - 1] = 1.0;
            u[2 * n + t - 1] = (t - 1) % s == 0 ? 1.0 - 1.0 / ds : -1.0 / ds;
        }
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t i = 1; i <= n; ++i) {
                double sum = 0.0;
                for (int32_t m = 1; m <= i; ++m) sum += w[m - 1] * u[c * n + i - m];
                pat[c * n + i - 1] = filter ? sum : u[c * n + i - 1];
            }
    }

    void statistic(const std::vector<double>& e, double me, int32_t c, int32_t k, double& pm, double& sxy,
                   double& sxx) const {
        const int32_t T = n - k + 1;
        double cum = 0.0;
        for (int32_t i = 1; i <= k; ++i) cum += P(i, c);
        pm = k * (cum / k) / n;
        sxy = sxx = 0.0;
        if (c == 2) {
            for (int32_t t = 1; t <= T - 1; ++t) sxy += (-pm) * (e[t - 1] - me);
            for (int32_t t = T; t <= n; ++t) sxy += (1.0 - pm) * (e[t - 1] - me);
            sxx = k * (1.0 - pm) * (1.0 - pm) + (n - k) * pm * pm;
            return;
        }
        for (int32_t i = 1; i <= k; ++i) {
            const double d = P(i, c) - pm;
            sxy += d * (e[T + i - 2] - me);
            sxx += d * d;
        }
    }
};

// The patterns are those of the row by row convolution to the bit. Every candidate's reduction
// SXY^2 / SXX from the pass's sums agrees with the reference to 1e-12 of the residuals' sum of
// squares about their mean (no reduction can exceed it), its coefficient to 1e-12 of its own
// size or of the coefficient a reduction of the whole sum of squares would give; the winner
// picked from them is the reference's, with its reduction and coefficient to the bit.
TEST(CandidateSums, AgreeWithTheSumsFormedCandidateByCandidate) {
    auto sums = std::make_unique<CandidateSums>();
    for (const Case& tc : cases()) {
        const std::vector<double> w = expansion(tc.num, tc.den, tc.n);
        const std::vector<double> e = residuals(tc.n, tc.s, tc.offset, 97u + static_cast<uint32_t>(tc.n));
        const Reference ref(tc.n, tc.s, tc.filter, w);

        std::vector<double> pat(3 * tc.n);
        build_search_patterns(FVec<double>(pat.data(), pat.size()), tc.n, tc.s, tc.filter,
                              FVec<const double>(w.data(), w.size()));
        for (std::size_t i = 0; i < pat.size(); ++i)
            ASSERT_EQ(pat[i], ref.pat[i]) << tc.name << " pattern row " << i;

        double me = 0.0;
        for (double v : e) me += v;
        me /= tc.n;
        double ss = 0.0;
        for (double v : e) ss += (v - me) * (v - me);

        for (auto method : {CandidateSums::Method::direct, CandidateSums::Method::transform}) {
            const bool fourier = method == CandidateSums::Method::transform;
            sums->set_patterns(FVec<const double>(pat.data(), pat.size()), tc.n, tc.s, method);
            sums->set_residuals(FVec<const double>(e.data(), e.size()), me);
            ASSERT_EQ(sums->uses_transform(), fourier) << tc.name;
            for (int32_t c = 1; c <= 3; ++c) {
                int32_t best_ref = 0, best = 0;
                double red_ref_max = 0.0, red_max = 0.0;
                for (int32_t k = 1; k <= tc.n; ++k) {
                    double pm0, sxy0, sxx0, pm, sxy, sxx;
                    ref.statistic(e, me, c, k, pm0, sxy0, sxx0);
                    sums->statistic(c, k, pm, sxy, sxx);
                    const std::string where = tc.name + (fourier ? " transform" : " direct") + " kind " +
                                              std::to_string(c) + " k " + std::to_string(k);
                    ASSERT_NEAR(sxx, sxx0, 1e-12 * std::max(1.0, sxx0)) << where;
                    if (!(sxx0 > 1e-20)) continue;
                    const double b0 = sxy0 / sxx0, b = sxy / sxx;
                    const double r0 = std::fabs(sxy0 * b0), r = std::fabs(sxy * b);
                    ASSERT_NEAR(r, r0, 1e-12 * ss) << where;
                    ASSERT_NEAR(b, b0, 1e-12 * std::max(std::fabs(b0), std::sqrt(ss / sxx0))) << where;
                    if (r0 > red_ref_max) red_ref_max = r0, best_ref = k;
                    if (r > red_max) red_max = r, best = k;
                }
                EXPECT_EQ(best, best_ref) << tc.name << " kind " << c;

                // The winner of the kind, from BEST 0 and from a BEST that only the strongest
                // candidates beat, over every candidate and over every third one: the same
                // candidate, reduction and coefficient to the bit as the rule applied candidate
                // by candidate.
                for (double best_in : {0.0, 0.5 * red_ref_max}) {
                    for (int32_t stride : {1, 3}) {
                        std::vector<int32_t> ks;
                        for (int32_t k = 1; k <= tc.n; k += stride) ks.push_back(k);
                        int32_t want = 0;
                        double want_red = best_in, want_coef = 0.0;
                        for (int32_t k : ks) {
                            double pm0, sxy0, sxx0;
                            ref.statistic(e, me, c, k, pm0, sxy0, sxx0);
                            if (!(std::fabs(sxx0) > 0.0)) continue;
                            const double b0 = sxy0 / sxx0, r0 = std::fabs(sxy0 * b0);
                            if (r0 > want_red) want = k, want_red = r0, want_coef = b0;
                        }
                        std::vector<double> work(ks.size());
                        double red = -1.0, coef = -1.0;
                        const int32_t got =
                            sums->pick(c, FVec<const int32_t>(ks.data(), ks.size()), static_cast<int32_t>(ks.size()),
                                       best_in, FVec<double>(work.data(), work.size()), red, coef);
                        ASSERT_EQ(got, want) << tc.name << " kind " << c << " stride " << stride;
                        if (want == 0) continue;
                        EXPECT_EQ(red, want_red) << tc.name << " kind " << c;
                        EXPECT_EQ(coef, want_coef) << tc.name << " kind " << c;
                    }
                }
            }
        }
    }
}

// A candidate's statistic on the residuals before the last one is the search's statistic of the
// same candidate on the series that ends one residual earlier: the patterns of N - 1 rows (the
// first rows of those of N, the convolution being causal), the first N - 1 residuals about
// their own mean, the index one less. Pulses and seasonal pulses, every index from 2 to N.
TEST(CandidateSums, WithoutTheLastResidualIsTheStatisticOfTheShorterSeries) {
    auto sums = std::make_unique<CandidateSums>();
    for (const Case& tc : cases()) {
        const std::vector<double> w = expansion(tc.num, tc.den, tc.n);
        const std::vector<double> e = residuals(tc.n, tc.s, tc.offset, 97u + static_cast<uint32_t>(tc.n));
        const Reference shorter(tc.n - 1, tc.s, tc.filter, w);
        const std::vector<double> head(e.begin(), e.end() - 1);
        double me = 0.0, me_head = 0.0;
        for (double v : e) me += v;
        me /= tc.n;
        for (double v : head) me_head += v;
        me_head /= tc.n - 1;
        double ss = 0.0;
        for (double v : head) ss += (v - me_head) * (v - me_head);

        std::vector<double> pat(3 * tc.n);
        build_search_patterns(FVec<double>(pat.data(), pat.size()), tc.n, tc.s, tc.filter,
                              FVec<const double>(w.data(), w.size()));
        sums->set_patterns(FVec<const double>(pat.data(), pat.size()), tc.n, tc.s);
        sums->set_residuals(FVec<const double>(e.data(), e.size()), me);
        for (int32_t c : {1, 3})
            for (int32_t k = 2; k <= tc.n; ++k) {
                double pm0, sxy0, sxx0, pm, sxy, sxx;
                shorter.statistic(head, me_head, c, k - 1, pm0, sxy0, sxx0);
                sums->statistic_without_last(c, k, pm, sxy, sxx);
                const std::string where = tc.name + " kind " + std::to_string(c) + " k " + std::to_string(k);
                ASSERT_NEAR(pm, pm0, 1e-14 * std::max(1.0, std::fabs(pm0))) << where;
                ASSERT_NEAR(sxx, sxx0, 1e-12 * std::max(1.0, sxx0)) << where;
                ASSERT_NEAR(sxy, sxy0, 1e-12 * std::sqrt(std::max(1.0, sxx0) * ss)) << where;
            }
    }
}

}  // namespace
}  // namespace qbx
