// The daily-data check of a series dated by its output name: the zero-day listing, the weekend
// zeroing and the rewrite of the data file, the weekly, monthly, quarterly and annual sums,
// and the weekend rule for the output's retained values.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "input/daily_check.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Day serials (days since 30 December 1899), from R:
// as.numeric(as.Date(c("2017-01-14", "2016-12-19")) - as.Date("1899-12-30")).
constexpr int32_t DAY_BEFORE_15_JAN_2017 = 42749;  // 15 January 2017 is a Sunday
constexpr int32_t DAY_BEFORE_20_DEC_2016 = 42723;

class DailyCheckTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);  // the run log
    }
    std::string log() {
        io_close(17);
        return read_file(file("QUORBEX.TXT"));
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

    // A daily data set of one input ("PRICE", 500 + t) and the output, first period 1, dated
    // by the day serial before its first observation; "FAST.DAT" is written from it.
    void load(int32_t day0, const std::vector<double>& output, int32_t iper0 = 1) {
        DatsetRecord& d = DATSET;
        const int32_t nob = static_cast<int32_t>(output.size());
        d.NSERIE = 2;
        d.NOB = nob;
        d.IPERD = 7;
        d.IYEAR0 = 2017;
        d.IPER0 = iper0;
        d.ITYPE(0) = 1;
        d.ITYPE(1) = 1;
        d.ITYPE(2) = 0;
        d.ISERNO(0) = 2;
        d.SERNAM(1) = "PRICE";
        d.SERNAM(2) = "__011517";
        for (int32_t t = 1; t <= nob; ++t) {
            DATVAL.XRAW(t) = DATVAL.X(t, 1) = 500.0 + t;
            DATVAL.XRAW(nob + t) = DATVAL.X(t, 2) = output[static_cast<std::size_t>(t - 1)];
        }
        IDAY0 = day0;
        MAKD(1);
        ASSERT_EQ(IER, 0);
    }
};

std::vector<double> counting(int32_t n) {
    std::vector<double> y;
    for (int32_t t = 1; t <= n; ++t) y.push_back(t);
    return y;
}

// The listing holds the heading, every observation with its value, and each value of
// magnitude at most 1e-5 (for data near 100: the bound goes with the series' scale) with its
// calendar date. The series 100, 200, ... (scale 150) with near-zero days, in three units.
TEST_F(DailyCheckTest, ListsEveryObservationAndTheZeroDaysWithTheirDates) {
    for (const double scale : {1.0, 1e-8, 1e8}) {
        SCOPED_TRACE(scale);
        SetUp();
        std::vector<double> y = counting(10);
        for (double& v : y) v *= 100.0;
        y[2] = 0.0;       // 17 January
        y[4] = 0.00001;   // 19 January: still a zero day
        y[5] = 0.00002;   // 20 January: not one
        y[7] = -0.00001;  // 22 January
        for (double& v : y) v *= scale;
        load(DAY_BEFORE_15_JAN_2017, y);
        CHECK31();
        EXPECT_EQ(IER, 0);
        const std::vector<std::string> lines = file_lines(file("CHECK31.TXT"));
        ASSERT_EQ(lines.size(), 1u + 10u + 3u);
        EXPECT_EQ(lines[0], " POINTS IN SERIES THAT HAVE ZERO VALUE ");
        for (int32_t i = 1; i <= 10; ++i) {
            int32_t n = 0;
            double v = -1.0;
            ASSERT_EQ(read_list_internal(lines[static_cast<std::size_t>(i)], {n, v}), IO_OK) << i;
            EXPECT_EQ(n, i);
            EXPECT_DOUBLE_EQ(v, y[static_cast<std::size_t>(i - 1)]);
        }
        EXPECT_EQ(lines[11], "     3     1    17  2017");
        EXPECT_EQ(lines[12], "     5     1    19  2017");
        EXPECT_EQ(lines[13], "     8     1    22  2017");
    }
}

struct SumFile {
    int32_t per, year, period, record11;
    std::vector<double> sums;
};

