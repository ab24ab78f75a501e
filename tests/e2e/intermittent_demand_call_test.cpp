// Whole calls with an intermittent output series (mostly zero, occasional demands): which
// series take the intermittent road, the quick forecast of demands of one size, the converted
// data the road leaves for inspection, and the interval model of demands that vary.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::fixture_series;
using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

// Annual demands whose events all have size 2 per period: intervals 3, 3, 4, 3 (the demands 2
// and 4 in a row make one event of 6 over the three periods it spans).
const std::vector<double> kEqualDemands = {5, 0, 0, 6, 0, 2, 4, 0, 0, 0, 8, 0, 0, 6};
// Annual demands of varying size and interval: events (2, 3), (3, 1), (2, 4.5), (4, 1).
const std::vector<double> kVaryingDemands = {1, 0, 6, 0, 0, 3, 0, 9, 0, 0, 0, 4};

class IntermittentCall : public qbx::testing::CallTest {
protected:
    // A mode-1 call on the one series "DEMAND" of periodicity p from 2000, nf forecasts,
    // after the given files are put into the working directory.
    int16_t call(const std::vector<double>& x, int16_t p = 1,
                 const std::vector<std::pair<std::string, std::string>>& files = {}, int16_t nf = 12) {
        for (const auto& [name, text] : files) write_file(work.file(name), text);
        h.mode = 1;
        h.set_name(1, "DEMAND");
        const int16_t prop[8] = {1, p, 2000, 1, static_cast<int16_t>(x.size()), 0, 0, nf};
        std::copy(prop, prop + 8, h.dataprop);
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        std::copy(x.begin(), x.end(), h.histdata.begin());
        return h.call();
    }
    std::string file(const std::string& name) const { return read_file(work.file(name)); }
    // The INTERM value the preparation logged after its test and conversion; -99 for none.
    int logged_interm() const {
        const std::vector<std::string> lines = file_lines(work.file("QUORBEX.TXT"));
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i] == " IN PRESPAR AFTER SPARSE ") return std::stoi(lines[i + 1]);
        return -99;
    }
    HostCall h;
};

// Demands of one size: int(31/14 x 3 + 0.5) = 7 every third year, and no limits (the host is
// told there are only the 12 point forecasts, and the limit blocks keep their presets).
TEST_F(IntermittentCall, EqualDemandsGetTheQuickForecast) {
    EXPECT_EQ(call(kEqualDemands), 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(h.forecasts[i], i % 3 == 2 ? 7.0 : 0.0) << i;
    for (int i = 12; i < 36; ++i) EXPECT_EQ(h.forecasts[i], -999.999) << i;
    EXPECT_EQ(h.modelp[0], 12);
    EXPECT_EQ(h.modelp[7], 12);
    EXPECT_NE(file("DETAILS.HTM").find(" SPARSE SELECTED AND ACCOMPLISHED "), std::string::npos);
    EXPECT_FALSE(exists("FAST.SPA"));
}

// Series that stay on the ordinary road: an ordinary model, and no trace of the conversion.
TEST_F(IntermittentCall, OrdinarySeriesKeepTheOrdinaryRoad) {
    struct Case {
        const char* what;
        std::vector<double> x;
        std::vector<std::pair<std::string, std::string>> files;
    };
    const std::vector<Case> cases = {
        {"switched off", kEqualDemands, {{"NOINTERM.KVP", "1\n"}}},
        // int(0.25 x 12) = 3 zeros are needed.
        {"12 values, 2 zeros", {5, 7, 0, 6, 8, 4, 9, 0, 7, 5, 6, 8}, {}},
        // 30 zeros, but only three demand onsets (the first demand is none).
        {"40 values, 3 onsets",
         {3, 5, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 2, 5, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7},
         {}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(work.path());
        std::filesystem::create_directory(work.path());
        h = HostCall();
        EXPECT_EQ(call(c.x, 1, c.files), 0) << c.what;
        EXPECT_GT(h.modelp[1], 0) << c.what;  // model lines
        EXPECT_EQ(file("DETAILS.HTM").find(" SPARSE"), std::string::npos) << c.what;
        EXPECT_EQ(logged_interm(), -99) << c.what;
    }
}

// Demands of varying size and interval, with the snoop switch: the converted data file is
// kept as "SPARSE.DPR".
TEST_F(IntermittentCall, ConvertedDataAreKeptForInspection) {
    EXPECT_EQ(call(kVaryingDemands, 1, {{"SNOOP.KVP", "1\n"}}), 0);
    EXPECT_EQ(logged_interm(), 1);
    const std::vector<std::string> lines = file_lines(work.file("SPARSE.DPR"));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0].substr(0, 24), "   4    2    1    1    1");
    EXPECT_EQ(lines[1], "10");
    EXPECT_EQ(lines[2], "INTERVAL");
    EXPECT_EQ(lines[3], "DEMAND");
    const double values[] = {2, 3, 2, 4, 3, 1, 4.5, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(std::stod(lines[4 + i]), values[i]) << i;
}

// 120 monthly demands, about 70 % zero, of varying size and interval (tests/fixtures/sparse/,
// made by make_spl.R there): the interval model's forecasts are placed every v-th month
// after the last demand, v = 4 the mean interval rounded and g = 2 the zero months at the
// end (both from make_spl.R), so only months i with g + i a multiple of v get a demand. The
// host receives the series as it gave it, and no limits.
TEST_F(IntermittentCall, VaryingDemandsGetTheIntervalModel) {
    const std::vector<double> y = fixture_series("sparse", "spl");
    ASSERT_EQ(y.size(), 120u);
    ASSERT_EQ(call(y, 12), 0);
    EXPECT_EQ(h.modelp[0], 12);
    EXPECT_EQ(h.modelp[7], 12);
    EXPECT_EQ(h.dataprop[0], 1);
    EXPECT_EQ(std::string(h.dataname.data(), 7), std::string("DEMAND\0", 7));
    for (int t = 0; t < 120; ++t) EXPECT_EQ(h.histdata[t], y[t]) << t;
    const int g = 2, v = 4;
    for (int i = 1; i <= 12; ++i) {
        const double f = h.forecasts[i - 1];
        if ((g + i) % v == 0) {
            EXPECT_GT(f, 0.0) << i;
            EXPECT_NE(f, std::floor(f)) << i;  // the interval model's forecasts are not rounded
        } else {
            EXPECT_EQ(f, 0.0) << i;
        }
    }
}

// Demand that mostly comes in runs, near the road's sparseness threshold, and demand that is
// mostly single (see ForecastsKeepTheDemandRate).
struct DemandCase {
    const char* what;
    std::vector<double> x;
};
const DemandCase kRateCases[] = {
        {"30 % zeros",
         {4, 8, 2, 7, 4, 3, 0, 3, 7, 4, 5, 0, 0, 0, 9, 3, 6, 5, 4, 0, 5, 6, 7, 7, 0, 0, 0, 6, 10, 0, 6, 5, 9, 4, 3, 4, 6,
          6, 4, 0, 0, 2, 0, 4, 9, 2, 8, 9, 0, 8, 4, 7, 10, 8, 7, 5, 6, 10, 0, 7, 0, 0, 8, 7, 6, 5, 0, 0, 6, 15, 10, 6, 0,
          0, 2, 0, 0, 0, 6, 0}},
        {"70 % zeros",
         {4, 0, 0, 0, 0, 0, 0, 3, 0, 0, 3, 0, 0, 0, 7, 0, 0, 4, 0, 0, 5, 0, 9, 0, 0, 0, 0, 0, 3, 0, 0, 6, 0, 0, 0, 5, 4,
          0, 0, 0, 0, 5, 0, 6, 7, 0, 7, 6, 0, 0, 0, 10, 6, 0, 0, 0, 0, 5, 0, 9, 0, 0, 4, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0,
          6, 0, 0, 0, 0, 0}},
    };

// Demand that mostly comes in runs, near the road's sparseness threshold, and demand that is
// mostly single: 80 months, 30 % and 70 % zeros at random months (none the first), sizes
// Poisson(6) + 1 (Python's random, seed 11). Every demand of a run counts, so the forecasts of
// 60 months (a multiple of every interval these series give) carry the demand rate of the
// history; counting only the demand that follows a zero forecast half of it at 30 % zeros.
TEST_F(IntermittentCall, ForecastsKeepTheDemandRate) {
    const auto& cases = kRateCases;
    constexpr int kHorizon = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(work.path());
        std::filesystem::create_directory(work.path());
        h = HostCall();
        ASSERT_EQ(c.x.size(), 80u);
        ASSERT_EQ(call(c.x, 12, {}, kHorizon), 0) << h.message();
        EXPECT_EQ(logged_interm(), 1);
        ASSERT_EQ(h.modelp[0], kHorizon);
        double history = 0.0, future = 0.0;
        for (double v : c.x) history += v;
        for (int i = 0; i < kHorizon; ++i) future += h.forecasts[i];
        const double rate = history / 80.0;
        EXPECT_NEAR(future / kHorizon, rate, 0.25 * rate);
    }
}

