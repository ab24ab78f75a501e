// Least squares of the joint identification of several inputs, and the Dickey-Fuller ratio of
// its residuals, against numpy and statsmodels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "estimation/lag_regression.h"

namespace {

using qbx::dickey_fuller_ratio;
using qbx::lag_regression;
using qbx::LagRegression;

const std::vector<double> kX1 = {1.0, 2.0, 0.5, 3.0, 2.5, 4.0, 3.5, 5.0, 4.0, 6.5};
const std::vector<double> kX2 = {0.3, -0.2, 0.8, 0.1, -0.5, 0.9, 0.4, -0.1, 0.7, 0.2};
const std::vector<double> kY = {2.1, 3.9, 2.2, 6.3, 4.6, 8.9, 7.4, 9.8, 8.9, 13.1};

// numpy: A = [1 x1 x2]; c = lstsq(A, y); r = y - A c; se = sqrt(r'r / 7 diag(inv(A'A)));
// statsmodels: adfuller(r, maxlag=0, regression="n", autolag=None)[0] = -3.868955134503898.
TEST(LagRegression, MatchesLeastSquaresAndTheDickeyFullerRatio) {
    const LagRegression f = lag_regression({kX1, kX2}, kY);
    ASSERT_TRUE(f.fitted());
    EXPECT_NEAR(f.coef[0], 1.95991824, 1e-7);
    EXPECT_NEAR(f.coef[1], 1.0907563, 1e-7);
    EXPECT_NEAR(f.se[0], 0.03250663, 1e-7);
    EXPECT_NEAR(f.se[1], 0.12953731, 1e-7);
    ASSERT_EQ(f.resid.size(), kY.size());
    EXPECT_NEAR(f.resid[0], -0.35181012945718715, 1e-9);
    EXPECT_NEAR(f.resid[9], -0.022284805814221542, 1e-9);
    EXPECT_NEAR(dickey_fuller_ratio(f.resid), -3.868955134503898, 1e-9);
    // The same fit on data 1e6 times larger (the output) and 1e-3 times (an input): the
    // ratios and the residuals' shape do not depend on the units.
    std::vector<double> y6(kY), x3(kX2);
    for (double& v : y6) v *= 1e6;
    for (double& v : x3) v *= 1e-3;
    const LagRegression g = lag_regression({kX1, x3}, y6);
    ASSERT_TRUE(g.fitted());
    EXPECT_NEAR(g.coef[1] / g.se[1], f.coef[1] / f.se[1], 1e-7);
    EXPECT_NEAR(dickey_fuller_ratio(g.resid), -3.868955134503898, 1e-7);
}

// No fit where none can be made: too few rows for the columns, a constant column, a column that
// repeats another; and no ratio from too short or flat residuals.
TEST(LagRegression, RefusesWhatCannotBeFitted) {
    const std::vector<double> flat(10, 2.0);
    std::vector<double> twice(kX1);
    for (double& v : twice) v = 2.0 * v + 1.0;
    EXPECT_FALSE(lag_regression({kX1, kX2}, {1.0, 2.0, 3.0, 4.0}).fitted());
    EXPECT_FALSE(lag_regression({kX1, flat}, kY).fitted());
    EXPECT_FALSE(lag_regression({kX1, twice}, kY).fitted());
    EXPECT_FALSE(lag_regression({{1.0, 2.0}}, kY).fitted());
    EXPECT_EQ(dickey_fuller_ratio({1.0, -1.0}), 0.0);
    EXPECT_EQ(dickey_fuller_ratio(std::vector<double>(8, 0.0)), 0.0);
}

}  // namespace

namespace {

// Forward selection on a fixture of its own: y = 3 a(t) - 2 b(t) + a little noise, offered a, b
// and two columns of other numbers, fixed one column c. a and b enter (a first, the larger
// ratio), the others do not; each ratio equals that of lag_regression with the column added
// last; the fit and residuals are those of lag_regression on c, a, b.
TEST(LagRegression, ForwardSelectionEntersTheColumnsThatAct) {
    const std::vector<double> a = {0.5, -1.2, 0.3, 2.0, -0.7, 1.1, -1.5, 0.9, 0.2, -0.4, 1.6, -0.9, 0.0, 0.8, -1.1};
    const std::vector<double> b = {1.0, 0.4, -0.6, 0.2, 1.3, -1.0, 0.7, -0.3, 0.9, -1.4, 0.1, 0.6, -0.8, 1.2, -0.2};
    const std::vector<double> o1 = {0.3, 0.1, -0.2, 0.4, -0.1, 0.2, 0.0, -0.3, 0.5, 0.1, -0.4, 0.2, 0.3, -0.2, 0.1};
    const std::vector<double> o2 = {2.0, 1.0, 3.0, 2.5, 1.5, 2.2, 3.1, 1.8, 2.6, 2.9, 1.2, 2.4, 1.7, 2.1, 2.8};
    const std::vector<double> c = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const std::vector<double> noise = {0.05, -0.03, 0.02, -0.04, 0.01, 0.03, -0.02, 0.04, -0.05, 0.02,
                                       -0.01, 0.03, -0.03, 0.01, 0.02};
    std::vector<double> y(a.size());
    for (size_t t = 0; t < y.size(); ++t) y[t] = 1.0 + 3.0 * a[t] - 2.0 * b[t] + noise[t];
    const qbx::LagSelection s = qbx::forward_selection({c}, {o1, a, o2, b}, y, 3.0);
    ASSERT_EQ(s.chosen, (std::vector<size_t>{1, 3}));
    const LagRegression all = lag_regression({c, a, b}, y);
    ASSERT_TRUE(s.fit.fitted());
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(s.fit.coef[k], all.coef[k], 1e-12);
    for (size_t t = 0; t < y.size(); ++t) EXPECT_NEAR(s.resid[t], all.resid[t], 1e-9);
    EXPECT_NEAR(s.t[1], all.coef[1] / all.se[1], 1e-9);
    EXPECT_NEAR(s.t[3], -all.coef[2] / all.se[2], 1e-9);
    for (const size_t k : {size_t{0}, size_t{2}}) {
        const LagRegression last = lag_regression({c, a, b, k == 0 ? o1 : o2}, y);
        EXPECT_NEAR(s.t[k], std::fabs(last.coef[3] / last.se[3]), 1e-8);
        EXPECT_LT(s.t[k], 3.0);
    }
    // Nothing passes an entry of 1e6.
    EXPECT_TRUE(qbx::forward_selection({c}, {o1, a, o2, b}, y, 1e6).chosen.empty());
}

}  // namespace
