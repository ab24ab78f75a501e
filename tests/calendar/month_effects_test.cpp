// Month effects of dated daily data: the eleven "MONTH_EFF" inputs against R's calendar, the
// conditions under which they are added, and the month indicator of a host's "FIXED_MON" input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "calendar/month_effects.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::write_file;

// The calendar month of each row as runs (month, first row, last row), from R:
//   d <- seq(as.Date(start), by = "day", length.out = n); r <- rle(as.integer(format(d, "%m")))
// (tests/fixtures/calendar/month_runs.R prints them).
struct MonthRun {
    int32_t month, first, last;
};
const std::vector<MonthRun> kRuns2017 = {  // from 31 January 2017, 200 + 14 rows
    {1, 1, 1}, {2, 2, 29}, {3, 30, 60}, {4, 61, 90}, {5, 91, 121},
    {6, 122, 151}, {7, 152, 182}, {8, 183, 213}, {9, 214, 214},
};
const std::vector<MonthRun> kRuns2012 = {  // from 4 January 2012, 420 + 14 rows
    {1, 1, 28},    {2, 29, 57},   {3, 58, 88},   {4, 89, 118},  {5, 119, 149},
    {6, 150, 179}, {7, 180, 210}, {8, 211, 241}, {9, 242, 271}, {10, 272, 302},
    {11, 303, 332}, {12, 333, 363}, {1, 364, 394}, {2, 395, 422}, {3, 423, 434},
};

int32_t month_of_row(const std::vector<MonthRun>& runs, int32_t t) {
    for (const MonthRun& r : runs)
        if (t >= r.first && t <= r.last) return r.month;
    return 0;
}

class MonthEffectsTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        RUNCTL.IEST = 1;
        RUNCTL.ITFID = 1;
    }
    void TearDown() override {
        io_close(UNITS.LOGU);
        EngineTest::TearDown();
    }
    // One daily output series of NOB values (1000 + t) named NAME, and "FAST.DAT" for it.
    void daily_output(const char* name, int32_t nob, int32_t nf, int32_t isnu = 0) {
        DatsetRecord& d = DATSET;
        d.NOB = nob;
        d.NF = nf;
        d.ISNU = isnu;
        d.IPERD = 7;
        d.IYEAR0 = 2012;
        d.IPER0 = 1;
        d.NSERIE = 1;
        d.ITYPE(0) = 0;
        d.ITYPE(1) = 0;
        d.SERNAM(1) = name;
        for (int32_t t = 1; t <= nob; ++t) {
            DATVAL.X(t, 1) = 1000.0 + t;
            DATVAL.XRAW(t) = 1000.0 + t;
        }
        MAKD(1);
        ASSERT_EQ(IER, 0);
    }
    // The run log of directory DIR as written so far (the log unit is closed to read it).
    static std::string log_of(const std::string& dir) {
        io_close(UNITS.LOGU);
        return testing::read_file(dir + "/QUORBEX.TXT");
    }
    // Fresh records working in directory DIR, as at the start of a test.
    static void restart_in(const testing::TempDir& dir) {
        reset_all_records();
        io_set_workdir(dir.path());
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        RUNCTL.IEST = 1;
        RUNCTL.ITFID = 1;
    }
};

