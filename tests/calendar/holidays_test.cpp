// Holiday inputs of dated daily data: the holiday and long-weekend indicators against R, the
// weekend rules at the edges of the span, the conditions under which nothing is added, and the
// calendar files that are refused without touching the data set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "calendar/holidays.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/model.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::write_file;

using testing::calendar_file;
using testing::ones;
using testing::calendar_record;
using testing::Hol;
using testing::kFixtureH;

int32_t day_number(int32_t month, int32_t day, int32_t year) {
    int32_t d = 0;
    FINDSE(d, month, day, year);
    return d;
}

class HolidaysTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        start_log();
    }
    void TearDown() override {
        io_close(UNITS.LOGU);
        EngineTest::TearDown();
    }
    static void start_log() {
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        RUNCTL.IEST = 1;
        RUNCTL.ITFID = 1;
    }
    // Fresh records working in directory DIR, as at the start of a test.
    static void restart_in(const testing::TempDir& dir) {
        io_close(UNITS.LOGU);
        reset_all_records();
        io_set_workdir(dir.path());
        start_log();
    }
    // A daily output series of NOB values (1000 + t) named NAME, after INPUTS inputs of type 1
    // (values 5.0 + t, future values 7.0), and "FAST.DAT" for them.
    static void daily_data(const char* name, int32_t nob, int32_t nf, int32_t isnu = 0, int32_t inputs = 0) {
        DatsetRecord& d = DATSET;
        d.NOB = nob;
        d.NF = nf;
        d.ISNU = isnu;
        d.IPERD = 7;
        d.IYEAR0 = 2012;
        d.IPER0 = 1;
        d.NSERIE = inputs + 1;
        d.ITYPE(0) = inputs;
        int64_t i = 0;
        for (int32_t k = 1; k <= d.NSERIE; ++k) {
            const bool output = k == d.NSERIE;
            d.ITYPE(k) = output ? 0 : 1;
            d.SERNAM(k) = output ? std::string(name) : "IN" + std::to_string(k);
            for (int32_t t = 1; t <= nob + nf + isnu; ++t)
                DATVAL.X(t, k) = t > nob ? 7.0 : output ? 1000.0 + t : 5.0 + t;
            for (int32_t t = 1; t <= nob; ++t) DATVAL.XRAW(++i) = DATVAL.X(t, k);
        }
        MAKD(1);
        ASSERT_EQ(IER, 0);
    }
    static std::string log_of(const std::string& dir) {
        io_close(UNITS.LOGU);
        return testing::read_file(dir + "/QUORBEX.TXT");
    }
    // The data set is as daily_data left it: no series added, the output's values in place.
    static void expect_unchanged(int32_t nserie, int32_t nob) {
        EXPECT_EQ(DATSET.NSERIE, nserie);
        EXPECT_EQ(DATSET.ITYPE(0), nserie - 1);
        for (int32_t t = 1; t <= nob; ++t) ASSERT_EQ(DATVAL.X(t, nserie), 1000.0 + t);
        EXPECT_FALSE(io_exists("DATAYOU.123"));
    }
};

// Fixture H (kFixtureH, tests/test_support.h): start 4 January 2012 (day 40912), 420 history and
// 14 forecast rows.

