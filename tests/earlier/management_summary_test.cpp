// The management summary "VERBAL.TXT" of small fixture models, each compared with its golden
// file in tests/fixtures/verbal/ and checked for the sentences that show its point: the words
// chosen by an effect's sign, the sentences a power transform drops, the input descriptions
// with their sign rule, and the dates of a series cut at a parameter break (history dates and
// the calendar dates of day-dated data both count the observations before the break).
//
// To regenerate the golden files after an intended change of the text, run
//   QBX_WRITE_VERBAL_GOLDEN=1 build/debug/test_earlier_earlier --gtest_filter='*ManagementSummary*'
// and read every changed file against the sentence templates before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "earlier/management_summary.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/run_tables.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "runtime/clock.h"
#include "test_support.h"

namespace qbx {
namespace {

const std::string kGoldenDir = std::string(QBX_SOURCE_DIR) + "/tests/fixtures/verbal/";

struct Input {
    std::string name;
    testing::ModelFactor den;  // empty: no denominator factor
    testing::ModelFactor num;  // empty: no numerator factor
    int32_t lead = 0;
};

// A data set of NOB observations from (year, period), the output series "name" holding
// 100 + t, six forecasts after it, and the inputs before it with their models.
void data_set(int32_t perd, int32_t year, int32_t period, int32_t nob, const std::string& name,
              const std::vector<Input>& inputs) {
    DatsetRecord& d = DATSET;
    d.IPERD = perd;
    d.IYEAR0 = year;
    d.IPER0 = period;
    d.NOB = nob;
    d.NF = 6;
    d.NSERIE = static_cast<int32_t>(inputs.size()) + 1;
    const int32_t ns = d.NSERIE;
    for (int32_t l = 1; l < ns; ++l) {
        const Input& in = inputs[static_cast<std::size_t>(l - 1)];
        d.SERNAM(l) = in.name;
        std::vector<testing::ModelFactor> den, num;
        if (!in.den.lags.empty()) den.push_back(in.den);
        if (!in.num.lags.empty()) num.push_back(in.num);
        testing::set_model_slot(l, {}, den, num);
        IMMODEL.IM_LEAD(l) = in.lead;
        IMMODEL.IM_PWR(l, 1) = 1.0;
    }
    d.SERNAM(ns) = name;
    for (int32_t t = 1; t <= nob; ++t) DATVAL.XRAW(static_cast<long>(ns - 1) * nob + t) = 100.0 + t;
    for (int32_t t = nob + 1; t <= nob + d.NF; ++t) DATVAL.X(t, ns) = 100.0 + t;
    IMMODEL.IM_PWR(ns, 1) = 1.0;
}

// The output's noise model: differencing lags, autoregressive and moving-average factors.
void output_model(std::vector<int32_t> dlags, std::vector<testing::ModelFactor> ar,
                  std::vector<testing::ModelFactor> ma, int32_t iconst, double conval) {
    testing::set_model_slot(DATSET.NSERIE, dlags, ar, ma);
    IMMODEL.ICONST = iconst;
    IMMODEL.CONVAL = conval;
}

void variance_points(std::vector<int32_t> points) {
    TSAYRES.GLSFLAG = 1;
    TSAYRES.NVCHG = static_cast<int32_t>(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) TSAYRES.IVCHG(static_cast<int32_t>(i) + 1) = points[i];
}

// Monthly sales from 2015/1 with pulses of both signs, two events at one observation, a level
// shift with a negative effect, a high seasonal pulse, two volatile periods (the second stored
// negated), a drifting differenced model with an autoregressive factor, and a partition table.
void interventions_fixture() {
    data_set(12, 2015, 1, 60, "SALES",
             {{"I~P00010SALES", {}, {{0}, {25.5}}},
              {"I~P00020SALES", {}, {{0}, {-12.25}}},
              {"I~L00030SALES", {}, {{0}, {-8.0}}},
              {"I~S00040SALES", {}, {{0}, {4.5}}},
              {"I~P00040SALES", {}, {{0}, {0.0}}}});
    output_model({1}, {{{1}, {0.4}}}, {}, 1, -0.5);
    RUNCTL.IDSUF = 1;
    variance_points({25, -40});
    testing::write_file(io_path("BREAKOUT.TXT"), " PARTITION OF THE FITTED VALUES\n   ARIMA        12.5\n");
}

struct Case {
    std::string golden;
    std::function<void()> setup;
    std::vector<std::string> present;  // texts the summary must hold
    std::vector<std::string> absent;   // texts it must not hold
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.golden; }

class SummaryFixture : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        clock_fix({2024, 5, 17, 9, 30, 15});
        VERSTAMP = "     VERSION: 10/30/2017 12:10";
        RSQOUT.R = 0.87654;
        RSQOUT.VARRES = 12.3456789;
        CHOWRES.IBREAK = 1;
        IDAY0 = -1;
    }
    void TearDown() override {
        clock_release();
        EngineTest::TearDown();
    }
};