// Every generated column equals R's indicator of its calendar month over the history, the
// forecast and the retained rows; the base (December, the month before the start month) has no
// column. Fixture D of the daily road.
TEST_F(MonthEffectsTest, ElevenInputsEqualTheCalendarMonthIndicators) {
    daily_output("__010412", 420, 14);
    GENMON();
    ASSERT_EQ(IER, 0);
    const DatsetRecord& d = DATSET;
    ASSERT_EQ(d.NSERIE, 12);
    EXPECT_EQ(d.ITYPE(0), 11);
    for (int32_t j = 0; j < 11; ++j) {
        const int32_t k = j + 1, mm = j + 1;
        char want[12];
        std::snprintf(want, sizeof want, "MONTH_EFF%02d", mm);
        EXPECT_EQ(d.SERNAM(k).trim(), want);
        EXPECT_EQ(d.ITYPE(k), 1);
        // The start of data near 100 in the output's units: 1001..1420 has the (lower) median
        // 1210, 12.1 times 100.
        EXPECT_DOUBLE_EQ(IMMODEL.IM_PAR(1, k), static_cast<double>(0.1f) * 12.1);
        for (int32_t t = 1; t <= 434; ++t)
            ASSERT_EQ(DATVAL.X(t, k), month_of_row(kRuns2012, t) == mm ? 1.0 : 0.0) << want << " row " << t;
    }
    EXPECT_EQ(d.SERNAM(12).trim(), "__010412");
    EXPECT_EQ(d.ITYPE(12), 0);
    for (int32_t t = 1; t <= 420; ++t) ASSERT_EQ(DATVAL.X(t, 12), 1000.0 + t);
    EXPECT_EQ(ITRIGGER(SW_NOWEEKLY), 1);  // the 52-week season is off with month effects
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_EQ(IMMODEL.CONVAL, 10.0);
    // The future values: eleven blocks of a name and NF values.
    const std::vector<std::string> you = file_lines(file("DATAYOU.123"));
    ASSERT_EQ(you.size(), 11u * 15u);
    EXPECT_EQ(you[0].substr(0, 11), "MONTH_EFF01");
    EXPECT_EQ(std::stod(you[1]), 0.0);  // row 421 is in February 2013
    EXPECT_EQ(std::stod(you[15 + 1]), 1.0);
}

// The month calendar runs until it covers every row: a span that starts on the last day of a
// month needs more months than (NOB + NF) / 28, and the last history rows and the forecast rows
// still carry their months (August 2017 here). The history (31 January to 18 August) holds
// neither the base month (December) nor September to November: those months get no input, and
// January, the start month, becomes the base; the months in between keep their inputs.
TEST_F(MonthEffectsTest, TheMonthsCoverEveryRowOfALateStartingSpan) {
    daily_output("__013117", 200, 14);
    GENMON();
    ASSERT_EQ(IER, 0);
    ASSERT_EQ(DATSET.NSERIE, 8);
    EXPECT_EQ(DATSET.ITYPE(0), 7);
    for (int32_t k = 1; k <= 7; ++k) {
        const int32_t mm = k + 1;
        char want[12];
        std::snprintf(want, sizeof want, "MONTH_EFF%02d", mm);
        EXPECT_EQ(DATSET.SERNAM(k).trim(), want);
        for (int32_t t = 1; t <= 214; ++t)
            ASSERT_EQ(DATVAL.X(t, k), month_of_row(kRuns2017, t) == mm ? 1.0 : 0.0) << mm << " row " << t;
    }
    EXPECT_EQ(DATSET.SERNAM(8).trim(), "__013117");
    EXPECT_EQ(DATVAL.X(200, 7), 1.0);  // MONTH_EFF08 on the last history row
    EXPECT_EQ(DATVAL.X(213, 7), 1.0);  // and on the last August forecast row
}

// The month boundaries: a start in mid-March (inputs from March on, February the base), and
// first months whose length counts from the start day. A year of history holds every month.
TEST_F(MonthEffectsTest, MonthOneCountsFromTheStartDay) {
    const struct {
        const char* name;
        int32_t first_input_month;  // calendar month of the first input
        int32_t month1_rows, month2_rows;
    } cases[] = {
        {"__031516", 3, 17, 30},  // 15 March 2016: March rows 1-17, April rows 18-47
        {"__010416", 1, 28, 29},  // 4 January 2016: 31 - 4 + 1 rows, then a leap February
        {"__020216", 2, 28, 31},  // 2 February 2016: 29 - 2 + 1 rows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir here;
        restart_in(here);
        daily_output(c.name, 370, 0);
        GENMON();
        ASSERT_EQ(IER, 0);
        ASSERT_EQ(DATSET.NSERIE, 12);
        char want[12];
        std::snprintf(want, sizeof want, "MONTH_EFF%02d", c.first_input_month);
        EXPECT_EQ(DATSET.SERNAM(1).trim(), want);
        int32_t ones1 = 0, ones2 = 0;
        for (int32_t t = 1; t <= 60; ++t) {
            ones1 += DATVAL.X(t, 1) == 1.0;
            ones2 += DATVAL.X(t, 2) == 1.0;
        }
        EXPECT_EQ(ones1, c.month1_rows);
        EXPECT_EQ(ones2, c.month2_rows);
        EXPECT_EQ(DATVAL.X(c.month1_rows, 1), 1.0);
        EXPECT_EQ(DATVAL.X(c.month1_rows + 1, 2), 1.0);
    }
    // No input for the month before the start month.
    for (int32_t k = 1; k <= 11; ++k) EXPECT_NE(DATSET.SERNAM(k).trim(), "MONTH_EFF01");
}

