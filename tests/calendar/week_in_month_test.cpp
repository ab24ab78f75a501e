// Week-in-month effects of dated daily data: the three "WKINM" inputs against R's day-of-month
// bands, the dating past dropped observations and a break, the conditions under which nothing
// is added, and the models of the older inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "calendar/week_in_month.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::write_file;

// Week-of-month band of each row as runs (band, first row, last row): 1 for days 1-7, 2 for
// 8-14, 3 for 15-21, 0 for 22 and later. From R (tests/fixtures/calendar/week_bands.R):
//   d <- seq(as.Date(start), by = "day", length.out = n); dom <- as.integer(format(d, "%d"))
//   rle(ifelse(dom <= 7, 1, ifelse(dom <= 14, 2, ifelse(dom <= 21, 3, 0))))
struct BandRun {
    int32_t band, first, last;
};
// From 20 February 2016 (a leap February: the base runs over the 22nd to the 29th), 60 + 7 + 2 rows.
const std::vector<BandRun> kFrom20Feb2016 = {
    {3, 1, 2},   {0, 3, 10},  {1, 11, 17}, {2, 18, 24}, {3, 25, 31},
    {0, 32, 41}, {1, 42, 48}, {2, 49, 55}, {3, 56, 62}, {0, 63, 69},
};
// From 27 February 2016, 60 + 7 rows.
const std::vector<BandRun> kFrom27Feb2016 = {
    {0, 1, 3},   {1, 4, 10},  {2, 11, 17}, {3, 18, 24}, {0, 25, 34},
    {1, 35, 41}, {2, 42, 48}, {3, 49, 55}, {0, 56, 64}, {1, 65, 67},
};

int32_t band_of_row(const std::vector<BandRun>& runs, int32_t t) {
    for (const BandRun& r : runs)
        if (t >= r.first && t <= r.last) return r.band;
    return -1;
}

class WeekInMonthTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        ITRIGGER(SW_WEEKINMO) = 1;
        RUNCTL.IDIFTF = 1;
        RUNCTL.IPRTA = 1;
        RUNCTL.IPRSWG = 1;
    }
    void TearDown() override {
        io_close(UNITS.LOGU);
        EngineTest::TearDown();
    }
    // A daily data set of N series: inputs 1 .. N - 1 named "IN001" ... (type 1, values
    // 10k + t) and the output NAME (values 1000 + t), and "FAST.DAT" for it.
    void daily_set(const char* name, int32_t n, int32_t nob, int32_t nf, int32_t isnu = 0) {
        DatsetRecord& d = DATSET;
        d.NOB = nob;
        d.NF = nf;
        d.ISNU = isnu;
        d.IPERD = 7;
        d.IYEAR0 = 2016;
        d.IPER0 = 1;
        d.NSERIE = n;
        d.ITYPE(0) = n - 1;
        int64_t i = 0;
        for (int32_t k = 1; k <= n; ++k) {
            char in[16];
            std::snprintf(in, sizeof in, "IN%03d", k);
            d.SERNAM(k) = k == n ? name : in;
            d.ITYPE(k) = k == n ? 0 : 1;
            d.ISERNO(k) = k;
            for (int32_t t = 1; t <= nob; ++t) {
                DATVAL.X(t, k) = (k == n ? 1000.0 : 10.0 * k) + t;
                DATVAL.XRAW(++i) = DATVAL.X(t, k);
            }
        }
        d.ISERNO(0) = n;
        MAKD(1);
        ASSERT_EQ(IER, 0);
    }
    static void expect_bands(const std::vector<BandRun>& runs, int32_t first_slot, int32_t rows) {
        for (int32_t w = 1; w <= 3; ++w)
            for (int32_t t = 1; t <= rows; ++t)
                ASSERT_EQ(DATVAL.X(t, first_slot + w - 1), band_of_row(runs, t) == w ? 1.0 : 0.0)
                    << "WKINM0" << w << " row " << t;
    }
};

TEST(WeekInMonth, DaysOfTheMonthFallInTheirWeeks) {
    const struct {
        int32_t day, week;
    } cases[] = {{1, 1}, {7, 1}, {8, 2}, {14, 2}, {15, 3}, {21, 3}, {22, 0}, {29, 0}, {31, 0}, {0, 0}, {32, 0}};
    for (const auto& c : cases) EXPECT_EQ(week_in_month(c.day), c.week) << c.day;
}

