// The power transform and its inverse: every power region, the 1e-4 thresholds, the refusals
// and what they leave behind. Expected values are hand computations (powers and logs of small
// whole numbers) unless a comment names another source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "runtime/farray.h"

namespace qbx {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t FORWARD = 1, INVERSE = 2;

struct Case {
    const char* what;
    double lambda;
    int32_t dir;
    std::vector<double> x;
    std::vector<double> want;
    int32_t want_dir;
};

void run(const Case& c) {
    std::vector<double> x = c.x;
    double offset = 7.5;
    int32_t dir = c.dir;
    PWRTRN(FVec<double>(x.data(), static_cast<long>(x.size())), static_cast<int32_t>(x.size()),
           c.lambda, offset, dir);
    EXPECT_EQ(dir, c.want_dir) << c.what;
    EXPECT_EQ(offset, 0.0) << c.what;  // the offset takes no part and is always cleared
    ASSERT_EQ(x.size(), c.want.size());
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_DOUBLE_EQ(x[i], c.want[i]) << c.what << " value " << i + 1;
}

TEST(PowerTransform, Forward) {
    const double e = std::exp(1.0);
    const Case cases[] = {
        {"log", 0.0, FORWARD, {1, e, 1 / e}, {0, 1, -1}, FORWARD},
        {"log below the threshold", 0.99e-4, FORWARD, {1, e}, {0, 1}, FORWARD},
        {"log with a negative power near 0", -0.5e-4, FORWARD, {e}, {1}, FORWARD},
        // At exactly 1e-4 the forward transform is already the power (test is |LAMBDA| < 1e-4).
        // 4**1e-4 = 1.0001386390456164 (python3: 4**1e-4).
        {"power at 1e-4", 1e-4, FORWARD, {1, 4}, {1, 1.0001386390456164}, FORWARD},
        {"square root", 0.5, FORWARD, {4, 9, 0.25}, {2, 3, 0.5}, FORWARD},
        {"reciprocal", -1.0, FORWARD, {2, 4}, {0.5, 0.25}, FORWARD},
        {"square", 2.0, FORWARD, {3, 0.5}, {9, 0.25}, FORWARD},
        // Just outside the no-change band: 4**1.0002 = 4.00110918924807 (python3).
        {"power 1.0002", 1.0002, FORWARD, {4}, {4.00110918924807}, FORWARD},
        // Any direction other than 2 is forward.
        {"direction 0", 0.5, 0, {16}, {4}, 0},
        {"direction 3", 0.5, 3, {16}, {4}, 3},
    };
    for (const Case& c : cases) run(c);
}

// A series with a value that cannot be transformed is refused whole: DIR = -1 and nothing
// changes, whichever value is the culprit.
TEST(PowerTransform, ForwardRefusalsLeaveTheSeries) {
    const Case cases[] = {
        {"zero under a root", 0.5, FORWARD, {4, 9, 0}, {4, 9, 0}, -1},
        {"zero under the log", 0.0, FORWARD, {0, 2}, {0, 2}, -1},
        {"negative under the log", 0.0, FORWARD, {3, -1, 2}, {3, -1, 2}, -1},
        {"negative under a square", 2.0, FORWARD, {3, -1}, {3, -1}, -1},
        {"not a number", 0.5, FORWARD, {4, NaN}, {4, NaN}, -1},
        {"square beyond the largest double", 2.0, FORWARD, {4, 1e200}, {4, 1e200}, -1},
        {"reciprocal of a denormal", -1.0, FORWARD, {2, 1e-320}, {2, 1e-320}, -1},
    };
    for (const Case& c : cases) {
        std::vector<double> x = c.x;
        double offset = 7.5;
        int32_t dir = c.dir;
        PWRTRN(FVec<double>(x.data(), static_cast<long>(x.size())), static_cast<int32_t>(x.size()),
               c.lambda, offset, dir);
        EXPECT_EQ(dir, -1) << c.what;
        EXPECT_EQ(offset, 0.0) << c.what;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (std::isnan(c.want[i]))
                EXPECT_TRUE(std::isnan(x[i])) << c.what;
            else
                EXPECT_EQ(x[i], c.want[i]) << c.what << " value " << i + 1;
        }
    }
}

