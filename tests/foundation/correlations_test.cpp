// Sample autocorrelations, covariances, cross-correlations and partial autocorrelations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/correlations.h"
#include "foundation/trace.h"
#include "test_support.h"

namespace qbx {
namespace {

// Wraps a vector's storage and size as an FVec so tests can pass plain vectors; the tests read
// results back from the same vectors, so writes through vec land in them.
FVec<double> vec(std::vector<double>& v) { return FVec<double>(v.data(), static_cast<long>(v.size())); }
FVec<const double> cvec(const std::vector<double>& v) {
    return FVec<const double>(v.data(), static_cast<long>(v.size()));
}

double mean(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}
// The tests pass this as SSCCOR's variance, so a lag-k autocorrelation comes out as the lag-k
// covariance over it, the factor 1/vx used further down.
double var(const std::vector<double>& v) {  // divisor N - 1, as the callers pass it
    const double m = mean(v);
    double s = 0.0;
    for (double x : v) s += (x - m) * (x - m);
    return s / static_cast<double>(v.size() - 1);
}

// A fixed pair of short trending series.
const std::vector<double> kX = {4.1, 5.3, 3.8, 6.2, 7.0, 5.9, 6.8, 8.1, 7.4, 9.0,
                                8.2, 7.7, 9.5, 10.3, 9.1, 11.0, 10.2, 12.4, 11.8, 12.9};
// Paired with kX for the cross statistics; both hold 20 values, matching the N of 20 passed below.
const std::vector<double> kY = {2.0, 1.5, 3.1, 2.8, 4.0, 3.3, 5.2, 4.1, 4.9, 6.0,
                                5.1, 6.6, 5.9, 7.3, 6.4, 8.0, 7.1, 8.8, 9.4, 8.7};

class CorrelationsTest : public testing::EngineTest {};

TEST_F(CorrelationsTest, XcovsumSumsLaggedProductsAboutTheMeans) {
    // Lag 2 of kX with itself, by the definition.
    const double m = mean(kX);
    double want = 0.0;
    // 18 products, pairing kX[t] with kX[t + 2] for t = 0..17.
    for (std::size_t t = 0; t + 2 < kX.size(); ++t) want += (kX[t] - m) * (kX[t + 2] - m);
    double sum = -1.0, cov = -1.0;
    // Starting Y at element 3 (1-based) pairs X(t) with X(t + 2); 18 pairs, with N = 20 giving the
    // divisor N - 1 = 19.
    XCOVSUM(cvec(kX), m, cvec(kX).from(3), m, 18, 20, sum, cov);
    EXPECT_NEAR(sum, want, 1e-12);
    EXPECT_NEAR(cov, want / 19.0, 1e-12);

    // Zero pairs give a zero sum and a zero covariance.
    XCOVSUM(cvec(kX), m, cvec(kX), m, 0, 20, sum, cov);
    EXPECT_EQ(sum, 0.0);
    EXPECT_EQ(cov, 0.0);
    // One observation: no divisor N - 1, a zero covariance rather than a division by zero.
    XCOVSUM(cvec(kX), 3.0, cvec(kX), 4.0, 1, 1, sum, cov);
    // With one pair the sum is (4.1 - 3.0)(4.1 - 4.0) = 1.1 * 0.1.
    EXPECT_DOUBLE_EQ(sum, (4.1 - 3.0) * (4.1 - 4.0));
    EXPECT_EQ(cov, 0.0);
}

TEST_F(CorrelationsTest, AutocorrelationsAndPartialsAgreeWithR) {
    // Rscript -e 'x<-c(4.1,5.3,3.8,6.2,7.0,5.9,6.8,8.1,7.4,9.0,8.2,7.7,9.5,10.3,9.1,11.0,10.2,
    //   12.4,11.8,12.9); options(digits=15); print(acf(x,plot=F,lag.max=8)$acf[2:9]);
    //   print(pacf(x,plot=F,lag.max=8)$acf); r<-acf(x,plot=F,lag.max=8)$acf[2:9];
    //   print(sqrt((1+2*cumsum(c(0,r[1:7]^2)))/20))'
    const std::vector<double> acf = {0.7209293955060420,  0.6355178214658296, 0.4408446285382125,
                                     0.3379214769931979,  0.2335816931066209, 0.1596918054748221,
                                     -0.0212654607327223, -0.0511088612662691};
    const std::vector<double> pacf = {0.72092939550604196,  0.24107448816780006, -0.17832451074242214,
                                      -0.02028381364267346, 0.00780625379553256, -0.02247324365482041,
                                      -0.29039848739883017, 0.07733345198669338};
    const std::vector<double> bartlett = {0.223606797749979, 0.319333554971085, 0.377309169608344,
                                          0.402239491002111, 0.416191903552873, 0.422695802343032,
                                          0.425701642693566, 0.425754754023978};
    std::vector<double> R(8, 0.0), SE(8, 0.0), P(8, 0.0), W(16, 0.0);
    // Kind 1 gives autocorrelations from lag 1 and Bartlett errors sqrt((1 + 2 * sum of r(j)**2
    // for j < k) / N); at lag 1 that is sqrt(1/20) = 0.223607.
    SSCCOR(1, cvec(kX), cvec(kX), 20, 8, mean(kX), var(kX), mean(kX), var(kX), vec(R), vec(SE));
    int32_t nlag = 8;
    // The first argument is MAXK; at 20 it does not cut the eight lags, so nlag comes back
    // unchanged.
    SSPCOR(20, nlag, cvec(R), vec(P), vec(W));
    EXPECT_EQ(nlag, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(R[i], acf[i], 1e-12) << "acf lag " << i + 1;
        EXPECT_NEAR(SE[i], bartlett[i], 1e-12) << "se lag " << i + 1;
        EXPECT_NEAR(P[i], pacf[i], 1e-12) << "pacf lag " << i + 1;
    }
    EXPECT_EQ(IER, 0);
    // A trace depth back at 0 shows each trace entry made during the calls was left again.
    EXPECT_EQ(TRACESTK.ITDEP, 0);
}

TEST_F(CorrelationsTest, CovariancesAndCrossCorrelationsStartAtLagZeroWithXLeading) {
    // Rscript -e 'x<-...; y<-c(2.0,1.5,3.1,2.8,4.0,3.3,5.2,4.1,4.9,6.0,5.1,6.6,5.9,7.3,6.4,8.0,
    //   7.1,8.8,9.4,8.7); options(digits=15);
    //   print(acf(x,type="covariance",plot=F,lag.max=3)$acf*20/19);
    //   print(ccf(x,y,type="covariance",plot=F,lag.max=2)$acf*20/19); print(ccf(x,y,plot=F,lag.max=4)$acf)'
    // R's ccf at lag -k pairs x(t) with y(t + k), the routine's lag k.
    const std::vector<double> autocov = {6.83607894736842, 4.92833026315790, 4.34445000000000, 3.01364868421053};
    const std::vector<double> crosscov = {5.67805263157895, 4.61453421052631, 3.72214736842105};
    const std::vector<double> crosscor = {0.938308657092849, 0.762560278872215, 0.615091709319652,
                                          0.458769120014944, 0.316862579569940};
    const double mx = mean(kX), vx = var(kX), my = mean(kY), vy = var(kY);

    std::vector<double> R(4, 0.0), SE(4, -5.0);
    SSCCOR(2, cvec(kX), cvec(kX), 20, 4, mx, vx, mx, vx, vec(R), vec(SE));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(R[i], autocov[i], 1e-12) << "lag " << i;
    // SE was filled with -5 beforehand, so unchanged entries show kind 2 never writes it.
    EXPECT_EQ(SE, std::vector<double>(4, -5.0));  // covariances carry no standard errors

    std::vector<double> C(3, 0.0), SC(3, -5.0);
    SSCCOR(2, cvec(kX), cvec(kY), 20, 3, mx, vx, my, vy, vec(C), vec(SC));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(C[i], crosscov[i], 1e-12) << "lag " << i;

    std::vector<double> X(5, 0.0), SX(5, 0.0);
    // Kind 3 starts at lag 0 with X leading; its error at lag k is 1/sqrt(N - k), the count of
    // pairs.
    SSCCOR(3, cvec(kX), cvec(kY), 20, 5, mx, vx, my, vy, vec(X), vec(SX));
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(X[i], crosscor[i], 1e-12) << "lag " << i;
        EXPECT_NEAR(SX[i], 1.0 / std::sqrt(20.0 - i), 1e-7) << "lag " << i;
    }
}

TEST_F(CorrelationsTest, BartlettErrorsOfAStraightLine) {
    // 1..10: lag-1 products about the mean over the full sum of squares, 57.75 / 82.5 = 0.7.
    std::vector<double> x;
    for (int i = 1; i <= 10; ++i) x.push_back(i);
    std::vector<double> R(2, 0.0), SE(2, 0.0);
    // 82.5/9 is the sum of squares of 1..10 about 5.5 over N - 1, so correlations divide by the
    // full 82.5.
    SSCCOR(1, cvec(x), cvec(x), 10, 2, 5.5, 82.5 / 9.0, 5.5, 82.5 / 9.0, vec(R), vec(SE));
    EXPECT_NEAR(R[0], 0.7, 1e-14);
    EXPECT_NEAR(SE[0], std::sqrt(0.1), 1e-14);
    // Lag 2's error adds the square of lag 1's correlation: sqrt((1 + 2 * 0.49) / 10).
    EXPECT_NEAR(SE[1], std::sqrt((1.0 + 2.0 * 0.49) / 10.0), 1e-14);
}

TEST_F(CorrelationsTest, CrossCorrelationErrorsUseTheSinglePrecisionRootOfThePairCount) {
    std::vector<double> x(50), y(50);
    for (int t = 0; t < 50; ++t) {
        x[t] = std::sin(0.7 * t);
        y[t] = std::cos(0.3 * t);
    }
    std::vector<double> R(5, 0.0), SE(5, 0.0);
    SSCCOR(3, cvec(x), cvec(y), 50, 5, mean(x), var(x), mean(y), var(y), vec(R), vec(SE));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(SE[i], 1.0 / static_cast<double>(std::sqrt(static_cast<float>(50 - i)))) << "lag " << i;
    EXPECT_NEAR(SE[0], 1.0 / std::sqrt(50.0), 1e-8);
    EXPECT_NEAR(SE[4], 1.0 / std::sqrt(46.0), 1e-8);
}

TEST_F(CorrelationsTest, ADegenerateSeriesLeavesTheStatisticsAndGivesWhiteNoiseErrors) {
    const std::vector<double> flat(100, 3.0);
    struct Case { int32_t kind; double xvar; int32_t n; double se; };
    // n = 100 gives errors 1/sqrt(100) = 0.1 and n = 25 gives 0.2; a variance as small as 1e-31 is
    // treated like zero or a negative one.
    for (const Case c : {Case{1, 0.0, 100, 0.1}, Case{2, 0.0, 100, 0.1}, Case{3, 0.0, 100, 0.1},
                         Case{1, -2.0, 100, 0.1}, Case{1, 0.0, 0, 1e-6}, Case{3, 1e-31, 25, 0.2}}) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " xvar " << c.xvar << " n " << c.n);
        std::vector<double> R(10, 42.0), SE(10, 0.0);
        SSCCOR(c.kind, cvec(flat), cvec(flat), c.n, 10, 3.0, c.xvar, 3.0, c.xvar, vec(R), vec(SE));
        // R is left at 42 in each case: only the errors are written.
        EXPECT_EQ(R, std::vector<double>(10, 42.0));
        for (double s : SE) EXPECT_NEAR(s, c.se, 1e-15);
    }
    // A degenerate Y stops a cross-correlation with nothing set.
    std::vector<double> R(3, 42.0), SE(3, 7.0);
    // Unlike a degenerate X, a zero variance of Y writes neither R nor SE.
    SSCCOR(3, cvec(kX), cvec(flat), 20, 3, mean(kX), var(kX), 3.0, 0.0, vec(R), vec(SE));
    EXPECT_EQ(R, std::vector<double>(3, 42.0));
    EXPECT_EQ(SE, std::vector<double>(3, 7.0));
    // Nothing at all without lags, or for a statistic that does not exist.
    for (const int32_t kind : {1, 0, 4}) {
        // Kind 1 is tried with no lags; kinds 0 and 4 with three lags, and none of them writes
        // anything.
        SSCCOR(kind, cvec(kX), cvec(kX), 20, kind == 1 ? 0 : 3, mean(kX), var(kX), mean(kX), var(kX), vec(R),
               vec(SE));
        EXPECT_EQ(R, std::vector<double>(3, 42.0));
        EXPECT_EQ(SE, std::vector<double>(3, 7.0));
    }
}

