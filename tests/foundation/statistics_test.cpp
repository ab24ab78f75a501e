// Descriptive statistics and small matrix inversion, against hand computations and closed
// forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "run/records.h"
#include "runtime/farray.h"

namespace qbx {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

FVec<double> vec(std::vector<double>& v) { return FVec<double>(v.data(), static_cast<long>(v.size())); }
FVec<const double> cvec(const std::vector<double>& v) {
    return FVec<const double>(v.data(), static_cast<long>(v.size()));
}
FVec<int32_t> ivec(std::vector<int32_t>& v) { return FVec<int32_t>(v.data(), static_cast<long>(v.size())); }

class Stat : public ::testing::Test {
protected:
    void SetUp() override { IER = 0; }
};

TEST_F(Stat, Mean) {
    const std::vector<double> x{1.5, 2.5, -1.0, 5.0};
    double xm = 0;
    XMEAN(cvec(x), 4, xm);
    EXPECT_EQ(xm, 2.0);
    XMEAN(cvec(x), 2, xm);
    EXPECT_EQ(xm, 2.0);
    XMEAN(cvec(x), 0, xm);  // no values: 0 / 0
    EXPECT_TRUE(std::isnan(xm));
}

TEST_F(Stat, SumOfSquares) {
    const std::vector<double> x{1, 2, 3};
    const struct {
        int32_t mode, div;
        double xm, ss, var;
    } cases[] = {
        {1, 2, 2, 2, 1},   // about the mean
        {0, 2, 2, 14, 7},  // about zero
        {1, 3, 2, 2, 2.0 / 3},
    };
    for (const auto& c : cases) {
        double xm = -1, ss = -1, var = -1;
        SUMSQ(cvec(x), c.mode, 3, c.div, xm, ss, var);
        EXPECT_EQ(xm, c.xm) << "mode " << c.mode;
        EXPECT_EQ(ss, c.ss) << "mode " << c.mode;
        EXPECT_EQ(var, c.var) << "mode " << c.mode;
    }
    // DIV = 0 or N = 0: mean and sum of squares 0, VAR untouched.
    for (const auto& [n, div] : {std::pair{3, 0}, std::pair{0, 2}}) {
        double xm = -1, ss = -1, var = -1;
        SUMSQ(cvec(x), 1, n, div, xm, ss, var);
        EXPECT_EQ(xm, 0.0);
        EXPECT_EQ(ss, 0.0);
        EXPECT_EQ(var, -1.0);
    }
    EXPECT_EQ(IER, 0);
}

// About the mean, values far from 0 keep their spread: the sum of squares less the squared sum
// over N cancels to 0 here. References from numpy:
//   /usr/bin/python3 -c "import numpy as np; a=np.array(X); print(((a-a.mean())**2).sum())"
TEST_F(Stat, SumOfSquaresFarFromZero) {
    const struct {
        std::vector<double> x;
        double xm, ss;
    } cases[] = {
        {{1e8 + 1, 1e8 + 2, 1e8 + 3}, 1e8 + 2, 2.0},
        {{1e9 + 0.5, 1e9 + 1.5, 1e9 + 2.5, 1e9 + 3.5}, 1e9 + 2, 5.0},
        {{-3e7 + 0.25, -3e7 + 0.5, -3e7 + 0.75}, -3e7 + 0.5, 0.125},
    };
    for (const auto& c : cases) {
        const auto n = static_cast<int32_t>(c.x.size());
        double xm = -1, ss = -1, var = -1;
        SUMSQ(cvec(c.x), 1, n, n - 1, xm, ss, var);
        EXPECT_EQ(xm, c.xm) << "first value " << c.x[0];
        EXPECT_EQ(ss, c.ss) << "first value " << c.x[0];
        EXPECT_EQ(var, c.ss / (n - 1)) << "first value " << c.x[0];
        testing_hooks::sumsq_guarded(cvec(c.x), 1, n, n - 1, xm, ss, var);
        EXPECT_EQ(ss, c.ss) << "guarded road, first value " << c.x[0];
    }
    EXPECT_EQ(IER, 0);
}

// A value above 1e100 in magnitude stops the sums with IER 28 and the partial sums of the
// values before it; exactly 1e100 is still summed.
TEST_F(Stat, SumOfSquaresOverflowGuard) {
    const struct {
        std::vector<double> x;
        int32_t ier;
        double xm, ss;
    } cases[] = {
        {{1, 2, 1e101, 4}, 28, 3, 5},
        {{-1e101, 2, 3}, 28, 0, 0},
        {{1, -2, -1e101}, 28, -1, 5},
        {{1e100, 0}, 0, 1e100 / 2, 1e100 * 1e100},
    };
    for (const auto& c : cases) {
        IER = 0;
        double xm = -1, ss = -1, var = -7;
        SUMSQ(cvec(c.x), 0, static_cast<int32_t>(c.x.size()), 1, xm, ss, var);
        EXPECT_EQ(IER, c.ier) << "first value " << c.x[0];
        EXPECT_EQ(xm, c.xm) << "first value " << c.x[0];
        EXPECT_EQ(ss, c.ss) << "first value " << c.x[0];
        if (c.ier != 0) {
            EXPECT_EQ(var, -7.0);
        }
    }
}

TEST_F(Stat, SortWithPermutation) {
    struct Case {
        std::vector<double> x;
        std::vector<double> sorted;
        std::vector<int32_t> ix;
    };
    const Case cases[] = {
        {{3, 1, 2}, {1, 2, 3}, {2, 3, 1}},
        {{5, 5, 5}, {5, 5, 5}, {3, 2, 1}},        // equal values change places
        {{2, 1, 2}, {1, 2, 2}, {2, 3, 1}},
        {{4}, {4}, {1}},
    };
    for (const auto& c : cases) {
        std::vector<double> x = c.x;
        std::vector<int32_t> ix(x.size(), 0);
        SORTIX(vec(x), ivec(ix), static_cast<int32_t>(x.size()));
        EXPECT_EQ(x, c.sorted);
        EXPECT_EQ(ix, c.ix);
    }
}

// A not-a-number is never exchanged by a comparison it takes part in: in (2, NaN, 1) only
// the first and last values change places, so the NaN stays in the middle.
TEST_F(Stat, SortLeavesNaNInPlace) {
    std::vector<double> x{2, NaN, 1};
    std::vector<int32_t> ix(3, 0);
    SORTIX(vec(x), ivec(ix), 3);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_TRUE(std::isnan(x[1]));
    EXPECT_EQ(x[2], 2.0);
    EXPECT_EQ(ix, (std::vector<int32_t>{3, 2, 1}));
}

TEST_F(Stat, SortMatchesStandardSort) {
    std::vector<double> x;
    for (int k = 0; k < 40; ++k) x.push_back(std::fmod(k * 37.0, 23.0) - 11.5);
    const std::vector<double> orig = x;
    std::vector<int32_t> ix(x.size(), 0);
    SORTIX(vec(x), ivec(ix), static_cast<int32_t>(x.size()));
    std::vector<double> expect = orig;
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(x, expect);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(orig[static_cast<std::size_t>(ix[i] - 1)], x[i]);
}

// Storage of an n x n matrix (rows given) with leading dimension lda, padded with a marker.
std::vector<double> colmajor(const std::vector<std::vector<double>>& rows, int lda, double pad = -999) {
    const std::size_t n = rows.size();
    const std::size_t cols = rows[0].size();
    std::vector<double> a(static_cast<std::size_t>(lda) * cols, pad);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < cols; ++j) a[i + j * static_cast<std::size_t>(lda)] = rows[i][j];
    return a;
}

