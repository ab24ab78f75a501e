// Whole calls through the checks of the final model's assumptions: the airline passengers,
// whose residual variance grows, take the weighted road (the variance-change summary, the
// weighted model, no power check); with the variance test switched off ("NOTSAY.KVP") the
// power check runs instead: a plain AR(1) needs no transformation, data with a mean above 600
// are refused, and the airline passengers without detection need logarithms. Also the
// forecast inflation factors the forecasts write from the final model's psi weights.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

class VarianceCall : public qbx::testing::CallTest {
protected:
    int16_t call(const std::vector<double>& y, std::initializer_list<const char*> switches) {
        for (const char* f : switches) write_file(work.file(f), "");
        h = qbx::testing::monthly_host(y);
        h.mode = 0;
        h.set_name(1, "SALES");
        return h.call();
    }
    std::string report() const { return read_file(work.file("DETAILS.HTM")); }
    std::string equation() const { return std::string(h.equlines.begin(), h.equlines.end()); }
    bool holds(const std::string& text) const { return report().find(text) != std::string::npos; }
    HostCall h;
};

TEST_F(VarianceCall, AirlineTakesTheWeightedRoad) {
    ASSERT_EQ(call(qbx::testing::read_airline(), {}), 0) << h.message();
    EXPECT_TRUE(holds("          DIAGNOSTIC CHECK #5: THE TSAY VARIANCE CONSTANCY TEST SUMMARY"));
    EXPECT_TRUE(holds("                   The Critical value used for this test :    0.01"));
    EXPECT_TRUE(holds("                 INCREASING"));
    EXPECT_TRUE(holds("  THE TSAY TEST SUGGESTS THE NEED FOR GLS !"));
    EXPECT_FALSE(holds("VIA BOX-COX TEST."));
    EXPECT_NE(equation().find("GENERALIZED LINEAR MODEL"), std::string::npos);
    // The fitted values and residuals the host receives add up to the data.
    const std::vector<double> y = qbx::testing::read_airline();
    for (int t = 20; t < 144; ++t) EXPECT_NEAR(h.fit[t] + h.residuals[t], y[t], 1e-6 * y[t]) << t + 1;
}

// The change point against an independent reimplementation of the test's first iteration, on
// the residuals of a control call with the variance test off ("STEPUPDE.KVP" 0, "NOPARCON.KVP",
// "NOVARCON.KVP": seasonal difference, AR(1), constant; 13 observations lost). R 4.2 on the
// residuals r of that call's "FITTED.TXT":
//   e <- c(rep(0, 13), r); N <- 144; nskip <- 13; m <- as.integer(N * 0.2)
//   for (j in 1:((N - nskip - m) %/% m)) { T <- nskip + j * m
//     r1 <- e[(nskip + 1):T]; r2 <- e[(T + 1):N]
//     v1 <- sum(r1[abs(r1) > 1e-10]^2) / (T - nskip); v2 <- sum(r2[abs(r2) > 1e-5]^2) / (N - T)
//     P <- pf(v2 / v1, N - T, T - nskip, lower.tail = FALSE); cat(T, v2 / v1, min(P, 1 - P), "\n") }
// gives T 41, 69, 97 with F 2.55523, 1.56932, 2.301395 and p 0.00289, 0.0393, 0.000433: an
// increase at 98 (1957/2). The weighted model's fitted values and residuals are those of the
// model itself, computed here from its equation on the data, not the weighted residuals.
TEST_F(VarianceCall, ChangePointAndTheWeightedModelsResiduals) {
    const std::vector<double> y = qbx::testing::read_airline();
    write_file(work.file("STEPUPDE.KVP"), "0\n");
    write_file(work.file("NOPARCON.KVP"), "");
    h = qbx::testing::monthly_host(y);
    h.mode = 0;
    h.set_name(1, "SALES");
    ASSERT_EQ(h.call(), 0) << h.message();
    EXPECT_TRUE(holds("                 INCREASING      98  1957/  2    2.30140       0.0004"));
    EXPECT_NE(equation().find("GENERALIZED LINEAR MODEL"), std::string::npos);
    const qbx::testing::OutputModel m = qbx::testing::held_output_model();
    ASSERT_EQ(m.dlag, std::vector<int>{12});
    ASSERT_EQ(m.lag, std::vector<int>{1});
    ASSERT_EQ(m.iconst, 1);
    const double phi = m.par[0], c = m.conval;
    for (int t = 14; t <= 144; ++t) {
        const double w = y[t - 1] - y[t - 13], w1 = y[t - 2] - y[t - 14];
        const double e = w - phi * w1 - c;
        EXPECT_NEAR(h.residuals[t - 1], e, 1e-6 * y[t - 1]) << t;
        EXPECT_NEAR(h.fit[t - 1], y[t - 1] - e, 1e-6 * y[t - 1]) << t;
    }
}

