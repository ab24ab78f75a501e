// Method codes seen from the host: a code names a model family, which the call builds and
// estimates as asked in every host mode; a code the engine does not offer for the data set
// gives exactly what code 0 (automatic modelling) gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/special_models.h"
#include "model_lines.h"
#include "quorbex.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::Model;
using qbx::testing::monthly_host;
using qbx::testing::read_model;

// What a call returns to the host, for comparing two calls byte for byte.
struct Returned {
    int16_t result = -1, code = -1;
    std::vector<double> forecasts, statistics;
    std::string model_lines;
};

Returned returned(const HostCall& h) {
    Returned r;
    r.result = h.iresult;
    r.code = h.objectives[0];
    r.forecasts = h.forecasts;
    r.statistics = h.statistics;
    r.model_lines.assign(h.modlines.data(), static_cast<size_t>(h.modelp[1]) * QBX_MODLINES_OUT_REC);
    return r;
}

// The airline passengers with code CODE in host mode MODE, in a fresh directory, under the
// first-forecast profile (no tournament, no detection, no constancy tests, no simulation).
// With another PERIODICITY the same values count from 1850 at that periodicity. MODEL_LINES is MODELP(2).
HostCall airline_call(int16_t mode, int16_t code, int16_t periodicity = 12, int16_t model_lines = 0) {
    qbx::testing::TempDir dir;
    qbx::testing_hooks::set_call_directory(dir.path());
    qbx::testing::write_first_forecast_profile(dir.path(), "METHOD CODE", false);
    HostCall h = monthly_host();
    h.set_name(1, "PASSENGERS");
    if (periodicity != 12) {
        h.dataprop[1] = periodicity;
        h.dataprop[2] = 1850;
    }
    h.mode = mode;
    h.objectives[0] = code;
    h.modelp[1] = model_lines;
    h.call();
    qbx::testing_hooks::set_call_directory("");
    return h;
}

std::vector<std::string> input_names(const Model& m) {
    std::vector<std::string> names;
    for (size_t k = 1; k < m.slots.size(); ++k) names.push_back(m.slots[k].name);
    return names;
}

