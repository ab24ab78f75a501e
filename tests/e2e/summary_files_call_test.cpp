// Whole calls on U-AR (AR(1) 0.6 with uniform innovations, 144 monthly values): in run mode 4
// the R-squared file holds one line for the series and the comparison file one line that
// repeats the report's three mean absolute percent errors; in run mode 0 neither file is made,
// and the report's residual histogram describes the residuals the host receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "test_support.h"

namespace {

using qbx::kEarlierBuild;
using qbx::testing::HostCall;
using qbx::testing::file_lines;
using qbx::testing::read_file;

class SummaryFilesCall : public qbx::testing::CallTest {
protected:
    int16_t call(int16_t mode) {
        h = qbx::testing::monthly_host(qbx::testing::detection_fixture("uar"));
        h.mode = mode;
        h.set_name(1, "SALES");
        return h.call();
    }
    std::string report() const { return read_file(work.file("DETAILS.HTM")); }
    // The number that follows TEXT in the report (NaN when TEXT is not there).
    double after(const std::string& rep, const std::string& text, std::size_t from = 0) const {
        const std::size_t p = rep.find(text, from);
        return p == std::string::npos ? std::nan("") : std::stod(rep.substr(p + text.size(), 40));
    }
    HostCall h;
};

TEST_F(SummaryFilesCall, ModeFourWritesTheRSquaredAndComparisonLines) {
    ASSERT_EQ(call(4), 0) << h.message();
    const std::vector<std::string> rsq = file_lines(work.file("SUMMARY.RSQ"));
    ASSERT_EQ(rsq.size(), 1u);
    ASSERT_EQ(rsq[0].size(), 45u);
    EXPECT_EQ(rsq[0][16], 'E');  // E20.10: the exponent in columns 17-20
    EXPECT_NEAR(std::stod(rsq[0].substr(0, 20)), h.statistics[0], 1e-10 * std::max(1.0, std::fabs(h.statistics[0])));
    EXPECT_EQ(rsq[0].substr(20), "SALES              " "  144 ");

    const std::vector<std::string> cmp = file_lines(work.file("MAPECOMP.CSV"));
    ASSERT_EQ(cmp.size(), 2u);
    EXPECT_EQ(cmp[0].substr(0, 33), "NAME          , NOB,         MODE");
    const std::string rep = report();
    const double model = after(rep, " MODEL MEAN ABS PCT ERROR  = ");
    const double walk = after(rep, " RANDOM WALK MEAN ABS PCT ERROR  = ");
    const double average = after(rep, " AVERAGE MEAN ABS PCT ERROR  = ");
    EXPECT_EQ(cmp[1].substr(0, 20), "SALES         , 144,");
    EXPECT_NEAR(std::stod(cmp[1].substr(25, 8)), model, 0.005 + 1e-9);
    EXPECT_NEAR(std::stod(cmp[1].substr(39, 8)), walk, 0.005 + 1e-9);
    EXPECT_NEAR(std::stod(cmp[1].substr(53, 8)), average, 0.005 + 1e-9);
    EXPECT_EQ(cmp[1].substr(66), ",ARRAY.API   +");
}

TEST_F(SummaryFilesCall, DefaultCallReportsTheResidualHistogram) {
    ASSERT_EQ(call(0), 0) << h.message();
    EXPECT_FALSE(exists("SUMMARY.RSQ"));
    EXPECT_FALSE(exists("MAPECOMP.CSV"));

    const std::string rep = report();
    const std::size_t at = rep.find(" A HISTOGRAM OF THE MODEL RESIDUALS");
    ASSERT_NE(at, std::string::npos);
    const int n = static_cast<int>(after(rep, " THE # OF VALUES=  ", at));
    ASSERT_GT(n, 100);
    ASSERT_LE(n, 144);
    // The residuals the host receives from the first residual on.
    std::vector<double> e(h.residuals.begin() + (144 - n), h.residuals.begin() + 144);
    double mean = 0.0;
    for (double v : e) mean += v;
    mean /= n;
    double ss = 0.0;
    for (double v : e) ss += (v - mean) * (v - mean);
    std::vector<double> sorted = e;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(after(rep, " THE AVERAGE IS = ", at), mean, 6e-5);
    EXPECT_NEAR(after(rep, " THE STD DEV IS = ", at), std::sqrt(ss / (n - 1)), 6e-5);
    EXPECT_NEAR(after(rep, " THE MEDIAN  IS = ", at), sorted[(n + 1) / 2 - 1], 6e-5);
    EXPECT_NEAR(after(rep, " THE MINIMUM IS = ", at), sorted.front(), 6e-5);
    EXPECT_NEAR(after(rep, " THE MAXIMUM IS = ", at), sorted.back(), 6e-5);
    // Eleven class rows after the heading, whose counts add up to N.
    const std::size_t heading = rep.find(kEarlierBuild ? "     LOWER       UPPER  CUM-PCT #"
                                                       : "    LOWER          UPPER    CUM-PCT  COUNT  ",
                                         at);
    ASSERT_NE(heading, std::string::npos);
    std::vector<std::string> rows;
    std::size_t p = rep.find('\n', heading) + 1;
    while (rows.size() < 11 && p < rep.size()) {
        const std::size_t q = rep.find('\n', p);
        const std::string line = rep.substr(p, q - p);
        if (line.size() > 41) rows.push_back(line);
        p = q + 1;
    }
    ASSERT_EQ(rows.size(), 11u);
    int total = 0;
    for (const std::string& r : rows) total += std::stoi(r.substr(34, 7));
    EXPECT_EQ(total, n);
    EXPECT_EQ(rows.back().substr(28, 6), "  1.00");
}

}  // namespace
