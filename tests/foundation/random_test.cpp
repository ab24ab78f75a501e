// Random numbers. The golden values come from an independent Python model of the generator
// (integers masked to 32 bits with explicit 2^32 wrap, uniforms through a single-precision
// conversion by struct.pack('f'), deviates summed in double), not from this code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "foundation/trace.h"
#include "records/simset.h"
#include "records/switches.h"
#include "runtime/farray.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "test_support.h"

namespace qbx {
namespace {

FVec<double> vec(std::vector<double>& v) { return FVec<double>(v.data(), static_cast<long>(v.size())); }

// The first eight uniforms drawn for seed 45.2 (J = 2147483045), and the 55th and 56th (the
// 56th after a fresh refresh pass).
const double kUniforms45[] = {0.20713334400000002, 0.48849913600000006, 0.7311959680000001,
                              0.099222352,         0.315119712,         0.8297328,
                              0.690896704,         0.11319016000000001};
constexpr double kUniform45_55 = 0.398493696;
constexpr double kUniform45_56 = 0.154138608;

// The first six normal deviates (VAR = 1) for three seeds. 45.2 and 700 give tables within
// [0, 1e9); 2957 gives a table that leaves it (the seed offset puts J far outside the range
// the generator is made for), so its uniforms run from -0.50 to 1.40 and a deviate can pass 2;
// the sequence is kept as the original makes it.
struct Golden {
    double seed;
    int32_t J;
    double x[6];
};
const Golden kGolden[] = {
    {45.2, 2147483045,
     {-0.4810929599999998, 0.6196348480000005, -0.48063945299999933, -0.7794852759999991,
      -0.2909767839999988, -0.19592980799999982}},
    {700.0, -2147483596,  // 700 + 2147483000 wraps
     {0.14190636800000078, -0.2804268339999991, 0.1146815640000014, 0.26167551999999983,
      0.7342326800000007, 0.41318743200000174}},
    {2957.0, -2147481339,
     {-1.6312756260000008, 0.6482970200000002, 2.3376560080000015, -1.7414212960000004,
      -1.4079523960000007, -0.5168198879999997}},
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

class Random : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        reset_random_state();
        SIMSET.reset();
    }
    // One call of MSRNG into a fresh array of n entries prefilled with a marker.
    std::vector<double> draw(int32_t n, double var, double& seed, std::size_t capacity = 0) {
        std::vector<double> x(capacity ? capacity : static_cast<std::size_t>(n > 0 ? n : 1), -99.0);
        MSRNG(n, var, seed, vec(x), ia.view());
        return x;
    }
    // The records of "VEZEDI.FUM" for the given draws.
    static std::vector<std::string> sample_records(const std::vector<double>& x, int32_t n) {
        std::vector<std::string> r{"VEZEDI", list_text({n}), "   1"};
        for (int32_t k = 0; k < n; ++k) r.push_back(list_text({x[static_cast<std::size_t>(k)]}));
        return r;
    }
    FArray<int32_t, 55> ia{};
};

TEST_F(Random, NormalDeviatesFromSeed) {
    for (const auto& g : kGolden) {
        double seed = g.seed;
        const std::vector<double> x = draw(6, 1.0, seed);
        for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(x[static_cast<std::size_t>(k)], g.x[k]) << "seed " << g.seed << " k " << k;
        EXPECT_EQ(seed, g.seed);  // the normal mode leaves the seed alone

        // The same seed again gives the same deviates; VAR scales them by its square root.
        double again = g.seed;
        EXPECT_EQ(draw(6, 1.0, again), x);
        const std::vector<double> x4 = draw(6, 4.0, again);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(x4[static_cast<std::size_t>(k)], 2 * x[static_cast<std::size_t>(k)]);
    }
    // The seed's integer part is taken toward zero.
    double a = -3.9, b = -3.0, c = -4.0;
    EXPECT_EQ(draw(4, 1.0, a), draw(4, 1.0, b));
    EXPECT_NE(draw(4, 1.0, a), draw(4, 1.0, c));
    // Seeds beyond the 32-bit range are held at its ends instead of overflowing.
    double huge = 1e12, top = 2147483647.0;
    EXPECT_EQ(draw(4, 1.0, huge), draw(4, 1.0, top));
}

// Each deviate is twelve uniforms of the seeded table, taken one by one with a refresh pass
// after every 55th, added in order to 0, less 6, times the square root of VAR. Twelve a
// deviate and 55 a table meet at every offset within 55 deviates, so 200 deviates take their
// twelve across a refresh at every point; they must be those uniforms' sums to the bit.
TEST_F(Random, DeviatesAreSumsOfTwelveUniformsAcrossRefreshes) {
    for (const double s : {45.2, -3.0, 700.0}) {
        double seed = s;
        const std::vector<double> x = draw(200, 2.25, seed);
        FArray<int32_t, 55> t{};
        RANSEED(t.view(), wrap_add(static_cast<int32_t>(s), 2147483000));
        int32_t index = 55;
        for (std::size_t k = 0; k < x.size(); ++k) {
            double sum = 0.0;
            for (int m = 0; m < 12; ++m) {
                if (++index > 55) {
                    RANREF(t.view());
                    index = 1;
                }
                sum = sum + static_cast<double>(static_cast<float>(t(index))) * 1e-9;
            }
            ASSERT_EQ(x[k], (sum - 6.0) * 1.5) << "seed " << s << " deviate " << k + 1;
        }
    }
}

// A refresh pass against the recurrence written out entry by entry in 64-bit arithmetic:
// entry i less entry i + 31 (i <= 24) or less entry i - 24 as already refreshed (i >= 25),
// wrapped to 32 bits, brought up by 1e9 once (wrapped again) when negative. Tables with
// entries outside [0, 1e9), at the ends of the 32-bit range, and seeded ones, over passes.
TEST_F(Random, RefreshFollowsTheRecurrence) {
    const auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); };
    const auto reference = [&](std::vector<int32_t>& a) {  // a[1] .. a[55]
        for (int i = 1; i <= 55; ++i) {
            int32_t v = wrap(int64_t{a[static_cast<std::size_t>(i)]} - a[static_cast<std::size_t>(i <= 24 ? i + 31 : i - 24)]);
            if (v < 0) v = wrap(int64_t{v} + 1000000000);
            a[static_cast<std::size_t>(i)] = v;
        }
    };
    std::vector<std::vector<int32_t>> tables;
    for (const int32_t seed : {2147483045, 2147482007, 12345}) {
        FArray<int32_t, 55> t{};
        RANSEED(t.view(), seed);
        tables.emplace_back(&t(1), &t(1) + 55);
    }
    std::vector<int32_t> odd(55);
    for (int i = 0; i < 55; ++i)
        odd[static_cast<std::size_t>(i)] = i % 5 == 0   ? std::numeric_limits<int32_t>::min() + i
                                           : i % 5 == 1 ? std::numeric_limits<int32_t>::max() - i
                                           : i % 5 == 2 ? -999999999 + 7 * i
                                           : i % 5 == 3 ? 1999999999 - 13 * i
                                                        : 61 * i;
    tables.push_back(odd);
    for (const std::vector<int32_t>& start : tables) {
        FArray<int32_t, 55> t{};
        for (int32_t i = 1; i <= 55; ++i) t(i) = start[static_cast<std::size_t>(i - 1)];
        std::vector<int32_t> ref(56, 0);
        std::copy(start.begin(), start.end(), ref.begin() + 1);
        for (int pass = 1; pass <= 4; ++pass) {
            RANREF(t.view());
            reference(ref);
            for (int32_t i = 1; i <= 55; ++i) ASSERT_EQ(t(i), ref[static_cast<std::size_t>(i)]) << "pass " << pass << " entry " << i;
        }
    }
}

