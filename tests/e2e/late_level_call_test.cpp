// Whole calls on series whose last observations stand at a new level. The level-shift search
// keeps NST observations from the series' end, so a level that began later is found as a
// pulse, or a run of pulses of one sign, at its start; kept as pulses, they would send the
// forecasts back to the level before them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::write_file;

// N values around 100: unit normal innovations (Box-Muller on the 32-bit Mersenne twister
// seeded with SEED) through an AR(1) of coefficient PHI, with SHIFT added to the last M values.
std::vector<double> late_level(uint32_t seed, int n, int m, double shift, double phi) {
    std::mt19937 g(seed);
    const double two_pi = 6.283185307179586;
    std::vector<double> y(static_cast<size_t>(n));
    double e = 0.0;
    for (int i = 0; i < n; ++i) {
        const double u1 = (static_cast<double>(g()) + 1.0) / 4294967297.0;
        const double u2 = static_cast<double>(g()) / 4294967296.0;
        e = phi * e + std::sqrt(-2.0 * std::log(u1)) * std::cos(two_pi * u2);
        y[static_cast<size_t>(i)] = 100.0 + e + (i >= n - m ? shift : 0.0);
    }
    return y;
}

class LateLevelCall : public qbx::testing::CallTest {};

// Late levels: series of 60 to 200 values, white or AR(1) 0.5 noise, whose last 3 to NST
// values moved by 4 to 8 innovation standard deviations (NST: a fifth of the values up to
// 100, 15 % beyond). The mean of the six forecasts (annual data, "SEED.KVP" 1, "NOSIM.KVP")
// is compared with the new level against R's forecast::auto.arima on the same values: the
// series of late_level written one value a line under a header line to y.csv, then (R 4.2.2,
// forecast 8.20 from Debian's packages)
//   Rscript -e 'library(forecast); y <- scan("y.csv", skip = 1)'
//           -e 'cat(sprintf("%.4f", mean(forecast(auto.arima(ts(y)), h = 6)$mean)))'
// (one command line)
// gives REF. Allowed: no row more than 1.0 further from the new level than auto.arima, and
// the rows on average at least 0.5 nearer (auto.arima's distance is 1.91 on average here).
// Before, the pulses at a new level's start stayed, and the rows 150/-5, 120/+8, 100/+6 and
// 80/+4 forecast back toward the old level (120/+8 1.69 further than auto.arima; on average
// 1.69 from the new level, now 0.93).
TEST_F(LateLevelCall, ForecastsFollowALateLevel) {
    struct Row {
        uint32_t seed;
        int n, m;
        double shift, phi;
        double ref;  // auto.arima's six-step mean
    };
    const std::vector<Row> rows = {
        {11, 60, 3, 6, 0.0, 101.5415},    {12, 60, 8, -5, 0.5, 96.4831},   {14, 80, 5, -8, 0.5, 92.1033},
        {15, 80, 10, 4, 0.0, 103.8110},   {17, 100, 3, -7, 0.5, 97.0594},  {20, 120, 6, 8, 0.0, 108.8493},
        {23, 150, 4, -5, 0.5, 97.7632},   {26, 200, 9, 7, 0.0, 108.2070},  {27, 200, 20, -4, 0.5, 96.2010},
        {41, 100, 4, 6, 0.5, 100.8652},   {43, 100, 6, 6, 0.5, 104.0995},  {50, 100, 13, -6, 0.5, 93.4240},
    };
    constexpr double margin = 1.0, nearer = 0.5;
    double ours = 0.0, theirs = 0.0;
    for (const Row& row : rows) {
        SCOPED_TRACE("seed " + std::to_string(row.seed) + " n " + std::to_string(row.n) + " shift " +
                     std::to_string(row.shift) + " over the last " + std::to_string(row.m));
        const std::vector<double> y = late_level(row.seed, row.n, row.m, row.shift, row.phi);
        qbx::testing::TempDir dir;
        write_file(dir.file("SEED.KVP"), "1\n");
        write_file(dir.file("NOSIM.KVP"), "");
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::testing::HostCall h = qbx::testing::monthly_host(y);
        h.mode = 1;
        h.dataprop[1] = 1;
        h.dataprop[2] = 1;
        h.dataprop[3] = 1;
        h.dataprop[7] = 6;
        h.set_name(1, "Y");
        ASSERT_EQ(h.call(), 0) << h.message();
        ASSERT_EQ(h.modelp[0], 6);
        double mean = 0.0;
        for (int j = 0; j < 6; ++j) mean += h.forecasts[static_cast<size_t>(j)] / 6.0;
        const double level = 100.0 + row.shift;
        const double d = std::fabs(mean - level), r = std::fabs(row.ref - level);
        EXPECT_LE(d, r + margin) << "six-step mean " << mean << ", auto.arima " << row.ref;
        ours += d / static_cast<double>(rows.size());
        theirs += r / static_cast<double>(rows.size());
    }
    EXPECT_LE(ours, theirs - nearer) << "mean distance from the new level, auto.arima " << theirs;
}

}  // namespace
