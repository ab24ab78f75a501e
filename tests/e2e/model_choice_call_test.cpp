// Whole calls on series whose shape once led the automatic road astray: a stable seasonal
// pattern differenced twice at its season, a large mean that stalled the estimate of an
// autoregression started from the wrong constant, and a trending annual series answered by the
// mean of its levels. Each returned model is checked against an independent fit of its orders.
//
// The generated series are those of tests/fixtures/identification/ (make_series.R there); the
// public ones are R's datasets in tests/fixtures/public/ (make_series.R there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::read_file;

std::vector<double> public_series(const std::string& name) {
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/public/" + name + ".txt");
    std::vector<double> y;
    for (double v; in >> v;) y.push_back(v);
    return y;
}

// The residual sum of squares of the run's first estimation, from the estimation report.
double first_estimate_rss(const std::string& details) {
    const std::string label = "Error/Residual Sum of Squares  =Sum R**2";
    const size_t at = details.find(label);
    if (at == std::string::npos) return NAN;
    std::istringstream in(details.substr(at + label.size(), 40));
    double v = NAN;
    in >> v;
    return v;
}

class ModelChoiceCall : public qbx::testing::CallTest {
protected:
    // One series of periodicity PER (1 or 12 from 1949, 4 from 1960) with 12 forecasts; the
    // first-forecast profile with estimations run to convergence when PROFILE is set, the
    // default road otherwise.
    // METHOD is the method code (0: automatic identification).
    int16_t call(const std::vector<double>& y, const std::string& name, int per, bool profile, int16_t method = 0) {
        if (profile)
            qbx::testing::write_first_forecast_profile(work.path(), "MODEL CHOICE CHECK", true);
        h = qbx::testing::monthly_host(y);
        h.mode = 0;
        h.objectives[0] = method;
        h.dataprop[1] = static_cast<int16_t>(per);
        h.dataprop[2] = per == 4 ? 1960 : 1949;
        h.set_name(1, name);
        return h.call();
    }
    double fc(int k) const { return h.forecasts[static_cast<size_t>(k - 1)]; }
    HostCall h;
};

struct Case {
    const char* name;
    int per;
    std::vector<int> dlag;     // the differencing of the returned model
    std::vector<int> lag;      // its coefficients' lags, factor after factor
    std::vector<double> coef;  // R's CSS estimates of the same orders, in the engine's signs
    int iconst;
    double constant;           // R's mean times (1 - sum of the AR coefficients)
};

// R 4.2, on the series differenced as the engine returns it:
//   seas:  arima(diff(x, 12), order = c(0, 0, 1), seasonal = list(order = c(1, 0, 0),
//          period = 12), include.mean = FALSE, method = "CSS"): ma1 0.38855473 (the engine
//          writes a moving average as 1 - theta B), sar1 -0.44910677
//   ar500: arima(x, order = c(1, 0, 0), method = "CSS"): ar1 0.8062691116, intercept
//          500.6661654109, so the constant 96.994501
//   quad:  arima(diff(x), order = c(1, 0, 0), method = "CSS"): ar1 0.6789729679, intercept
//          12.6225347430, so the constant 4.052174866
// The seasonal random walk needs its seasonal difference and nothing else.
const Case kCases[] = {
    {"srw", 12, {12}, {}, {}, 0, 0.0},
    {"seas", 12, {12}, {12, 1}, {-0.44910677, -0.38855473}, 0, 0.0},
    {"ar500", 1, {}, {1}, {0.8062691116}, 1, 96.994501},
    {"quad", 1, {1}, {1}, {0.6789729679}, 1, 4.052174866},
};

// The generated shapes: the differencing returned, every coefficient within 0.01 of R's
// conditional least squares and the constant within 0.1 %, and a final residual sum of
// squares that stays near the first estimate's: the stepdown only drops coefficients whose
// |t| is below the critical value (each costs a few per cent of the sum at most), so a rise
// by half would be a model that lost what the data need.
TEST_F(ModelChoiceCall, GeneratedShapesKeepTheirDifferencingAndIndependentEstimates) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> y = qbx::testing::identification_fixture(c.name);
        ASSERT_EQ(call(y, c.name, c.per, true), 0) << h.message();
        const qbx::testing::OutputModel m = qbx::testing::held_output_model();
        EXPECT_EQ(m.dlag, c.dlag);
        EXPECT_EQ(m.lag, c.lag);
        ASSERT_EQ(m.par.size(), c.coef.size());
        for (size_t i = 0; i < m.par.size(); ++i) EXPECT_NEAR(m.par[i], c.coef[i], 0.01) << "coefficient " << i + 1;
        ASSERT_EQ(m.iconst, c.iconst);
        if (c.iconst == 1) {
            EXPECT_NEAR(m.conval, c.constant, 1e-3 * std::fabs(c.constant));
        }
        const double first = first_estimate_rss(read_file(work.file("DETAILS.HTM")));
        ASSERT_FALSE(std::isnan(first));
        EXPECT_LE(h.statistics[8], 1.5 * first);
    }
}

