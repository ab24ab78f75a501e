// Holiday inputs of weekly data: the weeks a holiday marks against R's calendar, the roads on
// which nothing happens, and the roads that add nothing yet close the step (switches and
// settings set, data file rewritten, report template untouched).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "earlier/weekly_holidays.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::calendar_file;
using testing::ones;
using testing::calendar_record;
using testing::file_lines;
using testing::Hol;
using testing::read_file;
using testing::write_file;

class WeeklyHolidaysTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        start();
    }
    // The run log open, the settings of a modelling run without a start model, "USEWHOL.KVP".
    void start() {
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        RUNCTL.IEST = 1;
        RUNCTL.ITFID = 1;
        RUNCTL.ISPULS = 1;
        RUNCTL.IFIXUP = 1;
        IMMODEL.ICONST = 0;
        RPTTPL(1) = "TEMPLATE ROW";
        write_file(at("USEWHOL.KVP"), "");
    }
    // Fresh records working in directory HERE, for the next case of a table.
    void restart(const testing::TempDir& here) {
        io_close_all();
        reset_all_records();
        io_set_workdir(here.path());
        cur = &here;
        start();
    }
    std::string at(const std::string& name) const { return cur->file(name); }
    // A weekly output of NOB values (1000 + t) named NAME after INPUTS inputs of type 1, NF
    // forecast rows, and "FAST.DAT" for them.
    static void weekly_data(const std::string& name, int32_t nob, int32_t nf, int32_t inputs = 0) {
        DatsetRecord& d = DATSET;
        d.NOB = nob;
        d.NF = nf;
        d.IPERD = 52;
        d.IYEAR0 = 2012;
        d.IPER0 = 1;
        d.NSERIE = inputs + 1;
        d.ITYPE(0) = inputs;
        int64_t i = 0;
        for (int32_t k = 1; k <= d.NSERIE; ++k) {
            const bool output = k == d.NSERIE;
            d.ITYPE(k) = output ? 0 : 1;
            d.SERNAM(k) = output ? name : "IN" + std::to_string(k);
            IMMODEL.IM_PWR(k, 1) = 1.0;  // every series as it stands
            for (int32_t t = 1; t <= nob; ++t) DATVAL.XRAW(++i) = DATVAL.X(t, k) = output ? 1000.0 + t : 5.0 + t;
        }
        MAKD(1);
        ASSERT_EQ(IER, 0);
    }
    std::string log() const {
        io_close(UNITS.LOGU);
        return read_file(at("QUORBEX.TXT"));
    }
    static bool closed() {
        return ITRIGGER(SW_NOSEASAR) == 1 && ITRIGGER(SW_NOFIXED) == 1 && ITRIGGER(SW_NOMONDUM) == 1 &&
               RUNCTL.ISPULS == 0 && RUNCTL.IFIXUP == 0;
    }
    const testing::TempDir* cur = &dir;
};

