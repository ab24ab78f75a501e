// The hold-out accuracy block: the measures of the forecasts of the retained periods against
// the values held back (checked against their definitions computed by hand), the undefined
// ratios, and when the block, its table or its label is left out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "report/holdout_accuracy.h"
#include "report/report_template.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

class HoldoutAccuracyTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        DATSET.NSERIE = 1;
        DATSET.SERNAM(1) = "SALES";
        RunctlRecord& r = RUNCTL;
        r.IPRFOR = r.IPRFO1 = r.IPRFO2 = r.IPRFOX = 1;
        RPTPAGE.IREPU = 14;
    }
    // The report lines PRTFH writes for the output series.
    std::vector<std::string> run(int32_t kmet, int32_t nf, std::vector<double> f, std::vector<double> a,
                                 double naive, int32_t labeloff = 0) {
        std::filesystem::remove(file("DETAILS.HTM"));
        EXPECT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        const int32_t n = static_cast<int32_t>(a.size());
        f.resize(12, 0.0);
        a.resize(12, 0.0);
        PRTFH(kmet, labeloff, 1, 1, nf, n, n, FVec<const double>(f.data(), 12), FVec<const double>(a.data(), 12),
              naive);
        io_close(14);
        return testing::file_lines(file("DETAILS.HTM"));
    }
};

// The value of the table line whose text starts with LABEL: columns 63-75, or columns 66-70
// for the count.
std::string field(const std::vector<std::string>& lines, const std::string& label) {
    for (const std::string& l : lines)
        if (l.rfind(label, 0) == 0 && l.size() >= 75) return l.substr(62, 13);
    return "missing";
}

TEST_F(HoldoutAccuracyTest, MeasuresOfTheRetainedPeriods) {
    struct Case {
        std::vector<double> f, a;
        double naive;
        int count;
        // bias, mean % error, MAD, MAPE, variance, bias squared, MSE, relative absolute error,
        // sum of actuals, sum of forecasts, total absolute deviation, its naive counterpart,
        // TAD / sum of actuals, net error
        std::vector<double> v;
    };
    const Case cases[] = {
        // One retained value: e = 10.
        {{100}, {110}, 105, 1, {10, 100.0 / 11, 10, 100.0 / 11, 0, 100, 100, 2, 110, 100, 10, 5, 1.0 / 11, 1.0 / 11}},
        // The no-change reference equal to the actual value: no relative absolute error.
        {{100}, {110}, 110, 1, {10, 100.0 / 11, 10, 100.0 / 11, 0, 100, 100, -999999, 110, 100, 10, 0, 1.0 / 11, 1.0 / 11}},
        // Two retained values, errors +10 and -10: every period counts, not only the first.
        {{100, 100}, {110, 90}, 105, 2,
         {0, (1000.0 / 110 - 1000.0 / 90) / 2, 10, (1000.0 / 110 + 1000.0 / 90) / 2, 100, 0, 100, 1, 200, 200, 20, 20,
          0.1, 0}},
    };
    const std::string labels[] = {"   Forecast Mean Deviation",  "            Mean Percent",
                                  "            Mean Absolute Dev", "            Mean Absolute %",
                                  "            Variance",          "            Bias Squared",
                                  "            Mean Square",       "            Relative",
                                  "            Sum of Actuals",    "            Sum of Forecasts",
                                  "            Total Absolute Deviation  ",
                                  "            Total Absolute Deviation(N)",
                                  "            Total Absolute Deviation/",
                                  "            Total Net Error"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.naive + c.count);
        const std::vector<std::string> lines = run(1, 12, c.f, c.a, c.naive);
        EXPECT_EQ(std::atoi(field(lines, "   # of Actuals").substr(3, 5).c_str()), c.count);
        for (std::size_t i = 0; i < c.v.size(); ++i) {
            const std::string text = field(lines, labels[i]);
            ASSERT_NE(text, "missing") << labels[i];
            EXPECT_NEAR(std::strtod(text.c_str(), nullptr), c.v[i], 1e-5 * (1.0 + std::abs(c.v[i]))) << labels[i];
        }
    }
    // The printed form of the small ratios: six significant digits in exponent form.
    EXPECT_EQ(field(run(1, 12, {100}, {110}, 105), "            Total Net Error"), " 0.909091E-01");
}

TEST_F(HoldoutAccuracyTest, WhatIsLeftOut) {
    const auto has = [](const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    // No retained values: nothing at all for the output series.
    EXPECT_TRUE(run(1, 12, {}, {}, 105).empty());
    // An actual value at 0: the label and the two empty lines, no measures.
    std::vector<std::string> lines = run(1, 12, {1}, {0.0}, 105);
    EXPECT_TRUE(has(lines, "SALES"));
    EXPECT_FALSE(has(lines, "# of Actuals"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "");
    // The switch of the metric off: the label alone.
    RUNCTL.IPRFO2 = 0;
    lines = run(2, 12, {100}, {110}, 105);
    EXPECT_TRUE(has(lines, "SALES"));
    EXPECT_FALSE(has(lines, "# of Actuals"));
    const std::size_t label_only = lines.size();
    RUNCTL.IPRFO2 = 1;
    EXPECT_EQ(run(2, 12, {1}, {0.0}, 105).size(), label_only + 2);
    // The label left out: the table alone.
    lines = run(1, 12, {100}, {110}, 105, 1);
    EXPECT_FALSE(has(lines, "SALES"));
    EXPECT_TRUE(has(lines, "# of Actuals"));
    // The forecast report switch off: nothing.
    RUNCTL.IPRFOR = 0;
    EXPECT_TRUE(run(1, 12, {100}, {110}, 105).empty());
}

}  // namespace
}  // namespace qbx
