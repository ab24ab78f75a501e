// Whole calls through the parameter-constancy test: an AR(1) whose coefficient changes within
// the candidate range is cut at the break the test finds (the returned start date, the row
// count, the report line, the work files and the forecasts of a fit on the recent segment);
// one with a constant coefficient is left whole. And the adjusted series: the output with the
// detected pulses and level shifts taken out.
//
// The series are those of tests/fixtures/detection/ (make_series.R there).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "records/datset.h"
#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

class ConstancyCall : public qbx::testing::CallTest {
protected:
    // One monthly series from 1949/1 in mode 0 with six forecasts, SWITCHES written first.
    int16_t call(const std::vector<double>& y, std::initializer_list<const char*> switches) {
        for (const char* f : switches) write_file(work.file(f), std::string(f) == "STEPUPDE.KVP" ? "0\n" : "");
        h = qbx::testing::monthly_host(y);
        h.mode = 0;
        h.dataprop[7] = 6;
        h.set_name(1, "SALES");
        return h.call();
    }
    std::string report() const { return read_file(work.file("DETAILS.HTM")); }
    HostCall h;
};

// U-BRK: AR(1) with uniform innovations, coefficient 0.1 up to observation 72 and 0.85 from 73.
// Detection off ("STEPUPDE.KVP" 0), no variance test, no simulation. A call with
// "NOPARCON.KVP" as well returns an AR(1) with a constant, so the reference fits that model.
// The candidates are p = 57, 63, ..., 87 (b = p + 1, spacing int(0.2 (87 - 57)) = 6), each
// regime fitted to convergence by conditional sums of squares; the whole sample's sum is taken
// over the observations where both regimes have a residual (the second regime has none for
// observation b, its start-up). Every candidate is significant at 1 %, so the break is the last
// one, 88 (1956/4), leaving 57 observations. R 4.2.2, in tests/fixtures/detection:
//   y <- scan("ubrk.txt"); n <- 144; k <- 2; d <- n - 2 * (k + 2 - 1)
//   fit <- function(x) arima(x, c(1, 0, 0), method = "CSS",
//                            optim.control = list(maxit = 1000, reltol = 1e-14))
//   ss <- function(x) sum(residuals(fit(x))^2); e <- residuals(fit(y))
//   for (p in seq(57, 87, 6)) { a <- ss(y) - e[p + 1]^2 - ss(y[1:p]) - ss(y[(p + 1):n])
//     F <- (a / k) / ((ss(y[1:p]) + ss(y[(p + 1):n])) / d); print(c(p + 1, F, pf(F, k, d, lower = FALSE))) }
//   predict(arima(y[88:n], c(1, 0, 0), method = "CSS"), 6)$pred
// gives F = 17.1122, 20.8181, 21.8637, 23.0967, 24.6127, 20.4658 (p below 3e-7) and the
// forecasts below (AR 0.76445).
TEST_F(ConstancyCall, BreakCutsTheSample) {
    ASSERT_EQ(call(qbx::testing::detection_fixture("ubrk"), {"STEPUPDE.KVP", "NOVARCON.KVP", "NOSIM.KVP"}), 0) << h.message();
    EXPECT_EQ(h.dataprop[2], 1956);
    EXPECT_EQ(h.dataprop[3], 4);
    EXPECT_EQ(h.modelp[4], 145 - 88);
    const std::string r = report();
    const auto at = r.find("  IMPLEMENTING THE BREAKPOINT AT TIME PERIOD");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.substr(at + 46, 5), "   88");
    EXPECT_NE(r.find(" CONSTANCY TEST FOR PARAMETERS WAS PERFORMED AND IMPLEMENTED."), std::string::npos);
    // The earlier build's plain-language summary dates the break from the data's own start,
    // not from the start the cut moved.
    if constexpr (qbx::kEarlierBuild) {
        const std::string v = read_file(work.file("VERBAL.TXT"));
        EXPECT_NE(v.find(" SALES appears to have model and/or parameter changes at 1956/ 4  ."), std::string::npos) << v;
        EXPECT_NE(v.find(" thus QUORBEX used the last   57 observations"), std::string::npos) << v;
    }
    const double R[] = {99.47304, 99.32117, 99.20507, 99.11632, 99.04847, 98.99661};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(h.forecasts[k], R[k], 0.01 * R[k]) << k + 1;
    // One record per candidate, in order; the trimmed data set kept for the rest of the run.
    const std::vector<std::string> rec = file_lines(work.file("TESTCON.TXT"));
    ASSERT_EQ(rec.size(), 6u);
    const double F[] = {17.1122, 20.8181, 21.8637, 23.0967, 24.6127, 20.4658};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(std::stoi(rec[i].substr(0, 10)), 58 + 6 * i);
        EXPECT_NEAR(std::stod(rec[i].substr(10, 20)), F[i], 0.01 * F[i]) << 58 + 6 * i;
    }
    // The test's work file and the trimmed data set were written (the audit of opens names
    // them) and are work files the end of the call removes.
    const std::string audit = qbx::testing::read_file(work.file("SESAME.TXT"));
    for (const char* f : {"DOPARCON.TXT", "TRIM.DAT"}) {
        EXPECT_NE(audit.find(f), std::string::npos) << f;
        EXPECT_FALSE(exists(f)) << f;
    }
}