// Every added column equals R's indicators (tests/fixtures/calendar/holidays.R prints them,
// with weekdays from R's calendar): the holidays in index order as type-3 inputs, then the
// three long-weekend inputs of type 1, then the output.
TEST_F(HolidaysTest, InputsEqualTheIndicatorsOfTheCalendar) {
    daily_data("__010412", 420, 14);
    write_file(file("ROS01.HLD"), calendar_file(kFixtureH, {1, 0, 2}));
    RPTTPL(1) = "TEMPLATE ROW";
    HOLM();
    ASSERT_EQ(IER, 0);
    const DatsetRecord& d = DATSET;
    ASSERT_EQ(d.NSERIE, 7);
    EXPECT_EQ(d.ITYPE(0), 6);
    const struct {
        const char* name;
        int32_t type;
        std::vector<int32_t> rows;  // from R
    } want[] = {
        {"HOL_A", 3, {72, 163, 254, 325, 345, 429}},
        {"HOL_B", 3, {146, 244, 384}},
        {"HOL_C", 3, {193, 361, 431}},
        {"FRIDAY-BEFORE", 1, {143, 192, 241, 360, 381, 430}},
        {"MONDAY_AFTER", 1, {195, 328, 363, 433}},
        {"LONGWEEKEND", 1, {143, 144, 145, 146, 192, 193, 194, 195, 241, 242, 243, 244, 325, 326,
                            327, 328, 360, 361, 362, 363, 381, 382, 383, 384, 430, 431, 432, 433}},
    };
    for (int32_t k = 1; k <= 6; ++k) {
        const auto& w = want[k - 1];
        SCOPED_TRACE(w.name);
        EXPECT_EQ(d.SERNAM(k).trim(), w.name);
        EXPECT_EQ(d.ITYPE(k), w.type);
        EXPECT_EQ(ones(k, 434), w.rows);
        EXPECT_EQ(IMMODEL.IM_NF(2, k), 1);
        EXPECT_EQ(IMMODEL.IM_NPF(1, k), 1);
        EXPECT_EQ(IMMODEL.IM_LAG(1, k), 0);
        EXPECT_EQ(IMMODEL.IM_PAR(1, k), static_cast<double>(0.1f));
    }
    EXPECT_EQ(d.SERNAM(7).trim(), "__010412");
    EXPECT_EQ(d.ITYPE(7), 0);
    for (int32_t t = 1; t <= 420; ++t) ASSERT_EQ(DATVAL.X(t, 7), 1000.0 + t);
    for (int32_t t = 1; t <= 420; ++t) ASSERT_EQ(DATVAL.XRAW(420 * 6 + t), 1000.0 + t);
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_EQ(IMMODEL.CONVAL, 10.0);
    EXPECT_EQ(RPTTPL(1).trim(), "TEMPLATE ROW");  // the calendar has storage of its own
    // The future values: six blocks of a name and NF values; HOL_A's date in the horizon.
    const std::vector<std::string> you = file_lines(file("DATAYOU.123"));
    ASSERT_EQ(you.size(), 6u * 15u);
    EXPECT_EQ(you[0].substr(0, 5), "HOL_A");
    EXPECT_EQ(std::stod(you[9]), 1.0);  // row 429
    EXPECT_EQ(std::stod(you[8]), 0.0);
    EXPECT_EQ(you[5 * 15].substr(0, 11), "LONGWEEKEND");
    const std::string log = log_of(dir.path());
    EXPECT_NE(log.find(" READING COUNTRY 01"), std::string::npos);
    EXPECT_NE(log.find(" LVNG HOLM "), std::string::npos);
}

// The weekend rules at the edges of the span, one holiday on row t: a Monday needs t > 3, a
// Saturday needs t > 3 for the Friday before and t <= T - 2 for the Monday after, a Friday
// needs t <= T - 3, and rows outside 1..T are never marked. T = NOB + NF = 366 + 4 = 370; the
// weekday of row t follows from the start day in January 2012 (1 January was a Sunday).
TEST_F(HolidaysTest, WeekendRulesAtTheEdgesOfTheSpan) {
    const struct {
        int32_t start_day;  // of January 2012
        int32_t row;
        std::vector<int32_t> friday_before, monday_after, long_weekend;
    } cases[] = {
        {1, 2, {}, {}, {}},                                   // Monday on row 2
        {7, 3, {}, {}, {}},                                   // Monday on row 3
        {6, 4, {1}, {}, {1, 2, 3, 4}},                        // Monday on row 4
        {1, 9, {6}, {}, {6, 7, 8, 9}},                        // Monday
        {5, 3, {}, {5}, {2, 3, 4, 5}},                        // Saturday on row 3
        {7, 1, {}, {3}, {1, 2, 3}},                           // Saturday on row 1
        {4, 4, {3}, {6}, {3, 4, 5, 6}},                       // Saturday on row 4
        {1, 364, {363}, {366}, {363, 364, 365, 366}},         // Saturday
        {3, 369, {368}, {}, {368, 369, 370}},                 // Saturday on row T - 1
        {2, 370, {369}, {}, {369, 370}},                      // Saturday on row T
        {1, 363, {}, {366}, {363, 364, 365, 366}},            // Friday
        {4, 367, {}, {370}, {367, 368, 369, 370}},            // Friday on row T - 3
        {3, 368, {}, {}, {}},                                 // Friday on row T - 2
        {1, 370, {}, {}, {}},                                 // Friday on row T
        {1, 3, {}, {}, {}},                                   // Tuesday
        {1, 1, {}, {}, {}},                                   // Sunday
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.start_day) + " row " + std::to_string(c.row));
        testing::TempDir here;
        restart_in(here);
        char name[9];
        std::snprintf(name, sizeof name, "__01%02d12", c.start_day);
        daily_data(name, 366, 4);
        write_file(here.file("ROS01.HLD"), calendar_file({{"DAY", {day_number(1, c.start_day, 2012) + c.row - 1}}}));
        HOLM();
        ASSERT_EQ(IER, 0);
        ASSERT_EQ(DATSET.NSERIE, 5);
        EXPECT_EQ(ones(1, 370), std::vector<int32_t>{c.row});
        EXPECT_EQ(ones(2, 370), c.friday_before);
        EXPECT_EQ(ones(3, 370), c.monday_after);
        EXPECT_EQ(ones(4, 370), c.long_weekend);
    }
}