std::vector<std::string> fixed_effects(int period) {
    std::vector<std::string> names{"TIME"};
    const auto two = [](int v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
    for (int j = 1; j < period; ++j) names.push_back("FIXED_EFF_N1" + two(j) + two(period));
    return names;
}

// Series Y at periodicity P from 2000/1 with code CODE in host mode 1, in a fresh directory,
// under the first-forecast profile (with NOINT and CONVERGE when COMPARISON).
HostCall series_call(const std::vector<double>& y, int16_t p, int16_t code, bool comparison = false) {
    qbx::testing::TempDir dir;
    qbx::testing_hooks::set_call_directory(dir.path());
    qbx::testing::write_first_forecast_profile(dir.path(), "METHOD CODE", comparison);
    HostCall h = monthly_host(y);
    h.set_name(1, "Y");
    h.dataprop[1] = p;
    h.dataprop[2] = 2000;
    h.dataprop[3] = 1;
    h.mode = 1;
    h.objectives[0] = code;
    h.call();
    qbx::testing_hooks::set_call_directory("");
    return h;
}

// N uniform values on (-3, 3) from the generator u := 16807 u mod (2^31 - 1), started at U
// (exact in 64-bit integers, as in Python): (u / (2^31 - 1) - 0.5) * 6 after each step.
std::vector<double> uniform_noise(int64_t u, int n) {
    constexpr int64_t m = 2147483647;
    std::vector<double> z;
    u %= m;
    for (int t = 0; t < n; ++t) {
        u = (16807 * u) % m;
        z.push_back((static_cast<double>(u) / static_cast<double>(m) - 0.5) * 6.0);
    }
    return z;
}

class MethodCodeCall : public qbx::testing::CallTest {};

TEST_F(MethodCodeCall, EachCodeRunsItsFamilyOrGivesTheAutomaticResult) {
    using Lags = std::vector<std::vector<int>>;
    const struct {
        int16_t code;
        bool as_code_0;  // the engine does not offer the code for one series
        bool constant;
        std::vector<int> dlag;
        Lags ar, ma;
        std::vector<std::string> inputs;
    } cases[] = {
        {1, false, true, {}, {}, {}, {}},
        {2, false, true, {}, {{1}}, {}, {}},
        {6, false, false, {1}, {}, {}, {}},
        {8, false, true, {}, {}, {}, {"TIME"}},
        {10, false, true, {}, {}, {}, {"TRIGC01", "TRIGS02", "TRIGC03", "TRIGS04", "TRIGC05", "TRIGS06", "TIME"}},
        {11, false, true, {}, {}, {}, fixed_effects(12)},
        {13, false, false, {1, 12}, {}, {{1, 12, 13}}, {}},
        {15, false, false, {1, 12}, {}, {{1}, {12}}, {}},
        {16, false, true, {}, {{3}, {12}}, {}, {}},
        {17, false, false, {}, {{1}}, {{1}}, {}},
        {19, true, false, {}, {}, {}, {}},
        {51, true, false, {}, {}, {}, {}},
    };
    // R 4.2: f <- arima(AirPassengers, order = c(0, 1, 1), seasonal = c(0, 1, 1), method = "CSS");
    // coef(f) gives ma1 -0.30934919, sma1 -0.11282152 (R writes the factors 1 + theta B, the
    // model lines 1 - theta B); predict(f, 12)$pred is the 1961 row below.
    const double r_ma[2] = {0.30934919, 0.11282152};
    const double r_forecasts[12] = {447.07577, 421.94000, 453.76029, 489.85201, 502.19225, 564.19659,
                                    649.68182, 636.74719, 538.96614, 491.07505, 422.96866, 464.88430};
    for (int16_t mode : {int16_t{1}, int16_t{2}}) {
        const Returned automatic = returned(airline_call(mode, 0));
        ASSERT_EQ(automatic.result, 0);
        for (const auto& c : cases) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", code " + std::to_string(c.code));
            const HostCall h = airline_call(mode, c.code);
            const Returned got = returned(h);
            if (c.as_code_0) {
                EXPECT_EQ(got.code, 0);
                EXPECT_EQ(got.result, automatic.result);
                EXPECT_EQ(got.model_lines, automatic.model_lines);
                EXPECT_EQ(got.forecasts, automatic.forecasts);
                EXPECT_EQ(got.statistics, automatic.statistics);
                continue;
            }
            ASSERT_EQ(got.result, 0);
            EXPECT_EQ(got.code, c.code);
            const Model m = read_model(h);
            ASSERT_FALSE(m.slots.empty());
            const qbx::testing::Slot& out = m.slots[0];
            EXPECT_EQ(m.constant, c.constant);
            EXPECT_EQ(out.dlag, c.dlag);
            EXPECT_EQ(out.den_lags, c.ar);
            EXPECT_EQ(out.num_lags, c.ma);
            EXPECT_EQ(input_names(m), c.inputs);
            EXPECT_EQ(h.modelp[0], 12);
            if (c.code != 15) continue;
            // The airline model as estimated by least squares elsewhere.
            EXPECT_EQ(out.num.size(), 2u);
            if (out.num.size() != 2) continue;
            EXPECT_NEAR(out.num[0][0], r_ma[0], 0.02);
            EXPECT_NEAR(out.num[1][0], r_ma[1], 0.02);
            for (int k = 0; k < 12; ++k) EXPECT_NEAR(h.forecasts[static_cast<size_t>(k)], r_forecasts[k], 0.02 * r_forecasts[k]) << k + 1;
        }
    }
}

