// The normal equations against every product summed alone over the whole range: the same bits
// when derivative columns are zero before, after or throughout their stretch (signed zeros
// among them), with values before the first residual that must not count, and where a value
// that is not a finite number meets a zero of another column (0 x infinity is not 0).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "estimation/normal_equations.h"

namespace qbx {
namespace {

TEST(NormalEquations, GiveEveryFullSumToTheLastBit) {
    constexpr int32_t nob = 40, first = 4;
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        const char* name;
        int column;  // 0: the residuals; where the odd value goes
        int at;
        double value;
    } const cases[] = {
        {"finite", -1, 0, 0.0},
        {"before the first residual", 5, 2, nan},
        {"infinite residual where a pulse's column is zero", 0, 35, inf},
        {"not a number in the constant's column", 1, 12, nan},
        {"infinite value where the step's column is zero", 2, 6, -inf},
    };
    // Parameter counts that give the sums of every column in blocks of eight, of four and
    // of none to three.
    for (const int32_t np : {5, 7, 8, 12})
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SCOPED_TRACE(np);
        std::vector<double> z(static_cast<std::size_t>(nob * np), 0.0), e(nob);
        const auto Z = [&z](int t, int j) -> double& { return z[static_cast<std::size_t>((j - 1) * nob + t - 1)]; };
        for (int t = 1; t <= nob; ++t) {
            e[static_cast<std::size_t>(t - 1)] = std::sin(0.7 * t) * 3.0;
            Z(t, 1) = 1.0 + 0.01 * t;                                  // the constant
            Z(t, 2) = std::cos(1.3 * t);                               // a noise coefficient
            Z(t, 3) = t >= 18 ? 0.5 * std::pow(0.8, t - 18) : 0.0;     // a step, dying out
            Z(t, 4) = t == 25 ? 2.0 : t == 26 ? -0.9 : t < 25 ? -0.0 : 0.0;  // a pulse
            Z(t, 5) = t >= 9 && (t - 9) % 6 == 0 ? 1.25 : 0.0;        // a seasonal pulse
            if (np >= 6) Z(t, 6) = t < first ? 7.0 : 0.0;              // moves nothing that counts
            if (np >= 7) Z(t, 7) = t >= 30 ? 0.1 * (t - 29) : 0.0;     // a trend
            for (int j = 8; j <= np; ++j) Z(t, j) = std::sin(0.3 * j * t) + (j - 7);
        }
        if (k.column == 0) e[static_cast<std::size_t>(k.at - 1)] = k.value;
        if (k.column > 0) Z(k.at, k.column) = k.value;

        std::vector<double> ref_a(np * np), ref_g(np), ref_d(np);
        for (int j = 1; j <= np; ++j) {
            for (int l = 1; l <= j; ++l) {
                double s = 0.0;
                for (int t = first; t <= nob; ++t) s += Z(t, j) * Z(t, l);
                ref_a[static_cast<std::size_t>((l - 1) * np + j - 1)] = s;
                ref_a[static_cast<std::size_t>((j - 1) * np + l - 1)] = s;
            }
            double g = 0.0;
            for (int t = first; t <= nob; ++t) g += e[static_cast<std::size_t>(t - 1)] * Z(t, j);
            ref_g[static_cast<std::size_t>(j - 1)] = g;
            ref_d[static_cast<std::size_t>(j - 1)] = std::sqrt(ref_a[static_cast<std::size_t>((j - 1) * np + j - 1)]);
        }

        std::vector<double> a(np * np, -1.0), g(np, -1.0), d(np, -1.0);
        normal_equations(nob, np, first, FVec<double>(z.data(), nob * np), FVec<double>(e.data(), nob),
                         FVec<double>(a.data(), np * np), FVec<double>(g.data(), np), FVec<double>(d.data(), np));
        EXPECT_EQ(std::memcmp(a.data(), ref_a.data(), a.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(g.data(), ref_g.data(), g.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(d.data(), ref_d.data(), d.size() * sizeof(double)), 0);
    }
}

// A column's stretch is found four values at a time from each end: a lone value (or the two
// ends of a stretch) at every place of the range, against the full sums.
TEST(NormalEquations, FindAColumnsStretchWhereverItsEndsLie) {
    constexpr int32_t nob = 23, np = 3;
    for (const int32_t first : {1, 2, 4})
    for (int32_t from = first; from <= nob; ++from)
    for (const int32_t span : {0, 1, 2, 5}) {
        const int32_t to = from + span;
        if (to > nob) continue;
        SCOPED_TRACE(::testing::Message() << "first " << first << ", stretch " << from << ".." << to);
        std::vector<double> z(static_cast<std::size_t>(nob * np), 0.0), e(nob);
        const auto Z = [&z](int t, int j) -> double& { return z[static_cast<std::size_t>((j - 1) * nob + t - 1)]; };
        for (int t = 1; t <= nob; ++t) {
            e[static_cast<std::size_t>(t - 1)] = 0.3 * t - 2.0;
            Z(t, 1) = 1.0 + 0.01 * t;
            Z(t, 3) = std::cos(0.9 * t);
        }
        Z(from, 2) = 1.7;
        Z(to, 2) = -0.45;
        std::vector<double> ref_a(np * np), ref_g(np);
        for (int j = 1; j <= np; ++j) {
            for (int l = 1; l <= np; ++l) {
                double s = 0.0;
                for (int t = first; t <= nob; ++t) s += Z(t, j) * Z(t, l);
                ref_a[static_cast<std::size_t>((j - 1) * np + l - 1)] = s;
            }
            double g = 0.0;
            for (int t = first; t <= nob; ++t) g += e[static_cast<std::size_t>(t - 1)] * Z(t, j);
            ref_g[static_cast<std::size_t>(j - 1)] = g;
        }
        std::vector<double> a(np * np, -1.0), g(np, -1.0), d(np, -1.0);
        normal_equations(nob, np, first, FVec<double>(z.data(), nob * np), FVec<double>(e.data(), nob),
                         FVec<double>(a.data(), np * np), FVec<double>(g.data(), np), FVec<double>(d.data(), np));
        EXPECT_EQ(std::memcmp(a.data(), ref_a.data(), a.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(g.data(), ref_g.data(), g.size() * sizeof(double)), 0);
    }
}

}  // namespace
}  // namespace qbx
