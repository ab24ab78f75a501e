// Day numbers, the start date in a daily output's name, and the insertion of generated inputs
// with the work files "FAST.DAT", "DATAYOU.123" and "DATARET.123".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::write_file;

std::string rtrim(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

int32_t day_number(int32_t m, int32_t d, int32_t y) {
    int32_t n = -7;
    FINDSE(n, m, d, y);
    return n;
}

TEST(DayNumbers, KnownDates) {
    const struct {
        int32_t m, d, y, n;
    } cases[] = {
        {1, 1, 1900, 2},     {3, 1, 1900, 61},      // 1900 has no 29 February
        {2, 29, 2000, 36585}, {3, 1, 2000, 36586},  // 2000 has one
        {1, 1, 2000, 36526}, {12, 31, 2040, 51501},
        {1, 32, 2012, day_number(2, 1, 2012)},  // the day is not checked against the month
        {3, 0, 2012, day_number(2, 29, 2012)},
    };
    for (const auto& c : cases) EXPECT_EQ(day_number(c.m, c.d, c.y), c.n) << c.m << "/" << c.d << "/" << c.y;
}

// Every day of 1900 .. 2099 against <chrono>'s calendar (whose Gregorian rule agrees with the
// numbering's over these years): the numbering reaches every year a two-digit name can give
// and every day a series of such a start runs into, not only the years up to 2040.
TEST(DayNumbers, EveryDayOfTheNumberedYearsAgreesWithTheCalendar) {
    using namespace std::chrono;
    const sys_days base = sys_days{year{1899} / December / 30};  // day number 0
    for (int32_t y = FIRST_NUMBERED_YEAR; y <= LAST_NUMBERED_YEAR; ++y)
        for (int32_t m = 1; m <= 12; ++m)
            for (int32_t d = 1; d <= month_days(m, y); ++d) {
                const sys_days ref = sys_days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}};
                ASSERT_TRUE(year_month_day(ref).ok()) << y << "-" << m << "-" << d;
                ASSERT_EQ(day_number(m, d, y), (ref - base).count()) << y << "-" << m << "-" << d;
                ASSERT_EQ(weekday_of(day_number(m, d, y)), static_cast<int32_t>(weekday(ref).c_encoding()));
            }
    EXPECT_EQ(weekday_of(2), 1);  // 1 January 1900 is a Monday
}

// A date the numbering does not cover gives no day number instead of reading past the tables.
TEST(DayNumbers, OutsideTheNumberingThereIsNoDayNumber) {
    for (auto [m, y] : {std::pair{0, 2012}, {13, 2012}, {-1, 2012}, {1, 1899}, {1, 2100}})
        EXPECT_EQ(day_number(m, 1, y), -1) << m << " " << y;
}

TEST(NameDates, StartDateOfADailyName) {
    const struct {
        const char* name;
        bool dated;
        NameDate date;
    } cases[] = {
        {"__010591", true, {1, 5, 1991}},        {"__123190", true, {12, 31, 2090}},
        {"__010412SALES", true, {1, 4, 2012}},  {"__022916", true, {2, 29, 2016}},
        {"__022917", false, {}},                {"__130112", false, {}},
        {"__003112", false, {}},                {"__043112", false, {}},
        {"__SALES", false, {}},                 {"DAYSALES", false, {}},
        {"__0104", false, {}},
    };
    for (const auto& c : cases) {
        NameDate got;
        ASSERT_EQ(read_name_date(c.name, got), c.dated) << c.name;
        if (!c.dated) continue;
        EXPECT_EQ(got.month, c.date.month) << c.name;
        EXPECT_EQ(got.day, c.date.day) << c.name;
        EXPECT_EQ(got.year, c.date.year) << c.name;
    }
    EXPECT_TRUE(dated_daily_name("__SALES"));
    EXPECT_FALSE(dated_daily_name("_SALES"));
}

// Insertion: two inputs and the output (NOB 4, NF 2, ISNU 2), then two generated inputs.
class InsertionTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        DatsetRecord& d = DATSET;
        d.NOB = 4;
        d.NF = 2;
        d.ISNU = 2;
        d.IPERD = 7;
        d.IYEAR0 = 2012;
        d.IPER0 = 1;
        d.NSERIE = 3;
        d.ITYPE(0) = 2;
        const char* names[] = {"PROMO", "EVENT", "__010412"};
        const int32_t types[] = {1, 3, 0};
        for (int32_t k = 1; k <= 3; ++k) {
            d.SERNAM(k) = names[k - 1];
            d.ITYPE(k) = types[k - 1];
            for (int32_t t = 1; t <= 8; ++t) DATVAL.X(t, k) = 10.0 * k + t;
        }
        IMMODEL.IM_ND(3) = 1;
        IMMODEL.IM_DLAG(1, 3) = 7;
        rebuild_xraw();
        MAKD(1);
        ASSERT_EQ(IER, 0);
    }
    void TearDown() override {
        io_close(UNITS.LOGU);
        EngineTest::TearDown();
    }
    // The insertion of two inputs, A (values 100 + t) and B (200 + t), as a generator does it.
    void insert_two(RetainedBlocks& kept) {
        keep_output_history();
        move_output_series(2);
        set_generated_slot(3, "GEN_A", 1, 0.1);
        set_generated_slot(4, "GEN_B", 1, 0.1);
        for (int32_t t = 1; t <= 8; ++t) {
            DATVAL.X(t, 3) = 100.0 + t;
            DATVAL.X(t, 4) = 200.0 + t;
        }
        rebuild_xraw();
        rewrite_data_file(2);
        ASSERT_EQ(IER, 0);
        kept.rewrite({3, 4});
        ASSERT_EQ(IER, 0);
        append_future_values({3, 4}, DATSET.NF + DATSET.ISNU);
        ASSERT_EQ(IER, 0);
        rewrite_data_file(3);
        ASSERT_EQ(IER, 0);
    }
};