// With "NOMONFRI.KVP" only the holidays are added, and no weekend row is set.
TEST_F(HolidaysTest, NoWeekendInputsWithTheirSwitch) {
    daily_data("__010412", 420, 14);
    write_file(file("ROS01.HLD"), calendar_file(kFixtureH));
    ITRIGGER(SW_NOMONFRI) = 1;
    HOLM();
    ASSERT_EQ(IER, 0);
    ASSERT_EQ(DATSET.NSERIE, 4);
    EXPECT_EQ(DATSET.SERNAM(3).trim(), "HOL_C");
    EXPECT_EQ(ones(3, 434), (std::vector<int32_t>{193, 361, 431}));
    EXPECT_EQ(DATSET.SERNAM(4).trim(), "__010412");
    EXPECT_EQ(file_lines(file("DATAYOU.123")).size(), 3u * 15u);
}

// When nothing is added. The constant is switched on (10.0, for an undifferenced output) on
// every road past the first three tests, even when nothing is added.
TEST_F(HolidaysTest, ConditionsThatAddNothing) {
    enum Setup { NoFile, Nob365, UseMod, NoHolDum, TwoSeason, Weekly5, Undated, NoEstimation, StartModelGiven,
                 Before2000, Full };
    const struct {
        Setup setup;
        bool constant_on;
        const char* log;  // a line of the run log, when one tells why
    } cases[] = {
        {NoFile, true, " COUNTRY HOLIDAYS FILE NOT FOUND ROS01.HLD"},
        {Nob365, false, nullptr},
        {UseMod, false, nullptr},
        {NoHolDum, false, nullptr},
        {TwoSeason, false, nullptr},
        {Weekly5, false, nullptr},
        {Undated, true, " LVNG HOLM "},
        {NoEstimation, true, " LVNG HOLM "},
        {StartModelGiven, true, " LVNG HOLM "},
        {Before2000, true, " HOLM: HOLIDAYS ARE DATED FROM 2000 ON: NONE ADDED "},
        {Full, true, " LVNG HOLM "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.setup));
        testing::TempDir here;
        restart_in(here);
        const char* name = c.setup == Undated ? "DAYSALES" : c.setup == Before2000 ? "__010598" : "__010412";
        const int32_t nob = c.setup == Nob365 ? 365 : 420;
        // 144 inputs and the output: six more series do not fit into 150.
        const int32_t inputs = c.setup == Full ? 144 : 0;
        daily_data(name, nob, 14, 0, inputs);
        const int32_t nserie = inputs + 1;
        if (c.setup != NoFile) write_file(here.file("ROS01.HLD"), calendar_file(kFixtureH));
        IMMODEL.ICONST = 0;
        if (c.setup == UseMod) ITRIGGER(SW_USEMOD) = 1;
        if (c.setup == NoHolDum) ITRIGGER(SW_NOHOLDUM) = 1;
        if (c.setup == TwoSeason) ITRIGGER(SW_2SEASON) = 1;
        if (c.setup == Weekly5) DATSET.IPERD = 5;
        if (c.setup == NoEstimation) RUNCTL.IEST = 0;
        if (c.setup == StartModelGiven) RUNCTL.ITFID = 0;
        HOLM();
        EXPECT_EQ(IER, 0);
        expect_unchanged(nserie, nob);
        EXPECT_EQ(IMMODEL.ICONST, c.constant_on ? 1 : 0);
        if (c.constant_on) {
            EXPECT_EQ(IMMODEL.CONVAL, 10.0);
        }
        if (c.log) {
            EXPECT_NE(log_of(here.path()).find(c.log), std::string::npos);
        }
    }
}

// An output with differencing keeps the constant off and still gets the holidays.
TEST_F(HolidaysTest, ADifferencedOutputGetsNoConstant) {
    daily_data("__010412", 420, 14);
    write_file(file("ROS01.HLD"), calendar_file(kFixtureH));
    IMMODEL.IM_ND(1) = 1;
    IMMODEL.IM_DLAG(1, 1) = 7;
    HOLM();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NSERIE, 7);
    EXPECT_EQ(IMMODEL.ICONST, 0);
    EXPECT_EQ(IMMODEL.IM_ND(1), 0);  // slot 1 is HOL_A's now
}

