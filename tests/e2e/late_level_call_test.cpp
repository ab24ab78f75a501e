// Whole calls on series whose last observations stand at a new level. The level-shift search
// keeps NST observations from the series' end, so a level that began later is found as a
// pulse, or a run of pulses of one sign, at its start; kept as pulses, they would send the
// forecasts back to the level before them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::write_file;

// N unit normal values: Box-Muller on the 32-bit Mersenne twister seeded with SEED.
std::vector<double> unit_normals(uint32_t seed, int n) {
    std::mt19937 g(seed);
    const double two_pi = 6.283185307179586;
    std::vector<double> z(static_cast<size_t>(n));
    for (double& v : z) {
        const double u1 = (static_cast<double>(g()) + 1.0) / 4294967297.0;
        const double u2 = static_cast<double>(g()) / 4294967296.0;
        v = std::sqrt(-2.0 * std::log(u1)) * std::cos(two_pi * u2);
    }
    return z;
}

// N values around 100: unit normal innovations (unit_normals) through an autoregression of
// coefficient PHI at lag LAG, with SHIFT added to the RUN values that end AFTER values before
// the series' end.
std::vector<double> noise_with_run(uint32_t seed, int n, double phi, int lag, int run, int after, double shift) {
    const std::vector<double> z = unit_normals(seed, n);
    std::vector<double> y(static_cast<size_t>(n)), e(static_cast<size_t>(n));
    const int last = n - 1 - after, first = last - run + 1;
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        e[k] = z[k] + (i >= lag ? phi * e[k - static_cast<size_t>(lag)] : 0.0);
        y[k] = 100.0 + e[k] + (i >= first && i <= last ? shift : 0.0);
    }
    return y;
}

// N values around 100 through an AR(1) of coefficient PHI (unit_normals), with a bump over the
// last M values: SIZE at the first, falling by DELTA a period.
std::vector<double> fading_bump(uint32_t seed, int n, double phi, int m, double size, double delta) {
    std::vector<double> y = noise_with_run(seed, n, phi, 1, 0, 0, 0.0);
    for (int k = 0; k < m; ++k) y[static_cast<size_t>(n - m + k)] += size * std::pow(delta, k);
    return y;
}

// N values around 100 through an AR(1) of coefficient PHI, with SHIFT added to the last M values.
std::vector<double> late_level(uint32_t seed, int n, int m, double shift, double phi) {
    return noise_with_run(seed, n, phi, 1, m, 0, shift);
}