class ManagementSummaryTest : public SummaryFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(ManagementSummaryTest, WritesTheGoldenSummary) {
    const Case& c = GetParam();
    c.setup();
    const int32_t depth = TRACESTK.ITDEP;
    MAKEMGTA();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(TRACESTK.ITDEP, depth);
    const std::string text = testing::read_file(file("VERBAL.TXT"));
    ASSERT_FALSE(text.empty());
    const std::string golden = kGoldenDir + c.golden + ".txt";
    if (std::getenv("QBX_WRITE_VERBAL_GOLDEN") != nullptr) testing::write_file(golden, text);
    EXPECT_EQ(text, testing::read_file(golden)) << c.golden;
    for (const std::string& s : c.present) EXPECT_NE(text.find(s), std::string::npos) << c.golden << ": " << s;
    for (const std::string& s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << c.golden << ": " << s;
}

INSTANTIATE_TEST_SUITE_P(
    Models, ManagementSummaryTest,
    ::testing::Values(
        Case{"interventions", interventions_fixture,
             {" An unusually high value (  110.000     ) was detected at 2015/10  ",
              " This implies an increment of   25.5000      at 2015/10",
              " An unusually  low value (  120.000     ) was detected at 2016/ 8  ",
              " This implies a  reduction of  -12.2500      at 2016/ 8",
              " more than the mean of the last    31 values.",
              " This implies that there is a level shift in the intercept starting at  2017/   6 .",
              " A high set of seasonal values, (            4.5000 ),",
              " An unusually     volatile period started at 2017/ 1",
              " An unusually non-volatile period started at 2018/ 4",
              " SALES has non-constant variance thus weighted estimation was employed.",
              " SALES is downward trending.",
              "   ARIMA        12.5"},
             {"less than the mean", "(LOGS)"}},
        // The same model on logs: the sentences in the transformed metric's units go.
        Case{"power_transform",
             [] {
                 interventions_fixture();
                 IMMODEL.IM_PWR(DATSET.NSERIE, 1) = 0.0;
             },
             {" An unusually high value", " This implies that there is a level shift",
              " A power transformation of  0.0 was used.   (LOGS)"},
             {"This implies an increment", "This implies a  reduction", "difference between the two means"}},
        // Annual data without inputs: dates are years alone, only the volatile period remains
        // of the events.
        Case{"no_inputs",
             [] {
                 data_set(1, 1990, 0, 30, "NILE", {});
                 output_model({}, {}, {{{1}, {0.3}}}, 0, 0.0);
                 RUNCTL.IDSUF = 1;
                 variance_points({12});
             },
             {" NILE appears to be free of intervention variables.",
              " An unusually     volatile period started at 2001     ",
              " NILE has no identifiable stochastic trend. ",
              " NILE has short term memory structure in terms of shocks(innovations).",
              " NILE appears to be free of model and/or parameter changes."},
             {"We have an input"}},
        // Ordinary inputs: later terms of a factor of two or more print with their sign
        // reversed, a single term keeps it, and so does the first term of a delayed input;
        // a lead shifts the lags; a dynamic input and a deterministic trend; the seasonal
        // dummies are named once.
        Case{"inputs",
             [] {
                 data_set(12, 2015, 1, 60, "SALES",
                          {{"PRICE", {}, {{0, 3}, {2.5, 0.75}}},
                           {"ADVERT", {}, {{3}, {0.4}}},
                           {"DELAYED", {}, {{1, 2}, {2.0, 1.0}}},
                           {"PROMO", {}, {{1, 4}, {1.5, 0.3}}, 2},
                           {"RAIN", {{1}, {0.6}}, {{0}, {1.2}}},
                           {"TIME", {}, {{0}, {0.25}}},
                           {"FIXED_EFF_N12_01", {}, {{0}, {3.0}}},
                           {"FIXED_EFF_N12_02", {}, {{0}, {4.0}}}});
                 output_model({1, 12}, {}, {{{1}, {0.5}}}, 0, 0.0);
             },
             // Columns 55-76 of a 25-column value: its last three decimals fall beyond the record.
             {" The relationship has a  lag of  0 period with value =" + std::string(13, ' ') + "2.5000000\n",
              " The relationship has a  lag of  3 period with value =" + std::string(12, ' ') + "-0.7500000\n",
              " The relationship has a  lag of  3 period with value =" + std::string(13, ' ') + "0.4000000\n",
              " The relationship has a  lag of  1 period with value =" + std::string(13, ' ') + "2.0000000\n",
              " The relationship has a  lag of  2 period with value =" + std::string(12, ' ') + "-1.0000000\n",
              " The relationship has a lead of -1 period with value =" + std::string(13, ' ') + "1.5000000\n",
              " The relationship has a  lag of  2 period with value =" + std::string(12, ' ') + "-0.3000000\n",
              " The relationship has a dynamic effect with value    =     0.600",
              " Thus we have a determistic trend of      0.250 per period.",
              " SALES is strongly dependent on last seasonal value.",
              " SALES does not appear to have a significant drift."},
             {}},
        // A series cut at a parameter break after twelve months: every date counts the cut
        // observations, and the first trend stretch starts at the first observation.
        Case{"trends_after_break",
             [] {
                 data_set(12, 2010, 1, 48, "SALES",
                          {{"I~P00005SALES", {}, {{0}, {7.0}}},
                           {"I~T00010SALES", {}, {{0}, {0.5}}},
                           {"I~T00030SALES", {}, {{0}, {-0.25}}}});
                 output_model({1}, {}, {}, 1, 0.2);
                 CHOWRES.IBREAK = 13;
             },
             {" There are  2 distinctly different time trends in the series",
              " The time trend for period 2011/ 1   to 2013/ 5   was      0.500",
              " The time trend for period 2013/ 6   to 2014/12   was     -0.250",
              " was detected at 2011/ 5  ",
              " SALES appears to have model and/or parameter changes at 2011/ 1  .",
              " thus QUORBEX used the last   48 observations to fine tune the model."},
             {"period 0000", "strongly dependent"}},
        // Day-dated data cut at a break a week in, after two dropped leading days: the calendar
        // dates count both. One time trend.
        Case{"daily_after_break",
             [] {
                 data_set(7, 2021, 1, 70, "__030121SALES",
                          {{"I~P00003__030121SALES", {}, {{0}, {9.0}}},
                           {"I~L00005__030121SALES", {}, {{0}, {2.0}}},
                           {"I~S00006__030121SALES", {}, {{0}, {-1.5}}},
                           {"I~T00020__030121SALES", {}, {{0}, {0.75}}}});
                 output_model({7}, {}, {}, 0, 0.0);
                 IDAY0 = 44255;  // 28 February 2021: observation 1 as delivered is 1 March
                 NDROPD = 2;
                 CHOWRES.IBREAK = 8;
             },
             // (The level shift's calendar date covers the sentence's closing point.)
             {"   3/12/2021", "2022/   5  3/14/2021 \n", "  3/15/2021",
              " There is one time trend in the series starting at 2024/ 6        0.750\n"},
             {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.golden; });

// Detection adds its inputs in the order it finds them: trends listed out of date order still
// give stretches that follow one another, each with its own trend's slope. A heading of the
// partition table longer than its 80-column records is copied whole.
TEST_F(ManagementSummaryTest, TrendsInDateOrderAndThePartitionTableWhole) {
    data_set(12, 2010, 1, 48, "SALES",
             {{"I~T00030SALES", {}, {{0}, {-0.25}}}, {"I~T00010SALES", {}, {{0}, {0.5}}}});
    output_model({1}, {}, {}, 1, 0.2);
    const std::string heading(40, 'H');
    const std::string long_line = heading + std::string(44, 'L');  // 84 characters
    testing::write_file(file("BREAKOUT.TXT"), long_line + "\n" + std::string(80, 'P') + "\n");
    MAKEMGTA();
    EXPECT_EQ(IER, 0);
    const std::string text = testing::read_file(file("VERBAL.TXT"));
    for (const char* s : {" The time trend for period 2010/ 1   to 2012/ 5   was      0.500",
                          " The time trend for period 2012/ 6   to 2013/12   was     -0.250"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
    EXPECT_NE(text.find(long_line + "\n" + std::string(80, 'P') + "\n"), std::string::npos);
}

// The stochastic-trend step is left out only for a local trend input (the intervention mark
// and the trend kind's letter); an ordinary input whose name has a T third, as OUTPUT or RATE
// have, leaves it in.
struct TrendStepCase {
    std::string input;
    bool step_written;
};

class ManagementSummaryTrendStepTest : public SummaryFixture,
                                       public ::testing::WithParamInterface<TrendStepCase> {};

TEST_P(ManagementSummaryTrendStepTest, SkipsTheStepForALocalTrendOnly) {
    const TrendStepCase& c = GetParam();
    data_set(12, 2015, 1, 48, "SALES", {{c.input, {}, {{0}, {0.5}}}});
    output_model({1}, {}, {}, 1, 0.2);
    MAKEMGTA();
    EXPECT_EQ(IER, 0);
    const std::string text = testing::read_file(file("VERBAL.TXT"));
    EXPECT_EQ(text.find(" SALES is strongly dependent on last value.") != std::string::npos, c.step_written) << c.input;
    EXPECT_EQ(text.find(" SALES is upwards trending.") != std::string::npos, c.step_written) << c.input;
}

INSTANTIATE_TEST_SUITE_P(Inputs, ManagementSummaryTrendStepTest,
                         ::testing::Values(TrendStepCase{"OUTPUT", true}, TrendStepCase{"RATE", true},
                                           TrendStepCase{"I~P00010SALES", true},
                                           TrendStepCase{"I~T00010SALES", false},
                                           TrendStepCase{"X~T00010SALES", false}),
                         [](const ::testing::TestParamInfo<TrendStepCase>& info) {
                             std::string n = info.param.input.substr(0, 8);
                             for (char& ch : n)
                                 if (ch == '~') ch = '_';
                             return n;
                         });

// Under either switch nothing is written: an old summary stays as it was, and the routine
// leaves no trace of itself.
class ManagementSummarySwitchTest : public testing::EngineTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ManagementSummarySwitchTest, WritesNothing) {
    data_set(12, 2015, 1, 24, "SALES", {});
    ITRIGGER(GetParam()) = 1;
    testing::write_file(file("VERBAL.TXT"), "an old summary\n");
    MAKEMGTA();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(testing::read_file(file("VERBAL.TXT")), "an old summary\n");
    EXPECT_FALSE(std::filesystem::exists(file("SESAME.TXT")));
}

INSTANTIATE_TEST_SUITE_P(Switches, ManagementSummarySwitchTest, ::testing::Values(53, 128),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == 53 ? std::string("NoAux") : std::string("Rolling");
                         });

}  // namespace
}  // namespace qbx
