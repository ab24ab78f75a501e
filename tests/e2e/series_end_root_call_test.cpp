// Whole calls on series whose last observation is the second of two dips (or rises) two or
// three periods apart. The last observation cannot take a pulse of its own, so its outlier
// stays in the residuals and pulled an autoregressive factor at the dips' distance to a unit
// root or past it, and the series was differenced at that lag ((1-B**2) from dips two periods
// apart: forecasts alternating between the level and the dips through every period). A root
// that the observations before the last do not make is no reason to difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "normals.h"
#include "records/datset.h"
#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::write_file;

enum class End { TwoApart, ThreeApart };

// N values around 100: AR(1) 0.3 noise of standard deviation 3 (Normals of SEED), a seasonal
// pattern of amplitude 4 at periodicity S, and SIZE added at the last value and two or three
// before it (END).
std::vector<double> series_with_end(uint64_t seed, int n, int s, End end, double size) {
    qbx::testing::Normals z(seed);
    std::vector<double> y(static_cast<size_t>(n));
    double a = 0.0;
    for (int t = 0; t < n; ++t) {
        a = 0.3 * a + 3.0 * z.next();
        y[static_cast<size_t>(t)] = 100.0 + (s > 1 ? 4.0 * std::sin(2.0 * M_PI * t / s) : 0.0) + a;
    }
    const size_t last = static_cast<size_t>(n - 1);
    const size_t other = end == End::TwoApart ? last - 2 : last - 3;
    y[other] += size;
    y[last] += size;
    return y;
}

class SeriesEndRootCall : public qbx::testing::CallTest {
protected:
    // Calls the engine on Y (periodicity S from 2000, period 1; "SEED.KVP" 1, "NOSIM.KVP", twelve
    // forecasts) and returns the forecasts, then the lower and the upper limits (36 values; none
    // when the call fails).
    static std::vector<double> twelve_forecasts(const std::vector<double>& y, int s) {
        qbx::testing::TempDir dir;
        write_file(dir.file("SEED.KVP"), "1\n");
        write_file(dir.file("NOSIM.KVP"), "");
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::testing::HostCall h = qbx::testing::monthly_host(y);
        h.mode = 1;
        h.dataprop[1] = static_cast<int16_t>(s);
        h.dataprop[2] = 2000;
        h.dataprop[3] = 1;
        h.dataprop[7] = 12;
        h.set_name(1, "Y");
        const int rc = h.call();
        EXPECT_EQ(rc, 0) << h.message();
        EXPECT_EQ(h.modelp[0], 12);
        if (rc != 0 || h.modelp[0] != 12) return {};
        return std::vector<double>(h.forecasts.begin(), h.forecasts.begin() + 36);
    }
    // The most turns in a row of the path F, each of more than a quarter of SPAN on both sides.
    static int most_turns(const std::vector<double>& f, double span) {
        int turns = 0, most = 0;
        for (size_t k = 1; k + 1 < f.size(); ++k) {
            const double d1 = f[k] - f[k - 1], d2 = f[k + 1] - f[k];
            turns = d1 * d2 < 0.0 && std::min(std::fabs(d1), std::fabs(d2)) > 0.25 * span ? turns + 1 : 0;
            most = std::max(most, turns);
        }
        return most;
    }
};

// Generated rows (each named by seed, length, periodicity, end and size); with "SEED.KVP" 1
// and "NOSIM.KVP", twelve forecasts:
//   - the output keeps no differencing (the noise is stationary by construction);
//   - every forecast lies between the level (100) and the dips, the span widened by a fifth on
//     either side;
//   - every period's limits have a width, hold the forecast, and hold the level or one of the
//     dips;
//   - the path does not alternate (no three turns in a row of more than a quarter of the span).
// Before, the seven monthly rows were differenced at the dips' distance and alternated
// between the level and the dips (95.7, 6.1, 94.0, 6.0 ... for the first), the fifth with
// limits of zero width at 0 from its sixth period on; the two annual rows were differenced.
// R's auto.arima (forecast 8.20; the values one a line in y.csv, `auto.arima(ts(scan("y.csv",
// skip = 1), frequency = S))`) differences five of the nine too, so the rows are judged by the
// forecasts' own criteria, not by its model.
TEST_F(SeriesEndRootCall, TwoLateDipsMakeNoDifference) {
    struct Row {
        uint64_t seed;
        int n, s;
        End end;
        double size;
    };
    const std::vector<Row> rows = {
        {1, 60, 12, End::TwoApart, -90},    {1, 60, 12, End::ThreeApart, 90},  {2, 100, 12, End::TwoApart, -90},
        {3, 100, 12, End::TwoApart, 90},    {3, 60, 12, End::ThreeApart, -90}, {2, 100, 12, End::ThreeApart, -90},
        {3, 60, 12, End::ThreeApart, 90},   {1, 100, 1, End::ThreeApart, -90}, {2, 100, 1, End::ThreeApart, -90},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "seed " << row.seed << " n " << row.n << " periodicity " << row.s
                                          << (row.end == End::TwoApart ? " two" : " three") << " apart, size "
                                          << row.size);
        const std::vector<double> y = series_with_end(row.seed, row.n, row.s, row.end, row.size);
        const std::vector<double> out = twelve_forecasts(y, row.s);
        ASSERT_EQ(out.size(), 36u);
        EXPECT_EQ(qbx::IMMODEL.IM_ND(qbx::DATSET.NSERIE), 0) << "the output is differenced";

        const size_t last = y.size() - 1;
        const size_t other = row.end == End::TwoApart ? last - 2 : last - 3;
        const std::vector<double> ends = {100.0, y[other], y[last]};
        const double lo = *std::min_element(ends.begin(), ends.end()), hi = *std::max_element(ends.begin(), ends.end());
        const double span = hi - lo;
        std::vector<double> f(12);
        for (int j = 0; j < 12; ++j) {
            SCOPED_TRACE(j + 1);
            const size_t k = static_cast<size_t>(j);
            const double F = out[k], L = out[12 + k], U = out[24 + k];
            f[k] = F;
            EXPECT_GE(F, lo - 0.2 * span);
            EXPECT_LE(F, hi + 0.2 * span);
            EXPECT_GT(U, L) << "limits of zero width";
            EXPECT_LE(L, F);
            EXPECT_GE(U, F);
            EXPECT_TRUE(std::any_of(ends.begin(), ends.end(), [&](double v) { return L <= v && v <= U; }))
                << "[" << L << ", " << U << "] holds neither the level nor a last value";
        }
        EXPECT_LT(most_turns(f, span), 3) << "the forecasts alternate";
    }
}