TEST_F(CorrelationsTest, LagsBeyondTheSeriesKeepTheirPreviousContent) {
    // N = 4, lags 1..6: lags 4..6 have no pair.
    const std::vector<double> x = {1.0, 3.0, 2.0, 6.0};
    std::vector<double> R(6, 9.0), SE(6, 0.0);
    // The divisor 14 is the variance 14/3 times N - 1 = 3, the sum of squares about 3.
    SSCCOR(1, cvec(x), cvec(x), 4, 6, 3.0, 14.0 / 3.0, 3.0, 14.0 / 3.0, vec(R), vec(SE));
    // Lag products about 3: (-2)(0) + (0)(-1) + (-1)(3) = -3; lag 2: (-2)(-1) + 0*3 = 2; lag 3: -6.
    EXPECT_NEAR(R[0], -3.0 / 14.0, 1e-15);
    EXPECT_NEAR(R[1], 2.0 / 14.0, 1e-15);
    EXPECT_NEAR(R[2], -6.0 / 14.0, 1e-15);
    // Kind 1 starts at lag 1, so R[3..5] are lags 4..6, for which four values give no pair.
    for (int i = 3; i < 6; ++i) EXPECT_EQ(R[i], 9.0) << "lag " << i + 1;

    std::vector<double> C(6, 9.0), SC(6, 0.0);
    SSCCOR(2, cvec(x), cvec(x), 4, 6, 3.0, 14.0 / 3.0, 3.0, 14.0 / 3.0, vec(C), vec(SC));
    // Kind 2 starts at lag 0, so C[0] is the sum of squares over N - 1, 14/3, and only lags 4 and
    // 5 (C[4], C[5]) have no pair.
    EXPECT_NEAR(C[0], 14.0 / 3.0, 1e-15);
    EXPECT_EQ(C[4], 9.0);
    EXPECT_EQ(C[5], 9.0);
}