TEST_F(Random, NoDrawsForZeroCount) {
    double seed = 45.2;
    const std::vector<double> x = draw(0, 1.0, seed, 3);
    EXPECT_EQ(x, std::vector<double>(3, -99.0));
}

// With a table within [0, 1e9), every uniform is in [0, 1], so each deviate lies within
// 6 sqrt(VAR) of 0; the sum of twelve uniforms less 6 has mean 0 and variance 1.
TEST_F(Random, DeviatesWithinRangeAndScale) {
    for (double s : {45.2, 700.0}) {
        double seed = s;
        const double var = 2.25;
        const std::vector<double> x = draw(4000, var, seed);
        double sum = 0, sq = 0;
        for (double v : x) {
            EXPECT_LE(std::fabs(v), 6 * 1.5);
            sum += v;
            sq += v * v;
        }
        const double mean = sum / 4000, variance = sq / 4000 - mean * mean;
        EXPECT_NEAR(mean, 0.0, 0.1) << "seed " << s;
        EXPECT_NEAR(variance, var, 0.15) << "seed " << s;
    }
}

// The table routines: seeding, one refresh pass per 55 uniforms, and the uniform of an entry.
TEST_F(Random, TableSeedAndRefresh) {
    FArray<int32_t, 55> t{};
    RANSEED(t.view(), 2147483045);
    EXPECT_EQ(RANREF(t.view()), 1);
    EXPECT_DOUBLE_EQ(static_cast<float>(t(1)) * 1e-9, kUniforms45[0]);
    EXPECT_DOUBLE_EQ(static_cast<float>(t(55)) * 1e-9, kUniform45_55);
    for (int32_t i = 1; i <= 55; ++i) {
        EXPECT_GE(t(i), 0);
        EXPECT_LT(t(i), 1000000000);
    }
    RANREF(t.view());
    EXPECT_DOUBLE_EQ(static_cast<float>(t(1)) * 1e-9, kUniform45_56);

    // RANUNI seeds its own table from (ISEED mod 300) + 2147482000 when ISEED <= 300.
    int32_t iseed = 7, index = 0;
    EXPECT_DOUBLE_EQ(RANUNI(iseed, index), 0.251044096);  // entry 1 of the seeded table
    EXPECT_EQ(iseed, 2147482007);
    EXPECT_EQ(index, 1);
    EXPECT_DOUBLE_EQ(RANUNI(iseed, index), 0.7624883840000001);
    index = 55;  // past the end: a refresh pass, then entry 1 again
    EXPECT_DOUBLE_EQ(RANUNI(iseed, index), 0.041702044);
    EXPECT_EQ(index, 1);
    index = -5;  // below the table: treated like past the end, nothing outside it is read
    RANUNI(iseed, index);
    EXPECT_EQ(index, 1);
    iseed = -7;
    RANUNI(iseed, index);
    EXPECT_EQ(iseed, 2147481993);
}

