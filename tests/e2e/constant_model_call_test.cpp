// Whole calls under the first-forecast profile (no detection, no constancy or variance tests,
// no simulation) with no noise model wanted ("NOARIMA.KVP"): the model of a plain series is
// the constant alone, estimated at the mean. Everything the call returns and reports about
// that model has an exact expectation computed here from the data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "test_support.h"

namespace {

using qbx::kEarlierBuild;
using qbx::testing::CallTest;
using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

// 144 values of white noise with standard deviation 1 around LEVEL, from a fixed generator
// (a 64-bit linear congruential stream and the Box-Muller transform), so the series is the
// same on every platform.
std::vector<double> white_noise(double level, uint64_t seed) {
    uint64_t s = seed;
    const auto uniform = [&s]() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(s >> 11) + 0.5) / 9007199254740992.0;
    };
    std::vector<double> y;
    while (y.size() < 144) {
        const double r = std::sqrt(-2.0 * std::log(uniform()));
        const double a = 6.283185307179586 * uniform();
        y.push_back(level + r * std::cos(a));
        y.push_back(level + r * std::sin(a));
    }
    return y;
}

struct Moments {
    double mean = 0.0;
    double ss = 0.0;  // sum of squared deviations from the mean
};

Moments moments(const std::vector<double>& y) {
    Moments m;
    for (double v : y) m.mean += v;
    m.mean /= static_cast<double>(y.size());
    for (double v : y) m.ss += (v - m.mean) * (v - m.mean);
    return m;
}

// Columns FIRST..LAST (1-based) of LINE as a number.
double field(const std::string& line, size_t first, size_t last) {
    if (line.size() < last) return std::nan("");
    return std::stod(line.substr(first - 1, last - first + 1));
}

// The first line of LINES at or after FROM that contains TEXT, or an empty string.
std::string line_with(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return lines[i];
    return "";
}

class ConstantModelCall : public CallTest {
protected:
    // One monthly series "WN" from January 1949 under the profile, twelve forecasts asked for.
    int16_t call(const std::vector<double>& y, const std::string& title = "CONSTANT MODEL") {
        write_file(work.file("STEPUPDE.KVP"), "0\n");
        write_file(work.file("NOPARCON.KVP"), "");
        write_file(work.file("NOVARCON.KVP"), "");
        write_file(work.file("NOSIM.KVP"), "");
        write_file(work.file("NOARIMA.KVP"), "");
        write_file(work.file("CURRENT.INP"), title + "\n");
        h = qbx::testing::monthly_host(y);
        h.set_name(1, "WN");
        return h.call();
    }
    HostCall h;
};

// Residuals about the mean, the mean as the fit, and the fit statistics of the constant model
// (residual standard deviation with n - 1 degrees of freedom, sum of squares, degrees of
// freedom, one parameter), for a series far from zero and one whose mean is half its spread.
TEST_F(ConstantModelCall, ResidualsFitAndStatisticsOfTheMean) {
    for (const double level : {100.0, 0.5}) {
        const std::vector<double> y = white_noise(level, 20261213);
        const Moments m = moments(y);
        const double n = static_cast<double>(y.size());
        const double s = std::sqrt(m.ss / (n - 1.0));
        ASSERT_EQ(call(y), 0) << h.message();
        for (size_t t = 0; t < y.size(); ++t) {
            EXPECT_NEAR(h.residuals[t], y[t] - m.mean, 1e-6 * s) << level << " t " << t + 1;
            EXPECT_NEAR(h.fit[t], m.mean, 1e-6 * s) << level << " t " << t + 1;
        }
        EXPECT_EQ(h.statistics[0], 0.0) << level;
        EXPECT_NEAR(h.statistics[1], s, 1e-9 * s) << level;
        EXPECT_NEAR(h.statistics[8], m.ss, 1e-9 * m.ss) << level;
        EXPECT_EQ(h.statistics[9], n - 1.0) << level;
        EXPECT_EQ(h.statistics[10], 1.0) << level;
    }
}