// The country number of "COUNTRY.KVP" names the calendar file; one that is no number adds
// nothing, and one beyond two digits names no file.
TEST_F(HolidaysTest, TheCountryNumberNamesTheFile) {
    const struct {
        const char* country;  // text of "COUNTRY.KVP"
        int32_t nserie;
        const char* log;
    } cases[] = {
        {"2\n", 5, " READING COUNTRY 02"},
        {" 2 , 7\n", 5, " READING COUNTRY 02"},
        {"1\n", 7, " READING COUNTRY 01"},
        {"ABC\n", 1, " COUNTRY.KVP DOES NOT HOLD A COUNTRY NUMBER: NO HOLIDAYS "},
        {"", 1, " COUNTRY.KVP DOES NOT HOLD A COUNTRY NUMBER: NO HOLIDAYS "},
        {"100\n", 1, " COUNTRY HOLIDAYS FILE NOT FOUND ROS**.HLD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country);
        testing::TempDir here;
        restart_in(here);
        daily_data("__010412", 420, 14);
        write_file(here.file("ROS01.HLD"), calendar_file(kFixtureH));
        write_file(here.file("ROS02.HLD"), calendar_file({{"COUNTRY2_DAY", {41057}}}));
        write_file(here.file("COUNTRY.KVP"), c.country);
        ITRIGGER(SW_COUNTRY) = 1;
        HOLM();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(DATSET.NSERIE, c.nserie);
        if (c.nserie == 5) {
            EXPECT_EQ(DATSET.SERNAM(1).trim(), "COUNTRY2_DAY");
        }
        EXPECT_NE(log_of(here.path()).find(c.log), std::string::npos);
    }
}

// A calendar file that departs from the layout adds nothing: the violation is in the run log,
// the data set and the work files are as they were, and no error stops the call.
TEST_F(HolidaysTest, AMalformedCalendarChangesNothing) {
    const std::string good = calendar_file(kFixtureH);
    const auto replace_line = [&good](int32_t line, const std::string& text) {
        std::vector<std::string> lines;
        std::size_t p = 0;
        while (p < good.size()) {
            const std::size_t e = good.find('\n', p);
            lines.push_back(good.substr(p, e - p));
            p = e + 1;
        }
        lines[static_cast<std::size_t>(line - 1)] = text;
        std::string out;
        for (const std::string& l : lines) out += l + "\n";
        return out;
    };
    // Lines of the good file: 1 heading; 2 HOL_A (8 dates) 3-10; 11 HOL_B 12-14; 15 HOL_C
    // 16-18; 19-21 index.
    std::string many = calendar_record({{28, " 1"}}) + "\n" + calendar_record({{28, "MANY"}, {53, "99"}}) + "\n";
    for (int32_t i = 0; i < 600; ++i) many += calendar_record({{28, "41057"}}) + "\n";
    many += "      IAAA       2\n";
    std::string no_marker = good.substr(0, good.find("      IAAA"));
    const struct {
        const char* what;
        std::string text;
        const char* log;
    } cases[] = {
        {"empty", "", "NO HEADING RECORD"},
        {"count not a number", replace_line(1, calendar_record({{28, "X3"}})), "HOLIDAY COUNT IS NOT A NUMBER"},
        {"count zero", replace_line(1, calendar_record({{28, " 0"}})), "NO HOLIDAYS"},
        {"no marker", no_marker, "NO INDEX MARKER IAAA"},
        {"more than 514 records", many, "MORE THAN 514 HOLIDAY RECORDS"},
        {"short index", replace_line(1, calendar_record({{28, " 4"}})), "INDEX SHORTER THAN THE HOLIDAY COUNT"},
        {"index not a number", replace_line(20, "      IBBB     1X"), "INDEX ENTRY IS NOT A NUMBER"},
        {"index on the heading", replace_line(20, "      IBBB       1"), "INDEX ENTRY OUTSIDE THE HOLIDAY RECORDS"},
        {"index past the table", replace_line(20, "      IBBB      19"), "INDEX ENTRY OUTSIDE THE HOLIDAY RECORDS"},
        {"dates past the table", replace_line(15, calendar_record({{28, "HOL_C"}, {53, " 4"}})), "DATE COUNT OUTSIDE THE HOLIDAY RECORDS"},
        {"negative date count", replace_line(15, calendar_record({{28, "HOL_C"}, {53, "-1"}})), "DATE COUNT OUTSIDE THE HOLIDAY RECORDS"},
        {"date count not a number", replace_line(15, calendar_record({{28, "HOL_C"}, {53, "3X"}})), "DATE COUNT IS NOT A NUMBER"},
        {"day not a number", replace_line(12, calendar_record({{28, "4105X"}})), "DAY NUMBER IS NOT A NUMBER"},
        {"blank name", replace_line(11, calendar_record({{53, " 3"}})), "HOLIDAY NAME BLANK OR UNSAFE"},
        {"unsafe name", replace_line(11, calendar_record({{28, "../HOL_B"}, {53, " 3"}})), "HOLIDAY NAME BLANK OR UNSAFE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir here;
        restart_in(here);
        daily_data("__010412", 420, 14, 2, 1);
        write_file(here.file("DATARET.123"), "1.5\n2.5\n7.5\n8.5\n");
        write_file(here.file("ROS01.HLD"), c.text);
        HOLM();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(DATSET.NSERIE, 2);
        EXPECT_EQ(DATSET.SERNAM(1).trim(), "IN1");
        for (int32_t t = 1; t <= 420; ++t) ASSERT_EQ(DATVAL.X(t, 2), 1000.0 + t);
        EXPECT_FALSE(io_exists("DATAYOU.123"));
        EXPECT_EQ(file_lines(here.file("DATARET.123")).size(), 4u);
        const std::string log = log_of(here.path());
        EXPECT_NE(log.find(std::string(" HOLIDAY FILE REFUSED: ") + c.log), std::string::npos) << log;
    }
    // The good file is accepted in the same set-up.
    testing::TempDir here;
    restart_in(here);
    daily_data("__010412", 420, 14, 2, 1);
    write_file(here.file("ROS01.HLD"), good);
    HOLM();
    EXPECT_EQ(DATSET.NSERIE, 8);
}

// Retained rows and future blocks with more retained than forecast rows: rows up to
// NOB + NF + ISNU are marked, the new inputs' retained blocks (rows NOB + 1 .. NOB + ISNU) come
// between the old input's and the output's, and every input with future values gets a block of
// NF + ISNU rows after the records the file held.
TEST_F(HolidaysTest, RetainedAndFutureValuesCoverTheRetainedRows) {
    daily_data("__010412", 420, 1, 4, 1);
    write_file(file("DATARET.123"), "1.5\n2.5\n3.5\n4.5\n7.5\n8.5\n9.5\n10.5\n");
    write_file(file("DATAYOU.123"), "IN1\n7.0\n");
    // Day 41335 (2 March 2013, a Saturday) is row 424, day 41336 row 425 = NOB + NF + ISNU.
    write_file(file("ROS01.HLD"), calendar_file({{"LATE", {41335, 41336}}}));
    HOLM();
    ASSERT_EQ(IER, 0);
    ASSERT_EQ(DATSET.NSERIE, 6);
    EXPECT_EQ(ones(2, 425), (std::vector<int32_t>{424, 425}));
    EXPECT_EQ(ones(3, 425), std::vector<int32_t>{423});  // the Friday before
    EXPECT_EQ(ones(4, 425), std::vector<int32_t>{});     // no Monday after within the span
    EXPECT_EQ(ones(5, 425), (std::vector<int32_t>{423, 424, 425}));
    const std::vector<std::string> ret = file_lines(file("DATARET.123"));
    ASSERT_EQ(ret.size(), 24u);
    const std::vector<double> want = {1.5, 2.5, 3.5, 4.5,   // IN1 as it was
                                      0, 0, 0, 1,           // LATE, rows 421..424
                                      0, 0, 1, 0,           // FRIDAY-BEFORE
                                      0, 0, 0, 0,           // MONDAY_AFTER
                                      0, 0, 1, 1,           // LONGWEEKEND
                                      7.5, 8.5, 9.5, 10.5}; // the output as it was
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(std::stod(ret[i]), want[i]) << i;
    EXPECT_EQ(FUTVAL.NEXTRA, 4);
    const std::vector<std::string> you = file_lines(file("DATAYOU.123"));
    ASSERT_EQ(you.size(), 2u + 5u * 6u);
    EXPECT_EQ(you[0].substr(0, 3), "IN1");  // the records the file held come first
    EXPECT_EQ(you[2].substr(0, 3), "IN1");  // the old input again, after the file's records
    EXPECT_EQ(std::stod(you[3]), 7.0);
    EXPECT_EQ(you[8].substr(0, 4), "LATE");
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(std::stod(you[9 + i]), i >= 3 ? 1.0 : 0.0) << 421 + i;
}

}  // namespace
}  // namespace qbx