// The public series on the default road, as a new user runs them: one seasonal difference for
// the monthly temperatures (their raw seasonal autocorrelations, 0.88 and above, once added a
// second), the trend and fixed effects of the quarterly model for the gas consumption, the
// lake levels' AR(1) at the least-squares value (R: arima(LakeHuron, order = c(1, 0, 0),
// method = "CSS") gives ar1 0.836; an estimate started from the mean as constant stalled at
// 0.51), and the population
// keeps its differencing, so its forecasts rise beyond its last value instead of standing at
// its mean.
TEST_F(ModelChoiceCall, PublicSeriesGetSoundModels) {
    {
        SCOPED_TRACE("nottem");
        ASSERT_EQ(call(public_series("nottem"), "NOTTEM", 12, false), 0) << h.message();
        EXPECT_EQ(qbx::testing::held_output_model().dlag, std::vector<int>{12});
    }
    {
        // A quarterly series takes the predefined model with the trend "TIME" and seasonal
        // fixed effects (tests/e2e/quarterly_call_test.cpp), not a seasonal difference. Its
        // residuals keep the growing seasonal swing (autocorrelation at lag 4), so the residual
        // checks add a seasonal autoregressive factor, which leaves the trend and the effects
        // to the stepdown.
        SCOPED_TRACE("UKgas");
        ASSERT_EQ(call(public_series("ukgas"), "GAS", 4, false), 0) << h.message();
        const qbx::testing::OutputModel m = qbx::testing::held_output_model();
        EXPECT_TRUE(m.dlag.empty());
        EXPECT_NE(std::find(m.lag.begin(), m.lag.end(), 4), m.lag.end());
    }
    {
        SCOPED_TRACE("LakeHuron");
        ASSERT_EQ(call(public_series("lakehuron"), "LEVEL", 1, false), 0) << h.message();
        const qbx::testing::OutputModel m = qbx::testing::held_output_model();
        EXPECT_TRUE(m.dlag.empty());
        ASSERT_EQ(m.lag, std::vector<int>{1});
        EXPECT_NEAR(m.par[0], 0.836, 0.01);
    }
    {
        SCOPED_TRACE("uspop");
        const std::vector<double> y = public_series("uspop");
        ASSERT_EQ(call(y, "POP", 1, false), 0) << h.message();
        EXPECT_FALSE(qbx::testing::held_output_model().dlag.empty());
        EXPECT_GT(fc(1), y.back());
        for (int k = 2; k <= 12; ++k) EXPECT_GT(fc(k), fc(k - 1)) << "period " << k;
    }
}