TEST_F(CorrelationsTest, PartialsStopWhereTheRecursionIsSingularAndAtMaxk) {
    // A first autocorrelation of 1 makes the recursion singular; the expected output keeps 1.0 and
    // 0.8 in the first two places and zeros after.
    std::vector<double> R = {1.0, 0.8, 0.6, 0.4, 0.2}, P(5, 5.0), W(10, 0.0);
    int32_t nlag = 5;
    SSPCOR(10, nlag, cvec(R), vec(P), vec(W));
    EXPECT_EQ(P, (std::vector<double>{1.0, 0.8, 0.0, 0.0, 0.0}));

    // An AR(1) pattern 0.5^k: the second and later partials vanish; only MAXK of them are made.
    std::vector<double> A(10), Q(10, 7.0), V(20, 0.0);
    // A[k] = 0.5**(k + 1), the autocorrelations of a first-order process with coefficient 0.5.
    for (int k = 0; k < 10; ++k) A[k] = std::pow(0.5, k + 1);
    nlag = 10;
    // MAXK of 5 cuts nlag from 10 to 5, and Q[5..9] keep their 7.
    SSPCOR(5, nlag, cvec(A), vec(Q), vec(V));
    EXPECT_EQ(nlag, 5);
    EXPECT_DOUBLE_EQ(Q[0], 0.5);
    for (int k = 1; k < 5; ++k) EXPECT_NEAR(Q[k], 0.0, 1e-15) << "lag " << k + 1;
    for (int k = 5; k < 10; ++k) EXPECT_EQ(Q[k], 7.0) << "lag " << k + 1;

    // One lag: the partial is the autocorrelation, whatever MAXK says.
    std::vector<double> one = {0.3}, P1(1, 0.0), W1(2, 0.0);
    nlag = 1;
    // MAXK 0 neither stops the single lag nor lowers nlag below 1.
    SSPCOR(0, nlag, cvec(one), vec(P1), vec(W1));
    EXPECT_EQ(P1[0], 0.3);
    EXPECT_EQ(nlag, 1);
}