TEST(PowerTransform, Inverse) {
    const Case cases[] = {
        // exp(2) = 7.38905609893065, exp(101) = 7.307059979368067e+43 (python3: math.exp).
        {"exp", 0.0, INVERSE, {0, 1, 2}, {1, std::exp(1.0), 7.38905609893065}, INVERSE},
        // At exactly 1e-4 the inverse is the power, as forward (test is |LAMBDA| < 1e-4 both
        // ways): 1.0001386390456164**1e4 = 4.000000000003192 (python3).
        {"power at 1e-4", 1e-4, INVERSE, {1, 1.0001386390456164}, {1, 4.000000000003192}, INVERSE},
        {"power at -1e-4", -1e-4, INVERSE, {1}, {1}, INVERSE},
        {"exp just below 1e-4", 0.99e-4, INVERSE, {0, 2}, {1, 7.38905609893065}, INVERSE},
        {"exp just above -1e-4", -0.99e-4, INVERSE, {0}, {1}, INVERSE},
        // A large back-transformed value is exp(x) as long as that is a finite number.
        {"exp above 100", 0.0, INVERSE, {0, 101}, {1, 7.307059979368067e+43}, INVERSE},
        {"square, p = 2", 0.5, INVERSE, {3, 0, 0.5}, {9, 0, 0.25}, INVERSE},
        {"even whole power of a negative value", 0.5, INVERSE, {-2, 3}, {0, 9}, INVERSE},
        {"odd whole power of a negative value", 1.0 / 3.0, INVERSE, {-2, 2}, {-8, 8}, INVERSE},
        {"p = 5", 0.2, INVERSE, {-2, 1}, {-32, 1}, INVERSE},
        {"reciprocal", -1.0, INVERSE, {2, 4}, {0.5, 0.25}, INVERSE},
        {"p = -2", -0.5, INVERSE, {2, 4}, {0.25, 0.0625}, INVERSE},
        // p = 2.5 is not whole, yet positive values go back: 4**2.5 = 32.
        {"p = 2.5", 0.4, INVERSE, {4, 0}, {32, 0}, INVERSE},
    };
    for (const Case& c : cases) run(c);
}

// Values that cannot be taken back: the first offender in order becomes 0, DIR = -1, and
// every other value keeps what it had (later offenders included).
TEST(PowerTransform, InverseRefusalsZeroTheFirstOffenderOnly) {
    const Case cases[] = {
        {"negative under p = 2.5", 0.4, INVERSE, {3, -1}, {3, 0}, -1},
        {"first of two offenders", 0.4, INVERSE, {4, -1, -2}, {4, 0, -2}, -1},
        {"zero under a negative power", -1.0, INVERSE, {2, 0}, {2, 0}, -1},
        {"negative under a negative whole power", -1.0 / 3.0, INVERSE, {1, -2, 8}, {1, 0, 8}, -1},
        {"exp beyond the largest double", 0.0, INVERSE, {1, 710, 2}, {1, 0, 2}, -1},
        {"not a number under exp", 0.0, INVERSE, {1, NaN}, {1, 0}, -1},
        {"not a number under an even power", 0.5, INVERSE, {NaN, 2}, {0, 2}, -1},
        // p = 100: 1e4**100 is beyond the largest double.
        {"power beyond the largest double", 0.01, INVERSE, {2, 1e4}, {2, 0}, -1},
    };
    for (const Case& c : cases) run(c);

    // The largest value exp still holds goes back (exp(709.7) = 1.6549840276802644e+308,
    // python3: math.exp(709.7)).
    run({"exp just below the limit", 0.0, INVERSE, {709.7}, {1.6549840276802644e+308}, INVERSE});
}

// A power within 1e-4 of 1 is no transform at all: the offset and the direction stay too.
TEST(PowerTransform, PowerOneChangesNothing) {
    for (const double lambda : {1.0, 1.00005, 0.99995}) {
        for (const int32_t d : {FORWARD, INVERSE}) {
            std::vector<double> x{4, -9, 0};
            double offset = 7.5;
            int32_t dir = d;
            PWRTRN(FVec<double>(x.data(), 3), 3, lambda, offset, dir);
            EXPECT_EQ(x, (std::vector<double>{4, -9, 0})) << lambda;
            EXPECT_EQ(offset, 7.5) << lambda;
            EXPECT_EQ(dir, d) << lambda;
        }
    }
}

// Forward then back gives the series again, for every region of the power.
TEST(PowerTransform, RoundTrip) {
    const std::vector<double> y{0.5, 1, 2.75, 10, 312.5};
    for (const double lambda : {0.0, 0.5, 1.0 / 3.0, 0.25, -0.5, -1.0, 2.0}) {
        std::vector<double> x = y;
        double offset = 0;
        int32_t dir = FORWARD;
        PWRTRN(FVec<double>(x.data(), 5), 5, lambda, offset, dir);
        dir = INVERSE;
        PWRTRN(FVec<double>(x.data(), 5), 5, lambda, offset, dir);
        EXPECT_EQ(dir, INVERSE) << lambda;
        for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(x[i], y[i], 1e-12 * y[i]) << lambda;
    }
}

