// A whole default call on an AR(1) series: the last residual autocorrelation table of the
// report, the one the final model's residual plot follows, shows the autocorrelations of the
// residuals the host receives, every lag of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// R 4.x's autocorrelations of the 143 RESIDUALS this call returns from the first residual on
// (the first observation is lost to the autoregression), r the whole returned array:
//   cat(sprintf("%.3f", acf(r[2:144], lag.max = 26, plot = FALSE)$acf[-1]), sep = ", ")
const double R_ACF[] = {-0.036, -0.034, 0.155,  -0.026, 0.176,  -0.041, 0.021,  -0.025, 0.004,
                        0.013,  -0.086, -0.065, -0.098, 0.104,  -0.053, -0.108, 0.045,  -0.051,
                        -0.039, -0.128, -0.096, 0.117,  -0.085, -0.035, 0.058,  -0.106};

class ResidualCorrelationCall : public qbx::testing::CallTest {};

TEST_F(ResidualCorrelationCall, LastTableIsTheAcfOfTheReturnedResiduals) {
    qbx::testing::HostCall h = qbx::testing::monthly_host(qbx::testing::detection_fixture("uar"));
    h.mode = 0;
    h.set_name(1, "SALES");
    ASSERT_EQ(h.call(), 0) << h.message();
    ASSERT_EQ(h.residuals[0], 0.0);
    ASSERT_NE(h.residuals[1], 0.0);

    const std::vector<std::string> report = qbx::testing::file_lines(work.file("DETAILS.HTM"));
    std::size_t plot = 0;
    while (plot < report.size() && report[plot] != " PLOT OF THE FINAL MODEL RESIDUALS") ++plot;
    ASSERT_LT(plot, report.size());
    std::size_t title = plot;
    while (title > 0 && report[title].rfind("  AUTOCORRELATION FUNCTION (ACF)", 0) != 0) --title;
    ASSERT_GT(title, 0u);
    // After the title: an empty pair, the scale row and a blank row, then the lag lines.
    std::vector<std::string> shown, want;
    for (std::size_t i = title + 5; i < plot && report[i].find_first_not_of(' ') != std::string::npos; ++i)
        shown.push_back(report[i].substr(0, 11));
    int lag = 0;
    for (double r : R_ACF) {
        char text[16];
        std::snprintf(text, sizeof text, " %3d %6.3f", ++lag, r);
        want.push_back(text);
    }
    EXPECT_EQ(shown, want);
}

}  // namespace