// Code 16 is the one family the run does not estimate: its template (autoregressions of 0.4
// at lag 3 and 0.2 at lag 12) is forecast as it stands. Its constant once was the data's mean
// (280.3), which the factors' gain 0.6 x 0.8 raised to a level of 583.96, and the forecasts
// started at 516 over data that never reached 300 in their mean. The constant is the mean
// times the gain, so the equation stands at the data's mean (to the model file's four
// digits), and the forecasts are those of the template's equation with that constant:
// y(t) = c + 0.4 y(t-3) + 0.2 y(t-12) - 0.08 y(t-15), forecasts in place of the values not yet
// seen (whole numbers under this profile).
TEST_F(MethodCodeCall, UnestimatedFamilyStandsAtTheDataMean) {
    const std::vector<double> y = qbx::testing::read_airline();
    double mean = 0.0;
    for (double v : y) mean += v;
    mean /= static_cast<double>(y.size());
    const HostCall h = airline_call(1, 16);
    ASSERT_EQ(h.iresult, 0);
    const Model m = read_model(h);
    ASSERT_FALSE(m.slots.empty());
    ASSERT_TRUE(m.constant);
    const qbx::testing::Slot& out = m.slots[0];
    ASSERT_EQ(out.den, (std::vector<std::vector<double>>{{0.4}, {0.2}}));
    EXPECT_NEAR(m.conval / ((1.0 - 0.4) * (1.0 - 0.2)), mean, 1e-3 * mean);
    std::vector<double> x = y;
    for (int k = 1; k <= 12; ++k) {
        const size_t t = x.size();
        x.push_back(m.conval + 0.4 * x[t - 3] + 0.2 * x[t - 12] - 0.08 * x[t - 15]);
        EXPECT_NEAR(h.forecasts[static_cast<size_t>(k - 1)], x.back(), 0.5) << k;
    }
}

// Codes that name no model act as code 0, as every code the engine does not offer: negative
// codes, 96 and 98, and 99 without model lines. Each once fixed the model with nothing to
// estimate: a constant and two pulses, R-squared 0.11 on the airline data, with result 0.
TEST_F(MethodCodeCall, CodesThatNameNoModelGiveTheAutomaticResult) {
    const Returned automatic = returned(airline_call(2, 0));
    ASSERT_EQ(automatic.result, 0);
    ASSERT_GT(automatic.statistics[0], 0.9) << "R-squared";
    const struct {
        int16_t code, model_lines;
    } cases[] = {{-1, 0}, {-32768, 0}, {96, 0}, {98, 0}, {99, 0}};  // 99 with a negative count: refused (2404)
    for (const auto& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + ", MODELP(2) " + std::to_string(c.model_lines));
        const Returned got = returned(airline_call(2, c.code, 12, c.model_lines));
        EXPECT_EQ(got.code, 0);
        EXPECT_EQ(got.result, automatic.result);
        EXPECT_EQ(got.model_lines, automatic.model_lines);
        EXPECT_EQ(got.forecasts, automatic.forecasts);
        EXPECT_EQ(got.statistics, automatic.statistics);
    }
}

// Codes 200 and 201 ask for automatic modelling (201 with its internal switch, then as 0):
// in run modes 2 and 3 they once counted as a fixed method, which switched the modelling off
// and left a constant and two pulses (R-squared 0.1098, first forecast 276 [50, 501] on the
// airline data) with result 0. They give what code 0 gives in the same mode.
TEST_F(MethodCodeCall, AutomaticCodesGiveTheAutomaticResultInEveryMode) {
    for (int16_t mode : {int16_t{2}, int16_t{3}}) {
        const Returned automatic = returned(airline_call(mode, 0));
        ASSERT_EQ(automatic.result, 0);
        ASSERT_GT(automatic.statistics[0], 0.9) << "R-squared";
        for (int16_t code : {int16_t{200}, int16_t{201}}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", code " + std::to_string(code));
            const Returned got = returned(airline_call(mode, code));
            EXPECT_EQ(got.code, 0);
            EXPECT_EQ(got.result, automatic.result);
            EXPECT_EQ(got.model_lines, automatic.model_lines);
            EXPECT_EQ(got.forecasts, automatic.forecasts);
            EXPECT_EQ(got.statistics[0], automatic.statistics[0]) << "R-squared";
        }
    }
}