// The three columns equal R's bands over history, forecast and retained rows; the output moves
// last with a plain model; the work files follow the new order (fixture: one output, a leap
// February, retained rows and no earlier future values).
TEST_F(WeekInMonthTest, ThreeInputsEqualTheDayOfMonthBands) {
    daily_set("__022016", 1, 60, 7, 2);
    write_file(file("DATARET.123"), "7.5\n8.5\n");
    IMMODEL.IM_ND(1) = 1;
    IMMODEL.IM_DLAG(1, 1) = 7;
    WEEKINMO();
    ASSERT_EQ(IER, 0);
    const DatsetRecord& d = DATSET;
    ASSERT_EQ(d.NSERIE, 4);
    EXPECT_EQ(d.ITYPE(0), 3);
    expect_bands(kFrom20Feb2016, 1, 69);
    for (int32_t w = 1; w <= 3; ++w) {
        EXPECT_EQ(d.SERNAM(w).str(), std::string("WKINM0") + char('0' + w) + std::string(15, ' '));
        EXPECT_EQ(SERNAM2(w), d.SERNAM(w));
        EXPECT_EQ(d.ITYPE(w), 1);
        EXPECT_EQ(IMMODEL.IM_NF(2, w), 1);
        EXPECT_EQ(IMMODEL.IM_NPF(1, w), 1);
        // The start of data near 100 in the output's units: 1001..1060 has the (lower) median
        // 1030, 10.3 times 100.
        EXPECT_DOUBLE_EQ(IMMODEL.IM_PAR(1, w), static_cast<double>(0.01f) * 10.3);
    }
    // The output after the re-read of "FAST.DAT": history kept, no differencing, constant on.
    EXPECT_EQ(d.SERNAM(4).trim(), "__022016");
    EXPECT_EQ(d.ITYPE(4), 0);
    for (int32_t t = 1; t <= 60; ++t) ASSERT_EQ(DATVAL.X(t, 4), 1000.0 + t);
    EXPECT_EQ(IMMODEL.IM_ND(4), 0);
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_EQ(RUNCTL.IDIFTF, 0);
    EXPECT_EQ(RUNCTL.IPRTA, 0);
    EXPECT_EQ(RUNCTL.IPRSWG, 0);
    // Retained rows 61-62 (20-21 April: week 3), then the output's own block.
    const std::vector<std::string> ret = file_lines(file("DATARET.123"));
    ASSERT_EQ(ret.size(), 8u);
    for (int32_t w = 1; w <= 3; ++w)
        for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(std::stod(ret[2 * (w - 1) + i]), w == 3 ? 1.0 : 0.0);
    EXPECT_EQ(ret[6], "7.5");
    EXPECT_EQ(ret[7], "8.5");
    EXPECT_EQ(FUTVAL.NEXTRA, 2);
    // Future values: the three blocks alone, each a name and NF + ISNU values (rows 61-69).
    const std::vector<std::string> you = file_lines(file("DATAYOU.123"));
    ASSERT_EQ(you.size(), 3u * 10u);
    for (int32_t w = 1; w <= 3; ++w) {
        EXPECT_EQ(you[10 * (w - 1)].substr(0, 7), d.SERNAM(w).trim());
        for (int32_t t = 61; t <= 69; ++t)
            EXPECT_EQ(std::stod(you[10 * (w - 1) + t - 60]), band_of_row(kFrom20Feb2016, t) == w ? 1.0 : 0.0);
    }
    io_close(UNITS.LOGU);
    EXPECT_NE(testing::read_file(file("QUORBEX.TXT")).find(" FIRST SET OF MEANS "), std::string::npos);
}

// Observation 1 of the modelled data is the name's start day moved past the observations
// dropped at data preparation and those before a break: 4 dropped and a break at observation
// 4 put row 1 on 27 February 2016. Without "DATARET.123" none is created.
TEST_F(WeekInMonthTest, RowsAreDatedPastDroppedObservationsAndABreak) {
    daily_set("__022016", 1, 60, 7);
    NDROPD = 4;
    CHOWRES.IBREAK = 4;
    WEEKINMO();
    ASSERT_EQ(IER, 0);
    ASSERT_EQ(DATSET.NSERIE, 4);
    expect_bands(kFrom27Feb2016, 1, 67);
    EXPECT_FALSE(io_exists("DATARET.123"));
}

// Nothing changes: another periodicity, the switch off, no room, no date in the name, a
// retained-values file too short for the series.
TEST_F(WeekInMonthTest, ConditionsThatAddNothing) {
    enum Setup { Weekly, SwitchOff, Full, Undated, ShortRetained };
    const struct {
        Setup setup;
        int32_t series;
        int32_t ier;
    } cases[] = {{Weekly, 1, 0}, {SwitchOff, 1, 0}, {Full, 148, 0}, {Undated, 1, 0}, {ShortRetained, 1, 2409}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.setup));
        testing::TempDir here;
        reset_all_records();
        io_set_workdir(here.path());
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        ITRIGGER(SW_WEEKINMO) = c.setup == SwitchOff ? 0 : 1;
        RUNCTL.IDIFTF = 1;
        daily_set(c.setup == Undated ? "DAYSALES" : "__022016", c.series, 40, 7, c.setup == ShortRetained ? 2 : 0);
        if (c.setup == Weekly) DATSET.IPERD = 52;
        if (c.setup == ShortRetained) write_file(here.file("DATARET.123"), "7.5\n");
        WEEKINMO();
        EXPECT_EQ(IER, c.ier);
        IER = 0;
        EXPECT_EQ(DATSET.NSERIE, c.series);
        EXPECT_EQ(RUNCTL.IDIFTF, 1);
        EXPECT_FALSE(io_exists("DATAYOU.123"));
        io_close(UNITS.LOGU);
    }
}

