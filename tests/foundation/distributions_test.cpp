// Distribution functions against independent values. The reference values come from R 4.2.2
// (Debian's r-base-core), computed once and stored here; the tests do not need R. The
// tolerances are those the algorithms support with their single-precision constants: log
// gamma about 2e-8 absolute, the AS 66 normal tail about 1e-7 relative, the beta ratio and
// the F and chi-square tails built on them about 1e-7 relative (the F tail with few degrees
// of freedom: its error grows as 7.7e-9 x df), the normal quantile about 2e-5 near the centre
// (its erfc approximation carries a constant term that is off by 1e-5).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/distributions.h"
#include "foundation/trace.h"

namespace qbx {
namespace {

class Dist : public ::testing::Test {
protected:
    void SetUp() override { IER = 0; }
};

// lgamma(x) in R 4.2.2. The result carries the offset of the single-precision
// 0.9189385175704956 against ln sqrt(2 pi) = 0.918938533204673 (-1.5634e-8, less 3.5e-10 from
// the single-precision 1/12 at the shifted argument): checking the offset to 1e-9 shows the
// constants are the original's.
TEST_F(Dist, LogGammaAgainstR) {
    const struct {
        double x, lgamma;
    } cases[] = {
        {0.5, 0.57236494292470008}, {1, 0},
        {1.5, -0.12078223763524518}, {2, 0},
        {3.7, 1.4280723266653881},  {6.9, 6.3927444564055955},
        {7, 6.5792512120101012},    {10, 12.801827480081469},
        {50.5, 146.51925549072064}, {171.3, 708.11494703899712},
    };
    const double offset = 0.9189385175704956 - 0.918938533204673;
    for (const auto& c : cases) {
        EXPECT_NEAR(GAMLOG2(c.x), c.lgamma, 1e-7) << "x = " << c.x;
        EXPECT_NEAR(GAMLOG2(c.x) - c.lgamma, offset, 1e-9) << "x = " << c.x;
        EXPECT_EQ(GAMLOG1(c.x), GAMLOG2(c.x));
    }
    for (double x : {0.0, -1.0, -2.5}) EXPECT_EQ(GAMLOG2(x), 0.0) << "x = " << x;
    EXPECT_EQ(IER, 0);
}

// pnorm(x, lower.tail=FALSE) in R 4.2.2, on both branches of AS 66 (below and above 1.28).
TEST_F(Dist, NormalTailAgainstR) {
    const struct {
        double x, upper;
    } cases[] = {
        {0.5, 0.30853753872598694},  {1, 0.15865525393145705},
        {1.28, 0.10027256795444206}, {1.3, 0.096800484585610344},
        {1.96, 0.024997895148220428}, {3, 0.0013498980316300946},
        {5, 2.8665157187919391e-07}, {7, 1.2798125438858352e-12},
        {8, 6.2209605742717849e-16}, {10, 7.6198530241605269e-24},
        {18.6, 1.6065389343256941e-77},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(NORTAIL(c.x, 1), c.upper, 2e-7 * c.upper) << "x = " << c.x;
        // The same tail read from the other side and as a lower tail.
        EXPECT_EQ(NORTAIL(-c.x, 0), NORTAIL(c.x, 1)) << "x = " << c.x;
        if (c.x <= 7) {
            EXPECT_EQ(NORTAIL(c.x, 0), 1.0 - NORTAIL(c.x, 1)) << "x = " << c.x;
        }
    }
    // pnorm(0.5) and pnorm(1.5) in R 4.2.2.
    EXPECT_NEAR(NORTAIL(0.5, 0), 0.69146246127401301, 2e-8);
    EXPECT_NEAR(NORTAIL(1.5, 0), 0.93319279873114191, 2e-8);
}

TEST_F(Dist, NormalTailEdges) {
    EXPECT_EQ(NORTAIL(0.0, 1), 0.5);
    EXPECT_EQ(NORTAIL(0.0, 0), 0.5);
    EXPECT_EQ(NORTAIL(8.0, 0), 1.0);     // 1 - tail, past 7 the tail is not formed
    EXPECT_EQ(NORTAIL(-8.0, 1), 1.0);
    EXPECT_EQ(NORTAIL(20.0, 1), 0.0);    // beyond 18.66
    EXPECT_EQ(NORTAIL(-20.0, 0), 0.0);
    // UPPER is a logical: only its lowest bit counts.
    EXPECT_EQ(NORTAIL(1.0, 3), NORTAIL(1.0, 1));
    EXPECT_EQ(NORTAIL(1.0, 2), NORTAIL(1.0, 0));
}

// pf(f, df1, df2, lower.tail=FALSE) in R 4.2.2, fractional degrees of freedom included.
TEST_F(Dist, FUpperTailAgainstR) {
    const struct {
        double f, df1, df2, upper;
    } cases[] = {
        {0.5, 1, 1, 0.60817344796939288},    {2.5, 3, 20, 0.088843751937689272},
        {4, 2, 10, 0.052922149401344654},    {1, 5, 5, 0.5},
        {3.2, 12, 40, 0.002785401329120423}, {10, 1, 100, 0.0020728725808666624},
        {0.1, 4, 7, 0.9790008602318433},     {2, 0.5, 3.7, 0.20104543068117578},
        {1.5, 30, 200, 0.054603588049480373},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(FPROBU(c.f, c.df1, c.df2), c.upper, 1e-7 * c.upper)
            << "F = " << c.f << " df " << c.df1 << ", " << c.df2;
    EXPECT_EQ(IER, 0);
}

// pf(f, df1, df2, lower.tail=FALSE) in R 4.2.2 with the degrees of freedom of large samples:
// the error stays that of the log gamma (about 1e-7 relative) whatever the degrees of freedom,
// next to F = 1 (where a power series stopped at terms of 1e-8 is off by 7e-5 at 10,000), at
// the t-test's points that the forecast quantile search and the coefficient tests meet, and
// far in the tail. The rows of 9988 degrees of freedom: sprintf("%.17g", pf(f, 1, 9988,
// lower.tail = FALSE)) for f = 1, 1.0000001^2, 1.5^2, 1.96^2, 2^2, 3^2, 5^2.
TEST_F(Dist, FUpperTailWithManyDegreesOfFreedom) {
    const struct {
        double f, df1, df2, upper;
    } cases[] = {
        {1.0000001, 1, 100, 0.31972413170753511},
        {1.0000001, 1, 1000, 0.3175523938996947},
        {1.0000001, 1, 10000, 0.31733468013456789},
        {1.0000001, 1, 10600, 0.3173333105554344},
        {0.9999999, 10000, 1, 0.68266531986543466},
        {3.84, 1, 10000, 0.050071258425244305},
        {2.5, 3, 5000, 0.057683717778281698},
        {1.5, 30, 10000, 0.038918211081596266},
        {1, 1, 9988, 0.31733473340034746},
        {1.0000002000000101, 1, 9988, 0.31733468500862738},
        {2.25, 1, 9988, 0.13364600975152161},
        {3.8416, 1, 9988, 0.050023553549012924},
        {4, 1, 9988, 0.04552729309801689},
        {9, 1, 9988, 0.0027064561873776207},
        {25, 1, 9988, 5.8304443027978651e-07},
        {1.3, 9000, 8000, 1.3181011917437101e-33},
        {0.8, 40, 9948, 0.81191200545814424},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(FPROBU(c.f, c.df1, c.df2), c.upper, 2e-7 * c.upper)
            << "F = " << c.f << " df " << c.df1 << ", " << c.df2;
    EXPECT_EQ(IER, 0);
}

// The log beta of the last shapes is kept between calls: a run of calls with the same shapes
// (as the simulation makes, a thousand per period) must give, bit for bit, what each call
// gives after calls with other shapes; a change of either shape alone must be noticed.
TEST_F(Dist, FUpperTailRepeatedShapesMatchFreshOnes) {
    const struct {
        double df1, df2;
    } shapes[] = {{1, 131}, {1, 132}, {2, 132}, {1, 9988}, {3, 20}, {20, 3}};
    const double fs[] = {0.0004, 0.37, 1.0, 2.9, 3.8416, 11.5, 64.0};
    for (const auto& sh : shapes) {
        double fresh[std::size(fs)];
        for (std::size_t i = 0; i < std::size(fs); ++i) {
            FPROBU(1.0, 7.25, 3.5);  // other shapes in between
            fresh[i] = FPROBU(fs[i], sh.df1, sh.df2);
        }
        for (std::size_t i = 0; i < std::size(fs); ++i)
            EXPECT_EQ(FPROBU(fs[i], sh.df1, sh.df2), fresh[i]) << "F = " << fs[i] << " df " << sh.df1 << ", " << sh.df2;
    }
    // Shapes met one after another with only one of them changed.
    for (std::size_t k = 1; k < std::size(shapes); ++k) {
        FPROBU(1.0, 7.25, 3.5);
        const double fresh = FPROBU(2.9, shapes[k].df1, shapes[k].df2);
        FPROBU(2.9, shapes[k - 1].df1, shapes[k - 1].df2);
        EXPECT_EQ(FPROBU(2.9, shapes[k].df1, shapes[k].df2), fresh) << "shapes " << k;
    }
    EXPECT_EQ(IER, 0);
}

// The continued fraction with its steps' coefficients kept per shapes must give, bit for bit,
// the fraction formed afresh: runs of one pair of shapes (as the simulation makes), the two
// orientations of a pair in turn, a third pair that pushes one of them out, shapes large
// enough to need hundreds of steps (the kept coefficients grow on the way), and shapes that
// run to the most steps.
TEST_F(Dist, BetaFractionKeptStepsMatchFreshOnes) {
    const struct {
        double p, q;
    } shapes[] = {{65.5, 0.5}, {0.5, 65.5}, {4994, 0.5}, {0.5, 4994}, {1.5, 20}, {3.5, 7.25},
                  {5000, 4000}, {4000, 5000}, {0.75, 0.75}, {9988, 1}};
    const double xs[] = {1e-9, 0.0004, 0.01, 0.1, 0.3, 0.45, 0.5, 0.55, 0.7, 0.9, 0.99, 0.999999};
    const auto same = [](double X, double P, double Q) {
        if (!(X < (P + 1.0) / (P + Q + 2.0))) return;  // the fraction's own side only
        const double kept = beta_continued_fraction(X, P, Q);
        const double fresh = beta_continued_fraction_fresh(X, P, Q);
        EXPECT_EQ(std::bit_cast<uint64_t>(kept), std::bit_cast<uint64_t>(fresh))
            << "X = " << X << " shapes " << P << ", " << Q;
    };
    // Each pair in a run of its own, then every pair met after every other one.
    for (const auto& sh : shapes)
        for (const double x : xs) same(x, sh.p, sh.q);
    for (const double x : xs)
        for (const auto& a : shapes)
            for (const auto& b : shapes) {
                same(x, a.p, a.q);
                same(x * 0.5, b.p, b.q);
            }
    // Near the turning point large shapes take hundreds of steps: from few to many and back.
    for (const double x : {0.4, 0.55, 0.5553, 0.4, 0.5555})
        same(x, 5000, 4000);
    // Shapes so large that the fraction stops at its most steps unconverged.
    for (const double x : {0.49999999, 0.3, 0.4999999999})
        same(x, 1e10, 1e10);
}

// pbeta(x, p, q) in R 4.2.2.
TEST_F(Dist, BetaRatioAgainstR) {
    const struct {
        double x, p, q, ratio;
    } cases[] = {
        {0.3, 2, 3, 0.34829999999999989},
        {0.7, 0.5, 0.5, 0.6309898804344547},
        {0.95, 10, 2, 0.89810540885756818},   // P < S X: the swapped series
        {0.01, 1.5, 20, 0.061203714783458998},
    };
    for (const auto& c : cases) {
        double x = c.x;
        EXPECT_NEAR(BETAINC(x, c.p, c.q), c.ratio, 1e-7 * c.ratio) << "x = " << c.x;
        EXPECT_EQ(x, c.x);
    }
    EXPECT_EQ(IER, 0);
}

TEST_F(Dist, BetaEdgesAndErrors) {
    // F = 0 gives the ratio 1 itself; a negative F gives its ratio outside [0, 1] unchanged.
    EXPECT_EQ(FPROBU(0.0, 3, 10), 1.0);
    EXPECT_EQ(FPROBU(-1.0, 2, 10), 10.0 / 8.0);
    EXPECT_EQ(IER, 0);

    // No denominator (or numerator) degrees of freedom: IER 5 and the ratio as result.
    EXPECT_EQ(FPROBU(2.0, 3, 0), 0.0);
    EXPECT_EQ(IER, 5);
    IER = 0;
    EXPECT_EQ(FPROBU(2.0, 0, 10), 1.0);
    EXPECT_EQ(IER, 5);
    IER = 0;
    FPROBU(2.0, std::numeric_limits<double>::quiet_NaN(), 10);
    EXPECT_EQ(IER, 5);

    // BETAINC clamps the caller's X into [0, 1] and returns it.
    IER = 0;
    double x = -0.2;
    EXPECT_EQ(BETAINC(x, 2, 3), 0.0);
    EXPECT_EQ(x, 0.0);
    x = 1.5;
    EXPECT_EQ(BETAINC(x, 2, 3), 1.0);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(IER, 0);
    x = 0.4;
    EXPECT_EQ(BETAINC(x, 2, -1), 0.4);
    EXPECT_EQ(IER, 5);
}

// pchisq(x, nu, lower.tail=FALSE) in R 4.2.2: the exact sums up to 60 degrees of freedom.
TEST_F(Dist, ChiSquareTailAgainstR) {
    const struct {
        double x;
        int32_t nu;
        double upper;
    } cases[] = {
        {3.5, 4, 0.47787834448872407},  {1, 1, 0.31731050786291415},
        {10, 5, 0.075235246146512197},  {30, 20, 0.069853660699409778},
        {50, 59, 0.79177812305339945},  {60, 60, 0.47571698610631991},
        {0.5, 3, 0.91889141165467592},  {3, 2, 0.22313016014842982},
    };
    for (const auto& c : cases) {
        double pr = -1;
        CHIPROB(c.x, c.nu, pr);
        EXPECT_NEAR(pr, c.upper, 2e-7 * c.upper) << "x = " << c.x << " nu = " << c.nu;
    }
}

// Above 60 degrees of freedom the tail is the Wilson-Hilferty approximation: close to R's
// exact pchisq (70, 61: 0.20113458293062586; 150, 120: 0.03307348091130468) only to about
// 1.5e-4, and equal to the approximation itself, computed in Python as
// 0.5 erfc(z / sqrt 2) with z = ((x/nu)^0.3333333432674408 - 1 + c) / sqrt(c), c = 2/(9 nu),
// to the accuracy of the normal tail.
TEST_F(Dist, ChiSquareWilsonHilfertyAbove60) {
    const struct {
        double x;
        int32_t nu;
        double exact, approx;
    } cases[] = {
        {70, 61, 0.20113458293062586, 0.200987642278676},
        {150, 120, 0.03307348091130468, 0.033075274725949136},
    };
    for (const auto& c : cases) {
        double pr = -1;
        CHIPROB(c.x, c.nu, pr);
        EXPECT_NEAR(pr, c.approx, 2e-7 * c.approx) << "nu = " << c.nu;
        EXPECT_NEAR(pr, c.exact, 2e-4) << "nu = " << c.nu;
    }
    double pr = -1;
    CHIPROB(70, 61, pr);
    EXPECT_GT(std::fabs(pr - 0.20113458293062586), 1e-4);  // not the exact sum
}

TEST_F(Dist, ChiSquareEdges) {
    // Two degrees of freedom: exp(-x/2), up to the log-gamma constant (relative 1.6e-8).
    for (double x : {0.3, 3.0, 17.0}) {
        double pr = -1;
        CHIPROB(x, 2, pr);
        EXPECT_NEAR(pr, std::exp(-x / 2), 2e-8 * std::exp(-x / 2)) << "x = " << x;
    }
    // One degree of freedom: exactly twice the upper normal tail of sqrt(x).
    for (double x : {0.3, 3.0, 17.0}) {
        double pr = -1;
        CHIPROB(x, 1, pr);
        EXPECT_EQ(pr, 2 * NORTAIL(std::sqrt(x), 1)) << "x = " << x;
    }
    // Terms below e^-80 are left out: pchisq(200, 2, lower.tail=FALSE) is 3.7e-44 in R.
    double pr = -1;
    CHIPROB(200, 2, pr);
    EXPECT_EQ(pr, 0.0);
    for (const auto& [x, nu] : {std::pair{0.0, 3}, std::pair{-1.0, 3}, std::pair{2.0, 0}, std::pair{2.0, -4}}) {
        pr = -1;
        CHIPROB(x, nu, pr);
        EXPECT_EQ(pr, 1.0) << "x = " << x << " nu = " << nu;
    }
}

// qnorm(p) in R 4.2.2, and the value of the documented iteration computed independently in
// Python (same constants, including the constant term 0.225826846 of L and 0.225837846 of
// the step's polynomial). The second pins the original's result to 1e-12; R's shows how far
// that is from the true quantile: about 1.2e-5 in the centre, more in the far tails.
TEST_F(Dist, NormalQuantileAgainstRAndIteration) {
    const struct {
        double p, qnorm, iteration, tol;
    } cases[] = {
        {0.975, 1.9599639845400536, 1.9599530753412922, 2e-5},
        {0.025, -1.9599639845400538, -1.9599530753412922, 2e-5},
        {0.9, 1.2815515655446008, 1.281541048057069, 2e-5},
        {0.6, 0.25334710313579978, 0.25333387898670645, 2e-5},
        {0.51, 0.025068908258711057, 0.025054712722164096, 2e-5},
        {0.99, 2.3263478740408408, 2.326337823717193, 2e-5},
        {0.999, 3.0902323061678132, 3.0902443523752288, 2e-5},
        {0.9999, 3.7190164854557084, 3.7190826865487066, 1e-4},
        {1e-6, -4.7534243088228987, -4.753665839860175, 5e-4},
    };
    for (const auto& c : cases) {
        double z = 99;
        NORMINV(z, c.p);
        EXPECT_NEAR(z, c.iteration, 1e-12) << "p = " << c.p;
        EXPECT_NEAR(z, c.qnorm, c.tol) << "p = " << c.p;
    }
}

// Lower tails below 2^-20, down to the smallest positive double: qnorm(p) in R 4.2.2, and
// the root of the documented equation written as ln(H L(H)) - D^2 - ln(p 1.77245384) = 0,
// z = -1.414213562 D, found in Python with mpmath at 50 digits. The root is met to 1e-12
// (before, 1 - p lost p's digits and the iteration stopped short at -8.93 for every p below
// 5.6e-17); R's values show the approximation's own error out there (at most 2.2e-4 relative).
TEST_F(Dist, NormalQuantileOfTinyTails) {
    const struct {
        double p, qnorm, root;
    } cases[] = {
        {1e-10, -6.3613409024040557, -6.3620299168560724634},
        {5e-17, -8.3047854251941118, -8.3061435746088750123},
        {1e-20, -9.2623400897984052, -9.2640291070067327266},
        {1e-100, -21.273453560965319, -21.277370339659048598},
        {1e-300, -37.047096299361201, -37.051086074602488711},
        {std::numeric_limits<double>::denorm_min(), -38.467405617144337, -38.471360020668900476},
    };
    for (const auto& c : cases) {
        double z = 99;
        NORMINV(z, c.p);
        EXPECT_NEAR(z, c.root, 1e-12) << "p = " << c.p;
        EXPECT_NEAR(z, c.qnorm, 2.5e-4 * std::fabs(c.qnorm)) << "p = " << c.p;
    }
}

// The quantile increases with p over the whole lower half: strictly along a grid of p from
// 1e-323 to 0.49 (before, every p below 5.6e-17 gave the same -8.93), and without a step
// back across 2^-54 (below which 1 - p is 1) and 2^-20 (where the tail starts to be taken
// from p itself), probed value by value.
TEST_F(Dist, NormalQuantileIncreasesWithP) {
    auto quantile = [](double p) {
        double z = 99;
        NORMINV(z, p);
        return z;
    };
    double last = quantile(0.0), last_p = 0.0;
    for (int k = 0; k <= 4000; ++k) {
        const double p = std::pow(10.0, -323.0 + k * (323.0 - 0.31) / 4000);
        if (p == last_p) continue;  // subnormal grid points that round to one value
        last_p = p;
        const double z = quantile(p);
        ASSERT_TRUE(std::isfinite(z)) << "p = " << p;
        ASSERT_GT(z, last) << "p = " << p;
        last = z;
    }
    EXPECT_LT(last, 0.0);
    for (double edge : {0x1p-54, 0x1p-20}) {
        double p = edge;
        for (int k = 0; k < 20; ++k) p = std::nextafter(p, 0.0);
        last = quantile(p);
        for (int k = 0; k < 40; ++k) {
            p = std::nextafter(p, 1.0);
            const double z = quantile(p);
            ASSERT_GE(z, last) << "p = " << p;
            last = z;
        }
    }
}

TEST_F(Dist, NormalQuantileEdges) {
    double z = 99;
    NORMINV(z, 0.5);
    EXPECT_EQ(z, 0.0);
    EXPECT_FALSE(std::signbit(z));
    double hi = 0, lo = 0;
    NORMINV(hi, 0.975);
    NORMINV(lo, 0.025);
    EXPECT_NEAR(hi, 1.96, 1e-4);
    EXPECT_EQ(lo, -hi);

    // No finite quantile: the limits at 0 and 1, not-a-number outside [0, 1].
    NORMINV(z, 1.0);
    EXPECT_EQ(z, std::numeric_limits<double>::infinity());
    NORMINV(z, 0.0);
    EXPECT_EQ(z, -std::numeric_limits<double>::infinity());
    for (double p : {1.5, 100.0, -0.1, std::numeric_limits<double>::quiet_NaN()}) {
        z = 0;
        NORMINV(z, p);
        EXPECT_TRUE(std::isnan(z)) << "p = " << p;
    }
    EXPECT_EQ(IER, 0);
}

}  // namespace
}  // namespace qbx
