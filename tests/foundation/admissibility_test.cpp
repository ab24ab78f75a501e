// The factor admissibility check: the region test by the roots of a factor's polynomial, the
// bound, the walk through a slot's coefficients, the expanded polynomial left in W and the
// trace name.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/admissibility.h"
#include "foundation/trace.h"
#include "records/fit.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

struct Factor {
    std::vector<int32_t> lags;
    std::vector<double> pars;
};

// Runs MSCI on the factors of one slot; FLAG starts at 7 so that untouched entries show.
struct Slot {
    FArray<int32_t, 4> npf{};
    FArray<int32_t, 51> lag{};
    FArray<double, 51> par{};
    FArray<int32_t, 4> flag{};
    FArray<double, 60> w{};
    FArray<double, 4> w2{};

    explicit Slot(const std::vector<Factor>& fs) {
        flag.fill(7);
        long c = 1;
        for (std::size_t f = 0; f < fs.size() && f < 4; ++f) {
            npf(static_cast<long>(f) + 1) = static_cast<int32_t>(fs[f].pars.size());
            for (std::size_t j = 0; j < fs[f].pars.size(); ++j, ++c) {
                lag(c) = fs[f].lags[j];
                par(c) = fs[f].pars[j];
            }
        }
    }
    void check(int32_t nf, double bound) {
        CIBOUND = bound;
        MSCI(nf, FVec<const int32_t>(npf.data(), 4), FVec<const int32_t>(lag.data(), 51),
             FVec<const double>(par.data(), 51), flag.view(), w.view(), w2.view(), 4, 42);
    }
};

int32_t flag_of(const Factor& f, double bound) {
    Slot s({f});
    s.check(1, bound);
    return s.flag(1);
}

// Each case with B = 1 is checked against the roots of 1 - p1 z**l1 - p2 z**l2 - p3 z**l3:
// inadmissible exactly when a root lies inside the unit circle. The smallest root modulus
// comes from python3 with numpy (numpy.roots of the coefficients, then min(abs(...))).
TEST(Admissibility, RegionTestsAgreeWithTheRoots) {
    const struct {
        Factor f;
        double min_root;  // smallest |root|
        int32_t flag;
    } cases[] = {
        {{{1, 2}, {0.5, 0.3}}, 1.173599, 0},
        {{{1, 2}, {0.6, 0.5}}, 0.936229, 1},   // p1 + p2 = 1.1
        {{{1, 2}, {1.2, -0.5}}, 1.414214, 0},  // complex roots
        {{{1, 2}, {-0.5, 0.6}}, 0.939902, 1},  // p2 - p1 = 1.1
        {{{1, 2}, {0.2, -1.1}}, 0.953463, 1},  // |p2| = 1.1
        {{{1, 2, 3}, {0.5, 0.2, 0.1}}, 1.156185, 0},
        {{{1, 2, 3}, {0.4, -0.3, 0.2}}, 1.637337, 0},
        {{{1, 2, 3}, {0.3, 0.3, 0.5}}, 0.956961, 1},   // sum 1.1
        {{{1, 2, 3}, {-0.9, 0.0, 0.9}}, 0.907163, 1},  // only (p3 - p1) p3 - p2 = 1.62
        {{{2, 3}, {0.3, 0.5}}, 1.088379, 0},
        {{{2, 3}, {-0.5, 0.9}}, 0.939868, 1},  // p2 p2 - p1 = 1.31
        {{{2, 3}, {0.6, -0.5}}, 0.961841, 1},  // p1 - p2 = 1.1
        // Two at lags 1 and 3 form a cubic, not the second-order triangle: the first is inside
        // though p2 - p1 = 1.15, the second outside though p1 + p2, p2 - p1 and |p2| are below 1.
        {{{1, 3}, {-0.4109, 0.7396}}, 1.030933, 0},
        {{{1, 3}, {0.4815, -0.8668}}, 0.970863, 1},
        // Any lags and any count: equal coefficients just inside and just outside, then
        // alternating signs (a dominant root off the positive axis).
        {{{1, 2, 3, 4}, {0.2315, 0.2315, 0.2315, 0.2315}}, 1.030990, 0},
        {{{1, 2, 3, 4}, {0.269, 0.269, 0.269, 0.269}}, 0.970913, 1},
        {{{1, 2, 3, 4}, {0.8173, -0.8173, 0.8173, -0.8173}}, 1.030920, 0},
        {{{1, 2, 3, 4}, {1.0838, -1.0838, 1.0838, -1.0838}}, 0.970873, 1},
        {{{1, 7}, {0.4408, 0.4408}}, 1.030930, 0},
        {{{1, 7}, {0.5605, 0.5605}}, 0.970897, 1},
        {{{1, 7}, {0.3634, -0.5451}}, 1.030923, 0},
        {{{1, 7}, {0.4874, -0.7312}}, 0.970876, 1},
        {{{1, 12}, {0.4045, 0.4045}}, 1.030928, 0},
        {{{1, 12}, {0.598, 0.598}}, 0.970872, 1},
        {{{1, 12}, {-0.4045, 0.4045}}, 1.030928, 0},
        {{{1, 12}, {-0.598, 0.598}}, 0.970872, 1},
        {{{1, 13}, {0.3973, 0.3973}}, 1.030940, 0},
        {{{1, 13}, {0.6054, 0.6054}}, 0.970871, 1},
        {{{1, 13}, {0.4047, -0.4047}}, 1.030921, 0},
        {{{1, 13}, {0.6266, -0.6266}}, 0.970878, 1},
        {{{2, 5, 7}, {0.2886, 0.2886, 0.2886}}, 1.030930, 0},
        {{{2, 5, 7}, {0.3819, 0.3819, 0.3819}}, 0.970889, 1},
        {{{2, 5, 7}, {0.7474, -0.7474, 0.7474}}, 1.030935, 0},
        {{{2, 5, 7}, {1.0079, -1.0079, 1.0079}}, 0.970967, 1},
        {{{12, 24}, {0.4776, 0.4776}}, 1.002543, 0},
        {{{12, 24}, {0.5226, 0.5226}}, 0.997541, 1},
        {{{12, 24}, {0.9409, -0.9409}}, 1.002541, 0},
        {{{12, 24}, {1.0609, -1.0609}}, 0.997540, 1},
        {{{1, 2, 3, 4, 5, 6}, {0.1, 0.1, 0.1, 0.1, 0.1, 0.5}}, 1.000000, 0},  // a root at z = 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flag_of(c.f, 1.0), c.flag) << c.f.pars[0] << " " << c.f.pars[1];
        EXPECT_EQ(c.flag, c.min_root < 1.0 ? 1 : 0);  // the table itself is consistent
    }
}

