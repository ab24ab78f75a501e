// The fit statistics a host receives describe the model and the residuals it receives: the
// residual sum of squares is that of the returned residuals, the degrees of freedom are
// their count less the parameters returned, and the standard error and R-squared follow.
// The airline passengers on the default road find a change of variance, so the final model
// is estimated with weights; the returned residuals are those of the model itself (the
// fitted values are the actual less the residual), and so are the statistics. A model forecast
// without estimation (a twelve-term moving average, "CLASSIC.KVP") gets them from its residuals
// as well. A model of the logarithms (the airline passengers without detection, constancy or
// variance test) gets them on the data's scale, the scale of RESIDUALS, not on the scale it was
// estimated on. The mean
// absolute relative error (4) is that of the returned residuals too, averaged over the rows
// that have one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "records/fit.h"
#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::write_file;

using FitStatisticsCall = qbx::testing::CallTest;

// The number of fitted rows of "FITTED.CSV" (rows before the first residual show "NA").
int fitted_rows(const std::string& path) {
    int n = 0;
    const std::vector<std::string> lines = file_lines(path);
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i].find("NA") == std::string::npos) ++n;
    return n;
}

TEST_F(FitStatisticsCall, StatisticsAreThoseOfTheReturnedResiduals) {
    struct Case {
        const char* name;
        bool isolation;  // no stepdown and no constancy test (STEPUPDE 0, NOPARCON)
        bool estimated;  // false: the moving average of "CLASSIC.KVP", forecast as it stands
        bool power;      // the airline modelled in logarithms (no detection, constancy or variance test)
    };
    for (const Case& c : {Case{"default road", false, true, false}, Case{"STEPUPDE 0 and NOPARCON", true, true, false},
                          Case{"moving average without estimation", false, false, false},
                          Case{"logarithms", true, true, true}}) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"STEPUPDE.KVP", "NOPARCON.KVP", "CLASSIC.KVP", "NOTSAY.KVP"})
            std::filesystem::remove(work.file(f));
        write_file(work.file("SEED.KVP"), "7\n");
        if (c.power) write_file(work.file("NOTSAY.KVP"), "");
        if (c.isolation) {
            write_file(work.file("STEPUPDE.KVP"), "0\n");
            write_file(work.file("NOPARCON.KVP"), "");
        }
        if (!c.estimated) write_file(work.file("CLASSIC.KVP"), "12\n");
        const std::vector<double> y = qbx::testing::read_airline();
        const int nob = static_cast<int>(y.size());
        qbx::testing::HostCall h = qbx::testing::monthly_host();
        h.set_name(1, "PASSENGERS");
        h.mode = 1;
        ASSERT_EQ(h.call(), 0) << h.message();
        // Both estimated roads of the airline with the variance test end with the model
        // estimated under the variance weights; without it the model is that of the logarithms,
        // whose residual sum of squares is a thousandth of that of the returned residuals.
        const std::string details = qbx::testing::read_file(work.file("DETAILS.HTM"));
        if (c.estimated && !c.power) {
            EXPECT_NE(details.find("THE TSAY TEST SUGGESTS THE NEED FOR GLS"), std::string::npos);
        }
        if (c.power) {
            EXPECT_NE(details.find("LOGARITHM TRANSFORMATION IS NEEDED VIA BOX-COX TEST."), std::string::npos);
            EXPECT_LT(qbx::RSQOUT.ASOS, 1e-3 * h.statistics[8]);
        }

        // The moving average of twelve terms has no fitted value for the first twelve rows (and
        // writes no "FITTED.CSV").
        const int n = c.estimated ? fitted_rows(work.file("FITTED.CSV")) : nob - 12;
        ASSERT_GT(n, 0);
        ASSERT_LE(n, nob);
        double sos = 0.0, ymean = 0.0;
        for (int t = nob - n + 1; t <= nob; ++t) {
            const double e = h.residuals[static_cast<std::size_t>(t - 1)];
            EXPECT_NEAR(h.fit[static_cast<std::size_t>(t - 1)] + e, y[static_cast<std::size_t>(t - 1)], 1e-6) << t;
            sos += e * e;
            ymean += y[static_cast<std::size_t>(t - 1)];
        }
        ymean /= n;
        double sst = 0.0;
        for (int t = nob - n + 1; t <= nob; ++t) sst += std::pow(y[static_cast<std::size_t>(t - 1)] - ymean, 2);

        // The mean relative error of the n returned residuals (no actual is near 0): over the
        // rows with a residual, not over NOB (the airline: 131 rows, 0.03181, where the 144
        // rows gave 0.02894).
        double relative = 0.0;
        for (int t = nob - n + 1; t <= nob; ++t)
            relative += std::fabs(h.residuals[static_cast<size_t>(t - 1)] / y[static_cast<size_t>(t - 1)]);
        relative /= n;

        const std::vector<double>& S = h.statistics;
        EXPECT_NEAR(S[3], relative, 1e-9 * relative);
        EXPECT_NEAR(S[8], sos, 1e-9 * sos);
        EXPECT_EQ(S[9], n - S[10]);
        ASSERT_GT(S[9], 0.0);
        EXPECT_NEAR(S[1], std::sqrt(S[8] / S[9]), 1e-9 * S[1]);
        EXPECT_NEAR(S[0], 1.0 - sos / sst, 1e-9);
    }
}