// 147 series leave room for exactly three more: the data set fills to its capacity of 150.
TEST_F(WeekInMonthTest, OneHundredFortySevenSeriesTakeTheThreeInputs) {
    daily_set("__022016", 147, 40, 7);
    WEEKINMO();
    ASSERT_EQ(IER, 0);
    const DatsetRecord& d = DATSET;
    ASSERT_EQ(d.NSERIE, 150);
    EXPECT_EQ(d.SERNAM(147).trim(), "WKINM01");
    EXPECT_EQ(d.SERNAM(149).trim(), "WKINM03");
    EXPECT_EQ(d.SERNAM(150).trim(), "__022016");
    for (int32_t t = 1; t <= 40; ++t) {
        ASSERT_EQ(DATVAL.X(t, 146), 10.0 * 146 + t);
        ASSERT_EQ(DATVAL.X(t, 150), 1000.0 + t);
    }
}

// Older inputs get a plain lag-0 regression starting at 0.4321 only when no input has a lead;
// with a lead anywhere every old model stays as it was.
TEST_F(WeekInMonthTest, OldInputsAreResetOnlyWithoutLeads) {
    for (const int32_t lead : {0, 2}) {
        SCOPED_TRACE(lead);
        testing::TempDir here;
        reset_all_records();
        io_set_workdir(here.path());
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        ITRIGGER(SW_WEEKINMO) = 1;
        daily_set("__022016", 3, 60, 7);
        ImmodelRecord& m = IMMODEL;
        for (int32_t k = 1; k <= 2; ++k) {  // a denominator, two numerator lags, differencing
            m.IM_NF(1, k) = 1;
            m.IM_NF(2, k) = 1;
            m.IM_NPF(1, k) = 1;
            m.IM_NPF(2, k) = 2;
            m.IM_LAG(1, k) = 1;
            m.IM_PAR(1, k) = 0.3;
            m.IM_LAG(2, k) = 0;
            m.IM_PAR(2, k) = 2.0;
            m.IM_LAG(3, k) = 1;
            m.IM_PAR(3, k) = 0.5;
            m.IM_ND(k) = 1;
            m.IM_DLAG(1, k) = 1;
            m.IM_PWR(k, 1) = 0.0;
        }
        m.IM_LEAD(2) = lead;
        WEEKINMO();
        ASSERT_EQ(IER, 0);
        ASSERT_EQ(DATSET.NSERIE, 6);
        for (int32_t k = 1; k <= 2; ++k) {
            if (lead == 0) {
                EXPECT_EQ(m.IM_NF(1, k), 0);
                EXPECT_EQ(m.IM_NF(2, k), 1);
                EXPECT_EQ(m.IM_NPF(1, k), 1);
                EXPECT_EQ(m.IM_NPF(2, k), 0);
                EXPECT_EQ(m.IM_LAG(1, k), 0);
                // In the units of the output (10.3, its median 1030 over 100) per unit of the
                // input (its median 10 k + 30): its values are 10 k + 1 .. 10 k + 60.
                EXPECT_DOUBLE_EQ(m.IM_PAR(1, k), static_cast<double>(0.4321f) * 10.3 / (10.0 * k + 30.0));
                EXPECT_EQ(m.IM_ND(k), 0);
                EXPECT_EQ(m.IM_PWR(k, 1), 1.0);
            } else {
                EXPECT_EQ(m.IM_NF(1, k), 1);
                EXPECT_EQ(m.IM_NPF(2, k), 2);
                EXPECT_EQ(m.IM_PAR(2, k), 2.0);
                EXPECT_EQ(m.IM_ND(k), 1);
                EXPECT_EQ(m.IM_PWR(k, 1), 0.0);
            }
            EXPECT_EQ(DATSET.SERNAM(k).trim(), k == 1 ? "IN001" : "IN002");
            EXPECT_EQ(DATSET.ITYPE(k), 1);
        }
        EXPECT_EQ(m.IM_LEAD(2), lead);
        io_close(UNITS.LOGU);
    }
}

}  // namespace
}  // namespace qbx
