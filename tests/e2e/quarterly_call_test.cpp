// Whole calls on one quarterly series (80 values with a trend and seasonal effects,
// tests/fixtures/detection/uquarter.txt) on the default switches: the predefined model with
// the trend "TIME" and three seasonal fixed effects runs once from its start model, with no
// candidate tournament; with "NOFIXED.KVP" the series takes the automatic road instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::CallTest;
using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

class QuarterlyCall : public CallTest {
protected:
    // The series as the output "QSALES" from 2001/1, eight forecasts, run mode 0, debug switch on.
    // With RETAINED, the series' last RETAINED values are passed as retained values.
    int16_t call(bool nofixed, const char* series = "uquarter", int retained = 0) {
        write_file(work.file("SNOOP.KVP"), "");
        if (nofixed) write_file(work.file("NOFIXED.KVP"), "");
        y = qbx::testing::fixture_series("detection", series);
        for (int j = 0; j < retained; ++j) h.retdata[static_cast<std::size_t>(j)] = y[y.size() - retained + j];
        y.resize(y.size() - retained);
        h.dataprop[6] = static_cast<int16_t>(retained);
        return call_host(2001);
    }
    std::string name(int k) const {
        // The name as returned: trimmed and ended by a NUL.
        std::string n(h.dataname.data() + (k - 1) * QBX_NAME_LEN, QBX_NAME_LEN);
        n = n.substr(0, n.find('\0'));
        return n.substr(0, n.find_last_not_of(' ') + 1);
    }
    std::vector<std::string> traced(const std::string& what) const {
        std::vector<std::string> found;
        for (const std::string& line : qbx::testing::file_lines(work.file("SNOOPOUT.TXT")))
            if (line.find(what) != std::string::npos) found.push_back(line);
        return found;
    }
    // Files of the working directory whose names end with SUFFIX.
    int files_ending(const std::string& suffix) const {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(work.path())) {
            const std::string f = e.path().filename().string();
            if (f.size() >= suffix.size() && f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0) ++n;
        }
        return n;
    }
    // The values Y as the output from YEAR/1, with the switches of call().
    int16_t call_values(const std::vector<double>& values, int16_t year) {
        write_file(work.file("SNOOP.KVP"), "");
        y = values;
        return call_host(year);
    }
    // The call of y as "QSALES" from YEAR/1 in run mode 0 with eight forecasts.
    int16_t call_host(int16_t year) {
        h.mode = 0;
        h.set_name(1, "QSALES");
        h.dataprop[1] = 4;
        h.dataprop[2] = year;
        h.dataprop[3] = 1;
        h.dataprop[4] = static_cast<int16_t>(y.size());
        h.dataprop[7] = 8;
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        std::copy(y.begin(), y.end(), h.histdata.begin());
        return h.call();
    }
    HostCall h;
    std::vector<double> y;
};

// The trend and the fixed effects are the first four series the host gets back, of type 1,
// before the output; their history blocks are the trend 1, 2, ... and the dummies counted from
// the first observation. One modelling run (kind 3), no candidate runs, no tournament trace.
TEST_F(QuarterlyCall, FixedEffectsModelRunsOnceFromItsStartModel) {
    ASSERT_EQ(call(false), 0) << h.message();
    EXPECT_FALSE(exists("TEMP001.PTH"));
    EXPECT_EQ(files_ending(".RRR"), 0) << "no candidate page";
    EXPECT_EQ(traced("BJMAIN 3").size(), 1u);
    EXPECT_TRUE(traced("GAMBIT").empty());
    EXPECT_TRUE(exists("IMPLICIT.MOD"));

    const int series = h.dataprop[0];
    const int stride = h.dataprop[4];  // the history's 80 rows and the 8 forecast rows
    ASSERT_GE(series, 5);
    ASSERT_EQ(h.modelp[4], 80);
    ASSERT_EQ(stride, 88);
    const std::vector<std::string> generated = {"TIME", "FIXED_EFF_N10104", "FIXED_EFF_N10204", "FIXED_EFF_N10304"};
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(generated[k - 1]);
        EXPECT_EQ(name(k), generated[k - 1]);
        EXPECT_EQ(h.datatype[static_cast<size_t>(k - 1)], 1);
        for (int t = 1; t <= 80; ++t) {
            const double want = k == 1 ? t : ((t - (k - 1)) % 4 == 0 ? 1.0 : 0.0);
            EXPECT_EQ(h.histdata[static_cast<size_t>((k - 1) * stride + t - 1)], want) << "row " << t;
        }
    }
    EXPECT_EQ(name(series), "QSALES");
    EXPECT_EQ(h.datatype[static_cast<size_t>(series - 1)], 0);
    for (int t = 1; t <= 80; ++t)
        EXPECT_NEAR(h.histdata[static_cast<size_t>((series - 1) * stride + t - 1)], y[t - 1], 1e-9);
}