// Every lag's covariance is XCOVSUM's for that lag, to the last bit, however many lags are
// asked and whichever of them have no pair (lags are summed several at a time), for the
// autocovariances from lag 0 and the autocorrelations and cross-correlations from lag 1.
TEST_F(CorrelationsTest, EveryLagIsXcovsumsOwnSum) {
    const double mx = mean(kX), vx = var(kX), my = mean(kY), vy = var(kY);
    for (int32_t kind = 1; kind <= 3; ++kind)
        for (int32_t n : {1, 2, 3, 4, 5, 7, 20})
            for (int32_t nlag = 1; nlag <= 24; ++nlag) {
                std::vector<double> R(static_cast<std::size_t>(nlag), -9.0), SE(static_cast<std::size_t>(nlag), 0.0);
                SSCCOR(kind, cvec(kX), cvec(kY), n, nlag, mx, vx, my, vy, vec(R), vec(SE));
                // Autocorrelations start at lag 1; covariances and cross-correlations at lag 0.
                const int32_t first = kind == 1 ? 1 : 0;
                // Correlations divide the covariance by vx, cross-correlations by sqrt(vx) *
                // sqrt(vy), and covariances are taken as they are.
                const double c = kind == 1 ? 1.0 / vx : kind == 3 ? 1.0 / (std::sqrt(vx) * std::sqrt(vy)) : 1.0;
                for (int32_t i = 1; i <= nlag; ++i) {
                    const int32_t k = first + i - 1;
                    double want = -9.0;
                    // A lag with no pair (n - k below 1) must keep the -9 written before the call.
                    if (n - k >= 1) {
                        double sum = 0.0, cov = 0.0;
                        // Starting Y at element 1 + k pairs X(t) with Y(t + k); n - k pairs with a
                        // divisor based on n, e.g. n = 20, k = 2 gives 18 pairs over 19.
                        XCOVSUM(cvec(kX), mx, cvec(kY).from(1 + k), my, n - k, n, sum, cov);
                        want = kind == 2 ? cov : c * cov;
                    }
                    // ASSERT_EQ asks for bit-for-bit equality and stops the whole sweep at the
                    // first lag that differs.
                    ASSERT_EQ(R[static_cast<std::size_t>(i - 1)], want)
                        << "kind " << kind << ", " << n << " values, lag " << k << " of " << nlag;
                }
            }
}

}  // namespace
}  // namespace qbx
