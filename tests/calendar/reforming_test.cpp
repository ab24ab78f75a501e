// The re-forming of calendar and intervention inputs over the forecast rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "calendar/generated_inputs.h"
#include "calendar/reforming.h"
#include "calendar/seasonal_dummies.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/runstate.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::write_file;

int32_t day_before(int32_t m, int32_t d, int32_t y) {
    int32_t n = 0;
    FINDSE(n, m, d, y);
    return n - 1;
}

std::vector<int32_t> marked(int32_t k, int32_t last) {
    std::vector<int32_t> rows;
    for (int32_t t = 1; t <= last; ++t)
        if (DATVAL.X(t, k) != 0.0) rows.push_back(t);
    return rows;
}

// The end-of-month input marks the last Friday of a month ending on a Friday, Saturday or
// Sunday. Reference (R): for days d, a row i whose next day is the 1st marks row i - 1
// (next day a Sunday), i - 2 (a Monday) or i (a Saturday):
//   from 27 April 2015, 40 rows: row 33 (29 May; 31 May is a Sunday, 30 April a Thursday);
//   from 31 January 2015: row 28 (27 February); 31 January itself, a Saturday, would mark
//   row 0, which does not exist.
class EndOfMonthTest : public testing::EngineTest {};

TEST_F(EndOfMonthTest, LastFridaysOfLongWeekendMonths) {
    end_of_month_rows(1, 40, day_before(4, 27, 2015));
    EXPECT_EQ(marked(1, 40), (std::vector<int32_t>{33}));
    for (int32_t t = 1; t <= 40; ++t) DATVAL.X(t, 1) = 7.0;
    end_of_month_rows(1, 40, day_before(1, 31, 2015));
    EXPECT_EQ(marked(1, 40), (std::vector<int32_t>{28}));
}

class ReformingTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
    }
    void TearDown() override {
        io_close(UNITS.LOGU);
        EngineTest::TearDown();
    }
};

// With future values: the intervention's forecast rows follow its name, the end-of-month
// input is re-formed over history and forecasts, a dummy keeps the rows the file holds (those
// it was built with), and the file is rewritten with every typed input's forecast rows.
TEST_F(ReformingTest, ForecastRowsFollowTheNames) {
    DatsetRecord& d = DATSET;
    d.NOB = 10;
    d.NF = 30;
    d.IWNU = 30;
    d.IPERD = 7;
    d.NSERIE = 4;
    d.ITYPE(0) = 3;
    d.ISERNO(0) = 4;
    const char* names[] = {"I~L00008", "FIXED_EFF_EOM", "FIXED_EFF_N10107", "__042715"};
    for (int32_t k = 1; k <= 4; ++k) {
        d.SERNAM(k) = names[k - 1];
        d.ITYPE(k) = k == 4 ? 0 : 1;
        d.ISERNO(k) = k;
        for (int32_t t = 1; t <= 10; ++t) DATVAL.X(t, k) = k == 4 ? 50.0 + t : 0.0;
    }
    generate_rows(1, 1, 10);
    generate_rows(3, 1, 10);
    IDAY0 = day_before(4, 27, 2015);
    std::string you;
    for (int32_t k = 1; k <= 3; ++k) {
        you += std::string(names[k - 1]) + "\n";
        // The dummy's block as built: position t mod 7 = 1; the others hold stale values.
        for (int32_t t = 11; t <= 40; ++t) you += k == 3 ? (t % 7 == 1 ? "1.0\n" : "0.0\n") : "9.0\n";
    }
    write_file(file("DATAYOU.123"), you);
    int32_t iu = 0;
    ASSERT_TRUE(open_pooled(iu, "DATAYOU.123"));
    RECONB(iu, 30);
    ASSERT_EQ(IER, 0);
    FILECLOSE(iu, 0);

    EXPECT_EQ(marked(1, 40).size(), 33u);  // rows 8..40
    EXPECT_EQ(marked(1, 40).front(), 8);
    EXPECT_EQ(marked(2, 40), (std::vector<int32_t>{33}));
    const GeneratedRule dummy = generated_rule(3);
    for (int32_t t = 1; t <= 40; ++t) ASSERT_EQ(DATVAL.X(t, 3), generated_value(dummy, t)) << t;
    for (int32_t t = 1; t <= 10; ++t) EXPECT_EQ(DATVAL.X(t, 4), 50.0 + t);

    const std::vector<std::string> rec = file_lines(file("DATAYOU.123"));
    ASSERT_EQ(rec.size(), 3u * 31u);
    EXPECT_EQ(rec[0].substr(0, 8), "I~L00008");
    EXPECT_DOUBLE_EQ(std::stod(rec[1]), 1.0);
    EXPECT_EQ(rec[31].substr(0, 13), "FIXED_EFF_EOM");
    EXPECT_DOUBLE_EQ(std::stod(rec[31 + 23]), 1.0);  // row 33
    EXPECT_DOUBLE_EQ(std::stod(rec[31 + 22]), 0.0);
}

}  // namespace
}  // namespace qbx