// The 2x2 case of the normal equations, stored with leading dimension 3: the inverse
// (3/8, -1/4; -1/4, 1/2), DET = 4 x 2 (the second pivot after elimination is 2), the
// solution of (4 2; 2 3) s = (1, 1) is (1/8, 1/4) and of s = (2, 0) is (3/4, -1/2); the
// padding row is untouched.
TEST_F(Stat, GaussJordanInverseAndSolutions) {
    std::vector<double> a = colmajor({{4, 2}, {2, 3}, {-999, -999}}, 3);
    std::vector<double> b = colmajor({{1, 2}, {1, 0}, {-999, -999}}, 3);
    double det = 0;
    int32_t ising = -1;
    GJINV(3, vec(a), 2, vec(b), 2, det, ising);
    EXPECT_EQ(det, 8.0);
    EXPECT_EQ(ising, 0);
    EXPECT_EQ(a, colmajor({{0.375, -0.25}, {-0.25, 0.5}, {-999, -999}}, 3));
    EXPECT_EQ(b, colmajor({{0.125, 0.75}, {0.25, -0.5}, {-999, -999}}, 3));

    // 3x3: (2 -1 0; -1 2 -1; 0 -1 2) has pivots 2, 3/2, 4/3 and the inverse
    // (3 2 1; 2 4 2; 1 2 3) / 4. The six-argument form gives the same result.
    std::vector<double> m = colmajor({{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}}, 3);
    std::vector<double> none;
    GJINV(3, vec(m), 3, vec(none), 0, det);
    EXPECT_NEAR(det, 4.0, 1e-15);
    const std::vector<double> inv = colmajor({{0.75, 0.5, 0.25}, {0.5, 1, 0.5}, {0.25, 0.5, 0.75}}, 3);
    for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(m[k], inv[k], 1e-15) << "element " << k;
}