// The predefined model identifies no noise model, so the order search of the residual checks
// runs without an observation count from an identification. Residuals left with a lag-1
// autocorrelation near 0.57 must still be searched: the output gets an autoregressive factor,
// and the forecasts start near the last value (2600) instead of continuing the fitted trend
// alone from far below it (1303).
TEST_F(QuarterlyCall, CorrelatedResidualsOfThePredefinedModelGetANoiseModel) {
    const std::vector<double> values = {10220, 4370, 3940, 4030, 4400, 3820, 3300, 3310, 3120, 3480, 2980,
                                        2860,  3060, 3000, 2950, 3530, 3930, 3960, 3860, 4040, 4210, 4240,
                                        3940,  2880, 2950, 2940, 2590, 2180, 1880, 1980, 1640, 1630, 1150,
                                        1290,  1620, 2160, 1950, 1940, 1910, 2440, 2630, 2830, 2600};
    ASSERT_EQ(call_values(values, 1981), 0) << h.message();
    bool proposed = false;
    for (const std::string& line : qbx::testing::file_lines(work.file("DETAILS.HTM")))
        if (line.rfind(" PROPOSAL", 0) == 0) proposed = proposed || line != " PROPOSAL  0  0  0  0  0  0";
    EXPECT_TRUE(proposed) << "the order search on the residuals proposed nothing";
    // The output's block comes first: name, constant flag and value, power, then the counts
    // of its autoregressive and moving-average factors.
    ASSERT_GE(h.modelp[1], 5);
    const std::string counts(h.modlines.data() + 4 * QBX_MODLINES_OUT_REC, QBX_MODLINES_OUT_REC);
    EXPECT_GE(std::stoi(counts), 1) << "no autoregressive factor: " << counts;
    ASSERT_EQ(h.modelp[0], 8);
    EXPECT_GT(h.forecasts[0], 1900.0);
    EXPECT_LT(h.forecasts[0], 2900.0);
}

// "NOFIXED.KVP": no generated inputs, and the five candidate runs of the tournament.
TEST_F(QuarterlyCall, NoFixedEffectsTakesTheTournament) {
    ASSERT_EQ(call(true), 0) << h.message();
    for (int k = 1; k <= h.dataprop[0]; ++k) {
        EXPECT_NE(name(k), "TIME");
        EXPECT_NE(name(k).rfind("FIXED_EFF", 0), 0u) << name(k);
    }
    for (const char* n : {"001", "002", "003", "004", "005"}) EXPECT_TRUE(exists(std::string("TEMP") + n + ".PTH")) << n;
    EXPECT_TRUE(traced("BJMAIN 3").empty());
}

}  // namespace

