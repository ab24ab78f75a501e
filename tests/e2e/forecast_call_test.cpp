// Whole calls under the first-forecast profile that forecast, with no noise model wanted
// ("NOARIMA.KVP"): the model of a plain series is the constant alone, so the forecasts, their
// limits, the forecast files, the fitted values and the model lines all have exact
// expectations computed here from the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::CallTest;
using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

// N values of white noise with standard deviation SD around LEVEL, from a fixed generator (a
// 64-bit linear congruential stream and the Box-Muller transform).
std::vector<double> noise(size_t n, double level, double sd, uint64_t seed) {
    uint64_t s = seed;
    const auto uniform = [&s]() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(s >> 11) + 0.5) / 9007199254740992.0;
    };
    std::vector<double> y;
    while (y.size() < n) {
        const double r = std::sqrt(-2.0 * std::log(uniform()));
        const double a = 6.283185307179586 * uniform();
        y.push_back(level + sd * r * std::cos(a));
        if (y.size() < n) y.push_back(level + sd * r * std::sin(a));
    }
    return y;
}

struct Moments {
    double mean = 0.0;
    double s = 0.0;  // standard deviation with n - 1 degrees of freedom
};

Moments moments(const std::vector<double>& y) {
    Moments m;
    for (double v : y) m.mean += v;
    const double n = static_cast<double>(y.size());
    m.mean /= n;
    double ss = 0.0;
    for (double v : y) ss += (v - m.mean) * (v - m.mean);
    m.s = std::sqrt(ss / (n - 1.0));
    return m;
}