class LateLevelCall : public qbx::testing::CallTest {
protected:
    struct Period {
        double forecast, lower, upper;
    };
    // Calls the engine on Y (periodicity S from 2000, period 1; "SEED.KVP" 1, with "NOSIM.KVP"
    // when NOSIM, NF forecasts) and returns the forecasts with their limits.
    std::vector<Period> forecasts(const std::vector<double>& y, int s, int nf, bool nosim) {
        qbx::testing::TempDir dir;
        write_file(dir.file("SEED.KVP"), "1\n");
        if (nosim) write_file(dir.file("NOSIM.KVP"), "");
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::testing::HostCall h = qbx::testing::monthly_host(y);
        h.mode = 1;
        h.dataprop[1] = static_cast<int16_t>(s);
        h.dataprop[2] = s == 1 ? 1 : 2000;
        h.dataprop[3] = 1;
        h.dataprop[7] = static_cast<int16_t>(nf);
        h.set_name(1, "Y");
        EXPECT_EQ(h.call(), 0) << h.message();
        EXPECT_EQ(h.modelp[0], nf);
        std::vector<Period> out;
        const auto at = [&](int b, int j) { return h.forecasts[static_cast<size_t>(b * h.modelp[0] + j)]; };
        for (int j = 0; j < std::min(nf, static_cast<int>(h.modelp[0])); ++j) out.push_back({at(0, j), at(1, j), at(2, j)});
        return out;
    }
    // The mean of the six forecasts under "NOSIM.KVP".
    double six_step_mean(const std::vector<double>& y, int s) {
        double mean = 0.0;
        for (const Period& p : forecasts(y, s, 6, true)) mean += p.forecast / 6.0;
        return mean;
    }
    // The first observation of a level shift of the final model at FROM or later, 0 when none.
    static int level_shift_from(int from) {
        for (int k = 1; k < qbx::DATSET.NSERIE; ++k) {
            const std::string name(qbx::DATSET.SERNAM(k).str());
            if (name.rfind("I~L", 0) != 0) continue;
            const int t = std::stoi(name.substr(3, 5));
            if (t >= from) return t;
        }
        return 0;
    }
};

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
// 1.69 from the new level, now 0.97). The late level asks three observations after its start,
// each nearer the new level than the old: 80/+4, whose first value after its two pulses
// fell below half their level, keeps them (0.94 from the new level, 0.19 when it became a
// level shift). The rows from seed 101 on are late levels of 4 to 9 observations whose run of
// pulses was followed by a value below half the pulses' level, or whose last pulse stood
// below half the others (the values that stood out most make the run, and the model's
// autoregression takes a part of the level as it goes on): they kept their pulses and forecast
// 2.3 to 4.9 from the new level (101/-6 4.92, 110/-6 2.29, 112/+6 2.42, 113/+6 2.60); each
// observation from the run's start now stands nearer the lower of the pulses' level and the
// level after the run than the old level, and all six lie within 0.7 of the new level. The
// rows from seed 201 on are levels of 6 and 9 observations that the model split into a level
// shift at the search's latest start (observation 81) and late pulses, or held as pulses
// whose level failed the test on the few values after them, or that single values after them
// fell below half of: they forecast 2.0 to 4.3 from the new level (201/+6 2.77, 204/+6 2.27,
// 212/-6 1.97, 216/+6 4.31, 219/-6 2.28, 223/-6 2.27); one level shift from the run's start,
// taken when it fits better by the Schwarz criterion with a margin and the last value stands
// at it, brings them within 0.9 (204/+6 0.85, the others within 0.45). In the last four the
// level shift at observation 81 came with a pulse of the other sign at the observation before
// the level's start, holding it back at the old level (207/-6 1.99, 210/+6 2.59 and 2.04,
// 227/-6 1.61): the level shift from the observation after that pulse brings them within 0.6.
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
        {101, 150, 4, -6, 0.5, 94.5748},  {110, 60, 5, -6, 0.5, 94.3054},  {111, 100, 5, 6, 0.5, 102.0791},
        {112, 100, 6, 6, 0.5, 104.9945},  {113, 150, 9, 6, 0.5, 106.3060}, {117, 150, 6, -6, 0.5, 98.1023},
        {201, 100, 6, 6, 0.5, 105.7466},  {204, 100, 9, 6, 0.5, 105.0102},  {212, 100, 9, -6, 0.5, 93.8272},
        {216, 100, 6, 6, 0.5, 102.2189},  {219, 100, 9, -6, 0.5, 94.1553}, {223, 100, 9, -6, 0.5, 94.8725},
        {207, 100, 9, -6, 0.5, 95.1234}, {210, 100, 6, 6, 0.5, 104.7958},  {210, 100, 9, 6, 0.5, 105.6094},
        {227, 100, 6, -6, 0.5, 94.1086},
    };
    constexpr double margin = 1.0, nearer = 0.5;
    double ours = 0.0, theirs = 0.0;
    for (const Row& row : rows) {
        SCOPED_TRACE("seed " + std::to_string(row.seed) + " n " + std::to_string(row.n) + " shift " +
                     std::to_string(row.shift) + " over the last " + std::to_string(row.m));
        const double mean = six_step_mean(late_level(row.seed, row.n, row.m, row.shift, row.phi), 1);
        const double level = 100.0 + row.shift;
        const double d = std::fabs(mean - level), r = std::fabs(row.ref - level);
        EXPECT_LE(d, r + margin) << "six-step mean " << mean << ", auto.arima " << row.ref;
        ours += d / static_cast<double>(rows.size());
        theirs += r / static_cast<double>(rows.size());
    }
    EXPECT_LE(ours, theirs - nearer) << "mean distance from the new level, auto.arima " << theirs;
}