// Failed inversions: DET tells what the pivots were, the flag tells the caller (which must
// stop with IER 25 on a singular system) that A holds no inverse. GJINV sets no IER.
TEST_F(Stat, GaussJordanSingularAndStopped) {
    // Singular: the second pivot is 0; DET = 0 and the result is flagged.
    std::vector<double> a = colmajor({{1, 2}, {2, 4}}, 2);
    std::vector<double> none;
    double det = -1;
    int32_t ising = 0;
    GJINV(2, vec(a), 2, vec(none), 0, det, ising);
    EXPECT_EQ(det, 0.0);
    EXPECT_EQ(ising, 1);

    // A zero first pivot: row 1 is divided by 1e-62, DET becomes 0 and the inversion stops
    // after the first pivot step with A partly transformed.
    a = colmajor({{0, 1}, {1, 0}}, 2);
    GJINV(2, vec(a), 2, vec(none), 0, det, ising);
    EXPECT_EQ(det, 0.0);
    EXPECT_EQ(ising, 1);
    const double r = 1.0 / 1e-62;
    EXPECT_EQ(a, colmajor({{r, r}, {-r, -r}}, 2));

    // A negative pivot keeps its sign in DET and is flagged (the division used 1e-62).
    a = colmajor({{-1, 0}, {0, 1}}, 2);
    GJINV(2, vec(a), 2, vec(none), 0, det, ising);
    EXPECT_EQ(det, -1.0);
    EXPECT_EQ(ising, 1);

    // A pivot above 1e160 stops before anything is changed.
    a = colmajor({{1e170, 0}, {0, 1}}, 2);
    const std::vector<double> before = a;
    GJINV(2, vec(a), 2, vec(none), 0, det, ising);
    EXPECT_EQ(det, 1.0);
    EXPECT_EQ(ising, 1);
    EXPECT_EQ(a, before);

    // A product of pivots below 1e-225 ends the inversion before the last pivot, although
    // every pivot (1e-60) is above the floor.
    const double p = 1e-60;
    a = colmajor({{p, 0, 0, 0, 0}, {0, p, 0, 0, 0}, {0, 0, p, 0, 0}, {0, 0, 0, p, 0}, {0, 0, 0, 0, 2}}, 5);
    GJINV(5, vec(a), 5, vec(none), 0, det, ising);
    EXPECT_EQ(det, p * p * p * p);
    EXPECT_EQ(ising, 1);
    EXPECT_EQ(a[24], 2.0);  // the fifth pivot was never taken

    // Nothing to invert.
    GJINV(2, vec(a), 0, vec(none), 0, det, ising);
    EXPECT_EQ(det, 1.0);
    EXPECT_EQ(ising, 0);
    EXPECT_EQ(IER, 0);
}

