// A whole call with a stochastic input (type 0): before the output is modelled the input is
// modelled on its own, and that model is what later stages read as its prewhitening filter
// and forecast it by. The series are tests/fixtures/inputs/ (see make_series.R there): x an
// AR(1) of 0.5, the output y = 10 + 2 x(t-2) + an AR(1) noise; 144 monthly values from 1949/1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::write_file;

constexpr int kNob = 144, kNf = 12;

class BaselineCall : public qbx::testing::CallTest {};

// The input's own model is stored as "PW001.123" (kept with "SNOOP.KVP") under the input's
// name, the output's as "PW002.123", and a series' ".ORP" file holds the forecasts of its own
// model. Both series are stationary AR(1)s, and each keeps the model identified from its own
// data: an AR(1) with a constant, undifferenced (a random walk with drift in place of it would
// forecast each from its last value and difference the transfer function); the estimates,
// those of the series itself, tell the input's model from the output's.
TEST_F(BaselineCall, EverySeriesGetsItsOwnModelAndForecasts) {
    const std::vector<double> x = qbx::testing::fixture_series("inputs", "x");
    const std::vector<double> y = qbx::testing::fixture_series("inputs", "y");
    ASSERT_EQ(x.size(), static_cast<size_t>(kNob));
    ASSERT_EQ(y.size(), static_cast<size_t>(kNob));
    qbx::testing::write_first_forecast_profile(work.path(), "BASELINE CHECK", true);
    write_file(work.file("SNOOP.KVP"), "");
    HostCall h;
    const int16_t props[QBX_DATAPROP_LEN] = {2, 12, 1949, 1, kNob, 0, 0, kNf};
    std::copy(std::begin(props), std::end(props), h.dataprop);
    h.mode = 0;
    h.set_name(1, "XIN");
    h.set_name(2, "YOUT");
    h.datatype[0] = 0;
    std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
    std::copy(x.begin(), x.end(), h.histdata.begin());
    std::copy(y.begin(), y.end(), h.histdata.begin() + kNob);
    ASSERT_EQ(h.call(), 0) << h.message();

    // R: x <- scan("x.txt"); y <- scan("y.txt"); f <- arima(x, c(1, 0, 0), method = "CSS")
    //    coef(f)[1] and coef(f)[2] * (1 - coef(f)[1]) (the constant of the equation); the same
    //    for y.
    const struct {
        const char* file;
        const char* name;
        double ar, constant;
    } models[] = {{"PW001.123", "XIN ", 0.5824299701, -0.0131357738},
                  {"PW002.123", "YOUT ", 0.5764679353, 4.1954053189}};
    for (const auto& c : models) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(exists(c.file));
        std::string name;
        const qbx::testing::OutputModel m = qbx::testing::read_single_model(work.file(c.file), name);
        EXPECT_EQ(name.substr(0, std::string(c.name).size()), c.name);
        EXPECT_EQ(m.nd, 0);
        ASSERT_EQ(m.nden, 1);
        EXPECT_EQ(m.nnum, 0);
        ASSERT_EQ(m.lag.size(), 1u);
        EXPECT_EQ(m.lag[0], 1);
        EXPECT_NEAR(m.par.at(0), c.ar, 1e-3);
        ASSERT_EQ(m.iconst, 1);
        EXPECT_NEAR(m.conval, c.constant, 2e-3);
    }

    // The output's ".ORP" file holds its name, then the forecasts of its own model (R:
    // predict(arima(y, c(1, 0, 0), method = "CSS"), 12)). The input's ".ORP" and ".QUE" files,
    // written by the same writer, are read by the input's forecasts, which say so in the
    // report, and deleted there.
    EXPECT_FALSE(exists("XIN.ORP"));
    EXPECT_FALSE(exists("XIN.QUE"));
    const std::vector<std::string> page = file_lines(work.file("DETAILS.HTM"));
    EXPECT_TRUE(std::any_of(page.begin(), page.end(), [](const std::string& l) {
        return l.rfind(" WE WILL USE STORED FORECASTS FOR INPUT SERIES: XIN", 0) == 0;
    }));
    const double predicted[kNf] = {10.41532428279, 10.19950580373, 10.07509337070, 10.00337359231,
                                   9.96202943974,  9.93819586147,  9.92445656782,  9.91653630557,
                                   9.91197052835,  9.90933850418,  9.90782122664,  9.90694656479};
    ASSERT_TRUE(exists("YOUT.ORP"));
    const std::vector<std::string> orp = file_lines(work.file("YOUT.ORP"));
    ASSERT_EQ(orp.size(), static_cast<size_t>(kNf + 1));
    EXPECT_EQ(orp[0], "YOUT");
    for (int k = 1; k <= kNf; ++k) {
        EXPECT_EQ(orp[static_cast<size_t>(k)].size(), 25u);
        EXPECT_NEAR(std::stod(orp[static_cast<size_t>(k)]), predicted[k - 1], 1e-3) << "period " << k;
    }
    // The output gets no equation file of its baseline.
    EXPECT_FALSE(exists("YOUT.QUE"));
}

// An input that is a trend plus noise, and an output twice the input plus noise
// (tests/fixtures/trend_input/, see make_series.py there: 120 monthly values from 2000/1,
// seeds 1 to 12). Detection adds pulses to the input's own baseline run; those stand in
// front of the input in that run's data set, and the input's stored forecasts must still be
// its own, not the first pulse's zeros. Every seed's call, as the command-line host makes it
// (mode 1, the seed file holding 7), forecasts the output near 2 x (10 + 0.1 x 120) = 44
// and inside its own simulated limits.
TEST_F(BaselineCall, InputWithDetectedEventsForecastsItsOwnFuture) {
    constexpr int n = 120;
    std::map<int, std::vector<double>> x, y;
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/trend_input/series.txt");
    for (int seed; in >> seed;) {
        double a = 0.0, b = 0.0;
        in >> a >> b;
        x[seed].push_back(a);
        y[seed].push_back(b);
    }
    ASSERT_EQ(x.size(), 12u);
    for (const auto& [seed, xs] : x) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_EQ(xs.size(), static_cast<size_t>(n));
        const std::string dir = work.file("seed" + std::to_string(seed));
        std::filesystem::create_directories(dir);
        write_file(dir + "/SEED.KVP", "7\n");
        HostCall h;
        const int16_t props[QBX_DATAPROP_LEN] = {2, 12, 2000, 1, n, 0, 0, kNf};
        std::copy(std::begin(props), std::end(props), h.dataprop);
        h.mode = 1;
        h.set_path(dir);
        h.set_name(1, "X1");
        h.set_name(2, "Y");
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        std::copy(xs.begin(), xs.end(), h.histdata.begin());
        std::copy(y[seed].begin(), y[seed].end(), h.histdata.begin() + n);
        ASSERT_EQ(h.call(), 0) << h.message();
        ASSERT_EQ(h.modelp[0], kNf);
        EXPECT_NEAR(h.forecasts[0], 44.0, 4.4);
        for (int k = 0; k < kNf; ++k) {
            const double f = h.forecasts[static_cast<size_t>(k)];
            const double lower = h.forecasts[static_cast<size_t>(kNf + k)];
            const double upper = h.forecasts[static_cast<size_t>(2 * kNf + k)];
            EXPECT_TRUE(lower <= f && f <= upper) << "period " << k + 1 << ": " << f << " not in " << lower << " .. " << upper;
        }
    }
}

}  // namespace