TEST_F(InsertionTest, TheOutputStaysLastAndEveryFileFollowsTheNewOrder) {
    write_file(file("DATARET.123"), "1.5\n1.6\n2.5\n2.6\n3.5\n3.6\n");
    const std::string long_record(95, 'x');
    write_file(file("DATAYOU.123"), "PROMO\n" + long_record + "\n7.0\n");
    RetainedBlocks kept;
    ASSERT_TRUE(kept.load(3));
    insert_two(kept);

    const DatsetRecord& d = DATSET;
    ASSERT_EQ(d.NSERIE, 5);
    EXPECT_EQ(d.ITYPE(0), 4);
    const char* names[] = {"PROMO", "EVENT", "GEN_A", "GEN_B", "__010412"};
    const int32_t types[] = {1, 3, 1, 1, 0};
    for (int32_t k = 1; k <= 5; ++k) {
        EXPECT_EQ(d.SERNAM(k).trim(), names[k - 1]) << k;
        EXPECT_EQ(SERNAM2(k).trim(), names[k - 1]) << k;
        EXPECT_EQ(d.ITYPE(k), types[k - 1]) << k;
    }
    // The data as read back from "FAST.DAT": the output's history in its new slot.
    for (int32_t t = 1; t <= 4; ++t) {
        EXPECT_EQ(DATVAL.X(t, 1), 10.0 + t);
        EXPECT_EQ(DATVAL.X(t, 3), 100.0 + t);
        EXPECT_EQ(DATVAL.X(t, 5), 30.0 + t);
        EXPECT_EQ(DATVAL.XRAW(4 * 4 + t), 30.0 + t);
    }
    // A generated slot: one numerator coefficient at lag 0, nothing else.
    const ImmodelRecord& m = IMMODEL;
    EXPECT_EQ(m.IM_NF(1, 3), 0);
    EXPECT_EQ(m.IM_NF(2, 3), 1);
    EXPECT_EQ(m.IM_NPF(1, 3), 1);
    EXPECT_EQ(m.IM_LAG(1, 3), 0);
    EXPECT_EQ(m.IM_PAR(1, 3), 0.1);
    EXPECT_EQ(m.IM_ND(3), 0);
    EXPECT_EQ(m.IM_PWR(3, 1), 1.0);

    // Retained values: old inputs, new inputs (rows 5-6), the output; ISNU per series.
    const std::vector<std::string> ret = file_lines(file("DATARET.123"));
    ASSERT_EQ(ret.size(), 10u);
    EXPECT_EQ(ret[0], "1.5");
    EXPECT_EQ(ret[3], "2.6");
    EXPECT_DOUBLE_EQ(std::stod(ret[4]), 105.0);
    EXPECT_DOUBLE_EQ(std::stod(ret[5]), 106.0);
    EXPECT_DOUBLE_EQ(std::stod(ret[6]), 205.0);
    EXPECT_DOUBLE_EQ(std::stod(ret[7]), 206.0);
    EXPECT_EQ(ret[8], "3.5");
    EXPECT_EQ(ret[9], "3.6");

    // Future values: the old records first (cut to 80 characters), then name and NF + ISNU
    // values per new input.
    const std::vector<std::string> you = file_lines(file("DATAYOU.123"));
    ASSERT_EQ(you.size(), 3u + 2u * 5u);
    EXPECT_EQ(rtrim(you[0]), "PROMO");
    EXPECT_EQ(you[1], std::string(80, 'x'));
    EXPECT_EQ(rtrim(you[2]), "7.0");
    EXPECT_EQ(you[3], "GEN_A                 ");
    EXPECT_EQ(you[4], std::string(11, ' ') + "105.0000000000");
    EXPECT_EQ(you[7], std::string(11, ' ') + "108.0000000000");
    EXPECT_EQ(you[8], "GEN_B                 ");
    EXPECT_FALSE(io_exists("DATAYOU.TMP"));
}

TEST_F(InsertionTest, WithoutWorkFilesOnlyTheFutureValuesFileIsMade) {
    RetainedBlocks kept;
    EXPECT_FALSE(kept.load(3));
    insert_two(kept);
    EXPECT_FALSE(io_exists("DATARET.123"));
    const std::vector<std::string> you = file_lines(file("DATAYOU.123"));
    ASSERT_EQ(you.size(), 10u);
    EXPECT_EQ(you[0], "GEN_A                 ");
}

// A retained-values file short of one value would shift every later block onto the wrong
// series: it is refused before anything changes.
TEST_F(InsertionTest, AShortRetainedValuesFileIsRefused) {
    write_file(file("DATARET.123"), "1.5\n1.6\n2.5\n2.6\n3.5\n");
    RetainedBlocks kept;
    EXPECT_FALSE(kept.load(3));
    EXPECT_EQ(IER, 2409);
    EXPECT_FALSE(kept.loaded());
    EXPECT_EQ(file_lines(file("DATARET.123")).size(), 5u);
}

}  // namespace
}  // namespace qbx