// An element of the scaled pivot row above 1e100 takes no part in the elimination (one of
// exactly 1e100 still does); the right-hand sides are eliminated in full. With
// A = (1 e; -2 3), b = (1, 1): the first pivot leaves row 2 at (2, 3 + 2e) and b2 = 3, or at
// (2, 3) when e is skipped, so DET = 3 + 2e, or 3. Then, by hand for e = 1e120, the second
// pivot gives row 2 = (2/3, 1/3), b2 = 1, and row 1 = (1 - 2e/3, -e/3), b1 = 1 - e.
TEST_F(Stat, GaussJordanSkipsHugeElementsOfThePivotRow) {
    std::vector<double> none;
    for (const auto& [e, det] : {std::pair{1e100, 3 + 2e100}, std::pair{1.0000001e100, 3.0}, std::pair{1e120, 3.0}}) {
        SCOPED_TRACE(e);
        std::vector<double> a = colmajor({{1, e}, {-2, 3}}, 2), b = {1, 1};
        double d = 0;
        int32_t ising = -1;
        GJINV(2, vec(a), 2, vec(b), 1, d, ising);
        EXPECT_EQ(d, det);
        EXPECT_EQ(ising, 0);
    }
    const double e = 1e120;
    std::vector<double> a = colmajor({{1, e}, {-2, 3}}, 2), b = {1, 1};
    double det = 0;
    GJINV(2, vec(a), 2, vec(b), 1, det);
    const std::vector<double> want_a = colmajor({{1 - 2 * e / 3, -e / 3}, {2.0 / 3, 1.0 / 3}}, 2);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(a[k], want_a[k]) << "element " << k;
    EXPECT_DOUBLE_EQ(b[0], 1 - e);
    EXPECT_DOUBLE_EQ(b[1], 1.0);
    EXPECT_EQ(IER, 0);
}

// The pivot-judged inversion does not care about the scale of the matrix: the 12 x 12
// matrix M(i,j) = 0.5**|i-j| times 1e14 (where the product of the pivots passes 1e160) or
// times 3e-21 (where it falls below 1e-225), both of which end GJINV early, is inverted as
// well as M itself. The inverse of M is known in closed form: tridiagonal, with 1 at both
// corners, 1 + r**2 on the inner diagonal and -r beside it, all over 1 - r**2 (r = 0.5).
TEST_F(Stat, PivotJudgedInversionIgnoresTheScale) {
    constexpr int32_t n = 12;
    constexpr double r = 0.5;
    auto exact = [&](int32_t i, int32_t j) {
        double v = 0.0;
        if (i == j) v = i == 1 || i == n ? 1.0 : 1.0 + r * r;
        else if (std::abs(i - j) == 1) v = -r;
        return v / (1.0 - r * r);
    };
    std::vector<double> none;
    for (double scale : {1.0, 1e14, 3e-21, 1e-150, 1e150}) {
        SCOPED_TRACE(scale);
        std::vector<double> a(n * n), b(n, 0.0);
        for (int32_t j = 1; j <= n; ++j)
            for (int32_t i = 1; i <= n; ++i) a[(i - 1) + (j - 1) * n] = scale * std::pow(r, std::abs(i - j));
        b[0] = scale;  // M s = e1 scale gives the first column of the inverse
        std::vector<double> g = a;
        double det = 0;
        int32_t ising = -1;
        GJINV(n, vec(g), n, vec(none), 0, det, ising);
        EXPECT_EQ(ising, scale == 1.0 ? 0 : 1);  // the determinant thresholds
        gauss_jordan_by_pivots(n, vec(a), n, vec(b), 1, 1e-12, ising);
        ASSERT_EQ(ising, 0);
        for (int32_t j = 1; j <= n; ++j) {
            EXPECT_NEAR(b[j - 1], exact(j, 1), 1e-13) << j;
            for (int32_t i = 1; i <= n; ++i)
                EXPECT_NEAR(a[(i - 1) + (j - 1) * n] * scale, exact(i, j), 1e-13) << i << "," << j;
        }
    }
    EXPECT_EQ(IER, 0);
}