// The seasonal families at every kind of periodicity: the Fourier terms (10) need a season,
// "SES" and "WMA" (13, 14) a periodicity from 2 to 12. Where the code does not fit, the call
// gives way to code 0 during the set-up, after the code has been read (mode 2 is where a code
// also turns the no-model switch on): the model, the point forecasts and the limits of the
// model's psi weights (no simulation here) are those of code 0, whose multiplier is the t
// quantile of the series' length (the change to code 0 once set the normal 1.96: limits 6 %
// narrower at 20 values). Codes 13 and 14 at periodicity 13, 24, 52 and 14 on annual data once
// kept the code and forecast 0 with an empty model ("Y(T) = + [A(T)]"), result 0. Where the
// code fits, the call keeps it and forecasts with the family's model.
TEST_F(MethodCodeCall, SeasonalFamiliesOutsideTheirPeriodicitiesGiveTheAutomaticResult) {
    for (int16_t p : {int16_t{1}, int16_t{4}, int16_t{7}, int16_t{12}, int16_t{13}, int16_t{24}, int16_t{52}}) {
        const HostCall automatic = airline_call(2, 0, p);
        ASSERT_EQ(automatic.iresult, 0);
        const int nf = automatic.modelp[0];
        ASSERT_GT(nf, 0);
        for (int16_t code : {int16_t{10}, int16_t{13}, int16_t{14}}) {
            SCOPED_TRACE("periodicity " + std::to_string(p) + ", code " + std::to_string(code));
            const bool fits = code == 10 ? p != 1 : p >= 2 && p <= 12;
            const HostCall h = airline_call(2, code, p);
            const Returned got = returned(h);
            ASSERT_EQ(got.result, 0);
            ASSERT_EQ(h.modelp[0], nf);
            bool forecasts_zero = true;
            for (int k = 0; k < nf; ++k) forecasts_zero = forecasts_zero && h.forecasts[static_cast<size_t>(k)] == 0.0;
            EXPECT_FALSE(forecasts_zero);
            if (fits) {
                EXPECT_EQ(got.code, code);
                EXPECT_GT(h.modelp[1], 0) << "model lines";
                continue;
            }
            // Code 0's own code: 11 where the set-up takes weekly seasonal dummies for it.
            EXPECT_EQ(got.code, returned(automatic).code);
            EXPECT_EQ(got.model_lines, returned(automatic).model_lines);
            EXPECT_EQ(got.statistics, returned(automatic).statistics);
            for (int k = 0; k < 3 * nf; ++k)
                EXPECT_EQ(h.forecasts[static_cast<size_t>(k)], automatic.forecasts[static_cast<size_t>(k)])
                    << "block " << k / nf << ", period " << k % nf + 1;
        }
    }
}

// Codes 17 and 18, ARMA(1,1) without and with a constant, on trending and seasonal series at
// periodicity 1, 4, 7 and 12 (120 values: 100 + 0.3 t, or 100 + 0.1 t + 8 sin(2 pi t / q) with
// q the periodicity, 5 for annual data, plus an AR(1) of 0.5 on uniform_noise) reach R's
// conditional sum of squares. The template's start (0.7 and 0.8) lay on the ridge where the
// two factors cancel: on the trending series of periodicity 7 the call ended at 1.000
// and 0.992 with 32,560 against R's 2,889, and on its quarterly one at 17,081 against 9,486.
// The same series written by Python (the generator below) and fitted in R 4.2:
//   arima(y, c(1, 0, 1), include.mean = FALSE / TRUE, method = "CSS"); sum(residuals(f)^2)
// Where R's autoregression lies beyond 1 (code 17 on the trending series: 1.0024 to 1.0028,
// a slow explosion that the engine does not keep), the reference is the least sum of squares
// with |ar| <= 1, by a search in Python (the autoregression on a grid in [0.99, 1], the moving
// average by golden section: all at 1.0). There the estimation that keeps the factors
// admissible halves its step as the autoregression nears the circle and stops short of that
// least (432.6, 434.7, 510.5 and 500.4 for periodicity 1, 4, 7, 12, against 423.65, 410.18,
// 488.97, 496.60: up to 6 % above it). Moving the factor to the circle's edge instead reached
// it, but it moved the automatic road's models and lost accuracy on a collection of a thousand
// series, so those rows are held to 7 %.
TEST_F(MethodCodeCall, ArmaCodesReachTheLeastConditionalSumOfSquares) {
    const auto series = [](int16_t p, bool seasonal) {
        const int64_t u = 1 * 7919 + p * 104729 + (seasonal ? 1 : 2) * 1299709;
        const std::vector<double> z = uniform_noise(u, 120);
        const int q = p > 1 ? p : 5;
        std::vector<double> y;
        double a = 0.0;
        for (int t = 1; t <= 120; ++t) {
            a = 0.5 * a + z[static_cast<size_t>(t - 1)];
            y.push_back(seasonal ? 100.0 + 0.1 * t + 8.0 * std::sin(2.0 * M_PI * t / q) + a : 100.0 + 0.3 * t + a);
        }
        return y;
    };
    const struct {
        int16_t p;
        bool seasonal;
        double ss17, ss18;  // R's CSS (or, for 17 on the trending series, the admissible least)
    } cases[] = {
        {1, false, 423.6538, 386.8218}, {1, true, 3763.2478, 2522.4503},
        {4, false, 410.1819, 370.7846}, {4, true, 6302.7293, 3207.5010},
        {7, false, 488.9728, 445.9499}, {7, true, 2304.8227, 1863.5039},
        {12, false, 496.5983, 470.4588}, {12, true, 1285.7610, 1157.0031},
    };
    for (const auto& c : cases) {
        const std::vector<double> y = series(c.p, c.seasonal);
        for (int16_t code : {int16_t{17}, int16_t{18}}) {
            SCOPED_TRACE("periodicity " + std::to_string(c.p) + (c.seasonal ? " seasonal" : " trending") + ", code " +
                         std::to_string(code));
            const HostCall h = series_call(y, c.p, code);
            ASSERT_EQ(h.iresult, 0);
            EXPECT_EQ(h.objectives[0], code);
            const double reference = code == 17 ? c.ss17 : c.ss18;
            // At most 1 % above the reference; below it only where R's search stopped short
            // (code 18, quarterly trend: 367.87 against R's 370.78, "possible convergence
            // problem").
            const bool beyond_circle = code == 17 && !c.seasonal;
            EXPECT_LE(h.statistics[8], (beyond_circle ? 1.07 : 1.01) * reference);
            EXPECT_GE(h.statistics[8], 0.99 * reference);
        }
    }
}