// The road's returned statistics are those of the model that forecasts, fitted to the demand
// events: STATISTICS(1), (9) and (10) equal the report's last R-squared, residual sum of
// squares and degrees of freedom ("DETAILS.HTM"), and the degrees of freedom are those of the
// events, fewer than the periods. They once came from that model's residuals judged over the
// whole series (0.976 on 754 degrees of freedom for a monthly precipitation record whose
// final model has 0.558 on 144). The road writes no fitted-value table and no equation text.
TEST_F(IntermittentCall, StatisticsAreTheForecastingModels) {
    std::vector<DemandCase> cases(std::begin(kRateCases), std::end(kRateCases));
    cases.push_back({"SPL", fixture_series("sparse", "spl")});
    // The last value on the report's line that begins with LABEL.
    const auto last_value = [](const std::string& report, const std::string& label) {
        const auto at = report.rfind(label);
        if (at == std::string::npos) return std::nan("");
        const std::string line = report.substr(at, report.find('\n', at) - at);
        return std::stod(line.substr(line.find_last_of(' ', line.find_last_not_of(' ')) + 1));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(work.path());
        std::filesystem::create_directory(work.path());
        h = HostCall();
        ASSERT_EQ(call(c.x, 12), 0) << h.message();
        ASSERT_EQ(logged_interm(), 1);
        const std::string report = file("DETAILS.HTM");
        const double r2 = last_value(report, " R Square  ");
        const double sos = last_value(report, " Error/Residual Sum of Squares");
        const double df = last_value(report, " Number of Degrees of Freedom");
        EXPECT_NEAR(h.statistics[0], r2, 5e-6);
        EXPECT_NEAR(h.statistics[8], sos, 5e-5 * std::max(1.0, sos));
        EXPECT_EQ(h.statistics[9], df);
        EXPECT_LT(h.statistics[9] + h.statistics[10], static_cast<double>(c.x.size()));
        EXPECT_NEAR(h.statistics[1], std::sqrt(sos / df), 1e-4 * std::sqrt(sos / df));
        for (const char* absent : {"FITTED.CSV", "FITTED.TXT", "EQUATION.TXT"})
            EXPECT_FALSE(std::filesystem::exists(work.file(absent))) << absent;
    }
}

}  // namespace