// Pivots at or below TOL times the largest diagonal element, or not finite, stop the
// inversion with the flag set: collinear columns, a zero or negative diagonal, a value that
// is not a number. The order 0 inverts nothing and succeeds. The failing pivot is named (0
// when the inversion stopped before its pivots or did not stop).
TEST_F(Stat, PivotJudgedInversionRefusesSingularSystems) {
    const struct {
        const char* what;
        int32_t n;
        std::vector<double> a;
        double tol;
        int32_t ising, failed;
    } cases[] = {
        {"collinear", 2, colmajor({{1, 2}, {2, 4}}, 2), 1e-12, 1, 2},
        {"nearly collinear, above the bound", 2, colmajor({{1, 1 - 1e-5}, {1 - 1e-5, 1}}, 2), 1e-12, 0, 0},
        {"nearly collinear, below the bound", 2, colmajor({{1, 1 - 1e-5}, {1 - 1e-5, 1}}, 2), 1e-4, 1, 2},
        {"zero column", 3, colmajor({{1, 0, 0.5}, {0, 0, 0}, {0.5, 0, 1}}, 3), 1e-12, 1, 2},
        {"third column the sum of the first two", 3, colmajor({{2, 1, 3}, {1, 2, 3}, {3, 3, 6}}, 3), 1e-12, 1, 3},
        {"negative pivot", 2, colmajor({{1, 2}, {2, 1}}, 2), 1e-12, 1, 2},
        {"all zero", 2, colmajor({{0, 0}, {0, 0}}, 2), 1e-12, 1, 0},
        {"not a number", 2, colmajor({{1, NaN}, {NaN, 1}}, 2), 1e-12, 1, 2},
        {"not a number on the diagonal", 2, colmajor({{NaN, 0}, {0, 1}}, 2), 1e-12, 1, 1},
        {"infinite", 2, colmajor({{1, 0}, {0, std::numeric_limits<double>::infinity()}}, 2), 1e-12, 1, 0},
        {"nothing", 0, {1.0}, 1e-12, 0, 0},
    };
    std::vector<double> none;
    for (const auto& c : cases) {
        std::vector<double> a = c.a, b = c.a;
        int32_t ising = -1, failed = -1;
        gauss_jordan_by_pivots(std::max<int32_t>(c.n, 1), vec(a), c.n, vec(none), 0, c.tol, ising);
        EXPECT_EQ(ising, c.ising) << c.what;
        gauss_jordan_by_pivots(std::max<int32_t>(c.n, 1), vec(b), c.n, vec(none), 0, c.tol, ising, failed);
        EXPECT_EQ(ising, c.ising) << c.what;
        EXPECT_EQ(failed, c.failed) << c.what;
    }
    EXPECT_EQ(IER, 0);
}

// The elimination, row by row as first written: each element of A and B less the pivot
// row's element times the row's multiplier, rows in order.
void eliminate_row_by_row(int32_t lda, std::vector<double>& A, int32_t n, std::vector<double>& B,
                          int32_t nrhs, double tol, int32_t& ising, int32_t& failed) {
    auto a = [&](int32_t i, int32_t j) -> double& { return A[(i - 1) + static_cast<size_t>(j - 1) * lda]; };
    auto b = [&](int32_t i, int32_t m) -> double& { return B[(i - 1) + static_cast<size_t>(m - 1) * lda]; };
    failed = 0;
    ising = 0;
    if (n <= 0) return;
    ising = 1;
    double dmax = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        const double d = std::fabs(a(i, i));
        if (!(d <= dmax)) dmax = d;
    }
    if (!(dmax > 0.0) || !std::isfinite(dmax)) return;
    for (int32_t i = 1; i <= n; ++i) {
        const double piv = a(i, i);
        if (!(piv > tol * dmax) || !std::isfinite(piv)) {
            failed = i;
            return;
        }
        const double R = 1.0 / piv;
        a(i, i) = 1.0;
        for (int32_t j = 1; j <= n; ++j) a(i, j) = a(i, j) * R;
        for (int32_t m = 1; m <= nrhs; ++m) b(i, m) = b(i, m) * R;
        for (int32_t k = 1; k <= n; ++k) {
            if (k == i) continue;
            const double O = a(k, i);
            a(k, i) = 0.0;
            for (int32_t j = 1; j <= n; ++j) a(k, j) = a(k, j) - a(i, j) * O;
            for (int32_t m = 1; m <= nrhs; ++m) b(k, m) = b(k, m) - b(i, m) * O;
        }
    }
    for (int32_t j = 1; j <= n; ++j)
        for (int32_t i = 1; i <= n; ++i)
            if (!std::isfinite(a(i, j))) return;
    for (int32_t m = 1; m <= nrhs; ++m)
        for (int32_t i = 1; i <= n; ++i)
            if (!std::isfinite(b(i, m))) return;
    ising = 0;
}