// Runs of the project's series-end sweep (fixtures series_end/two_dips_NNN: two dips of 12 to
// 34 noise standard deviations, two or three periods apart, the later one the last value;
// two_rises_380 is run two-dips-380 turned upside down about the mean of its values before the
// dips). The model kept an autoregressive factor of one coefficient at the dips' distance near
// a unit root (0.96 to 0.99, or -0.96 at lag 2 for the rises), made by the last value alone,
// and the forecasts brought the dips back every two or three periods (two_dips_047: 88.1,
// -29.1, 100.2, -47.8, 104.1, -60.5 about a level of 100; two_rises_380: 996, 487, 799, 1568,
// 1000, 535). Two_dips_051 left one short of a unit root, about 0.65 at lag 3, which brought
// the dip back fading (54.8, 70.3, 80.3 every third period about a level of 99). Now ("SEED.KVP" 1, "NOSIM.KVP") the six-step mean lies within 2 noise standard
// deviations of the process's own (the generator's conditional mean, written by the sweep),
// the output keeps no factor at the dips' distance, and the path does not turn three times in a row by more
// than a quarter of the dips. Two_dips_210 in data units 1,000 times smaller gives the same
// forecasts, scaled.
TEST_F(SeriesEndRootCall, CycleOfTheLastValueGoes) {
    struct Row {
        const char* name;
        int s, gap;
        double sd, own, scale;  // noise sd, the process's own six-step mean, the data's units
    };
    const std::vector<Row> rows = {
        {"two_dips_047", 12, 2, 5.61, 101.4465, 1.0},   {"two_dips_210", 1, 2, 55.6, 999.0348, 1.0},
        {"two_dips_210", 1, 2, 55.6, 999.0348, 1e-3},   {"two_dips_458", 12, 3, 28.5, 969.4259, 1.0},
        {"two_dips_528", 1, 3, 3.2, 100.0, 1.0},        {"two_rises_380", 12, 2, 44.1, 981.2238, 1.0},
        {"two_dips_051", 1, 3, 3.24, 99.7238, 1.0},
    };
    std::vector<double> unscaled;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.name << " x " << row.scale);
        std::vector<double> y = qbx::testing::fixture_series("series_end", row.name);
        ASSERT_GT(y.size(), 40u);
        for (double& v : y) v *= row.scale;
        const std::vector<double> out = twelve_forecasts(y, row.s);
        ASSERT_EQ(out.size(), 36u);

        const qbx::ImmodelRecord& m = qbx::IMMODEL;
        const int32_t ns = qbx::DATSET.NSERIE;
        for (int32_t f = 1, pos = 1; f <= m.IM_NF(1, ns); pos += m.IM_NPF(f, ns), ++f)
            EXPECT_FALSE(m.IM_NPF(f, ns) == 1 && m.IM_LAG(pos, ns) == row.gap && std::fabs(m.IM_PAR(pos, ns)) > 0.3)
                << "an autoregressive factor " << m.IM_PAR(pos, ns) << " at lag " << row.gap;
        std::vector<double> f(12);
        double mean = 0.0;
        for (size_t k = 0; k < f.size(); ++k) {
            f[k] = out[k] / row.scale;
            if (k < 6) mean += f[k] / 6.0;
        }
        EXPECT_LE(std::fabs(mean - row.own), 2.0 * row.sd) << "six-step mean " << mean << ", the process's " << row.own;
        EXPECT_LT(most_turns(f, std::fabs(y.back() / row.scale - row.own)), 3) << "the forecasts alternate";
        if (row.scale == 1.0) {
            unscaled = f;
        } else {
            ASSERT_EQ(unscaled.size(), f.size());
            for (size_t k = 0; k < f.size(); ++k)
                EXPECT_NEAR(f[k], unscaled[k], 1e-6 * std::fabs(unscaled[k])) << "period " << k + 1;
        }
    }
}

}  // namespace