// Checks one sum file: the twelve "(I5)" header records, the name, the sums as "(1F25.10)".
void expect_sum_file(const std::string& path, const std::string& name, const SumFile& want) {
    SCOPED_TRACE(name);
    const std::vector<std::string> lines = file_lines(path);
    ASSERT_EQ(lines.size(), 13u + want.sums.size());
    const int32_t n = static_cast<int32_t>(want.sums.size());
    const int32_t header[12] = {0, 0, 0, 1, want.per, want.year, want.period, n, 0, 0, want.record11, 0};
    for (int k = 0; k < 12; ++k) {
        char field[6];
        std::snprintf(field, sizeof field, "%5d", header[k]);
        EXPECT_EQ(lines[static_cast<std::size_t>(k)], field) << "record " << k + 1;
    }
    EXPECT_EQ(lines[12], name);
    for (std::size_t k = 0; k < want.sums.size(); ++k) {
        char field[32];
        std::snprintf(field, sizeof field, "%25.10f", want.sums[k]);
        EXPECT_EQ(lines[13 + k], field) << "sum " << k + 1;
    }
}

// The sums of observations a..b of the series 1, 2, 3, ...
double range_sum(int a, int b) { return (a + b) * (b - a + 1) / 2.0; }

std::vector<double> weekly(int32_t nob) {
    std::vector<double> s;
    for (int w = 1; w <= nob / 7; ++w) s.push_back(range_sum(7 * w - 6, 7 * w));
    return s;
}