// Switch 12 without "VEZEDI.KVP": SIMSET.NSIM normal deviates (N is not used), the seed
// variable replaced by J, and no sample file.
TEST_F(Random, HistogramModeWithoutFile) {
    ITRIGGER(SW_VEZEDI) = 1;
    SIMSET.NSIM = 6;
    double seed = 700.0;
    const std::vector<double> x = draw(2, 1.0, seed, 8);
    EXPECT_EQ(seed, -2147483596.0);
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(x[static_cast<std::size_t>(k)], kGolden[1].x[k]);
    EXPECT_EQ(x[6], -99.0);
    EXPECT_FALSE(io_exists("VEZEDI.FUM"));
}

// One bin of weight 1: every draw is LO + (HI - LO) E, and the draws are saved in the
// simulated-paths layout.
TEST_F(Random, HistogramModeOneBin) {
    ITRIGGER(SW_VEZEDI) = 1;
    SIMSET.NSIM = 8;
    testing::write_file(file("VEZEDI.KVP"), "1\n1.0 10 20\n");
    double seed = 45.2;
    const std::vector<double> x = draw(3, 1.0, seed, 8);
    EXPECT_EQ(seed, 2147483045.0);
    for (int k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(x[static_cast<std::size_t>(k)], 10 + 10 * kUniforms45[k]);
    EXPECT_EQ(lines_of(testing::read_file(file("VEZEDI.FUM"))), sample_records(x, 8));
    EXPECT_EQ(SIMSET.NSIM, 8);
    EXPECT_EQ(IER, 0);
}

// Histogram files the original cannot take: more than 20 bins (its arrays hold 20), a zero
// weight on the bin a uniform lands in (a division by zero), weights that do not add up to 1
// (counts, which put every uniform into the first bin, or a sum below 1, which leaves
// uniforms beyond it in no bin), unreadable records. Only the first 20 bins are read, bins
// without positive weight are left out, the weights are taken relative to their total, and a
// record that cannot be read ends the list.
TEST_F(Random, HistogramFileFaults) {
    std::string many = "25\n";
    for (int k = 1; k <= 20; ++k) many += "0.05 " + std::to_string(k - 1) + " " + std::to_string(k) + "\n";
    many += "0.5 100 200\n0.5 300 400\n";
    // Two bins of equal weight, [0, 1] and [10, 11].
    const auto two_bins = [](double e) { return e <= 0.5 ? e / 0.5 : 10 + (e - 0.5) / 0.5; };
    const auto unit = [](double e) { return e; };
    // Weights in the proportions 3 : 5 : 2, bins [0, 1], [10, 11] and [20, 21].
    const auto three_bins = [](double e) {
        return e <= 0.3 ? e / 0.3 : e <= 0.8 ? 10 + (e - 0.3) / 0.5 : 20 + (e - 0.8) / 0.2;
    };
    const struct {
        const char* what;
        std::string text;
        std::function<double(double)> expected;  // the draw for uniform E; empty: a range check
    } cases[] = {
        {"more than 20 bins", many, nullptr},
        {"zero weight on the last bin", "2\n0.5 0 1\n0 5 6\n", unit},
        {"zero weight in the middle", "3\n0.25 0 1\n0 5 6\n0.25 10 11\n", two_bins},
        {"weights adding up to 0.5", "2\n0.25 0 1\n0.25 10 11\n", two_bins},
        {"weights adding up to 4", "2\n2 0 1\n2 10 11\n", two_bins},
        {"counts adding up to 100", "3\n30 0 1\n50 10 11\n20 20 21\n", three_bins},
        {"weights adding up to 1", "3\n0.3 0 1\n0.5 10 11\n0.2 20 21\n", three_bins},
        {"negative weight", "3\n-1 50 60\n0.5 0 1\n0.5 10 11\n", two_bins},
        {"unreadable record", "3\n1 0 1\nabc def ghi\n1 5 6\n", unit},
        {"fewer records than bins", "4\n1 0 1\n", unit},
    };
    for (const auto& c : cases) {
        reset_all_records();
        io_set_workdir(dir.path());
        reset_random_state();
        SIMSET.reset();
        ITRIGGER(SW_VEZEDI) = 1;
        SIMSET.NSIM = 8;
        testing::write_file(file("VEZEDI.KVP"), c.text);
        double seed = 45.2;
        const std::vector<double> x = draw(8, 1.0, seed, 8);
        EXPECT_EQ(IER, 0) << c.what;
        for (int k = 0; k < 8; ++k) {
            const double v = x[static_cast<std::size_t>(k)];
            if (c.expected) {
                EXPECT_DOUBLE_EQ(v, c.expected(kUniforms45[k])) << c.what << ", draw " << k;
            } else {
                EXPECT_GE(v, 0.0) << c.what;
                EXPECT_LE(v, 20.0) << c.what;
            }
        }
        EXPECT_EQ(lines_of(testing::read_file(file("VEZEDI.FUM"))), sample_records(x, 8)) << c.what;
    }
}

// A file with no usable bin gives normal deviates and is still answered with the sample file.
TEST_F(Random, HistogramFileWithoutBins) {
    for (const char* text : {"", "0\n", "2\n0 1 2\n-3 4 5\n", "x\n"}) {
        reset_all_records();
        io_set_workdir(dir.path());
        reset_random_state();
        SIMSET.reset();
        ITRIGGER(SW_VEZEDI) = 1;
        SIMSET.NSIM = 6;
        testing::write_file(file("VEZEDI.KVP"), text);
        double seed = 45.2;
        const std::vector<double> x = draw(6, 1.0, seed);
        for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(x[static_cast<std::size_t>(k)], kGolden[0].x[k]) << '"' << text << '"';
        EXPECT_EQ(lines_of(testing::read_file(file("VEZEDI.FUM"))), sample_records(x, 6));
    }
}

// The count of draws is bounded: NSIM above 10000 is lowered to 10000 and stored back, a
// negative NSIM draws nothing, and no more draws are made than the array holds.
TEST_F(Random, HistogramDrawCountBounded) {
    ITRIGGER(SW_VEZEDI) = 1;
    testing::write_file(file("VEZEDI.KVP"), "1\n1 0 1\n");
    const struct {
        int32_t nsim;
        std::size_t capacity;
        int32_t drawn, nsim_after;
    } cases[] = {
        {12000, 12000, 10000, 10000},
        {-5, 4, 0, -5},
        {50, 4, 4, 50},
    };
    for (const auto& c : cases) {
        SIMSET.NSIM = c.nsim;
        double seed = 45.2;
        const std::vector<double> x = draw(1, 1.0, seed, c.capacity);
        EXPECT_EQ(SIMSET.NSIM, c.nsim_after);
        for (std::size_t k = 0; k < x.size(); ++k) {
            if (static_cast<int32_t>(k) < c.drawn) {
                EXPECT_GE(x[k], 0.0);
                EXPECT_LE(x[k], 1.0);
            } else {
                EXPECT_EQ(x[k], -99.0) << "NSIM " << c.nsim << " entry " << k;
            }
        }
        const std::vector<std::string> fum = lines_of(testing::read_file(file("VEZEDI.FUM")));
        ASSERT_EQ(fum.size(), static_cast<std::size_t>(3 + c.drawn));
        EXPECT_EQ(fum[1], list_text({c.drawn}));
    }
}

}  // namespace
}  // namespace qbx