// Retained values: the output's block stays last, the new inputs' blocks come before it, and the
// future-value readers take ISNU rows more.
TEST_F(MonthEffectsTest, RetainedValuesFollowTheNewSeriesOrder) {
    daily_output("__010412", 420, 3, 2);
    write_file(file("DATARET.123"), "7.5\n8.5\n");
    GENMON();
    ASSERT_EQ(IER, 0);
    const std::vector<std::string> ret = file_lines(file("DATARET.123"));
    ASSERT_EQ(ret.size(), 24u);
    // Rows 421 and 422 fall in February 2013: only MONTH_EFF02 (slot 2) is 1.0.
    for (int32_t k = 1; k <= 11; ++k)
        for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(std::stod(ret[2 * (k - 1) + i]), k == 2 ? 1.0 : 0.0) << k;
    EXPECT_EQ(ret[22], "7.5");
    EXPECT_EQ(ret[23], "8.5");
    EXPECT_EQ(FUTVAL.NEXTRA, 2);
    EXPECT_EQ(file_lines(file("DATAYOU.123")).size(), 11u * 6u);  // NF + ISNU values each
}

TEST_F(MonthEffectsTest, AShortRetainedValuesFileChangesNothing) {
    daily_output("__010412", 420, 3, 2);
    write_file(file("DATARET.123"), "7.5\n");
    GENMON();
    EXPECT_EQ(IER, 2409);
    EXPECT_EQ(DATSET.NSERIE, 1);
    EXPECT_FALSE(io_exists("DATAYOU.123"));
}

// When nothing is added; the constant is switched on on every road past the first test.
TEST_F(MonthEffectsTest, ConditionsThatAddNothing) {
    enum Setup { None, NoMonDum, TwoSeason, Short, Undated, NotADate, NoEstimation, StartModelGiven, HostMonth, OwnMonth };
    const struct {
        Setup setup;
        bool constant_on;
    } cases[] = {
        {NoMonDum, false}, {TwoSeason, true}, {Short, true},          {Undated, true},   {NotADate, true},
        {NoEstimation, true}, {StartModelGiven, true}, {HostMonth, true}, {OwnMonth, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.setup));
        testing::TempDir here;
        restart_in(here);
        RUNCTL.IEST = c.setup == NoEstimation ? 0 : 1;
        RUNCTL.ITFID = c.setup == StartModelGiven ? 0 : 1;
        const char* name = c.setup == Undated ? "DAYSALES" : c.setup == NotADate ? "__023012" : "__010412";
        daily_output(name, c.setup == Short ? 59 : 420, 14);
        if (c.setup == HostMonth || c.setup == OwnMonth) {
            // An input before the output, then the data file again.
            DatsetRecord& d = DATSET;
            d.NSERIE = 2;
            d.ITYPE(0) = 1;
            d.ITYPE(1) = 1;
            d.ITYPE(2) = 0;
            d.SERNAM(2) = d.SERNAM(1);
            d.SERNAM(1) = c.setup == HostMonth ? "G_MONTHLYEFFECT_X" : "MONTH_EFFECT";
            for (int32_t t = 1; t <= d.NOB; ++t) DATVAL.XRAW(d.NOB + t) = DATVAL.XRAW(t);
        }
        if (c.setup == NoMonDum) ITRIGGER(SW_NOMONDUM) = 1;
        if (c.setup == TwoSeason) ITRIGGER(SW_2SEASON) = 1;
        const int32_t before = DATSET.NSERIE;
        GENMON();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(DATSET.NSERIE, before);
        EXPECT_EQ(ITRIGGER(SW_NOWEEKLY), 0);
        EXPECT_EQ(IMMODEL.ICONST, c.constant_on ? 1 : 0);
        EXPECT_FALSE(io_exists("DATAYOU.123"));
        if (c.setup == HostMonth || c.setup == OwnMonth) {
            EXPECT_NE(log_of(here.path()).find(" DIS CONTINUING "), std::string::npos);
        }
    }
}