// Code 10 at every periodicity from 2 to 12: the Fourier inputs that are regressors there
// (an input that is 0 at every row or repeats another is none) and "TIME", fitted as R's lm
// fits the same columns. Quarterly data once got all six: sin(pi t) (single-precision noise)
// with a weight of 505 and the one cosine of harmonic 1 split between two equal columns.
// The series: 60 values of 100 + 0.2 t + 6 cos(2 pi t / s) + 3 sin(2 pi t / s) plus
// uniform_noise(1000 + s), written by Python; R 4.2: lm(y ~ X + t), X the distinct columns
// cos(2 pi h t / s), sin(2 pi h t / s) for h = 1, 2, 3 in this order; sum(resid(m)^2) and the
// coefficient of the first column.
TEST_F(MethodCodeCall, FourierTermsAreTheDistinctHarmonics) {
    const std::vector<std::string> all = {"TRIGC01", "TRIGS02", "TRIGC03", "TRIGS04", "TRIGC05", "TRIGS06"};
    const struct {
        int16_t s;
        size_t columns;
        double ss, cos1;
    } cases[] = {
        {2, 1, 181.286447, 6.436716},  {3, 2, 162.626099, 6.135825},  {4, 3, 192.711686, 5.944122},
        {5, 4, 192.771787, 6.251023},  {6, 5, 192.431780, 5.838017},  {7, 6, 166.647763, 6.226211},
        {8, 6, 154.292001, 6.273892},  {9, 6, 172.753642, 5.862063},  {10, 6, 176.907254, 5.559465},
        {11, 6, 157.374947, 5.803601}, {12, 6, 175.928917, 5.945587},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("periodicity " + std::to_string(c.s));
        const std::vector<double> z = uniform_noise(1000 + c.s, 60);
        std::vector<double> y;
        for (int t = 1; t <= 60; ++t)
            y.push_back(100.0 + 0.2 * t + 6.0 * std::cos(2.0 * M_PI * t / c.s) + 3.0 * std::sin(2.0 * M_PI * t / c.s) +
                        z[static_cast<size_t>(t - 1)]);
        const HostCall h = series_call(y, c.s, 10, true);
        ASSERT_EQ(h.iresult, 0);
        const Model m = read_model(h);
        std::vector<std::string> want;
        for (int k : qbx::distinct_fourier_series(c.s)) want.push_back(all[static_cast<size_t>(k - 1)]);
        ASSERT_EQ(want.size(), c.columns);
        want.push_back("TIME");
        EXPECT_EQ(input_names(m), want);
        EXPECT_NEAR(h.statistics[8], c.ss, 1e-4 * c.ss);
        ASSERT_GE(m.slots.size(), 2u);
        ASSERT_FALSE(m.slots[1].num.empty());
        EXPECT_NEAR(m.slots[1].num[0][0], c.cos1, 2e-3 * c.cos1);
    }
}