// Observation 1 is the Monday-to-Sunday week holding the name's date; a holiday marks each week
// holding one of its dates (a Monday and a Sunday of one week give one 1.0, the next Monday the
// next week), in the forecast rows too. Day numbers and rows from R's calendar and its
// Monday-based weeks (tests/fixtures/weekly_holidays/weeks.R); NOB 110 and NF 12 give rows 1..122.
// Starts that are no Sunday, and starts in 2000 before the first week of 2001, take the week
// holding the date; dates after 2040 are numbered like any other.
TEST_F(WeeklyHolidaysTest, HolidaysMarkTheWeeksOfTheirDates) {
    const struct {
        const char* name;
        std::vector<Hol> hols;
        std::vector<std::vector<int32_t>> rows;
    } cases[] = {
        {"__010812",  // Sunday 8 January 2012
         {{"H_BEFORE", {40909}}, {"H_FIRST", {40910}}, {"H_MONSUN", {40924, 40930}}, {"H_NEXTMON", {40931}},
          {"H_FORECAST", {41756}}},
         {{}, {1}, {3}, {4}, {121}}},
        {"__011112", {{"H_MON", {40917}}, {"H_SUN", {40916}}}, {{1}, {}}},  // a Wednesday
        {"__010900", {{"H_MON", {36535}}}, {{2}}},                          // Sunday 9 January 2000
        {"__010500", {{"H_SUN", {36527}}, {"H_MON", {36528}}}, {{}, {1}}},  // a Wednesday in 2000
        {"__010641", {{"H_XMAS", {51860}}, {"H_LAST", {52354}}}, {{52}, {122}}},
        {"__010190", {{"H_XMAS", {69757}}, {"H_JULY", {69948}}}, {{53}, {80}}},  // 2090
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir here;
        restart(here);
        weekly_data(c.name, 110, 12);
        write_file(at("ROS01.HLD"), calendar_file(c.hols));
        HOLW();
        ASSERT_EQ(IER, 0);
        const int32_t h = static_cast<int32_t>(c.hols.size());
        ASSERT_EQ(DATSET.NSERIE, h + 1);
        for (int32_t j = 1; j <= h; ++j) {
            EXPECT_EQ(DATSET.SERNAM(j).trim(), c.hols[static_cast<std::size_t>(j - 1)].name);
            EXPECT_EQ(DATSET.ITYPE(j), 3);
            EXPECT_EQ(ones(j, 122), c.rows[static_cast<std::size_t>(j - 1)]);
        }
    }
    // 105 weeks are the shortest history that gets holiday inputs (104 get none, below).
    {
        testing::TempDir here;
        restart(here);
        weekly_data("__010812", 105, 4);
        write_file(at("ROS01.HLD"), calendar_file({{"H_FIRST", {40910}}}));
        HOLW();
        ASSERT_EQ(IER, 0);
        ASSERT_EQ(DATSET.NSERIE, 2);
        EXPECT_EQ(ones(1, 109), std::vector<int32_t>{1});
    }
    // The first case in full: slots, output, settings, files.
    testing::TempDir here;
    restart(here);
    weekly_data("__010812", 110, 12);
    write_file(at("ROS01.HLD"), calendar_file(cases[0].hols));
    HOLW();
    ASSERT_EQ(IER, 0);
    const DatsetRecord& d = DATSET;
    EXPECT_EQ(d.ITYPE(0), 5);
    // The starts are those of data near 100 in the output's units: its values 1001..1110 have
    // the (lower) median 1055, 10.55 times 100.
    constexpr double units = 10.55;
    for (int32_t k = 1; k <= 5; ++k) {
        EXPECT_EQ(IMMODEL.IM_NF(2, k), 1);
        EXPECT_EQ(IMMODEL.IM_NPF(1, k), 1);
        EXPECT_DOUBLE_EQ(IMMODEL.IM_PAR(1, k), static_cast<double>(0.1f) * units);
    }
    EXPECT_EQ(d.SERNAM(6).trim(), "__010812");
    EXPECT_EQ(d.ITYPE(6), 0);
    for (int32_t t = 1; t <= 110; ++t) ASSERT_EQ(DATVAL.XRAW(110 * 5 + t), 1000.0 + t);
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_DOUBLE_EQ(IMMODEL.CONVAL, 10.0 * units);
    EXPECT_EQ(RUNCTL.ITFID, 0);
    EXPECT_TRUE(closed());
    EXPECT_EQ(RPTTPL(1).trim(), "TEMPLATE ROW");
    // "FAST.DAT" holds the new series; "DATAYOU.123" the forecast rows, row 121 marked.
    DATSET.NSERIE = 0;
    RDA2(0);
    EXPECT_EQ(DATSET.NSERIE, 6);
    const std::vector<std::string> you = file_lines(at("DATAYOU.123"));
    ASSERT_EQ(you.size(), 5u * 13u);
    EXPECT_EQ(you[4 * 13].substr(0, 10), "H_FORECAST");
    EXPECT_EQ(std::stod(you[4 * 13 + 11]), 1.0);
    EXPECT_EQ(std::stod(you[4 * 13 + 10]), 0.0);
}

