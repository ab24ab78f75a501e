// The correlation report: the lag lines (values, t-ratios, "NA" for a zero standard error,
// the two bars with their band marks), the frame of "RESIDACF.TXT", the whole table copied
// into the report, the lags of cross-correlations, and the switches that silence it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "report/correlation_report.h"
#include "report/report_template.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// An 80-column line with the given texts from the given columns, trailing blanks dropped.
std::string at(std::initializer_list<std::pair<int, std::string>> pieces) {
    std::string s(80, ' ');
    for (const auto& [col, text] : pieces) s.replace(static_cast<std::size_t>(col - 1), text.size(), text);
    return rtrim(s);
}

const std::string TITLE = "  AUTOCORRELATION FUNCTION (ACF)            PARTIAL ACF";
const std::string SCALE = "     VALUE  RATIO  -1        0        +1  VALUE  RATIO  -1        0        +1";

class CorrelationReportTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
        DATSET.NOB = 100;  // the second column's standard error is 0.1: a band of 0.2 with CRIT 2
    }
    void run(int32_t& itrc, int32_t kind, const std::vector<double>& r, const std::vector<double>& se,
             const std::vector<double>& r2) {
        const auto n = static_cast<int32_t>(r.size());
        PRTP(itrc, kind, 0, 2.0, n, FVec<const double>(r.data(), n), FVec<const double>(se.data(), n),
             FVec<const double>(r2.data(), n));
        io_close(14);
    }
    std::vector<std::string> lines(const std::string& name) const {
        std::vector<std::string> out;
        for (const std::string& l : testing::file_lines(file(name))) out.push_back(rtrim(l));
        return out;
    }
};

// Each lag is one case of the bars: the band of the first column is SE x 2, that of the second
// 0.1 x 2; a value reaches a tenth after rounding to the nearest tenth.
TEST_F(CorrelationReportTest, LagLinesBarsAndTheWholeTable) {
    const std::vector<double> r = {0.34, -0.05, 0.97, -0.62};
    const std::vector<double> se = {0.1, 0.0, 0.5, 0.15};
    const std::vector<double> r2 = {-0.05, 0.0, 0.27, -0.31};
    int32_t itrc = 2;
    RUNCTL.IPRTA = 0;
    run(itrc, 0, r, se, r2);
    const std::vector<std::string> lag_lines = {
        // 0.34 with band 0.2: stars at +1..+3, "}" over the star at +2 and "{" at -2; -0.05
        // rounds to one star at -1.
        at({{2, "  1"}, {6, " 0.340"}, {13, "  3.40"}, {28, "{ **}*"}, {41, "  -0.050"}, {50, " -0.50"},
            {65, "{** }"}}),
        // A zero standard error: "NA" and no band; a zero value draws no star.
        at({{2, "  2"}, {6, "-0.050"}, {13, "NA"}, {29, "**"}, {41, "   0.000"}, {50, "  0.00"}, {65, "{ * }"}}),
        // A band of 1.0 is held at 0.99, which marks no tenth; 0.97 rounds to all nine stars.
        at({{2, "  3"}, {6, " 0.970"}, {13, "  1.94"}, {30, "**********"}, {41, "   0.270"}, {50, "  2.70"},
            {65, "{ **}*"}}),
        // Negative values with a band mark over a star on their own side.
        at({{2, "  4"}, {6, "-0.620"}, {13, " -4.13"}, {24, "***{***  }"}, {41, "  -0.310"}, {50, " -3.10"},
            {64, "*{** }"}}),
    };
    std::vector<std::string> table = {"", "", TITLE, "", "", SCALE, ""};
    table.insert(table.end(), lag_lines.begin(), lag_lines.end());
    table.insert(table.end(), {"", "", ""});
    EXPECT_EQ(lines("RESIDACF.TXT"), table);
    // The report gets every line of the table, the last lag lines included, and an empty pair.
    std::vector<std::string> report = table;
    report.insert(report.end(), {"", ""});
    EXPECT_EQ(lines("DETAILS.HTM"), report);
    EXPECT_EQ(itrc, 9);
    EXPECT_EQ(RUNCTL.IPRTA, 0);  // the caller turns the identification report on (correlations_printed)
    EXPECT_EQ(RPTPAGE.IREPU, 14);
}

TEST_F(CorrelationReportTest, CrossCorrelationsStartAtLagZero) {
    int32_t itrc = 0;
    run(itrc, 1, {0.1, 0.2, 0.3}, {0.1, 0.1, 0.1}, {0.1, 0.1, 0.1});
    const std::vector<std::string> t = lines("RESIDACF.TXT");
    ASSERT_EQ(t.size(), 13u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t[7 + i].substr(1, 3), "  " + std::to_string(i)) << t[7 + i];
    EXPECT_EQ(itrc, 9);
}

// Every call rewrites "RESIDACF.TXT", so that it holds the last table only, shorter than the
// one before it; the report keeps both.
TEST_F(CorrelationReportTest, EachCallRewritesTheTable) {
    const std::vector<double> r = {0.1, 0.2, 0.3, 0.4}, se(4, 0.1);
    int32_t itrc = 0;
    PRTP(itrc, 0, 0, 2.0, 4, FVec<const double>(r.data(), 4), FVec<const double>(se.data(), 4),
         FVec<const double>(se.data(), 4));
    run(itrc, 1, {0.5}, {0.1}, {0.5});
    const std::vector<std::string> t = lines("RESIDACF.TXT");
    ASSERT_EQ(t.size(), 11u) << "one lag line";
    EXPECT_EQ(t[7].substr(1, 10), "  0  0.500");
    EXPECT_EQ(lines("DETAILS.HTM").size(), 14u + 2u + 11u + 2u);
}

TEST_F(CorrelationReportTest, SilencedByRollingMuteAndTheScreeningList) {
    struct Case {
        const char* what;
        int32_t trigger;       // switch set, 0 for none
        const char* file;      // file placed, nullptr for none
    };
    const Case cases[] = {{"ROLLING", 128, nullptr}, {"MUTE", 15, nullptr}, {"KITCHSNK.LST", 0, "KITCHSNK.LST"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ITRIGGER(SW_MUTE) = ITRIGGER(SW_ROLLING) = 0;
        if (c.trigger) ITRIGGER(c.trigger) = 1;
        if (c.file) testing::write_file(file(c.file), "");
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        int32_t itrc = 2;
        run(itrc, 0, {0.5}, {0.1}, {0.5});
        EXPECT_FALSE(std::filesystem::exists(file("RESIDACF.TXT")));
        EXPECT_TRUE(testing::read_file(file("DETAILS.HTM")).empty());
        EXPECT_EQ(itrc, 2);
        if (c.file) std::filesystem::remove(file(c.file));
    }
}

}  // namespace
}  // namespace qbx