// Twelve annual values of white noise (numpy: 100 + default_rng(1).normal(0, 1, 12)).
// With method code 12 (a difference, an AR(1) and an MA factor) the fit is worse than the
// series' mean: 1 - RSS / SST = -0.47 on the returned residuals, and R-squared reads 0 while
// the other slots describe those residuals. A call that asks for no forecasts returns no model:
// the statistics of a model stay unset, the confidence level is set.
TEST_F(FitStatisticsCall, WorseThanTheMeanAndNoModel) {
    const std::vector<double> y = {100.34558419206479, 100.82161814350115, 100.33043707618339, 98.69684276839564,
                                   100.90535586667312, 100.44637457236401, 99.46304676463971,  100.58111810419635,
                                   100.36457239618608, 100.29413249665552, 100.0284222413158,  100.54671298661245};
    for (const bool forecasts : {true, false}) {
        SCOPED_TRACE(forecasts ? "method 12" : "no forecasts");
        qbx::testing::HostCall h = qbx::testing::monthly_host(y);
        h.dataprop[1] = 1;
        h.dataprop[2] = 2000;
        h.dataprop[7] = forecasts ? 12 : 0;
        h.objectives[0] = forecasts ? 12 : 0;
        h.mode = 1;
        ASSERT_EQ(h.call(), 0) << h.message();
        const std::vector<double>& S = h.statistics;
        EXPECT_EQ(S[7], 95.0);
        if (!forecasts) {
            EXPECT_EQ(h.modelp[1], 0);
            for (int i : {1, 2, 9, 10, 11}) EXPECT_EQ(S[static_cast<size_t>(i - 1)], 0.0) << i;
            continue;
        }
        const int n = fitted_rows(work.file("FITTED.CSV"));
        ASSERT_GT(n, 2);
        double sos = 0.0, ymean = 0.0, sst = 0.0;
        for (int t = 13 - n; t <= 12; ++t) {
            sos += std::pow(h.residuals[static_cast<size_t>(t - 1)], 2);
            ymean += y[static_cast<size_t>(t - 1)] / n;
        }
        for (int t = 13 - n; t <= 12; ++t) sst += std::pow(y[static_cast<size_t>(t - 1)] - ymean, 2);
        EXPECT_LT(1.0 - sos / sst, -0.4);
        EXPECT_EQ(S[0], 0.0);
        EXPECT_NEAR(S[8], sos, 1e-9 * sos);
        EXPECT_EQ(S[9], n - S[10]);
        EXPECT_NEAR(S[1], std::sqrt(S[8] / S[9]), 1e-9 * S[1]);
    }
}

// The moving average of "CLASSIC.KVP" is a fixed model without a constant: the first forecast
// is the mean of the last n values, and each later one the mean of the n values before it,
// forecasts included; no constant comes back as an unestimated start value (the airline with
// n = 3 once forecast 430 for 427.67, from a constant of 2.24). The weights are those of the
// start model file, 1/n to four significant digits (0.3333, so the airline's first forecast is
// 427.62). The airline passengers with n = 3 and a quarterly series of 40 values with n = 5,
// both under "NOINT.KVP" so that the forecasts are not rounded.
TEST_F(FitStatisticsCall, MovingAverageRuleForecastsWithoutAConstant) {
    std::vector<double> quarterly;
    for (int t = 1; t <= 40; ++t) quarterly.push_back(80.0 + 1.5 * ((t * 7) % 5) - 0.04 * t + (t % 4 == 1 ? 2.25 : 0.0));
    const struct {
        const char* what;
        std::vector<double> y;
        int16_t periodicity;
        int n;
    } cases[] = {{"airline, 3 terms", qbx::testing::read_airline(), 12, 3}, {"quarterly, 5 terms", quarterly, 4, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        write_file(dir.file("CLASSIC.KVP"), std::to_string(c.n) + "\n");
        write_file(dir.file("NOINT.KVP"), "");
        qbx::testing::HostCall h = qbx::testing::monthly_host(c.y);
        h.dataprop[1] = c.periodicity;
        h.dataprop[7] = 12;
        h.mode = 1;
        ASSERT_EQ(h.call(), 0) << h.message();
        EXPECT_EQ(qbx::IMMODEL.ICONST, 0);
        ASSERT_EQ(h.modelp[0], 12);
        char weight[16];
        std::snprintf(weight, sizeof weight, "%.3e", 1.0 / c.n);
        const double w = std::stod(weight);
        std::vector<double> z = c.y;
        double mean = 0.0;
        for (size_t j = z.size() - static_cast<size_t>(c.n); j < z.size(); ++j) mean += z[j] / c.n;
        EXPECT_NEAR(h.forecasts[0], mean, 2e-4 * mean);
        for (int k = 0; k < 12; ++k) {
            double f = 0.0;
            for (int j = 1; j <= c.n; ++j) f += w * z[z.size() - static_cast<size_t>(j)];
            EXPECT_NEAR(h.forecasts[static_cast<size_t>(k)], f, 1e-9 * f) << "period " << k + 1;
            z.push_back(f);
        }
        qbx::testing_hooks::set_call_directory(work.path());
    }
}

}  // namespace