// U-AR: AR(1) of 0.6 with uniform innovations throughout: no break (note 66), the dates and
// the row count unchanged.
TEST_F(ConstancyCall, ConstantCoefficientKeepsTheSample) {
    ASSERT_EQ(call(qbx::testing::detection_fixture("uar"), {"STEPUPDE.KVP", "NOVARCON.KVP", "NOSIM.KVP"}), 0) << h.message();
    EXPECT_EQ(h.dataprop[2], 1949);
    EXPECT_EQ(h.dataprop[3], 1);
    EXPECT_EQ(h.modelp[4], 144);
    const std::string r = report();
    EXPECT_NE(r.find(" CONSTANCY TEST FOR PARAMETERS WAS PERFORMED BUT NO BREAKPOINTS WERE FOUND."), std::string::npos);
    EXPECT_EQ(r.find("IMPLEMENTING THE BREAKPOINT"), std::string::npos);
    EXPECT_FALSE(exists("TRIM.DAT"));
}

// G-OUT seed 1 (a pulse of +6 at 30 and -6 at 100 in normal noise) on the default road with
// detection: ADJUSTED(t) is y(t) less the effects of the returned pulses at t and of the level
// shifts from their start on (seasonal pulses and trends stay in), the coefficients being the
// model's own.
TEST_F(ConstancyCall, AdjustedSeriesTakesOutPulsesAndLevelShifts) {
    const std::vector<double> y = qbx::testing::detection_fixture("gout01");
    ASSERT_EQ(call(y, {"NOTREND.KVP", "NOPARCON.KVP", "NOVARCON.KVP", "NOSIM.KVP"}), 0) << h.message();
    ASSERT_EQ(h.modelp[6], 144);
    int pulses = 0;
    std::vector<double> expected(y);
    for (int k = 1; k < qbx::DATSET.NSERIE; ++k) {
        const std::string name(qbx::DATSET.SERNAM(k).str());
        if (name.rfind("I~", 0) != 0) continue;
        const int n = std::stoi(name.substr(3, 5));
        const double b = qbx::IMMODEL.IM_PAR(1, k);
        if (name[2] == 'P') {
            expected[n - 1] -= b;
            ++pulses;
        }
        if (name[2] == 'L')
            for (int t = n; t <= 144; ++t) expected[t - 1] -= b;
    }
    EXPECT_GE(pulses, 1);
    for (int t = 1; t <= 144; ++t)
        EXPECT_NEAR(h.adjusted[t - 1], expected[t - 1], 1e-6 * std::fabs(expected[t - 1])) << t;
}

}  // namespace