// Spikes and dips that have ended: runs of 1 to 3 values moved by 3 to 5 innovation standard
// deviations, ending 1 to 4 observations before the series' end, the values after them back
// at the old level (100), under AR(1) noise or a seasonal AR at lag S, periodicity 1, 4 and 12
// (noise_with_run). The model keeps the spike as pulses, with no level shift from the run on,
// and the six-step mean lies within 1.5 standard deviations of the noise of the old level.
// Before, the first five rows got a level shift at the run from a score of the one residual
// after it, and their six-step means lay 1.7 to 3.0 standard deviations from the old level
// (3053 +2.98, 3078 -1.66, 3114 +2.14, 3169 -2.47, 1037 +1.79).
TEST_F(LateLevelCall, EndedSpikesStayPulses) {
    struct Row {
        uint32_t seed;
        int n, s;
        double phi;
        bool seasonal;  // the autoregression at lag S (else at lag 1)
        int run, after;
        double shift;
    };
    const std::vector<Row> rows = {
        {3053, 100, 4, 0.3, false, 3, 1, 4},  {3078, 80, 12, 0.6, true, 1, 1, -3}, {3114, 80, 4, 0.5, true, 1, 1, 3},
        {3169, 80, 1, 0.5, false, 3, 1, -4},  {1037, 120, 12, 0.5, false, 3, 1, 5}, {2000, 60, 4, 0.6, true, 3, 4, -3},
        {2006, 60, 12, 0.5, false, 2, 2, -5}, {2010, 80, 12, 0.6, true, 1, 2, -3}, {2013, 60, 12, 0.3, false, 3, 3, -4},
        {2015, 60, 1, 0.3, false, 3, 4, 3},   {2018, 100, 1, 0.5, false, 2, 2, 4}, {2027, 80, 1, 0.3, false, 1, 3, 5},
        {2060, 80, 4, 0.5, false, 1, 4, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("seed " + std::to_string(row.seed) + " periodicity " + std::to_string(row.s) + " run of " +
                     std::to_string(row.run) + " ending " + std::to_string(row.after) + " before the end");
        const std::vector<double> y =
            noise_with_run(row.seed, row.n, row.phi, row.seasonal ? row.s : 1, row.run, row.after, row.shift);
        const double mean = six_step_mean(y, row.s);
        EXPECT_EQ(level_shift_from(row.n - row.after - row.run + 1), 0);
        const double sd = 1.0 / std::sqrt(1.0 - row.phi * row.phi);
        EXPECT_LE(std::fabs(mean - 100.0), 1.5 * sd) << "six-step mean " << mean;
    }
}

// Bumps that fade: 8 innovation standard deviations at the first of the last 4 or 6 values,
// falling by 0.7 a period (fading_bump), under white or AR(1) 0.5 noise, periodicity 1, 4 and
// 12. Each of the bump's values stands nearer its first ones than the old level, and one level
// fits the bump better than pulses: the model took a level shift from the bump's start and
// forecast a level the bump had left, 3.6 to 4.8 noise standard deviations from the process's
// own six-step mean (the bump's remnant plus the noise's conditional expectation, known by
// construction). The values fall back faster than the noise lets a level's values fall: no
// level shift from the bump's start on, and the six-step mean lies within 1.5 noise standard
// deviations of the process's own.
TEST_F(LateLevelCall, FadingBumpsStayPulses) {
    struct Row {
        uint32_t seed;
        int n, s;
        double phi;
        int m;
        double size;
    };
    const std::vector<Row> rows = {
        {303, 80, 1, 0.0, 4, -8},  {302, 80, 1, 0.5, 4, 8},     {310, 100, 4, 0.0, 4, -8}, {311, 100, 4, 0.5, 6, -8},
        {310, 120, 12, 0.0, 4, 8}, {321, 120, 12, 0.5, 4, -8}, {328, 120, 12, 0.5, 6, 8},
    };
    constexpr double delta = 0.7;
    for (const Row& row : rows) {
        SCOPED_TRACE("seed " + std::to_string(row.seed) + " periodicity " + std::to_string(row.s) + " phi " +
                     std::to_string(row.phi) + " bump " + std::to_string(row.size) + " over the last " +
                     std::to_string(row.m));
        const std::vector<double> y = fading_bump(row.seed, row.n, row.phi, row.m, row.size, delta);
        // The noise at the last value, and the process's own six-step mean.
        const double last = y.back() - 100.0 - row.size * std::pow(delta, row.m - 1);
        double own = 0.0;
        for (int h = 1; h <= 6; ++h) own += (100.0 + row.size * std::pow(delta, row.m - 1 + h) + std::pow(row.phi, h) * last) / 6.0;
        const double mean = six_step_mean(y, row.s);
        EXPECT_EQ(level_shift_from(row.n - row.m + 1), 0);
        const double sd = 1.0 / std::sqrt(1.0 - row.phi * row.phi);
        EXPECT_LE(std::fabs(mean - own), 1.5 * sd) << "six-step mean " << mean << ", the process's " << own;
    }
}

// The last two values moved together by 6 to 25 innovation standard deviations (late_level
// with M = 2), white or AR(1) 0.5 noise: the level-shift search cannot reach them, the model
// holds the first as a pulse and leaves the last to its noise, and the forecasts went back to
// the old level (the four level rows' six-step means 94.6 to 104.5, 3.5 to 15 from the new
// level). A last value that stands at the pulse's level within twice its error, out of the old
// level and with three quarters of the pulse's departure makes the pulse a level shift: the
// six-step mean lies within 1.0 of the new level. A bump that fades (the last value at a half
// or less of the first's departure) keeps its pulse. Shifts of 12 or more here are differenced
// and forecast from the last value: no rows of theirs.
TEST_F(LateLevelCall, TheLastTwoValuesStandAtANewLevel) {
    struct Row {
        uint32_t seed;
        int n;
        double shift, phi;
        double kept;  // the last value's share of the first value's departure
    };
    const std::vector<Row> rows = {
        {202, 100, -10, 0.5, 1.0}, {204, 80, -6, 0.0, 1.0},  {205, 120, 15, 0.0, 1.0},
        {209, 60, 8, 0.0, 1.0},    {206, 100, 10, 0.5, 0.5}, {207, 80, -12, 0.0, 0.4},
        {208, 150, 8, 0.0, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("seed " + std::to_string(row.seed) + " n " + std::to_string(row.n) + " shift " +
                     std::to_string(row.shift) + " kept " + std::to_string(row.kept));
        std::vector<double> y = noise_with_run(row.seed, row.n, row.phi, 1, 1, 1, row.shift);
        y.back() += row.kept * row.shift;
        const double mean = six_step_mean(y, 1);
        const bool level = row.kept == 1.0;
        EXPECT_EQ(level_shift_from(row.n - 1), level ? row.n - 1 : 0);
        if (level) {
            EXPECT_LE(std::fabs(mean - (100.0 + row.shift)), 1.0) << "six-step mean " << mean;
        }
    }
}

// The last two values moved together by 25 to 33 noise standard deviations after seasonal
// series (tests/fixtures/series_end/, see its README), and a monthly series whose last two
// values fell from near 100 to 5.8 and 6.0. Identification takes a regular difference; the
// model held the step as a pulse at the observation before the last, and its autoregression
// on the differences, estimated with the step in it, carried the step on: the six-step means
// stood 20.1, 9.7, 3.3 and 21.6 noise standard deviations from the process's own, and the
// monthly series, through the host program (`quorbex-run --seed 1 --forecasts 12`), fell 55 a
// month to 0 [0, 0] (this call's settings took another road there). The pulse that the last value stays with is a
// level shift there now: the six-step mean lies within 2 standard deviations of the process's
// own (the generator's conditional mean, written by the sweep), the monthly forecasts lie
// between the old level and the last values (the span widened by 20) with limits of width that
// hold one of them. The same series with its last value back at the level a year before (a
// spike that has ended) keeps its pulse.
TEST_F(LateLevelCall, DifferencedLastTwoValuesStandAtANewLevel) {
    struct Row {
        const char* name;
        int s;
        double sd, own;  // the noise's standard deviation and the process's own six-step mean
    };
    const std::vector<Row> rows = {
        {"last_two_01", 4, 24.5, 1778.0916},
        {"last_two_10", 4, 48.8, -509.8986},
        {"last_two_14", 12, 35.8, -137.2358},
        {"last_two_22", 4, 24.3, 1626.1338},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<double> y = qbx::testing::fixture_series("series_end", row.name);
        ASSERT_GT(y.size(), 40u);
        const double mean = six_step_mean(y, row.s);
        EXPECT_LE(std::fabs(mean - row.own), 2.0 * row.sd) << "six-step mean " << mean << ", the process's " << row.own;
    }
    {
        SCOPED_TRACE("last_two_01, the last value back");
        std::vector<double> y = qbx::testing::fixture_series("series_end", "last_two_01");
        ASSERT_GT(y.size(), 40u);
        y.back() = y[y.size() - 5];
        six_step_mean(y, 4);
        EXPECT_EQ(level_shift_from(static_cast<int>(y.size()) - 1), 0);
    }
    // A one-off value at n - 1 whose last value is back where the model expects it: measured in
    // raw values, the seasonal step into January (a seasonal walk, the outlier -10 with the fall
    // from December) or the drift (a walk rising 5 a period, the outlier +6) passed for a jump
    // that the last value kept, and the pulse became a level that raised every later forecast.
    for (const char* name : {"seasonal_walk_dip_before_last", "drift_rise_before_last"}) {
        SCOPED_TRACE(name);
        const std::vector<double> y = qbx::testing::fixture_series("series_end", name);
        ASSERT_GT(y.size(), 40u);
        six_step_mean(y, 12);
        EXPECT_EQ(level_shift_from(static_cast<int>(y.size()) - 1), 0);
    }
    SCOPED_TRACE("monthly_last_two_low");
    const std::vector<double> y = qbx::testing::fixture_series("series_end", "monthly_last_two_low");
    ASSERT_EQ(y.size(), 48u);
    const double old = 100.0, low = std::min(y[46], y[47]) - 20.0, high = old + 20.0;
    const std::vector<Period> f = forecasts(y, 12, 12, false);
    ASSERT_EQ(f.size(), 12u);
    for (size_t j = 0; j < f.size(); ++j) {
        const Period& p = f[j];
        EXPECT_TRUE(p.forecast >= low && p.forecast <= high) << "period " << j + 1 << " forecast " << p.forecast;
        EXPECT_GT(p.upper, p.lower) << "period " << j + 1;
        const bool holds = (p.lower <= old && old <= p.upper) || (p.lower <= y[46] && y[46] <= p.upper) ||
                           (p.lower <= y[47] && y[47] <= p.upper);
        EXPECT_TRUE(holds) << "period " << j + 1 << " [" << p.lower << ", " << p.upper << "]";
    }
    // The level shift's estimate starts from the pulse's size, so it settles where it does in
    // the data's own units: the same forecasts, scaled, for the data in units 10,000 times smaller.
    std::vector<double> scaled(y);
    for (double& v : scaled) v *= 1e4;
    const std::vector<Period> g = forecasts(scaled, 12, 12, false);
    ASSERT_EQ(g.size(), f.size());
    for (size_t j = 0; j < f.size(); ++j)
        EXPECT_NEAR(g[j].forecast / 1e4, f[j].forecast, 1e-4 * std::max(1.0, std::fabs(f[j].forecast))) << "period " << j + 1;
}

// A last value that stands out, 20 to 300 standard deviations, after values of 100 with a
// seasonal swing (3 N(0, 1) + 5 sin(2 pi t / S), unit_normals), periodicity 2, 4, 6, 7 and 12,
// default limits. The pulse at the last observation is barred, and before, a set of inputs
// acting there took its place: a seasonal pulse in or out of phase with a level shift beside
// it, a fixed seasonal effect whose other occurrences pulses held at the old level, or a
// seasonal pulse whose earlier occurrence kept a residual of its size; the forecasts repeated
// half the outlier every season (seed 7, periodicity 2: 99.6 and 554.6 in turn; seed 5,
// periodicity 4: 324.7 every fourth period), and 7 of the 9 rows had a period whose limits
// held neither the old level nor the last value. Now every forecast lies between the old level and the last value
// (the span widened by 20), each period's limits have width and hold one of them, and the
// path swings by less than a quarter of the outlier.
TEST_F(LateLevelCall, LastValueOutlierIsNoSeasonNorLevel) {
    struct Row {
        uint32_t seed;
        int n, s;
        double sds;  // the last value's departure, in the noise's standard deviations
    };
    const std::vector<Row> rows = {
        {2, 96, 2, 60},   {7, 150, 2, 300}, {3, 150, 4, -60}, {5, 60, 4, 150},  {8, 40, 6, 20},
        {1, 60, 7, 20},   {3, 150, 7, -60}, {5, 60, 12, 150}, {8, 40, 12, 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("seed " + std::to_string(row.seed) + " n " + std::to_string(row.n) + " periodicity " +
                     std::to_string(row.s) + " last value " + std::to_string(row.sds) + " sd out");
        const std::vector<double> z = unit_normals(row.seed, row.n);
        std::vector<double> y(z.size());
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = 100.0 + 3.0 * z[i] + 5.0 * std::sin(6.283185307179586 * static_cast<double>(i + 1) / row.s);
        y.back() += 3.0 * row.sds;
        const double old = 100.0, last = y.back();
        const double low = std::min(old, last) - 20.0, high = std::max(old, last) + 20.0;
        const std::vector<Period> f = forecasts(y, row.s, std::max(8, 2 * row.s), false);
        double least = f.empty() ? 0.0 : f[0].forecast, most = least;
        for (size_t j = 0; j < f.size(); ++j) {
            const Period& p = f[j];
            EXPECT_TRUE(p.forecast >= low && p.forecast <= high) << "period " << j + 1 << " forecast " << p.forecast;
            EXPECT_GT(p.upper, p.lower) << "period " << j + 1;
            const bool holds = (p.lower <= old && old <= p.upper) || (p.lower <= last && last <= p.upper);
            EXPECT_TRUE(holds) << "period " << j + 1 << " [" << p.lower << ", " << p.upper << "]";
            least = std::min(least, p.forecast);
            most = std::max(most, p.forecast);
        }
        EXPECT_LE(most - least, 0.25 * std::fabs(last - old)) << "forecasts from " << least << " to " << most;
    }
}

// A last value 25 to 40 standard deviations out after stationary AR(1) noise (coefficient
// 0.5 around 100, noise_with_run with the last value moved), periodicity 1 and 12, beside a
// random walk whose last step jumps 8 to 20 innovation standard deviations. The outlier pulls
// the AR(1) estimate above 0.85, and before, that made a first difference: the forecasts
// stayed at the outlier (seed 8, +30 sd: 134.8 in every period). Without the last observation
// the root is gone, so the factor goes and the forecasts follow the noise back to the level:
// the six-step mean lies within 2.5 standard deviations of the process's own conditional mean
// 100 + 0.5**k (last - 100) (R's auto.arima, `forecast(auto.arima(ts(y, frequency = S)),
// h = 6)` on the same values: 96.7, 71.0, 104.0, 83.5 against the process's 95.1, 95.2, 105.7,
// 92.4), every forecast lies between the old level and the last value (the span widened by 20
// standard deviations), and the limits have width and hold one of them or the process's own
// mean (the noise's memory moves the first periods' limits off both). A walk's last jump
// keeps the walk's difference: its six-step mean stays within 2.5 of the last value.
TEST_F(LateLevelCall, LastValueOutlierMakesNoWalkButAWalksJumpStays) {
    struct Row {
        uint32_t seed;
        int n, s;
        double phi;  // 1: a random walk
        double sds;  // the last value's departure, in the noise's (the walk's step's) sd
    };
    const std::vector<Row> rows = {
        {4, 100, 1, 0.5, -25}, {5, 110, 12, 0.5, -25}, {8, 140, 1, 0.5, 30}, {8, 140, 1, 0.5, -40},
        {3, 90, 1, 1.0, 20},   {4, 100, 1, 1.0, 8},    {6, 120, 12, 1.0, 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("seed " + std::to_string(row.seed) + " periodicity " + std::to_string(row.s) + " phi " +
                     std::to_string(row.phi) + " last value " + std::to_string(row.sds) + " sd out");
        const bool walk = row.phi >= 1.0;
        const double sd = walk ? 1.0 : 1.0 / std::sqrt(1.0 - row.phi * row.phi);
        const std::vector<double> y = noise_with_run(row.seed, row.n, row.phi, 1, 1, 0, row.sds * sd);
        const double last = y.back(), old = walk ? y[y.size() - 2] : 100.0;
        const std::vector<Period> f = forecasts(y, row.s, 12, false);
        ASSERT_EQ(f.size(), 12u);
        // The process's own conditional mean k periods ahead.
        const auto own_at = [&](int k) { return walk ? last : 100.0 + std::pow(row.phi, k) * (last - 100.0); };
        double mean = 0.0, own = 0.0;
        for (int k = 1; k <= 6; ++k) {
            mean += f[static_cast<size_t>(k - 1)].forecast / 6.0;
            own += own_at(k) / 6.0;
        }
        EXPECT_LE(std::fabs(mean - own), 2.5 * sd) << "six-step mean " << mean << ", the process's " << own;
        const double low = std::min(old, last) - 20.0 * sd, high = std::max(old, last) + 20.0 * sd;
        for (size_t j = 0; j < f.size(); ++j) {
            const Period& p = f[j];
            EXPECT_TRUE(p.forecast >= low && p.forecast <= high) << "period " << j + 1 << " forecast " << p.forecast;
            EXPECT_GT(p.upper, p.lower) << "period " << j + 1;
            const double own_j = own_at(static_cast<int>(j) + 1);
            const bool holds = (p.lower <= old && old <= p.upper) || (p.lower <= last && last <= p.upper) ||
                               (p.lower <= own_j && own_j <= p.upper);
            EXPECT_TRUE(holds) << "period " << j + 1 << " [" << p.lower << ", " << p.upper << "]";
        }
    }
}

}  // namespace