// The inversion column by column, two elements at a time, leaves every element of A and B,
// the flag and the failing pivot as the row-by-row elimination does, bit for bit: orders odd
// and even, a leading dimension above the order, signed zeros, values that are not finite,
// and a pivot that stops the inversion half-way.
TEST_F(Stat, PivotJudgedInversionMatchesRowByRow) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        int32_t lda, n, nrhs;
        std::vector<double> a;  // lda x n, then b: lda x nrhs
    };
    std::vector<Case> cases = {
        {"order 1", 1, 1, 1, {4.0, 3.0}},
        {"order 2 with signed zeros", 2, 2, 1, {2.0, -0.0, -0.0, 3.0, -0.0, 0.0}},
        {"collinear: stops at the second pivot", 3, 3, 0, {2, 1, 3, 1, 2, 3, 3, 3, 6}},
        {"infinite off the diagonal", 2, 2, 1, {1.0, inf, 0.5, 1.0, 1.0, 2.0}},
        {"not a number in the right-hand side", 2, 2, 1, {1.0, 0.5, 0.5, 1.0, NaN, 2.0}},
        {"the last pivot row's negative zero", 2, 2, 1, {2.0, 0.0, 0.0, 3.0, 1.0, -0.0}},
        {"the last pivot row's infinite right-hand side", 2, 2, 1, {2.0, 0.0, 0.0, 3.0, 1.0, inf}},
        {"leading dimension above the order", 4, 3, 1,
         {5, 1, 2, 99, 1, 4, 1, 99, 2, 1, 6, 99, 1, 2, 3, 99}},
    };
    // Dense symmetric systems of orders 4 to 11 whose values need every bit.
    for (int32_t n = 4; n <= 11; ++n) {
        Case c{"dense", n, n, 1, {}};
        for (int32_t j = 1; j <= n + 1; ++j)
            for (int32_t i = 1; i <= n; ++i)
                c.a.push_back(j > n ? std::sin(1.0 * i) : i == j ? n + 1.0 / 3.0 : 1.0 / (1.7 + std::abs(i - j) * 1.3));
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        const size_t na = static_cast<size_t>(c.lda) * c.n;
        std::vector<double> a(c.a.begin(), c.a.begin() + static_cast<long>(na));
        std::vector<double> b(c.a.begin() + static_cast<long>(na), c.a.end());
        if (b.empty()) b.push_back(0.0);
        std::vector<double> ra = a, rb = b;
        int32_t ising = -1, failed = -1, rising = -1, rfailed = -1;
        gauss_jordan_by_pivots(c.lda, vec(a), c.n, vec(b), c.nrhs, 1e-12, ising, failed);
        eliminate_row_by_row(c.lda, ra, c.n, rb, c.nrhs, 1e-12, rising, rfailed);
        EXPECT_EQ(ising, rising) << c.what << " " << c.n;
        EXPECT_EQ(failed, rfailed) << c.what << " " << c.n;
        EXPECT_EQ(std::memcmp(a.data(), ra.data(), sizeof(double) * a.size()), 0) << c.what << " " << c.n;
        EXPECT_EQ(std::memcmp(b.data(), rb.data(), sizeof(double) * b.size()), 0) << c.what << " " << c.n;
    }
}

TEST_F(Stat, SmallInverse) {
    const struct {
        int32_t n;
        std::vector<double> a, inv;
    } cases[] = {
        {1, {4}, {0.25}},
        {2, colmajor({{1, 0}, {0, 1}}, 2), colmajor({{1, 0}, {0, 1}}, 2)},
        {2, colmajor({{4, 2}, {2, 3}}, 2), colmajor({{0.375, -0.25}, {-0.25, 0.5}}, 2)},
        {2, colmajor({{1, 2}, {3, 4}}, 2), colmajor({{-2, 1}, {1.5, -0.5}}, 2)},
        {3, colmajor({{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}}, 3),
         colmajor({{0.75, 0.5, 0.25}, {0.5, 1, 0.5}, {0.25, 0.5, 0.75}}, 3)},
        // Not symmetric: the inverse is the adjugate (transposed cofactors) over the determinant 1.
        {3, colmajor({{1, 2, 3}, {0, 1, 4}, {5, 6, 0}}, 3),
         colmajor({{-24, 18, 5}, {20, -15, -4}, {-5, 4, 1}}, 3)},
    };
    for (const auto& c : cases) {
        std::vector<double> a = c.a;
        int32_t ising = -1;
        MATINV3(vec(a), c.n, ising);
        EXPECT_EQ(ising, 0) << "n = " << c.n;
        for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], c.inv[k], 1e-15) << "n = " << c.n << " element " << k;
    }
}