// The report: the page frame, the statistics block with its values in the template's columns
// (counts in 57-61, values in 57-70), the same AIC in the run log, and the model section's
// constant row with its standard error sqrt(SS)/n and T value mean * n / sqrt(SS), shown as
// 9999.99 above 100.
TEST_F(ConstantModelCall, ReportOfTheConstantModel) {
    for (const double level : {100.0, 0.5}) {
        const std::vector<double> y = white_noise(level, 7);
        const Moments m = moments(y);
        const double n = static_cast<double>(y.size());
        ASSERT_EQ(call(y), 0) << h.message();
        const std::vector<std::string> page = file_lines(work.file("DETAILS.HTM"));
        ASSERT_GE(page.size(), 6u);
        EXPECT_EQ(page[0], "<html>");
        EXPECT_EQ(page[1], "<body>");
        EXPECT_EQ(page[2], "<pre>");
        EXPECT_EQ(page[page.size() - 3], "</pre>");
        EXPECT_EQ(page[page.size() - 2], "</body>");
        EXPECT_EQ(page[page.size() - 1], "</html>");

        size_t block = 0;
        while (block < page.size() &&
               page[block].rfind("MODEL STATISTICS AND EQUATION FOR THE CURRENT EQUATION (DETAILS FOLLOW).", 0) != 0)
            ++block;
        ASSERT_LT(block, page.size()) << level;
        const double aic = n * std::log(m.ss / n) + 4.0;
        const auto value = [&](const std::string& label) { return field(line_with(page, label, block), 57, 70); };
        EXPECT_EQ(field(line_with(page, "Number of Residuals (R)", block), 57, 61), n) << level;
        EXPECT_EQ(field(line_with(page, "Number of Degrees of Freedom", block), 57, 61), n - 1.0) << level;
        EXPECT_NEAR(value("Error/Residual Sum of Squares"), m.ss, 1e-5 * m.ss) << level;
        EXPECT_NEAR(value("Variance"), m.ss / n, 1e-5 * m.ss / n) << level;
        EXPECT_NEAR(value("Adjusted Variance"), m.ss / (n - 1.0), 1e-5 * m.ss / (n - 1.0)) << level;
        EXPECT_NEAR(value("AIC Value"), aic, 1e-5 * std::fabs(aic)) << level;

        // The run log holds the Akaike working (none in the earlier build).
        const std::vector<std::string> log = file_lines(work.file("QUORBEX.TXT"));
        size_t at = 0;
        while (at < log.size() && log[at].find("AIC STUFF") == std::string::npos) ++at;
        if (kEarlierBuild) {
            EXPECT_EQ(at, log.size()) << level;
        } else {
            ASSERT_LT(at + 5, log.size()) << level;
            EXPECT_NEAR(std::stod(log[at + 5]), aic, 1e-9 * std::fabs(aic)) << level;
        }

        const std::string constant = line_with(page, "CONSTANT", block);
        ASSERT_FALSE(constant.empty()) << level;
        const double se = std::sqrt(m.ss) / n;
        EXPECT_NEAR(field(constant, 38, 47), m.mean, 5e-3 * std::fabs(m.mean)) << level;
        EXPECT_NEAR(field(constant, 49, 58), se, 5e-3 * se) << level;
        const double t = m.mean / se;
        if (t > 100.0)
            EXPECT_EQ(constant.substr(66, 9), "  9999.99") << level;
        else
            EXPECT_NEAR(field(constant, 67, 75), t, 0.006) << level;
    }
}

// A run title from "CURRENT.INP" enters the page escaped.
TEST_F(ConstantModelCall, TitleIsEscapedInThePage) {
    ASSERT_EQ(call(white_noise(100.0, 3), "A<b>&\"c\""), 0) << h.message();
    const std::string page = read_file(work.file("DETAILS.HTM"));
    EXPECT_NE(page.find("A&lt;b&gt;&amp;&quot;c&quot;"), std::string::npos);
    EXPECT_EQ(page.find("A<b>"), std::string::npos);
}

}  // namespace