// Forward and back take the same side of the log threshold for every power near it: (2, 100,
// 250) at 1e-4 came back as (2.718, 2.720, 2.720) when the way back took exp at 1e-4 and the
// way forward the power. Near the threshold the power's round trip loses about 1e4 times the
// rounding of the forward value, hence the wider tolerance.
TEST(PowerTransform, RoundTripAroundTheLogThreshold) {
    const std::vector<double> y{2, 100, 250};
    for (const double lambda : {1e-4, -1e-4, 0.99e-4, -0.99e-4, 1.01e-4, -1.01e-4, 1e-4 + 1e-12, 1e-4 - 1e-12}) {
        std::vector<double> x = y;
        double offset = 0;
        int32_t dir = FORWARD;
        PWRTRN(FVec<double>(x.data(), 3), 3, lambda, offset, dir);
        dir = INVERSE;
        PWRTRN(FVec<double>(x.data(), 3), 3, lambda, offset, dir);
        EXPECT_EQ(dir, INVERSE) << lambda;
        for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(x[i], y[i], 1e-9 * y[i]) << lambda;
    }
}

// Which transform a power is, the same on every road that asks: the predicates, the transform
// both ways, the slope of the way back and the units of a series under the power. A power
// within 1e-4 of 1 (1.00005, 1.0000005) is none everywhere, one within 1e-4 of 0 the
// logarithm, and the powers just beyond are powers. By hand: ln 2 = 0.6931471805599453,
// ln 100 = 4.605170185988092; the slope of the way back at 50 is 50 for the log and
// 50**(1 - p) / p for a power; a scale of 250 for data near 100 is units 2.5, 1 under the log
// and 2.5**p under a power.
TEST(PowerTransform, PowersNearOneOrZeroAreOneTransformOnEveryRoad) {
    enum Kind { NONE, LOG, POWER };
    struct Row {
        double lambda;
        Kind kind;
    };
    const Row rows[] = {
        {1.0, NONE},    {1.0 + 5e-5, NONE}, {1.0 - 5e-5, NONE}, {1.0 + 5e-7, NONE}, {1.0 + 2e-4, POWER},
        {0.0, LOG},     {5e-5, LOG},        {-5e-5, LOG},       {5e-7, LOG},        {-2e-4, POWER},
        {2e-4, POWER},  {-0.5, POWER},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "power " << r.lambda);
        const double p = r.lambda;
        EXPECT_EQ(takes_power(p), r.kind != NONE);
        EXPECT_EQ(is_log_power(p), r.kind == LOG);
        EXPECT_EQ(reverses_order(p), r.kind == POWER && p < 0.0);

        std::vector<double> x{2, 100};
        double offset = 7.5;
        int32_t dir = FORWARD;
        PWRTRN(FVec<double>(x.data(), 2), 2, p, offset, dir);
        const std::vector<double> want = r.kind == NONE  ? std::vector<double>{2, 100}
                                         : r.kind == LOG ? std::vector<double>{0.6931471805599453, 4.605170185988092}
                                                         : std::vector<double>{std::pow(2.0, p), std::pow(100.0, p)};
        EXPECT_EQ(dir, FORWARD);
        EXPECT_EQ(offset, r.kind == NONE ? 7.5 : 0.0);
        for (std::size_t i = 0; i < x.size(); ++i) EXPECT_DOUBLE_EQ(x[i], want[i]) << "value " << i + 1;

        const double slope = r.kind == NONE ? 1.0 : r.kind == LOG ? 50.0 : std::fabs(std::pow(50.0, 1.0 - p) / p);
        EXPECT_DOUBLE_EQ(back_transform_slope(50.0, p), slope);
        const double units = r.kind == NONE ? 2.5 : r.kind == LOG ? 1.0 : std::pow(2.5, p);
        EXPECT_DOUBLE_EQ(units_ratio(250.0, p), units);
    }
}

// N = 0 transforms nothing but still clears the offset.
TEST(PowerTransform, EmptySeries) {
    double offset = 3;
    int32_t dir = INVERSE;
    PWRTRN(FVec<double>(), 0, 0.0, offset, dir);
    EXPECT_EQ(offset, 0.0);
    EXPECT_EQ(dir, INVERSE);
}

}  // namespace
}  // namespace qbx