// Estimates outside the stationary region once reached the forecasts, whose weights then
// overflowed (no forecasts at all) or grew without bound: an explosive AR(1) of 1.1 (the
// fixture explosive.txt) fitted as an autoregression of 1.1 on two differences, and the gas
// consumption on the automatic road ("NOFIXED.KVP") with a seasonal autoregression of 1.039.
// The returned model holds only admissible factors (each of one coefficient below 1 in
// magnitude), keeps the structure it was fitted with (the explosive series its differencing and
// its autoregression, the gas series its season at lag 4), and its forecasts are finite and
// follow the data: the explosive series' first within 2 % of 1.1 times its last value, each of
// the gas series' first four within 15 % of the same quarter of 1986.
// The gas series' season is a difference at lag 4: once its revision runs to the end, the
// parameter constancy check finds a break at 1975/4 (F 13.0, P < 0.001), keeps the last 45
// quarters and fits them with the seasonal difference, a drift constant and one pulse (residual
// autocorrelations all within 1.4 standard errors over lags 1-10). On the whole series the
// seasonal autoregression sat at 0.994 after its repair, a seasonal difference in all but name.
TEST_F(ModelChoiceCall, InadmissibleEstimatesAreRepairedBeforeForecasting) {
    struct Admissible {
        const char* name;
        int per;
        bool nofixed;
        std::vector<int> dlag;  // the differencing lags kept
        int seasonal_lag;       // a factor or a difference at this lag is kept (0: none asked)
    };
    const std::vector<double> explosive = qbx::testing::identification_fixture("explosive");
    const std::vector<double> gas = public_series("ukgas");
    for (const Admissible& c : {Admissible{"explosive", 1, false, {1, 1}, 0}, Admissible{"UKgas", 4, true, {4}, 4}}) {
        SCOPED_TRACE(c.name);
        const std::vector<double>& y = c.per == 1 ? explosive : gas;
        if (c.nofixed) qbx::testing::write_file(work.file("NOFIXED.KVP"), "");
        const int16_t result = call(y, c.name, c.per, false);
        EXPECT_EQ(result, 0) << h.message();
        if (result != 0) continue;
        const qbx::testing::OutputModel m = qbx::testing::held_output_model();
        EXPECT_EQ(m.dlag, c.dlag);
        if (c.per == 1) {
            ASSERT_FALSE(m.par.empty());
        }
        for (size_t f = 0; f < m.npf.size(); ++f) ASSERT_EQ(m.npf[f], 1) << "factor " << f + 1;
        for (size_t i = 0; i < m.par.size(); ++i)
            EXPECT_LT(std::fabs(m.par[i]), 1.0) << "coefficient " << i + 1 << " at lag " << m.lag[i];
        if (c.seasonal_lag > 0) {
            const bool factor = std::find(m.lag.begin(), m.lag.end(), c.seasonal_lag) != m.lag.end();
            const bool difference = std::find(m.dlag.begin(), m.dlag.end(), c.seasonal_lag) != m.dlag.end();
            EXPECT_TRUE(factor || difference);
        }
        for (int k = 1; k <= 12; ++k) ASSERT_TRUE(std::isfinite(fc(k))) << "period " << k;
        if (c.per == 1) {
            EXPECT_NEAR(fc(1), 1.1 * y.back(), 0.02 * std::fabs(1.1 * y.back()));
        } else {
            for (int k = 1; k <= 4; ++k) {
                const double same_quarter = y[y.size() - 5 + static_cast<size_t>(k)];
                EXPECT_NEAR(fc(k), same_quarter, 0.15 * same_quarter) << "quarter " << k;
            }
        }
    }
}

// A predefined autoregression on the explosive series (its first 60 values, ending at -1141.5,
// and all 100, ending at -51518): the estimate lies outside the stationary region. The factor
// of two coefficients (code 3) was deleted whole, which left a constant alone: R-squared 0 and
// flat forecasts at the mean (-208.5 on 60 values), far from the last values. The repaired model
// keeps the structure asked for, lies inside the region (1 - c1 B - c2 B**2 with c1 + c2 < 1 and
// |c2| < 1), fits the data and forecasts from where the series ends. Code 2, whose factor of one
// coefficient is reflected, is the same check on the other road.
TEST_F(ModelChoiceCall, PredefinedAutoregressionOnAnExplosiveSeriesKeepsItsStructure) {
    const std::vector<double> explosive = qbx::testing::identification_fixture("explosive");
    for (size_t n : {size_t{60}, explosive.size()}) {
        const std::vector<double> y(explosive.begin(), explosive.begin() + static_cast<long>(n));
        for (int16_t code : {int16_t{2}, int16_t{3}}) {
            SCOPED_TRACE(std::to_string(n) + " values, code " + std::to_string(code));
            ASSERT_EQ(call(y, "EXPLOSIVE", 1, true, code), 0) << h.message();
            const qbx::testing::OutputModel m = qbx::testing::held_output_model();
            EXPECT_TRUE(m.dlag.empty());
            ASSERT_EQ(m.npf, std::vector<int>{code - 1});
            EXPECT_EQ(m.lag, (code == 2 ? std::vector<int>{1} : std::vector<int>{1, 2}));
            const double sum = code == 2 ? m.par[0] : m.par[0] + m.par[1];
            EXPECT_LT(sum, 1.0);
            EXPECT_LT(std::fabs(m.par.back()), 1.0);
            EXPECT_GT(h.statistics[0], 0.9) << "R-squared";
            EXPECT_NEAR(fc(1), y.back(), 0.1 * std::fabs(y.back()));
        }
    }
}

}  // namespace