TEST_F(VarianceCall, PowerCheckWithoutTheVarianceTest) {
    struct Case {
        const char* what;
        std::vector<double> y;
        std::vector<const char*> switches;
        const char* sentence;  // nullptr: the check is refused
    };
    std::vector<double> large = qbx::testing::read_airline();
    for (double& v : large) v *= 10.0;
    const Case cases[] = {
        {"AR(1), no transformation", qbx::testing::detection_fixture("uar"), {"NOTSAY.KVP"},
         "NO POWER TRANSFORM APPEARS TO BE NEEDED VIA BOX-COX TEST."},
        {"airline in tens, refused", large, {"NOTSAY.KVP"}, nullptr},
        {"airline without detection, logarithms", qbx::testing::read_airline(),
         {"NOTSAY.KVP", "NOPARCON.KVP", "STEPUPDE.KVP"}, "LOGARITHM TRANSFORMATION IS NEEDED VIA BOX-COX TEST."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sub = work.file(std::string("c") + std::to_string(&c - cases));
        std::filesystem::create_directories(sub);
        qbx::testing_hooks::set_call_directory(sub);
        for (const char* f : c.switches) write_file(sub + "/" + f, std::string(f) == "STEPUPDE.KVP" ? "0\n" : "");
        h = qbx::testing::monthly_host(c.y);
        h.mode = 0;
        h.set_name(1, "SALES");
        ASSERT_EQ(h.call(), 0) << h.message();
        const std::string r = read_file(sub + "/DETAILS.HTM");
        EXPECT_NE(r.find(" EVALUATING POWER TRANSFORMATIONS VIA THE BOX-COX TEST."), std::string::npos);
        EXPECT_EQ(r.find("DIAGNOSTIC CHECK #5"), std::string::npos);
        if (c.sentence) {
            EXPECT_NE(r.find("           DIAGNOSTIC CHECK #6: THE BOX-COX POWER TRANSFORMATION TEST"), std::string::npos);
            EXPECT_NE(r.find(c.sentence), std::string::npos);
        } else {
            EXPECT_EQ(r.find("VIA BOX-COX TEST."), std::string::npos);
            EXPECT_EQ(r.find("*DISABLED SIMCAST"), std::string::npos);
            EXPECT_NE(equation().find("Y(T) = "), std::string::npos);  // no power on the left side
            EXPECT_NE(r.find(" THE VALUES ARE TOO LARGE TO TEST FOR A POWER TRANSFORM. PLEASE SCALE YOUR DATA."),
                      std::string::npos);
            EXPECT_EQ(r.find("DIAGNOSTIC CHECK #6"), std::string::npos);
        }
    }
    // The logarithm road: the model is that of the logarithms, the forecasts those of a fit of
    // the same model to the logarithms, taken back, and the simulated limits are off. R 4.2:
    //   y <- log(as.numeric(AirPassengers)); w <- diff(y, 12)
    //   f <- arima(w, order = c(1, 0, 0), method = "CSS")      # ar1 0.71806, mean 0.12124
    //   p <- predict(f, 12)$pred; yy <- c(y, rep(NA, 12))
    //   for (h in 1:12) yy[144 + h] <- yy[132 + h] + p[h]; exp(yy[145:156])
    const double R[] = {451.97, 428.68, 463.18, 512.64, 527.10, 599.29, 698.27, 681.38, 571.83, 519.35, 439.62, 487.17};
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(h.forecasts[k], R[k], 0.01 * R[k]) << k + 1;
    EXPECT_NE(equation().find("LOGARITHMIC TRANSFORMATION"), std::string::npos);
    EXPECT_NE(equation().find("Y(T)**0."), std::string::npos);
    EXPECT_NE(read_file(work.file("c2/DETAILS.HTM")).find("*DISABLED SIMCAST DUE TO POWER TRANSFORM"), std::string::npos);
    // The fitted values are those of the model of the logarithms taken back, y exp(-e), with
    // e from the model's equation on the logarithms; no summary page, no adjusted series.
    const std::vector<double> y = qbx::testing::read_airline();
    const qbx::testing::OutputModel m = qbx::testing::held_output_model();
    ASSERT_EQ(m.dlag, std::vector<int>{12});
    ASSERT_EQ(m.lag, std::vector<int>{1});
    const auto w = [&y](int t) { return std::log(y[t - 1]) - std::log(y[t - 13]); };
    for (int t = 14; t <= 144; ++t) {
        const double e = w(t) - m.par[0] * w(t - 1) - m.conval;
        EXPECT_NEAR(h.fit[t - 1], y[t - 1] * std::exp(-e), 1e-6 * y[t - 1]) << t;
        EXPECT_NEAR(h.residuals[t - 1], y[t - 1] - h.fit[t - 1], 1e-9 * y[t - 1]) << t;
    }
    EXPECT_FALSE(std::filesystem::exists(work.file("c2/STAT.HTM")));
    EXPECT_FALSE(std::filesystem::exists(work.file("c2/MODIFIED.123")));
}

// The limits of the logarithm road are symmetric on the log scale, and their half-width grows
// with the psi weights of the model of the logarithms, (1 - phi B)(1 - B**12): psi_j = phi^j
// below lag 12, so the half-width at horizon k is that of horizon 1 times
// sqrt(sum_{j<k} phi^2j). The data are the airline passengers times 1.0001, so that nothing is
// rounded to whole numbers.
TEST_F(VarianceCall, LogarithmRoadLimitsFollowThePsiWeights) {
    std::vector<double> y = qbx::testing::read_airline();
    for (double& v : y) v *= 1.0001;
    write_file(work.file("STEPUPDE.KVP"), "0\n");
    write_file(work.file("NOPARCON.KVP"), "");
    write_file(work.file("NOTSAY.KVP"), "");
    h = qbx::testing::monthly_host(y);
    h.mode = 0;
    h.set_name(1, "SALES");
    ASSERT_EQ(h.call(), 0) << h.message();
    ASSERT_TRUE(holds("LOGARITHM TRANSFORMATION IS NEEDED VIA BOX-COX TEST."));
    const qbx::testing::OutputModel m = qbx::testing::held_output_model();
    ASSERT_EQ(m.lag, std::vector<int>{1});
    const double phi = m.par[0];
    const int nf = h.modelp[0];
    ASSERT_EQ(nf, 12);
    const double d1 = std::log(h.forecasts[0] / h.forecasts[nf]);  // horizon 1: forecast over lower limit
    double psi2 = 0.0;
    for (int k = 1; k <= nf; ++k) {
        psi2 += std::pow(phi, 2.0 * (k - 1));
        const double f = h.forecasts[k - 1], lo = h.forecasts[nf + k - 1], up = h.forecasts[2 * nf + k - 1];
        EXPECT_NEAR(std::log(up / f), std::log(f / lo), 1e-3 * std::log(up / f)) << k;
        EXPECT_NEAR(std::log(up / f), d1 * std::sqrt(psi2), 1e-3 * std::log(up / f)) << k;
    }
}

// Before the forecasts the inflation factors of the simulation are written from the model's
// psi weights: for the AR(1) of U-AR (first-forecast profile), psi_j = phi^j and factor k is
// sqrt(sum_{j<k} phi^2j) (R: sqrt(cumsum(c(1, ARMAtoMA(ar = phi, lag.max = 11))^2))); the
// impulse response holds phi^k.
TEST_F(VarianceCall, InflationFactorsOfAnAutoregressiveModel) {
    qbx::testing::write_first_forecast_profile(work.path(), "FACTORS", false);
    ASSERT_EQ(call(qbx::testing::detection_fixture("uar"), {}), 0) << h.message();
    const qbx::testing::OutputModel m = qbx::testing::held_output_model();
    ASSERT_EQ(m.lag, std::vector<int>{1});
    ASSERT_TRUE(m.dlag.empty());
    const double phi = m.par[0];
    const std::vector<std::string> mult = qbx::testing::file_lines(work.file("FOREMUL.TXT"));
    const std::vector<std::string> irf = qbx::testing::file_lines(work.file("IRF.TXT"));
    ASSERT_EQ(mult.size(), static_cast<size_t>(h.modelp[0]));
    ASSERT_EQ(irf.size(), mult.size());
    double sum = 0.0;
    for (size_t k = 1; k <= mult.size(); ++k) {
        sum += std::pow(phi, 2.0 * (k - 1));
        EXPECT_NEAR(std::stod(mult[k - 1]), std::sqrt(sum), 1e-12) << k;
        EXPECT_NEAR(std::stod(irf[k - 1]), std::pow(phi, k), 1e-12) << k;
    }
}

// An output with a value at or below zero gets no power check.
TEST_F(VarianceCall, NoPowerCheckForValuesAtOrBelowZero) {
    std::vector<double> level0 = qbx::testing::detection_fixture("uar");
    for (double& v : level0) v -= 100.0;
    ASSERT_EQ(call(level0, {"NOTSAY.KVP"}), 0) << h.message();
    EXPECT_FALSE(holds(" EVALUATING POWER TRANSFORMATIONS"));
}

}  // namespace