// Sums over blocks of seven and over calendar months, quarters and years (by hand, values
// 1, 2, 3, ...): the first, partial period counts, the period in progress at the end does not.
TEST_F(DailyCheckTest, SumsOverWeeksAndCalendarPeriods) {
    struct Case {
        const char* what;
        int32_t day0, nob;
        SumFile month, quarter, year;
    } cases[] = {
        // 15 January to 10 March 2017: 15-31 January (1-17) and February (18-45); March is in
        // progress, and so are the first quarter and the year.
        {"from 15 January, 55 days", DAY_BEFORE_15_JAN_2017, 55,
         {12, 2017, 1, 52, {range_sum(1, 17), range_sum(18, 45)}},
         {4, 2017, 1, 12, {}},
         {1, 2017, 1, 0, {}}},
        // 20 December 2016 to 18 April 2017: December 20-31 (1-12), January (13-43), February
        // (44-71), March (72-102); the fourth quarter of 2016 in part and the first of 2017;
        // the year 2016 in part.
        {"from 20 December, 120 days", DAY_BEFORE_20_DEC_2016, 120,
         {12, 2016, 12, 52, {range_sum(1, 12), range_sum(13, 43), range_sum(44, 71), range_sum(72, 102)}},
         {4, 2016, 4, 12, {range_sum(1, 12), range_sum(13, 102)}},
         {1, 2016, 1, 1, {range_sum(1, 12)}}},
        // 15 January to 3 February: two weeks, and January from the 15th (1-17).
        {"20 days: two weeks", DAY_BEFORE_15_JAN_2017, 20,
         {12, 2017, 1, 52, {range_sum(1, 17)}}, {4, 2017, 1, 12, {}}, {1, 2017, 1, 0, {}}},
        {"6 days: no week", DAY_BEFORE_15_JAN_2017, 6,
         {12, 2017, 1, 52, {}}, {4, 2017, 1, 12, {}}, {1, 2017, 1, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.day0, counting(c.nob));
        DATEYEAR = 1999;
        CHECK31();
        EXPECT_EQ(IER, 0);
        expect_sum_file(file("WEEKKVP.ASC"), "WEEKLYSUM", {52, 1, 1, 52, weekly(c.nob)});
        expect_sum_file(file("MONTHKVP.ASC"), "MONTHSUM", c.month);
        expect_sum_file(file("QUARTKVP.ASC"), "QUARTSUM", c.quarter);
        expect_sum_file(file("ANNKVP.ASC"), "ANNSUM", c.year);
        EXPECT_EQ(DATEYEAR, c.month.year);  // the year of the first observation
    }
}

// A sum too large for "(1F25.10)" is written in free format rather than lost to stars.
TEST_F(DailyCheckTest, ASumTooLargeForItsFieldIsStillWritten) {
    std::vector<double> y(7, 1e20);
    load(DAY_BEFORE_15_JAN_2017, y);
    CHECK31();
    const std::vector<std::string> lines = file_lines(file("WEEKKVP.ASC"));
    ASSERT_EQ(lines.size(), 14u);
    double v = 0.0;
    ASSERT_EQ(read_list_internal(lines[13], {v}), IO_OK) << lines[13];
    EXPECT_DOUBLE_EQ(v, 7e20);
}

// The sum files need a first period of 1; the listing, the copies and the rewrites (the
// retained values' under the weekend switch) do not.
TEST_F(DailyCheckTest, OtherFirstPeriodWritesNoSumFile) {
    load(DAY_BEFORE_15_JAN_2017, counting(14), 2);
    write_file(file("DATARET.123"), " 1.0\n 2.0\n");
    DATSET.ISNU = 1;
    ITRIGGER(SW_SATSUN) = 1;
    DATEYEAR = 2016;
    CHECK31();
    EXPECT_EQ(IER, 0);
    for (const char* f : {"WEEKKVP.ASC", "MONTHKVP.ASC", "QUARTKVP.ASC", "ANNKVP.ASC"}) EXPECT_FALSE(exists(f)) << f;
    for (const char* f : {"CHECK31.TXT", "FAST.444", "FAST.555", "DATARET.555"}) EXPECT_TRUE(exists(f)) << f;
    EXPECT_EQ(DATEYEAR, 2016);
}

// Saturdays and Sundays (serial mod 7 = 0 or 1) of the output's history become 0 under
// "SATSUN.KVP", in the data file and in both copies of the values; the inputs keep theirs.
// Without the switch the file is rewritten all the same, with the same data.
TEST_F(DailyCheckTest, WeekendZeroingAndTheRewriteOfTheDataFile) {
    for (bool satsun : {false, true}) {
        SCOPED_TRACE(satsun ? "SATSUN.KVP" : "no switch");
        load(DAY_BEFORE_15_JAN_2017, counting(14));
        const std::string before = read_file(file("FAST.DAT"));
        ITRIGGER(SW_SATSUN) = satsun ? 1 : 0;
        CHECK31();
        EXPECT_EQ(IER, 0);
        for (int32_t t = 1; t <= 14; ++t) {
            // 15 January 2017 is a Sunday: observations 1, 7, 8 and 14 fall on weekends.
            const bool weekend = t == 1 || t == 7 || t == 8 || t == 14;
            const double want = satsun && weekend ? 0.0 : t;
            EXPECT_EQ(DATVAL.XRAW(14 + t), want) << t;
            EXPECT_EQ(DATVAL.X(t, 2), want) << t;
            EXPECT_EQ(DATVAL.X(t, 1), 500.0 + t) << t;
        }
        EXPECT_EQ(read_file(file("FAST.444")), before);
        EXPECT_EQ(read_file(file("FAST.555")), read_file(file("FAST.DAT")));
        EXPECT_EQ(read_file(file("FAST.DAT")) == before, !satsun);
        // The listing shows the values on entry.
        EXPECT_EQ(file_lines(file("CHECK31.TXT")).size(), 15u);
    }
}

// The output's retained values that fall on a Saturday or a Sunday become 0 under
// "SATSUN.KVP", as its history's do, and the inputs' retained values are copied as they are;
// without the switch the retained values keep their weekends and no copy is made.
TEST_F(DailyCheckTest, OutputRetainedValuesOnWeekendsBecomeZeroUnderTheSwitch) {
    for (bool satsun : {false, true}) {
        SCOPED_TRACE(satsun ? "SATSUN.KVP" : "no switch");
        // History 15-28 January 2017; retained 29 (Sunday), 30 and 31 January.
        load(DAY_BEFORE_15_JAN_2017, counting(14));
        DATSET.ISNU = 3;
        write_file(file("DATARET.123"), " 7.5\n 8.5\n 9.5\n 21.25\n 22.25\n 23.25\n");
        ITRIGGER(SW_SATSUN) = satsun ? 1 : 0;
        CHECK31();
        EXPECT_EQ(IER, 0);
        std::vector<double> values;
        for (const std::string& line : file_lines(file("DATARET.123"))) {
            double v = -1.0;
            ASSERT_EQ(read_list_internal(line, {v}), IO_OK) << line;
            values.push_back(v);
        }
        EXPECT_EQ(values, (std::vector<double>{7.5, 8.5, 9.5, satsun ? 0.0 : 21.25, 22.25, 23.25}));
        EXPECT_EQ(exists("DATARET.555"), satsun);
        if (satsun) { EXPECT_EQ(read_file(file("DATARET.555")), read_file(file("DATARET.123"))); }
    }
}

// A retained-values file it cannot use whole is left as it was, with a notice in the run log:
// the rewrite never reads past the file's end nor writes a file of fewer values.
TEST_F(DailyCheckTest, ARetainedValuesFileItCannotUseIsKept) {
    struct Case {
        const char* what;
        const char* text;
        const char* notice;
    } cases[] = {
        {"short by one value", " 7.5\n 8.5\n 9.5\n 21.25\n 22.25\n", "FEWER RETAINED VALUES"},
        {"empty", "", "FEWER RETAINED VALUES"},
        {"a value that is not a number", " 7.5\n 8.5\n 9.5\n 21.25\n abc\n 23.25\n", "NOT A NUMBER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir own;
        io_close_all();
        io_set_workdir(own.path());
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        load(DAY_BEFORE_15_JAN_2017, counting(14));
        DATSET.ISNU = 3;
        write_file(own.file("DATARET.123"), c.text);
        ITRIGGER(SW_SATSUN) = 1;
        CHECK31();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(read_file(own.file("DATARET.123")), c.text);
        EXPECT_FALSE(std::filesystem::exists(own.file("DATARET.555")));
        io_close(17);
        const std::string run_log = read_file(own.file("QUORBEX.TXT"));
        EXPECT_NE(run_log.find(" DATARET.123 KEPT AS IT WAS: "), std::string::npos) << run_log;
        EXPECT_NE(run_log.find(c.notice), std::string::npos) << run_log;
        // The rest of the check is done.
        EXPECT_TRUE(std::filesystem::exists(own.file("WEEKKVP.ASC")));
    }
}

// When the new retained values cannot be written whole (a full disk), the old file stays.
TEST_F(DailyCheckTest, ANewRetainedCopyThatCannotBeWrittenLeavesTheOldFile) {
    load(DAY_BEFORE_15_JAN_2017, counting(14));
    DATSET.ISNU = 40;
    std::string text;  // 80 values of 17 significant digits, about 1700 bytes in free format
    for (int k = 1; k <= 80; ++k) text += " " + std::to_string(k) + ".3333333333333333\n";
    write_file(file("DATARET.123"), text);
    ITRIGGER(SW_SATSUN) = 1;
    EXPECT_TRUE(testing::with_file_size_limit(1200, [&] {
        CHECK31();
        EXPECT_EQ(read_file(file("DATARET.123")), text);
        EXPECT_FALSE(std::filesystem::exists(file("DATARET.555")));
        EXPECT_NE(log().find(" DATARET.123 KEPT AS IT WAS: ITS NEW COPY CANNOT BE WRITTEN"), std::string::npos);
    }));
}

// "NOAUX.KVP": nothing is written, copied or changed.
TEST_F(DailyCheckTest, NoAuxiliaryFilesMeansNothingAtAll) {
    std::vector<double> y = counting(14);
    y[3] = 0.0;
    load(DAY_BEFORE_15_JAN_2017, y);
    DATSET.ISNU = 3;
    const std::string retained = " 7.5\n 8.5\n 9.5\n 21.25\n 22.25\n 23.25\n";
    write_file(file("DATARET.123"), retained);
    const std::string data = read_file(file("FAST.DAT"));
    ITRIGGER(SW_NOAUX) = 1;
    ITRIGGER(SW_SATSUN) = 1;
    DATEYEAR = 2016;
    CHECK31();
    EXPECT_EQ(IER, 0);
    for (const char* f : {"CHECK31.TXT", "FAST.444", "FAST.555", "DATARET.555", "WEEKKVP.ASC", "MONTHKVP.ASC",
                          "QUARTKVP.ASC", "ANNKVP.ASC"})
        EXPECT_FALSE(exists(f)) << f;
    EXPECT_EQ(read_file(file("FAST.DAT")), data);
    EXPECT_EQ(read_file(file("DATARET.123")), retained);
    EXPECT_EQ(DATVAL.XRAW(14 + 1), 1.0);  // a Sunday, kept
    EXPECT_EQ(DATEYEAR, 2016);
}

}  // namespace
}  // namespace qbx