// A start model given by file is inconsistent with new inputs: it is deleted.
TEST_F(MonthEffectsTest, AStartModelFileIsDeleted) {
    daily_output("__010412", 420, 14);
    write_file(file("STARTMOD.123"), "model\n");
    ITRIGGER(SW_STARTMOD) = 1;
    IMMODEL.ICONST = 0;
    GENMON();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NSERIE, 12);
    EXPECT_EQ(ITRIGGER(SW_STARTMOD), 0);
    EXPECT_FALSE(io_exists("STARTMOD.123"));
    EXPECT_EQ(IMMODEL.ICONST, 0);  // a start model was present at the constant's test
    EXPECT_NE(log_of(dir.path()).find(" DELETING STARTMOD.123 AS INCONSISTENT "), std::string::npos);
}

// The output keeps its differencing in its new slot, but no factors.
TEST_F(MonthEffectsTest, TheOutputCarriesItsDifferencing) {
    daily_output("__010412", 420, 14);
    IMMODEL.IM_ND(1) = 1;
    IMMODEL.IM_DLAG(1, 1) = 7;
    IMMODEL.IM_NF(1, 1) = 1;
    IMMODEL.IM_NPF(1, 1) = 1;
    IMMODEL.IM_LAG(1, 1) = 1;
    IMMODEL.IM_PAR(1, 1) = 0.5;
    GENMON();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.ICONST, 0);  // differenced: no constant
    EXPECT_EQ(IMMODEL.IM_ND(12), 1);
    EXPECT_EQ(IMMODEL.IM_DLAG(1, 12), 7);
    EXPECT_EQ(IMMODEL.IM_NF(1, 12), 0);
    EXPECT_EQ(IMMODEL.IM_NF(2, 12), 0);
    EXPECT_EQ(IMMODEL.IM_NF(2, 1), 1);  // slot 1 is now MONTH_EFF01's
    EXPECT_EQ(IMMODEL.IM_ND(1), 0);
}

TEST_F(MonthEffectsTest, MonthIndicatorOfAMonthCode) {
    daily_output("__013117", 200, 14);
    const struct {
        int32_t code;
        std::vector<int32_t> months;  // calendar months marked
    } cases[] = {
        {1, {1}}, {2, {2}}, {8, {8}}, {9, {9}}, {0, {}}, {12, {}}, {-1, {}},
    };
    for (const auto& c : cases) {
        for (int32_t t = 1; t <= 215; ++t) DATVAL.YWORK(t) = 5.0;
        GENMON1(c.code);
        for (int32_t t = 1; t <= 214; ++t) {
            const int32_t m = month_of_row(kRuns2017, t);
            const bool marked = std::find(c.months.begin(), c.months.end(), m) != c.months.end();
            ASSERT_EQ(DATVAL.YWORK(t), marked ? 1.0 : 0.0) << "code " << c.code << " row " << t;
        }
        EXPECT_EQ(DATVAL.YWORK(215), 5.0);  // rows past NOB + NF stay
    }
    // Code 1 is the start month and every twelfth month after it.
    testing::TempDir here;
    restart_in(here);
    daily_output("__010412", 420, 14);
    GENMON1(1);
    for (int32_t t = 1; t <= 434; ++t)
        ASSERT_EQ(DATVAL.YWORK(t), month_of_row(kRuns2012, t) == 1 ? 1.0 : 0.0) << t;
}

// Without a date in the output's name there is no calendar: the work column is left as the
// caller filled it.
TEST_F(MonthEffectsTest, MonthIndicatorOfAnUndatedSeriesLeavesTheColumn) {
    daily_output("DAYSALES", 200, 14);
    for (int32_t t = 1; t <= 214; ++t) DATVAL.YWORK(t) = 5.0;
    GENMON1(1);
    for (int32_t t = 1; t <= 214; ++t) ASSERT_EQ(DATVAL.YWORK(t), 5.0);
}

}  // namespace
}  // namespace qbx
