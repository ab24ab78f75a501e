// Lag polynomials: truncated products, long division, repeated differencing.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "foundation/polynomial.h"
#include "foundation/trace.h"
#include "test_support.h"

namespace qbx {
namespace {

FVec<double> vec(std::vector<double>& v) { return FVec<double>(v.data(), static_cast<long>(v.size())); }
FVec<int32_t> ivec(std::vector<int32_t>& v) { return FVec<int32_t>(v.data(), static_cast<long>(v.size())); }

// The full product by the definition, as a reference.
std::vector<double> convolve(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> c(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
    return c;
}

class PolynomialTest : public testing::EngineTest {};

TEST_F(PolynomialTest, PolymulKeepsExactlyTheFirstMaxnTermsOfTheProduct) {
    const std::vector<double> a = {1.0, 2.0, -3.0, 0.5, 4.0};
    const std::vector<double> b = {1.0, -0.25, 0.0, 2.0};
    const std::vector<double> full = convolve(a, b);  // 8 terms
    for (int32_t maxn : {1, 3, 5, 7, 8, 12}) {
        SCOPED_TRACE(maxn);
        std::vector<double> A = a, B = b, C(14, 99.0);
        int32_t nc = -7;
        POLYMUL(vec(A), 5, vec(B), 4, maxn, vec(C), nc);
        const int32_t want_n = maxn < 8 ? maxn : 8;
        ASSERT_EQ(nc, want_n);
        for (int32_t k = 0; k < want_n; ++k) EXPECT_DOUBLE_EQ(C[k], full[k]) << "term " << k + 1;
        for (std::size_t k = want_n; k < C.size(); ++k) EXPECT_EQ(C[k], 99.0) << "beyond NC";
    }
}

TEST_F(PolynomialTest, PolymulWithAnEmptyFactorOnlyClearsTheResult) {
    struct Case { int32_t na, nb, want_nc; };
    for (const Case c : {Case{0, 4, 3}, Case{3, 0, 2}, Case{0, 1, 0}, Case{0, 0, -1}}) {
        SCOPED_TRACE(::testing::Message() << c.na << "x" << c.nb);
        std::vector<double> A = {5.0, 6.0, 7.0, 8.0}, B = {1.0, 2.0, 3.0, 4.0}, C(6, 99.0);
        int32_t nc = 0;
        POLYMUL(vec(A), c.na, vec(B), c.nb, 100, vec(C), nc);
        EXPECT_EQ(nc, c.want_nc);
        for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(C[k], k < nc ? 0.0 : 99.0) << "term " << k + 1;
    }
}

TEST_F(PolynomialTest, RmpdivExpandsARationalLag) {
    // 1 / (1 - 0.5 B) with NOUT = 6 and ND = 2: four quotient terms, the remainder in Q(5).
    std::vector<double> D = {1.0, -0.5}, N = {1.0}, Q(6, 7.0);
    RMPDIV(vec(D), 2, vec(N), 1, 6, vec(Q));
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(Q, (std::vector<double>{1.0, 0.5, 0.25, 0.125, 0.0625, 0.0}));
    EXPECT_EQ(TRACESTK.ITDEP, 0);
    EXPECT_EQ(TRACESTK.TRNAME(1), "RMPDIV");
}

TEST_F(PolynomialTest, RmpdivDividesByTheFirstTermThatIsNotZero) {
    // D = 0 + 2B - B**2 leads with 2 - B: 1 / (2 - B) = 0.5 + 0.25 B + ..; NOUT - ND = 2 terms.
    std::vector<double> D = {0.0, 2.0, -1.0}, N = {1.0}, Q(5, 7.0);
    RMPDIV(vec(D), 3, vec(N), 1, 5, vec(Q));
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(Q, (std::vector<double>{0.5, 0.25, 0.25, 0.0, 0.0}));
}

TEST_F(PolynomialTest, RmpdivLeavesProductsOf1eMinus5OfTheNumeratorOrLessUnsubtracted) {
    struct Case { double d2; double want_q2; };
    // Q(1) = N(1) = u, so the product is u D(2): subtracted only beyond 1e-5 u in magnitude,
    // the same terms for a numerator in any units u (once 1e-6 / (1 - 0.5 B) gave 1e-6, 0, 0).
    for (const double u : {1.0, 1e-6, 1e-8, 1e8}) {
        for (const Case c : {Case{-1e-6, 0.0}, Case{-1e-5, 0.0}, Case{-2e-5, 2e-5}, Case{3e-5, -3e-5}, Case{-0.5, 0.5}}) {
            SCOPED_TRACE(::testing::Message() << "u " << u << ", D(2) " << c.d2);
            std::vector<double> D = {1.0, c.d2}, N = {u}, Q(4, 7.0);
            RMPDIV(vec(D), 2, vec(N), 1, 4, vec(Q));
            EXPECT_DOUBLE_EQ(Q[1], c.want_q2 * u);
            std::vector<double> P(4, 7.0);
            EXPECT_EQ(quotient_terms(vec(D), 2, vec(N), 1, 4, 4, vec(P)), 4);
            EXPECT_EQ(P, Q);
        }
    }
}

TEST_F(PolynomialTest, RmpdivWithFewerPlacesThanDivisorTermsFormsNoQuotient) {
    std::vector<double> D = {1.0, -0.5, 0.2, 0.1}, N = {3.0, 4.0}, Q(3, 7.0);
    RMPDIV(vec(D), 4, vec(N), 2, 3, vec(Q));
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(Q, (std::vector<double>{3.0, 4.0, 0.0}));
}

TEST_F(PolynomialTest, RmpdivWithAsManyPlacesAsDivisorTermsFormsOnlyQuotientTerms) {
    // NOUT = ND: every place is a quotient term (no remainder is left in Q). The first terms
    // of the expansions, by hand: 1 / (1 - 0.5 B) = 1 + 0.5 B + ..;
    // (1 + 2 B) / (1 - 0.5 B + 0.2 B**2) = 1 + 2.5 B + 1.05 B**2 + ..;
    // 1 / (0 + 2 B - B**2), led by its term 2: 0.5 + 0.25 B + 0.125 B**2.
    struct Case { std::vector<double> d, n, q; };
    const std::vector<Case> cases = {
        {{1.0, -0.5}, {1.0}, {1.0, 0.5}},
        {{1.0, -0.5, 0.2}, {1.0, 2.0}, {1.0, 2.5, 1.05}},
        {{0.0, 2.0, -1.0}, {1.0}, {0.5, 0.25, 0.125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q.size());
        std::vector<double> D = c.d, N = c.n, Q(c.q.size(), 7.0);
        const int32_t nd = static_cast<int32_t>(D.size());
        RMPDIV(vec(D), nd, vec(N), static_cast<int32_t>(N.size()), nd, vec(Q));
        EXPECT_EQ(IER, 0);
        for (std::size_t k = 0; k < Q.size(); ++k) EXPECT_DOUBLE_EQ(Q[k], c.q[k]) << "term " << k + 1;
    }
}

TEST_F(PolynomialTest, RmpdivStopsAtTheFirstHugeTermWithItsCode) {
    struct Case { std::vector<double> d, n; int32_t ier; std::vector<double> q; };
    const std::vector<Case> cases = {
        // a remainder term beyond 1e300 (checked first)
        {{1.0, -0.5}, {1.0, 2e300}, 32, {1.0, 2e300, 0.0}},
        // the current quotient term beyond 1e300
        {{1.0, -0.5}, {2e300}, 36, {2e300, 0.0, 0.0}},
        // a divisor term beyond 1e300
        {{1.0, 2e300}, {1.0}, 37, {1.0, 0.0, 0.0}},
        // no divisor term to divide by: the numerator stays
        {{0.0, 0.0}, {4.0, 5.0}, 37, {4.0, 5.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ier);
        IER = 0;
        std::vector<double> D = c.d, N = c.n, Q(3, 7.0);
        RMPDIV(vec(D), 2, vec(N), static_cast<int32_t>(N.size()), 3, vec(Q));
        EXPECT_EQ(IER, c.ier);
        EXPECT_EQ(Q, c.q);
        EXPECT_EQ(TRACESTK.ITDEP, 0);
    }
}

// The product of lag polynomials given as coefficient lists, to build model polynomials.
std::vector<double> product(std::initializer_list<std::vector<double>> factors) {
    std::vector<double> p = {1.0};
    for (const std::vector<double>& f : factors) p = convolve(p, f);
    return p;
}

TEST_F(PolynomialTest, QuotientTermsAreRmpdivsTermsAsFarAsTheyAreWanted) {
    struct Case {
        const char* name;
        std::vector<double> d, n;
        int32_t nout, need;
        bool settles;  // the terms die out before NOUT
    };
    const std::vector<double> dd = product({{1.0, -1.0}, {1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1.0}, {1.0, -0.3, -0.2}});
    const std::vector<double> ma = product({{1.0, -0.4}, {1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.6}});
    const std::vector<double> sar = product({{1.0, -0.6}, {1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.5}});
    std::vector<double> many = {1.0};  // a divisor with 80 nonzero terms after its first
    for (int k = 1; k <= 80; ++k) many.push_back(0.05 * std::pow(0.9, k));
    const std::vector<Case> cases = {
        {"AR(1) dies out", {1.0, -0.5}, {1.0}, 200, 5, true},
        {"divisor of many terms", many, ma, 2000, 13, true},
        {"seasonal ARMA dies out", sar, ma, 2000, 13, true},
        {"differenced: never dies out", dd, ma, 2000, 13, false},
        {"few places: the undivided tail", dd, ma, 20, 3, false},
        {"as many places as divisor terms", dd, ma, 16, 16, false},
        {"leading zero of the divisor", {0.0, 1.0, -0.5}, {1.0, 0.3}, 100, 4, true},
        {"numerator outlives the weights", {1.0, -0.1}, {1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5}, 300, 2, true},
        {"divisor of one term", {2.0}, {1.0, -0.5, 0.25}, 50, 1, true},
        {"wanted beyond the last nonzero term", {1.0, -0.5}, {1.0}, 200, 150, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> D = c.d, N = c.n, R(c.nout, 0.0), Q(c.nout + 3, 7.0);
        const auto nd = static_cast<int32_t>(D.size()), nn = static_cast<int32_t>(N.size());
        IER = 0;
        RMPDIV(vec(D), nd, vec(N), nn, c.nout, vec(R));
        ASSERT_EQ(IER, 0);
        const int32_t made = quotient_terms(vec(D), nd, vec(N), nn, c.nout, c.need, vec(Q));
        ASSERT_EQ(IER, 0);
        ASSERT_GE(made, c.need);
        ASSERT_LE(made, c.nout);
        EXPECT_EQ(made < c.nout, c.settles) << "made " << made;
        for (int32_t k = 0; k < made; ++k) ASSERT_EQ(Q[k], R[k]) << "term " << k + 1;  // bit for bit
        for (int32_t k = made; k < c.nout; ++k) ASSERT_EQ(R[k], 0.0) << "term " << k + 1 << " after settling";
        for (std::size_t k = made; k < Q.size(); ++k) ASSERT_EQ(Q[k], 7.0) << "untouched beyond the count";
        EXPECT_EQ(TRACESTK.ITDEP, 0);
    }
}

TEST_F(PolynomialTest, QuotientTermsStopAtTheTermThatOverflows) {
    // 1 / (1 - 1.1 B): term s is 1.1**(s - 1), formed as RMPDIV forms it.
    int32_t first_huge = 0;
    double w = 1.0;
    for (int32_t s = 2; first_huge == 0; ++s) {
        w = 0.0 - w * -1.1;
        if (std::fabs(w) > 1e300) first_huge = s;
    }
    std::vector<double> D = {1.0, -1.1}, N = {1.0}, Q(10600, 7.0);
    EXPECT_EQ(quotient_terms(vec(D), 2, vec(N), 1, 10600, 13, vec(Q)), -first_huge);
    EXPECT_EQ(IER, 0);
    EXPECT_GT(Q[first_huge - 2], 1e299);
    EXPECT_EQ(Q[first_huge - 1], 7.0);
    // Wanted only as far as it stays finite, the same quotient is no overflow.
    EXPECT_EQ(quotient_terms(vec(D), 2, vec(N), 1, 200, 13, vec(Q)), 200);

    struct Case { const char* name; std::vector<double> d, n; int32_t result; };
    const std::vector<Case> cases = {
        {"divisor term beyond 1e300", {1.0, 2e300}, {1.0}, -1},
        {"numerator term beyond 1e300", {1.0, -0.5}, {1.0, 2e300}, -2},
        {"term that is not a number", {1.0, -0.5}, {1.0, 0.5, std::nan("")}, -3},
        // Term 3 passes 1e300 with the product of the divisor's third term; the zero second
        // term that follows in the sum still sees it, before the division by 4 would hide it.
        {"term beyond 1e300 before a zero divisor term", {4.0, 0.0, -3.0}, {2e300}, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> d = c.d, n = c.n, q(20, 7.0);
        EXPECT_EQ(quotient_terms(vec(d), static_cast<int32_t>(d.size()), vec(n), static_cast<int32_t>(n.size()), 20, 5,
                                 vec(q)),
                  c.result);
        EXPECT_EQ(IER, 0);
    }

    // No divisor term to divide by: RMPDIV's code, and the numerator as the terms.
    std::vector<double> z = {0.0, 0.0}, n = {4.0, 5.0}, q(6, 7.0);
    EXPECT_EQ(quotient_terms(vec(z), 2, vec(n), 2, 6, 3, vec(q)), 3);
    EXPECT_EQ(IER, 37);
    EXPECT_EQ(q, (std::vector<double>{4.0, 5.0, 0.0, 7.0, 7.0, 7.0}));
}

TEST_F(PolynomialTest, DifflagDifferencesByEachLagAndAlignsAtTheStart) {
    std::vector<double> x(24);
    for (int t = 1; t <= 24; ++t) x[t - 1] = 0.5 * t * t + (t % 5);
    std::vector<int32_t> lags = {1, 12};
    std::vector<double> y(24, 0.0);
    int32_t nout = 0;
    DIFFLAG(vec(x), 24, 2, ivec(lags), vec(y), nout);
    ASSERT_EQ(nout, 11);
    // Y(j) is (1 - B)(1 - B**12) x at time j + 13.
    for (int j = 1; j <= 11; ++j) {
        const int t = j + 13;
        EXPECT_DOUBLE_EQ(y[j - 1], x[t - 1] - x[t - 2] - x[t - 13] + x[t - 14]) << "j " << j;
    }

    // In place, and with lags that consume the series.
    std::vector<double> z(x.begin(), x.begin() + 12);
    DIFFLAG(vec(z), 12, 2, ivec(lags), vec(z), nout);
    EXPECT_EQ(nout, -1);

    // No lags: a copy.
    DIFFLAG(vec(x), 24, 0, ivec(lags), vec(y), nout);
    EXPECT_EQ(nout, 24);
    EXPECT_EQ(y, x);
}

// A lag below 1 is no difference: it is passed over, neither clearing the series (lag 0)
// nor reading before its start (a negative lag).
TEST_F(PolynomialTest, DifflagPassesOverLagsBelowOne) {
    std::vector<double> x(24);
    for (int t = 1; t <= 24; ++t) x[t - 1] = 0.5 * t * t + (t % 5);
    std::vector<int32_t> one_twelve = {1, 12};
    std::vector<double> want(24, 0.0);
    int32_t want_n = 0;
    DIFFLAG(vec(x), 24, 2, ivec(one_twelve), vec(want), want_n);

    struct Case { std::vector<int32_t> lags; bool differenced; };
    const std::vector<Case> cases = {
        {{0}, false}, {{-3}, false}, {{-1, 0}, false},
        {{1, 0, 12}, true}, {{-5, 1, 12}, true}, {{1, 12, -2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lags.size() << " lags, first " << c.lags[0]);
        std::vector<int32_t> lags = c.lags;
        std::vector<double> y(24, 0.0);
        int32_t nout = 0;
        DIFFLAG(vec(x), 24, static_cast<int32_t>(lags.size()), ivec(lags), vec(y), nout);
        EXPECT_EQ(nout, c.differenced ? want_n : 24);
        EXPECT_EQ(y, c.differenced ? want : x);
    }
}

// The largest reciprocal root against numpy: python3 -c "import numpy as np;
// print(repr(max(abs(np.roots(P)))))" with P the lag polynomial's terms in the order given
// (np.roots of P(1..L) read from the highest power down are the reciprocal roots).
TEST_F(PolynomialTest, LargestInverseRootAgreesWithNumpy) {
    std::vector<double> weekly(53, 0.0), daily(366, 0.0);
    weekly[0] = daily[0] = 1.0;
    weekly[1] = -0.5, weekly[52] = -0.45;
    daily[1] = -0.3, daily[365] = -0.6;
    const struct {
        const char* what;
        std::vector<double> p;
        double largest;
        double tolerance;
    } cases[] = {
        {"complex pair", {1, -1.2, 0.5}, 0.7071067811865477, 1e-12},
        {"lags 1-4 of 0.5", {1, -.5, -.5, -.5, -.5}, 1.3490344565611558, 1e-12},
        {"lags 1 and 7", {1, -0.6, 0, 0, 0, 0, 0, -0.9}, 1.1021391031631786, 1e-12},
        {"lags 1 and 13", {1, -0.6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.6}, 1.028458701406581, 1e-12},
        {"lags 2, 5, 7", {1, 0, -0.4, 0, 0, -0.4, 0, -0.4}, 1.040591354022383, 1e-12},
        {"double root at 1", {1, -2, 1}, 1.0, 1e-13},
        {"zero end terms", {1, -0.5, 0, 0}, 0.5, 0.0},
        {"leading 2", {2, -1, 0.5}, 0.5, 1e-12},
        {"degree 1", {1, 0.7}, 0.7, 0.0},
        {"lags 1 and 52", weekly, 0.9980141149333022, 1e-12},
        {"lags 1 and 365", daily, 0.9995782537850613, 1e-12},
        {"constant", {3}, 0.0, 0.0},
        {"no leading term", {0, 1, 5}, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        std::vector<double> p = c.p;
        EXPECT_NEAR(largest_inverse_root(vec(p), static_cast<int32_t>(p.size())), c.largest, c.tolerance) << c.what;
    }
    std::vector<double> nan = {1, std::nan(""), 0.2};
    EXPECT_EQ(largest_inverse_root(vec(nan), 3), INFINITY);
}

}  // namespace
}  // namespace qbx