// The singularity test is taken in the units of the elements: the 2 x 2 of weights 4, 2 / 2, 3
// in units of 1e-8 (determinant 8e-16) is inverted with UNIT 1e-8 as in units of 1, and the
// matrix of 1e-4 on the diagonal, singular in units of 1, is singular in units of 1e8 as well.
TEST_F(Stat, SmallInverseTestedInTheUnitsOfTheElements) {
    for (const double u : {1e-8, 1.0, 1e8}) {
        SCOPED_TRACE(u);
        std::vector<double> a = colmajor({{4 * u, 2 * u}, {2 * u, 3 * u}}, 2);
        int32_t ising = -1;
        MATINV3(vec(a), 2, ising, u);
        EXPECT_EQ(ising, 0);
        const std::vector<double> inv = colmajor({{0.375, -0.25}, {-0.25, 0.5}}, 2);
        for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k] * u, inv[k], 1e-15) << "element " << k;
        std::vector<double> s = colmajor({{1e-4 * u, 0}, {0, 1e-4 * u}}, 2);
        MATINV3(vec(s), 2, ising, u);
        EXPECT_EQ(ising, 1);
    }
}

// Singular (determinant 1e-7 or less in magnitude, or not a number) or an order outside
// 1..3: ISING = 1 and A unchanged.
TEST_F(Stat, SmallInverseRefused) {
    const struct {
        int32_t n;
        std::vector<double> a;
    } cases[] = {
        {2, colmajor({{1e-4, 0}, {0, 1e-4}}, 2)},  // determinant 1e-8
        {1, {-1e-7}},
        {3, colmajor({{1, 2, 3}, {2, 4, 6}, {1, 0, 1}}, 3)},
        {2, colmajor({{NaN, 0}, {0, 1}}, 2)},
        {4, std::vector<double>(16, 1.0)},
        {0, {1.0}},
    };
    for (const auto& c : cases) {
        std::vector<double> a = c.a;
        int32_t ising = 0;
        MATINV3(vec(a), c.n, ising);
        EXPECT_EQ(ising, 1) << "n = " << c.n;
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (std::isnan(c.a[k])) {
                EXPECT_TRUE(std::isnan(a[k]));
            } else {
                EXPECT_EQ(a[k], c.a[k]) << "n = " << c.n;
            }
        }
    }
}