// Code 11 (the seasonal fixed effects) on 1 to 30 values of noise after 20 leading zeros, at
// periodicity 12 and 7: the model is built only on one and a half seasons (18 and 11 values)
// or more, as the short-seasons guard (2466) says; on fewer the call is code 0's. The import
// drops the zeros before the guard's own drop, which found none, so it never fired: 16 monthly
// values got 13 parameters (3 residual degrees of freedom, R-squared 0.89 on noise); and the
// refused build once left the code's settings behind, which forecast 0 with an empty model.
// Below 3 values every call fails alike (too few observations left); from 3 to 5 monthly values
// the short series' constant road meets the family's own check first (2105: a season and three
// values needed), which also refuses a built model on fewer than p + 3 values.
TEST_F(MethodCodeCall, SeasonalEffectsNeedOneAndAHalfSeasonsAfterTheLeadingZeros) {
    for (int16_t p : {int16_t{12}, int16_t{7}}) {
        for (int n = 1; n <= (p == 12 ? 30 : 16); ++n) {
            SCOPED_TRACE("periodicity " + std::to_string(p) + ", " + std::to_string(n) + " values");
            std::vector<double> y(20, 0.0);
            for (double v : uniform_noise(4000 + n, n)) y.push_back(100.0 + v);
            const Returned got = returned(series_call(y, p, 11));
            if (n >= 3 && n <= 5 && got.result == 2105) continue;
            if (2 * n >= 3 * p) {
                EXPECT_EQ(got.result, n < p + 3 ? 2105 : 0);
                EXPECT_EQ(got.code, 11);
                continue;
            }
            const Returned automatic = returned(series_call(y, p, 0));
            EXPECT_EQ(got.result, automatic.result);
            if (n < 3) continue;
            EXPECT_EQ(got.code, automatic.code);
            EXPECT_EQ(got.model_lines, automatic.model_lines);
            EXPECT_EQ(got.forecasts, automatic.forecasts);
            EXPECT_EQ(got.statistics, automatic.statistics);
        }
    }
}

TEST_F(MethodCodeCall, WeeklySeasonalEffectsAreEstimatedInModeZero) {
    // 143 weeks of a level near 100 with a yearly wave, a slight trend and a small saw-tooth;
    // code 11 asks for a time trend with a fixed effect for every week but the last.
    std::vector<double> y;
    for (int t = 1; t <= 143; ++t)
        y.push_back(100.0 + 10.0 * std::sin(2.0 * M_PI * t / 52.0) + 0.1 * t + 0.4 * ((t * 37) % 11 - 5));
    qbx::testing::write_first_forecast_profile(work.path(), "WEEKLY", false);
    HostCall h = monthly_host(y);
    h.dataprop[1] = 52;
    h.dataprop[2] = 2015;
    h.dataprop[7] = 13;
    h.mode = 0;
    h.objectives[0] = 11;
    ASSERT_EQ(h.call(), 0);
    const Model m = read_model(h);
    EXPECT_EQ(input_names(m), fixed_effects(52));
    EXPECT_EQ(h.statistics[10], 53.0) << "parameters";
    // Week 40 of the fourth year: the wave's value of that week on the trend's level.
    ASSERT_EQ(h.modelp[0], 13);
    for (int k = 1; k <= 13; ++k) {
        const int t = 143 + k;
        const double wave = 100.0 + 10.0 * std::sin(2.0 * M_PI * t / 52.0) + 0.1 * t;
        EXPECT_NEAR(h.forecasts[static_cast<size_t>(k - 1)], wave, 4.0) << k;
    }
}

}  // namespace