// The roads that add no input. The entry tests leave everything as it was (no constant, no
// switch, no file); a missing or malformed calendar stops after the constant; a calendar of no
// holiday, too many series, a start before 2000 or a name date that is no date still close
// the step: "FAST.DAT" rewritten, switches on, seasonal pulses and fix-up off, the template
// intact, the data set as it was.
TEST_F(WeeklyHolidaysTest, RoadsThatAddNoInput) {
    enum Setup { Nob104, NoUseWhol, Undated, NoEstimation, StartModel, TwoSeason, UseMod, NoHolDum, NoFile,
                 Malformed, NoHoliday, HeadingOnly, Capacity, Before2000, NotADate };
    const struct {
        Setup setup;
        bool constant, closing;
        int32_t itfid;
        const char* log;
    } cases[] = {
        {Nob104, false, false, 1, nullptr},
        {NoUseWhol, false, false, 1, nullptr},
        {Undated, false, false, 1, nullptr},
        {NoEstimation, false, false, 1, nullptr},
        {StartModel, false, false, 0, nullptr},
        {TwoSeason, false, false, 1, nullptr},
        {UseMod, false, false, 1, nullptr},
        {NoHolDum, false, false, 1, nullptr},
        {NoFile, true, false, 1, "ROS01.HLD   DOES NOT EXIST"},
        {Malformed, true, false, 1, " HOLIDAY FILE REFUSED: NO INDEX MARKER IAAA"},
        {NoHoliday, true, true, 0, nullptr},
        {HeadingOnly, true, true, 0, nullptr},
        {Capacity, true, true, 1, " HOLW: TOO MANY SERIES FOR THE HOLIDAYS: NONE ADDED "},
        {Before2000, true, true, 1, " HOLW: HOLIDAYS ARE DATED FROM 2000 ON: NONE ADDED "},
        {NotADate, true, true, 1, " HOLW: THE START DATE IN THE NAME IS NOT A CALENDAR DATE "},
    };
    const std::vector<Hol> two = {{"H_A", {40924}}, {"H_B", {40931}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.setup));
        testing::TempDir here;
        restart(here);
        const char* name = c.setup == Undated      ? "WEEKSALES"
                           : c.setup == Before2000 ? "__010998"
                           : c.setup == NotADate   ? "__130812"
                                                   : "__010812";
        // 149 inputs and the output: two holidays do not fit into 150 series.
        const int32_t inputs = c.setup == Capacity ? 148 : 1;
        const int32_t nob = c.setup == Nob104 ? 104 : 105;
        weekly_data(name, nob, 4, inputs);
        std::remove(at("FAST.DAT").c_str());
        if (c.setup == NoUseWhol) std::remove(at("USEWHOL.KVP").c_str());
        if (c.setup == NoEstimation) RUNCTL.IEST = 0;
        if (c.setup == StartModel) RUNCTL.ITFID = 0;
        if (c.setup == TwoSeason) ITRIGGER(SW_2SEASON) = 1;
        if (c.setup == UseMod) ITRIGGER(SW_USEMOD) = 1;
        if (c.setup == NoHolDum) ITRIGGER(SW_NOHOLDUM) = 1;
        if (c.setup == Malformed) write_file(at("ROS01.HLD"), calendar_record({{28, " 1"}}) + "\n");
        else if (c.setup == NoHoliday)
            write_file(at("ROS01.HLD"), calendar_record({{28, " 0"}}) + "\n      IAAA\n");
        else if (c.setup == HeadingOnly)
            write_file(at("ROS01.HLD"), calendar_record({{28, " 0"}}) + "\n");
        else if (c.setup != NoFile)
            write_file(at("ROS01.HLD"), calendar_file(two));
        HOLW();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(DATSET.NSERIE, inputs + 1);
        for (int32_t t = 1; t <= nob; ++t) ASSERT_EQ(DATVAL.X(t, inputs + 1), 1000.0 + t);
        EXPECT_EQ(IMMODEL.ICONST, c.constant ? 1 : 0);
        EXPECT_EQ(closed(), c.closing);
        EXPECT_EQ(ITRIGGER(SW_NOMONDUM), c.closing ? 1 : 0);
        EXPECT_EQ(io_exists("FAST.DAT"), c.closing);
        EXPECT_EQ(RUNCTL.ITFID, c.itfid);
        EXPECT_EQ(RPTTPL(1).trim(), "TEMPLATE ROW");
        EXPECT_FALSE(io_exists("DATAYOU.123"));
        if (c.log) {
            EXPECT_NE(log().find(c.log), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace qbx