// Columns FIRST..LAST (1-based) of LINE, and the same as a number.
std::string cols(const std::string& line, size_t first, size_t last) {
    if (line.size() < first) return "";
    return line.substr(first - 1, last - first + 1);
}
double number(const std::string& line, size_t first, size_t last) {
    const std::string f = cols(line, first, last);
    return f.find_first_not_of(' ') == std::string::npos ? std::nan("") : std::stod(f);
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// The limit multiplier of the run: the two-sided 95 % t quantile with n degrees of freedom,
// from scipy 1.10.1: /usr/bin/python3 -c "from scipy import stats
// print('%.9f %.9f' % (stats.t.ppf(0.975, 144), stats.t.ppf(0.975, 100)))"
// gives 1.976575066 1.983971518.
double multiplier(size_t n) { return n == 144 ? 1.976575066 : 1.983971518; }

class ForecastCall : public CallTest {
protected:
    // One monthly series from January 1949 in run mode 0 under the profile; NF forecasts.
    int16_t call(const std::vector<double>& y, int nf = 12, const std::string& name = "WN") {
        write_file(work.file("STEPUPDE.KVP"), "0\n");
        write_file(work.file("NOPARCON.KVP"), "");
        write_file(work.file("NOVARCON.KVP"), "");
        write_file(work.file("NOSIM.KVP"), "");
        write_file(work.file("NOARIMA.KVP"), "");
        write_file(work.file("CURRENT.INP"), "FORECAST CHECK\n");
        h = qbx::testing::monthly_host(y);
        h.mode = 0;
        h.dataprop[7] = static_cast<int16_t>(nf);
        h.set_name(1, name);
        return h.call();
    }
    // FORECASTS block B (0 point forecasts, 1 lower, 2 upper limits), period K (from 1).
    double fc(int b, int k) const { return h.forecasts[static_cast<size_t>(b * h.modelp[0] + k - 1)]; }
    HostCall h;
};

// Forecasts and limits of the constant model: the mean, and the mean -/+ Z s with s the
// residual standard deviation and Z from the F(1, n) search, for 144 and 100 observations;
// the counts and the sum of the forecasts the host receives.
TEST_F(ForecastCall, ConstantModelForecastsTheMeanWithItsLimits) {
    for (const size_t n : {144u, 100u}) {
        const std::vector<double> y = noise(n, 100.0, 1.0, 20261213 + n);
        const Moments m = moments(y);
        ASSERT_EQ(call(y), 0) << h.message();
        ASSERT_EQ(h.modelp[0], 12) << n;
        EXPECT_EQ(h.modelp[7], 36) << n;
        const double z = multiplier(n);
        double sum = 0.0;
        for (int k = 1; k <= 12; ++k) {
            EXPECT_NEAR(fc(0, k), m.mean, 6e-4) << n << " period " << k;
            EXPECT_NEAR(fc(1, k), m.mean - z * m.s, 6e-4) << n << " period " << k;
            EXPECT_NEAR(fc(2, k), m.mean + z * m.s, 6e-4) << n << " period " << k;
            sum += fc(0, k);
        }
        EXPECT_NEAR(h.statistics[4], sum, 1e-9 * sum) << n;
    }
}

// The half-width of the limits in standard deviations is the two-sided quantile of the level
// that the call prints, on each road that sets the level: the defaults (the t quantile with
// NOB degrees of freedom), the settings file and "FORECONF.KVP" (the normal quantile). The
// constant model of 60 values has the standard deviation s of the data about their mean at
// every period. References from scipy 1.10.1:
//   /usr/bin/python3 -c "from scipy import stats
//   print('%.9f %.9f %.9f' % (stats.t.ppf(0.975, 60), stats.norm.ppf(0.975), stats.norm.ppf(0.95)))"
//   2.000297821 1.959963985 1.644853627
TEST_F(ForecastCall, LimitsAreTheQuantileOfThePrintedLevel) {
    const std::vector<double> y = noise(60, 100.0, 10.0, 59);
    const Moments m = moments(y);
    const struct {
        const char* road;
        const char* file;
        std::string text;
        int level;
        double quantile;
    } cases[] = {
        {"defaults", nullptr, "", 95, 2.000297821},
        // The settings file of the profile: no noise model, no interventions.
        {"settings file at 95", "ENGINE.KVP", qbx::testing::settings_file("  95", {{19, "   0"}}), 95, 1.959963985},
        {"FORECONF.KVP holding 90", "FORECONF.KVP", "90\n", 90, 1.644853627},
        {"FORECONF.KVP holding 95", "FORECONF.KVP", "95\n", 95, 1.959963985},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        for (const char* f : {"ENGINE.KVP", "FORECONF.KVP"}) std::filesystem::remove(work.file(f));
        if (c.file) write_file(work.file(c.file), c.text);
        ASSERT_EQ(call(y), 0) << h.message();
        // The level printed in the table's heading and returned in STATISTICS(8).
        const std::vector<std::string> table = file_lines(work.file("QB50PRO.123"));
        ASSERT_EQ(table.size(), 13u);
        EXPECT_EQ(cols(table[0], 70, 85), " UPPER " + std::to_string(c.level) + "% LIMIT");
        EXPECT_EQ(h.statistics[7], c.level);
        for (int k = 1; k <= 12; ++k) {
            EXPECT_NEAR(fc(0, k), m.mean, 6e-4) << "period " << k;
            EXPECT_NEAR((fc(2, k) - fc(0, k)) / m.s, c.quantile, 1e-3) << "period " << k;
            EXPECT_NEAR((fc(0, k) - fc(1, k)) / m.s, c.quantile, 1e-3) << "period " << k;
        }
    }
}

// The forecast files: the table the host's forecasts are read from, dated from the period
// after the last observation, the comma-separated copy for the host, and the psi weights.
TEST_F(ForecastCall, ForecastFilesLayoutAndDating) {
    const std::vector<double> y = noise(144, 100.0, 1.0, 11);
    const Moments m = moments(y);
    ASSERT_EQ(call(y), 0) << h.message();

    const std::vector<std::string> table = file_lines(work.file("QB50PRO.123"));
    ASSERT_EQ(table.size(), 13u);
    EXPECT_EQ(cols(table[0], 45, 60), " LOWER 95% LIMIT");
    EXPECT_EQ(cols(table[0], 70, 85), " UPPER 95% LIMIT");
    EXPECT_EQ(cols(table[1], 2, 9), "1961/  1");
    EXPECT_EQ(cols(table[12], 2, 9), "1961/ 12");
    for (size_t k = 1; k <= 12; ++k) {
        EXPECT_NEAR(number(table[k], 10, 34), m.mean, 6e-4) << k;
        EXPECT_NEAR(number(table[k], 35, 59), m.mean - multiplier(144) * m.s, 6e-4) << k;
        EXPECT_NEAR(number(table[k], 60, 84), m.mean + multiplier(144) * m.s, 6e-4) << k;
        EXPECT_EQ(number(table[k], 184, 188), static_cast<double>(k));
    }

    const std::vector<std::string> csv = file_lines(work.file("WN.CSV"));
    ASSERT_EQ(csv.size(), 13u);
    for (const std::string& line : csv) {
        size_t quotes = 0;
        for (char c : line) quotes += c == '"';
        EXPECT_EQ(quotes, 18u) << line;
    }
    EXPECT_EQ(cols(csv[1], 1, 11), "\"1961/  1\",");

    const std::vector<std::string> theta = file_lines(work.file("THETA.RPT"));
    ASSERT_EQ(theta.size(), 12u);
    EXPECT_EQ(std::stod(theta[0]), 1.0);
    for (size_t k = 1; k < theta.size(); ++k) EXPECT_EQ(std::stod(theta[k]), 0.0) << k;
}

// Rounding and floors of the forecasts, by the kind of data: whole non-negative numbers are
// forecast as whole numbers with positive limits rounded and the lower limit floored at 0;
// "NOINT.KVP" keeps the floor and drops the rounding; with negative values there is no floor,
// and whole numbers are still rounded (limits at or below 0 stay as they are).
TEST_F(ForecastCall, RoundingAndFloorsFollowTheData) {
    struct Case {
        const char* what;
        std::vector<double> y;
        bool noint;
        bool rounded;
        bool floored;
    };
    std::vector<double> counts = noise(144, 3.0, 2.0, 5);
    for (double& v : counts) v = std::max(1.0, std::round(v));
    std::vector<double> signed_whole = noise(144, 0.3, 5.0, 9);
    for (double& v : signed_whole) v = std::round(v);
    const Case cases[] = {
        {"counts", counts, false, true, true},
        {"counts with NOINT", counts, true, false, true},
        {"whole numbers of both signs", signed_whole, false, true, false},
        {"reals of both signs", noise(144, 0.3, 5.0, 9), false, false, false},
    };
    for (const Case& c : cases) {
        if (c.noint) write_file(work.file("NOINT.KVP"), "");
        const Moments m = moments(c.y);
        ASSERT_EQ(call(c.y), 0) << c.what << ": " << h.message();
        const double lo = m.mean - multiplier(144) * m.s, up = m.mean + multiplier(144) * m.s;
        ASSERT_LT(lo, 0.0) << c.what << ": the case needs a negative lower limit";
        const double f = c.rounded ? std::round(m.mean) : m.mean;
        const double u = c.rounded ? std::floor(up + 0.5) : up;
        const double l = c.floored ? 0.0 : lo;
        EXPECT_NEAR(fc(0, 1), c.floored ? std::max(0.0, f) : f, 6e-4) << c.what;
        EXPECT_NEAR(fc(2, 1), u, 6e-4) << c.what;
        EXPECT_NEAR(fc(1, 1), l, 6e-4) << c.what;
        if (c.noint) std::remove(work.file("NOINT.KVP").c_str());
    }
}

// Fitted values and model lines: "FITTED.TXT" holds the mean and the deviation of every
// observation, the report's three mean absolute percent errors are those of the mean and of
// the no-change forecast, and MODLINES are the lines of the final model file, which holds the
// constant at the mean.
TEST_F(ForecastCall, FittedValuesPercentErrorsAndModelLines) {
    const std::vector<double> y = noise(144, 100.0, 4.0, 21);
    const Moments m = moments(y);
    ASSERT_EQ(call(y), 0) << h.message();

    const std::vector<std::string> fitted = file_lines(work.file("FITTED.TXT"));
    ASSERT_EQ(fitted.size(), y.size());
    for (size_t t = 0; t < y.size(); ++t) {
        double f = 0.0, e = 0.0;
        ASSERT_EQ(std::sscanf(fitted[t].c_str(), "%lf %lf", &f, &e), 2) << fitted[t];
        EXPECT_NEAR(f, m.mean, 1e-6) << t;
        EXPECT_NEAR(e, y[t] - m.mean, 1e-6) << t;
    }

    double total = 0.0, dev = 0.0, steps = 0.0;
    for (size_t t = 0; t < y.size(); ++t) {
        total += y[t];
        dev += std::fabs(y[t] - m.mean);
        if (t > 0) steps += std::fabs(y[t] - y[t - 1]);
    }
    const std::vector<std::string> page = file_lines(work.file("DETAILS.HTM"));
    const auto pct = [&](const std::string& label) {
        for (const std::string& line : page)
            if (line.rfind(label, 0) == 0) return number(line, 35, 54);
        return std::nan("");
    };
    EXPECT_NEAR(pct(" MODEL MEAN ABS PCT ERROR  = "), 100.0 * dev / total, 2e-6);
    EXPECT_NEAR(pct(" AVERAGE MEAN ABS PCT ERROR  = "), 100.0 * dev / total, 2e-6);
    EXPECT_NEAR(pct(" RANDOM WALK MEAN ABS PCT ERROR  = "), 100.0 * steps / total, 2e-6);

    const std::vector<std::string> model = file_lines(work.file("PASS2MOD.123"));
    ASSERT_EQ(model.size(), 5u);
    ASSERT_EQ(h.modelp[1], 5);
    for (size_t i = 0; i < model.size(); ++i)
        EXPECT_EQ(trimmed(std::string(h.modlines.data() + i * QBX_MODLINES_OUT_REC, QBX_MODLINES_OUT_REC)), trimmed(model[i]))
            << i;
    EXPECT_EQ(std::stoi(model[1].substr(0, 6)), 1);  // the constant is on
    std::string c = model[2];
    for (char& ch : c)
        if (ch == 'D') ch = 'E';
    EXPECT_NEAR(std::stod(c), m.mean, 5e-4 * m.mean);
}

// No simulation under the profile: no simulated limits or path files are left, and a seed
// file changes nothing the host receives.
TEST_F(ForecastCall, NoSimulationOutputAndSeedChangesNothing) {
    const std::vector<double> y = noise(144, 100.0, 1.0, 33);
    ASSERT_EQ(call(y), 0) << h.message();
    const std::vector<double> first(h.forecasts.begin(), h.forecasts.begin() + 36);
    for (const char* f : {"SIPLIM.TXT", "WN.FUM", "WN.XML"}) EXPECT_FALSE(exists(f)) << f;
    write_file(work.file("SEED.KVP"), "12345\n");
    ASSERT_EQ(call(y), 0) << h.message();
    EXPECT_EQ(std::vector<double>(h.forecasts.begin(), h.forecasts.begin() + 36), first);
}

// More periods than three blocks of them fit in FORECASTS: each block holds the first 200,
// MODELP(1) says so, and every period stays in the forecast table.
TEST_F(ForecastCall, LongHorizonReturnsBlocksOfTwoHundred) {
    const std::vector<double> y = noise(144, 100.0, 1.0, 44);
    const Moments m = moments(y);
    ASSERT_EQ(call(y, 250), 0) << h.message();
    EXPECT_EQ(h.modelp[0], 200);
    EXPECT_EQ(h.modelp[7], 600);
    EXPECT_NEAR(fc(0, 200), m.mean, 6e-4);
    EXPECT_NEAR(fc(1, 200), m.mean - multiplier(144) * m.s, 6e-4);
    EXPECT_NEAR(fc(2, 1), m.mean + multiplier(144) * m.s, 6e-4);
    EXPECT_EQ(file_lines(work.file("QB50PRO.123")).size(), 251u);
}

}  // namespace