// The bound B scales the region: a factor is flagged when a reciprocal root of its polynomial
// in B**g (g the lags' common divisor) exceeds B; a point on the boundary passes. The
// reciprocal roots from python3 with numpy: max(abs(numpy.roots([1, -p1, -p2, ...]))).
TEST(Admissibility, Bound) {
    const struct {
        Factor f;
        double bound;
        int32_t flag;
    } cases[] = {
        {{{1}, {0.99}}, 0.98, 1},
        {{{1}, {0.99}}, 1.0, 0},
        {{{12}, {-0.99}}, 0.98, 1},  // one coefficient: any lag, either sign
        {{{1}, {1.0}}, 1.0, 0},      // unit root on the boundary
        {{{1}, {5.0}}, 999999.0, 0},
        {{{1, 2}, {0.25, 0.75}}, 1.0, 0},  // p1 + p2 = 1 exactly: a root at z = 1
        {{{1, 2}, {2, -1}}, 1.0, 0},       // (1 - B)**2: a double root at z = 1
        {{{1, 2}, {0.25, 0.7500001}}, 1.0, 1},
        {{{1, 2}, {0.25, 0.75}}, 0.9, 1},
        {{{1, 2}, {0.5, 0.25}}, 0.85, 0},  // reciprocal roots 0.809017, -0.309017
        {{{1, 2}, {0.5, 0.3}}, 0.85, 1},   // 0.852080: inside the triangle scaled by 0.85, not its roots
        {{{1, 2, 3}, {0.5, 0.2, 0.1}}, 0.75, 1},  // 0.864913
        {{{12, 24}, {0.5, 0.25}}, 0.85, 0},       // in B**12 as (1, 2) is in B
        {{{12, 24}, {0.5, 0.3}}, 0.85, 1},
        {{{1, 12}, {0.5, 0.45}}, 0.98, 1},  // 0.991933: at 1 it passes
        {{{1, 12}, {0.5, 0.45}}, 1.0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(flag_of(c.f, c.bound), c.flag) << c.f.pars[0] << " B " << c.bound;
}

// No shape escapes the test: factors of two, three and more coefficients at any lags are
// flagged far outside the region. A factor of no coefficients, or of several with a lag below
// 1 (no lag polynomial), is not tested.
TEST(Admissibility, EveryShapeIsTested) {
    EXPECT_EQ(flag_of({{1, 12}, {5, 5}}, 1.0), 1);
    EXPECT_EQ(flag_of({{12, 24}, {0.9, 0.9}}, 1.0), 1);
    EXPECT_EQ(flag_of({{1, 2, 12}, {3, 3, 3}}, 1.0), 1);
    EXPECT_EQ(flag_of({{1, 2, 3, 4}, {3, 3, 3, 3}}, 1.0), 1);
    EXPECT_EQ(flag_of({{1, 3}, {0.6, 0.5}}, 1.0), 1);
    EXPECT_EQ(flag_of({{0, 1}, {3, 3}}, 1.0), 0);
    Slot empty({});
    empty.check(1, 1.0);  // a factor of no coefficients
    EXPECT_EQ(empty.flag(1), 0);
}

// The factors take the slot's coefficients one after the other; entries beyond NF, and all
// entries when NF is outside 1..4, are not written.
TEST(Admissibility, WalksTheSlotFactorByFactor) {
    Slot s({{{1}, {0.5}}, {{1, 2}, {0.6, 0.5}}, {{1, 2, 3, 4}, {0.2, 0.2, 0.2, 0.2}}, {{12}, {1.5}}});
    s.check(4, 1.0);
    EXPECT_EQ(s.flag(1), 0);
    EXPECT_EQ(s.flag(2), 1);
    EXPECT_EQ(s.flag(3), 0);
    EXPECT_EQ(s.flag(4), 1);

    Slot t({{{1}, {1.5}}, {{1}, {1.5}}});
    t.check(1, 1.0);
    EXPECT_EQ(t.flag(1), 1);
    EXPECT_EQ(t.flag(2), 7);
    for (const int32_t nf : {0, -1, 5}) {
        Slot u({{{1}, {1.5}}});
        u.check(nf, 1.0);
        for (long f = 1; f <= 4; ++f) EXPECT_EQ(u.flag(f), 7) << "NF " << nf;
    }
}

// W holds 1 + p1 B**l1 + p2 B**l2 (+ p3 B**l3) of the last factor with two or three
// coefficients, up to its last lag; a one-coefficient factor leaves W alone.
TEST(Admissibility, ExpandedPolynomialInW) {
    Slot s({{{1, 12}, {0.4, -0.7}}, {{3}, {0.2}}});
    s.w.fill(9);
    s.check(2, 1.0);
    std::vector<double> want(13, 0.0);
    want[0] = 1;
    want[1] = 0.4;
    want[12] = -0.7;
    for (long i = 1; i <= 13; ++i) EXPECT_EQ(s.w(i), want[static_cast<std::size_t>(i - 1)]) << i;
    EXPECT_EQ(s.w(14), 9);

    Slot t({{{1, 2, 3}, {0.5, 0.2, 0.1}}});
    t.w.fill(9);
    t.check(1, 1.0);
    EXPECT_EQ(t.w(1), 1);
    EXPECT_EQ(t.w(2), 0.5);
    EXPECT_EQ(t.w(3), 0.2);
    EXPECT_EQ(t.w(4), 0.1);
    EXPECT_EQ(t.w(5), 9);
}

// A lag beyond the caller's W is not written there.
TEST(Admissibility, WorkAreaKeptWithinItsLength) {
    Slot s({{{1, 52}, {0.4, 0.3}}});
    CIBOUND = 1.0;
    std::vector<double> w(10, 9.0);
    MSCI(1, FVec<const int32_t>(s.npf.data(), 4), FVec<const int32_t>(s.lag.data(), 51),
         FVec<const double>(s.par.data(), 51), s.flag.view(), FVec<double>(w.data(), 10),
         s.w2.view(), 4, 1);
    EXPECT_EQ(s.flag(1), 0);
    EXPECT_EQ(w[0], 1.0);
    EXPECT_EQ(w[1], 0.4);
    EXPECT_EQ(w[9], 0.0);
}

// Trace name "MSCI" with the call site in columns 5-8; the model's columns are not changed.
TEST(Admissibility, TraceName) {
    testing::TempDir dir;
    reset_all_records();
    io_set_workdir(dir.path());
    ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
    ASSERT_EQ(io_open(18, "SNOOPOUT.TXT"), IO_OK);
    UNITS.ISNOOP = 18;
    Slot s({{{1, 2}, {0.6, 0.5}}});
    {
        Trace caller("CALLER");
        s.check(1, 1.0);
    }
    io_close_all();
    EXPECT_EQ(testing::read_file(dir.file("SNOOPOUT.TXT")),
              "   1           0    0  \n"
              "   2MSCI  42           0    0  \n");
    EXPECT_EQ(s.par(1), 0.6);
    EXPECT_EQ(s.lag(2), 2);
}

}  // namespace
}  // namespace qbx