// The factor carrying thresholds from output data near 100 to the data at hand: the output's
// median magnitude over 100 through its power, 1 for the logarithm (whose values do not change
// with the units), without data and for a series of zeros; one outlier does not move it.
TEST_F(Stat, OutputUnitsRatio) {
    struct Case {
        const char* what;
        std::vector<double> y;
        double power;
        double ratio;
    };
    const std::vector<Case> cases = {
        {"near 100", {90.0, 100.0, 110.0}, 1.0, 1.0},
        {"small units, sign ignored", {-2e-6, 1e-6, 3e-6}, 1.0, 2e-8},
        {"one outlier", {1e3, 1e3, 1e3, 1e12}, 1.0, 10.0},
        {"logarithm", {1e-6, 2e-6, 3e-6}, 0.0, 1.0},
        {"square root", {1e4, 1e4, 1e4}, 0.5, 10.0},
        {"reciprocal", {1e3, 1e3, 1e3}, -1.0, 0.1},
        {"zeros", {0.0, 0.0}, 1.0, 1.0},
        {"no data", {}, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_all_records();
        DATSET.NSERIE = 2;
        DATSET.NOB = static_cast<int32_t>(c.y.size());
        for (int32_t t = 1; t <= DATSET.NOB; ++t) DATVAL.X(t, 2) = c.y[static_cast<size_t>(t - 1)];
        IMMODEL.IM_PWR(2, 1) = c.power;
        EXPECT_NEAR(output_units_ratio(), c.ratio, 1e-12 * c.ratio);
    }
}

// The unguarded sums with one look at the sum of squares at the end give the guarded loop's
// results bit for bit: every value, sign and code, on series near and past the guard.
TEST_F(Stat, SumOfSquaresMatchesGuardedLoop) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> series = {
        {1, 2, 3},
        {0.1, -0.7, 1e-300, 3.25e7, -2.5e-3, 17.0},
        {1e100, 0},                      // the sum of squares reaches the guard exactly
        {1e100, -1e100, 5},              // two values at the guard
        {std::nextafter(1e100, 2e100)},  // just past it
        {1e99, 1e99, 1e99, 1e99, 1e99, 1e99, 1e99, 1e99, 1e99, 1e99, 1e99},  // squares add past it
        {1, NaN, 1e101, 2},              // a value that is not a number before one past the guard
        {NaN, 3},
        {2, inf, 4},
        {-0.0, -0.0},
        {1e150, 1},
        {1e-170, 1e-170},                // squares below the smallest normal
    };
    for (const auto& x : series) {
        const auto n = static_cast<int32_t>(x.size());
        for (int32_t mode : {0, 1}) {
            for (int32_t div : {n, n - 1, 3}) {
                double fast[3] = {-1, -1, -1}, slow[3] = {-1, -1, -1};
                IER = 0;
                SUMSQ(cvec(x), mode, n, div, fast[0], fast[1], fast[2]);
                const int32_t fast_ier = IER;
                IER = 0;
                testing_hooks::sumsq_guarded(cvec(x), mode, n, div, slow[0], slow[1], slow[2]);
                EXPECT_EQ(fast_ier, IER) << "first value " << x[0] << " n " << n;
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(std::memcmp(&fast[i], &slow[i], sizeof(double)), 0)
                        << "first value " << x[0] << " n " << n << " mode " << mode << " div " << div
                        << " result " << i << ": " << fast[i] << " vs " << slow[i];
            }
        }
    }
}

// A scale kept from an earlier call is given again only for the same values in the same
// metric: a changed value, length or sign, or another power of the output's transform, is
// worked out afresh, and the answers match a fresh selection bit for bit.
TEST_F(Stat, ScalesFollowTheirData) {
    std::vector<double> x{5, 1, 4, 2, 3};
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const auto check = [&](const char* what, int32_t n) {
        const double kept = series_scale(cvec(x), n);
        EXPECT_TRUE(same(kept, testing_hooks::series_scale_afresh(cvec(x), n))) << what;
        EXPECT_TRUE(same(series_scale(cvec(x), n), kept)) << what << " (asked again)";
    };
    check("first", 5);
    x[2] = 9;  // the median (4) changes place
    check("median value changed", 5);
    check("shorter", 4);
    x.assign(5, 0.0);
    x[4] = 7;
    check("zeros and one value", 5);
    x[4] = -7;
    check("sign of the only value", 5);
    x.assign(5, NaN);
    check("not numbers", 5);

    // The output's magnitude in the metric of its transform: the same data under another power,
    // then changed data.
    reset_all_records();
    DATSET.NSERIE = 1;
    DATSET.NOB = 3;
    const double y[] = {100.0, 400.0, 900.0};
    for (int32_t t = 1; t <= 3; ++t) DATVAL.X(t, 1) = y[t - 1];
    IMMODEL.IM_PWR(1, 1) = 1.0;
    EXPECT_EQ(output_magnitude(), 400.0);
    IMMODEL.IM_PWR(1, 1) = 0.5;
    EXPECT_EQ(output_magnitude(), std::pow(400.0, 0.5));
    DATVAL.X(2, 1) = 2500.0;  // now the largest: the median is 900
    EXPECT_EQ(output_magnitude(), std::pow(900.0, 0.5));
    EXPECT_EQ(output_units_ratio(), std::pow(9.0, 0.5));
}

}  // namespace
}  // namespace qbx