namespace {

// The coefficient of the input NAME in the returned model lines (record 96 characters): the
// sixth record of the input's block, in D12.4 form; or of the constant, the third record.
double coefficient(const HostCall& h, const std::string& name) {
    std::vector<std::string> rec;
    for (int i = 0; i < h.modelp[1]; ++i) rec.emplace_back(h.modlines.data() + i * QBX_MODLINES_OUT_REC, QBX_MODLINES_OUT_REC);
    auto value = [](std::string s) {
        for (char& c : s)
            if (c == 'D') c = 'E';
        return std::stod(s);
    };
    if (name.empty()) return value(rec.at(2));
    for (std::size_t i = 0; i < rec.size(); ++i)
        if (const std::size_t b = rec[i].find_first_not_of(' ');
            b != std::string::npos && rec[i].substr(b, rec[i].find_last_not_of(' ') + 1 - b) == name)
            return value(rec.at(i + 5));
    ADD_FAILURE() << "no " << name << " in the model";
    return 0.0;
}


// Fit and forecasts of the predefined model under the first-forecast profile, with estimation
// to convergence and no intervention search: the model is a regression on the trend and the
// three fixed effects, so R's lm on the same regressors is an exact reference, and its
// predictions continue the trend by 1 a period and the effects by their period-4 pattern.
// Without the trend ("NOTREND.KVP", a series made without one) the model keeps the effects only.
//   y <- scan("tests/fixtures/detection/uquarter.txt"); t <- seq_along(y)
//   d <- sapply(1:3, function(j) as.numeric((t - j) %% 4 == 0)); f <- lm(y ~ t + d)
//   tn <- 81:88; dn <- sapply(1:3, function(j) as.numeric((tn - j) %% 4 == 0))
//   coef(f); coef(f)[1] + coef(f)[2] * tn + dn %*% coef(f)[3:5]
// and on uquarternt.txt f <- lm(y ~ d); coef(f); coef(f)[1] + dn %*% coef(f)[2:4]
struct RegressionCase {
    const char* series;
    bool notrend;
    std::vector<std::pair<const char*, double>> coefs;
    std::vector<double> forecasts;
};

void PrintTo(const RegressionCase& c, std::ostream* os) { *os << c.series; }

class QuarterlyRegression : public QuarterlyCall, public ::testing::WithParamInterface<RegressionCase> {};

TEST_P(QuarterlyRegression, FitAndForecastsEqualTheRegressionOnTrendAndEffects) {
    const RegressionCase& c = GetParam();
    write_file(work.file("STEPUPDE.KVP"), "0\n");
    for (const char* f : {"NOPARCON.KVP", "NOVARCON.KVP", "NOSIM.KVP", "CONVERGE.KVP", "NOINT.KVP"}) write_file(work.file(f), "");
    if (c.notrend) write_file(work.file("NOTREND.KVP"), "");
    ASSERT_EQ(call(false, c.series), 0) << h.message();
    int trends = 0;
    for (int k = 1; k < h.dataprop[0]; ++k) trends += name(k) == "TIME";
    EXPECT_EQ(trends, c.notrend ? 0 : 1);
    for (const auto& [n, r] : c.coefs) EXPECT_NEAR(coefficient(h, n), r, 0.02) << n;
    ASSERT_EQ(h.modelp[0], 8);
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(h.forecasts[j], c.forecasts[j], 1e-3 * c.forecasts[j]) << "period " << j + 1;
}

INSTANTIATE_TEST_SUITE_P(
    TrendOrNot, QuarterlyRegression,
    ::testing::Values(
        RegressionCase{"uquarter",
                       false,
                       {{"", 50.16643683},
                        {"TIME", 0.80299445},
                        {"FIXED_EFF_N10104", 5.85577616},
                        {"FIXED_EFF_N10204", -4.40856759},
                        {"FIXED_EFF_N10304", 8.31745165}},
                       {121.06476, 111.60341, 125.13243, 117.61797, 124.27674, 114.81539, 128.34441, 120.82995}},
        RegressionCase{"uquarternt",
                       true,
                       {{"", 49.99351090},
                        {"FIXED_EFF_N10104", 5.84151255},
                        {"FIXED_EFF_N10204", -3.99152815},
                        {"FIXED_EFF_N10304", 9.14997560}},
                       {55.83502345, 46.00198275, 59.14348650, 49.99351090, 55.83502345, 46.00198275, 59.14348650,
                        49.99351090}}),
    [](const ::testing::TestParamInfo<RegressionCase>& i) { return std::string(i.param.notrend ? "NoTrend" : "Trend"); });

// The default road on the same series: detection adds interventions to the predefined model and
// the limits come from simulation. Whatever the model returns, it is a regression on the returned
// columns, so R's lm on them is the reference: the trend and effects as above, the seasonal pulse
// from observation 60 (1 at 60, 64, ..., continued over the horizon) and the five pulses.
//   y <- scan("tests/fixtures/detection/uquarter.txt"); t <- 1:80
//   q <- function(t, j) as.numeric((t - j) %% 4 == 0); p <- function(t, a) as.numeric(t == a)
//   s <- function(t, a) as.numeric(t >= a & (t - a) %% 4 == 0)
//   X <- function(t) cbind(t, q(t,1), q(t,2), q(t,3), s(t,60), p(t,27), p(t,57), p(t,46), p(t,59), p(t,41))
//   f <- lm(y ~ X(t)); coef(f); drop(cbind(1, X(81:88)) %*% coef(f))
TEST_F(QuarterlyCall, DefaultRoadWithDetectionAndSimulationRefitsAsTheRegression) {
    write_file(work.file("SEED.KVP"), "12345\n");
    write_file(work.file("CONVERGE.KVP"), "");
    ASSERT_EQ(call(false), 0) << h.message();
    const struct {
        const char* name;
        double r;
        int first, step;  // the column: 1 from FIRST on every STEP rows (0: once); the trend: 0, 0
    } terms[] = {{"TIME", 0.8085331578, 0, 0},
                 {"FIXED_EFF_N10104", 5.5115561124, 1, 4},
                 {"FIXED_EFF_N10204", -4.8678162761, 2, 4},
                 {"FIXED_EFF_N10304", 7.7361061566, 3, 4},
                 {"I~S00060QSALES", -1.2731754540, 60, 4},
                 {"I~P00027QSALES", 2.3187016738, 27, 0},
                 {"I~P00057QSALES", -1.9481760153, 57, 0},
                 {"I~P00046QSALES", 1.7674691088, 46, 0},
                 {"I~P00059QSALES", 1.7799296249, 59, 0},
                 {"I~P00041QSALES", 1.5258465091, 41, 0}};
    const int series = h.dataprop[0];
    const int stride = h.dataprop[4];
    ASSERT_EQ(series, 11) << "the model's inputs changed: refit it in R again";
    EXPECT_NEAR(coefficient(h, ""), 50.3157639095, 0.02);
    for (const auto& c : terms) {
        SCOPED_TRACE(c.name);
        int k = 1;
        while (k < series && name(k) != c.name) ++k;
        ASSERT_LT(k, series) << "not returned";
        EXPECT_EQ(h.datatype[static_cast<size_t>(k - 1)], 1);
        for (int t = 1; t <= 80; ++t) {
            const bool on = c.step == 0 ? t == c.first : t >= c.first && (t - c.first) % c.step == 0;
            const double want = c.first == 0 ? t : on ? 1.0 : 0.0;
            EXPECT_EQ(h.histdata[static_cast<size_t>((k - 1) * stride + t - 1)], want) << "row " << t;
        }
        EXPECT_NEAR(coefficient(h, c.name), c.r, 0.02);
    }
    const double forecasts[] = {121.3185058, 111.7476666, 125.1601222, 116.9593737,
                                124.5526384, 114.9817992, 128.3942548, 120.1935063};
    ASSERT_EQ(h.modelp[0], 8);
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(h.forecasts[j], forecasts[j], 5e-3 * forecasts[j]) << "period " << j + 1;
    EXPECT_NE(read_file(work.file("DETAILS.HTM")).find(" PROCEEDING WITH SIMULATION:  500"), std::string::npos);
}

// Retained values: the fixed-effect model's generated inputs keep the output's place in the
// retained values' file, so the model is built (its trend among the inputs) and the forecasts run
// from the end of the history over the retained values' rows; it was once refused and the series
// took the automatic road.
TEST_F(QuarterlyCall, RetainedValuesKeepTheFixedEffectModel) {
    write_file(work.file("STEPUPDE.KVP"), "0\n");
    for (const char* f : {"NOPARCON.KVP", "NOVARCON.KVP", "NOSIM.KVP"}) write_file(work.file(f), "");
    ASSERT_EQ(call(false, "uquarter", 4), 0) << h.message();
    bool trend = false;
    for (int k = 1; k <= h.dataprop[0]; ++k) trend = trend || name(k) == "TIME";
    EXPECT_TRUE(trend);
    ASSERT_EQ(h.modelp[0], 8);
    for (int j = 0; j < 8; ++j) EXPECT_GT(h.forecasts[j], 100.0) << "period " << j + 1;
    for (const std::string& line : qbx::testing::file_lines(work.file("QUORBEX.TXT")))
        EXPECT_EQ(line.find("TSF MODEL REFUSED: RETAINED VALUES"), std::string::npos);
}

}  // namespace
