// The set-up phase of the calendar regressors, the input screening and the season scheme, run
// on prepared records in a fresh working directory: the season scheme over periodicity, length,
// series count and switches; the intervention cap of the input screening; the dead-series
// rule and the start value of the constant; the predefined seasonal-dummy model; the
// all-zero output; the check of the future-values file; the seasonality search range; and the
// short-series rule's failure through a whole call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/fault_injection.h"
#include "foundation/files.h"
#include "foundation/messages.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "model/short_series_rule.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/forecast_record.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "run/calendar_setup.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::read_file;
using testing::write_file;

class CalendarSetup : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        io_open(UNITS.LOGU, "QUORBEX.TXT");
        HOSTARGS.OBJECTIVES = objectives;
        HOSTARGS.DATAPROP = dataprop;
        MODE = 2;
        KS = 1000;
        WEEKPCT = 1.5;
        RunctlRecord& r = RUNCTL;
        r.ITFID = 1;
        r.IEST = 1;
        r.IFORE = 1;
        r.INTERM = 0;
        r.IDSUF = 1;
        r.IFIXUP = 1;
        r.MAXOUT = 10;
        r.ITREND = 1;
        r.ISPULS = 1;
        r.NST = 7;
        r.NSTAUX = 3;
    }
    // Series given in order (the output last), each with the same number of values; the data
    // file is written from them so that the steps that read it back find the same data set.
    void load(const std::vector<std::pair<std::string, std::vector<double>>>& series, int32_t iperd = 12) {
        DatsetRecord& s = DATSET;
        s.NSERIE = static_cast<int32_t>(series.size());
        s.NOB = static_cast<int32_t>(series[0].second.size());
        s.IPERD = iperd;
        s.IYEAR0 = 2020;
        s.IPER0 = 1;
        s.NF = 6;
        for (int32_t k = 1; k <= s.NSERIE; ++k) {
            s.SERNAM(k) = series[k - 1].first;
            s.ITYPE(k) = 0;
            s.ISERNO(k) = k;
            for (int32_t t = 1; t <= s.NOB; ++t) {
                const double v = series[k - 1].second[t - 1];
                DATVAL.XRAW(static_cast<long>(k - 1) * s.NOB + t) = v;
                DATVAL.X(t, k) = v;
            }
        }
        s.ITYPE(0) = s.NSERIE - 1;
        s.ISERNO(0) = s.NSERIE;
        MAKD(0);
        ASSERT_EQ(IER, 0);
    }
    static std::vector<double> ramp(int32_t n, double start = 10.0) {
        std::vector<double> y;
        for (int32_t t = 1; t <= n; ++t) y.push_back(start + t + 3.0 * std::sin(t));
        return y;
    }
    // The run log so far; closes it, so that every line written is in the file.
    std::string log() const {
        io_close(UNITS.LOGU);
        return read_file(file("QUORBEX.TXT"));
    }
    // The records of a freshly loaded engine again, for the next case of a table.
    void fresh() {
        io_close_all();
        SetUp();
    }

    int16_t objectives[3] = {0, 0, 0};
    int16_t dataprop[8] = {1, 12, 2020, 1, 24, 0, 0, 6};
};

// ---- The season scheme ----

struct SchemeCase {
    const char* what;
    int32_t p, n, ns;
    std::vector<int32_t> switches;
    double w;
    int32_t nseas, l1, l2, l3;
    int32_t ifixup;
    int32_t noweekly;  // switch NOWEEKLY afterwards
};

TEST_F(CalendarSetup, SeasonSchemeFollowsPeriodLengthSeriesAndSwitches) {
    const std::vector<SchemeCase> cases = {
        {"monthly 144: no dummies", 12, 144, 1, {}, 1.5, 0, 0, 0, 0, 1, 0},
        {"monthly 40: twelve monthly dummies", 12, 40, 1, {}, 1.5, 1, 12, 0, 0, 1, 0},
        {"monthly 36: no fixed effects", 12, 36, 1, {}, 1.5, 0, 0, 0, 0, 0, 0},
        {"monthly 40 with 20 series: no room", 12, 40, 20, {}, 1.5, 0, 0, 0, 0, 0, 0},
        {"NOFIXED", 12, 40, 1, {SW_NOFIXED}, 1.5, 0, 0, 0, 0, 0, 0},
        {"quarterly 100: no candidate", 4, 100, 1, {}, 1.5, 0, 0, 0, 0, 1, 0},
        // Daily data: fewer whole weeks than 52 w keep the weekly switch as it was.
        {"daily 500, w 1.5", 7, 500, 1, {}, 1.5, 1, 7, 0, 0, 1, 0},
        {"daily 600, w 1.5: weekly switch set", 7, 600, 1, {}, 1.5, 1, 7, 0, 0, 1, 1},
        {"daily 400, w 1.0: weekly switch set", 7, 400, 1, {}, 1.0, 1, 7, 0, 0, 1, 1},
        {"daily 600, NOMONDUM: day and week of the year", 7, 600, 1, {SW_NOMONDUM}, 1.5, 2, 7, 52, 0, 1, 0},
        {"daily 600, NOMONDUM, 2SEASON: week of the year first", 7, 600, 1, {SW_NOMONDUM, SW_2SEASON}, 1.5, 2, 52, 7, 0, 1, 0},
        {"daily 600, NOMONDUM, 100 series: no room for 52", 7, 600, 100, {SW_NOMONDUM}, 1.5, 1, 7, 0, 0, 1, 0},
        {"daily 600, NOMONDUM, 2SEASON, 100 series: one season stays the day", 7, 600, 100, {SW_NOMONDUM, SW_2SEASON}, 1.5, 1, 7, 0, 0, 1, 0},
        {"daily 10: no room for the dummies", 7, 10, 1, {}, 1.5, 0, 0, 0, 0, 0, 0},
        // Hours of the day: the day, the weekday, and the week of the year after 364 days.
        {"hourly 1000", 24, 1000, 1, {}, 1.5, 2, 24, 7, 0, 1, 0},
        {"hourly 9000", 24, 9000, 1, {}, 1.5, 3, 24, 7, 52, 1, 0},
        {"hourly 9000, 100 series", 24, 9000, 100, {}, 1.5, 2, 24, 7, 0, 1, 0},
        {"hourly 9000, 139 series: NS + 12 above 150", 24, 9000, 139, {}, 1.5, 1, 24, 0, 0, 1, 0},
        {"hourly 9000, NOWEEKLY", 24, 9000, 1, {SW_NOWEEKLY}, 1.5, 1, 24, 0, 0, 1, 1},
        {"hourly 300: fewer than 14 days", 24, 300, 1, {}, 1.5, 0, 0, 0, 0, 1, 0},
        {"hourly 1000, NODAY", 24, 1000, 1, {SW_NODAY}, 1.5, 0, 0, 0, 0, 1, 0},
        {"weekly 200", 52, 200, 1, {}, 1.5, 1, 52, 0, 0, 1, 0},
        {"weekly 70: shorter than w years", 52, 70, 1, {}, 1.5, 0, 0, 0, 0, 1, 0},
    };
    for (const SchemeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ITRIGGER.fill(0);
        for (int32_t j : c.switches) ITRIGGER(j) = 1;
        DATSET.IPERD = c.p;
        DATSET.NOB = c.n;
        DATSET.NSERIE = c.ns;
        WEEKPCT = c.w;
        RUNCTL.IFIXUP = 1;
        SEASDUM.NSEAS = 9;
        decide_season_scheme();
        EXPECT_EQ(SEASDUM.NSEAS, c.nseas);
        EXPECT_EQ(SEASDUM.L1, c.l1);
        EXPECT_EQ(SEASDUM.L2, c.l2);
        EXPECT_EQ(SEASDUM.L3, c.l3);
        EXPECT_EQ(RUNCTL.IFIXUP, c.ifixup);
        EXPECT_EQ(ITRIGGER(SW_NOWEEKLY), c.noweekly);
    }
}

// Without identification and estimation there is no scheme; a short monthly series takes the
// level group size as its trend group size; a settings file without detection turns the fixed
// effects off; fewer than two whole cycles stop seasonal pulses and trends.
TEST_F(CalendarSetup, SeasonSchemeNeedsIdentificationAndSetsDetection) {
    DATSET.NSERIE = 1;
    DATSET.IPERD = 12;
    DATSET.NOB = 40;
    RUNCTL.ITFID = 0;
    decide_season_scheme();
    EXPECT_EQ(SEASDUM.NSEAS, 0);
    EXPECT_EQ(RUNCTL.NSTAUX, 3);

    RUNCTL.ITFID = 1;
    decide_season_scheme();
    EXPECT_EQ(SEASDUM.NSEAS, 1);
    EXPECT_EQ(RUNCTL.NSTAUX, 7);

    IENGIN = 1;
    RUNCTL.IDSUF = 0;
    decide_season_scheme();
    EXPECT_EQ(RUNCTL.IFIXUP, 0);
    EXPECT_EQ(SEASDUM.NSEAS, 0);

    IENGIN = 0;
    RUNCTL.IFIXUP = 1;
    DATSET.IPERD = 52;
    DATSET.NOB = 100;  // 1 whole year, at least 1.5 years of weeks
    decide_season_scheme();
    EXPECT_EQ(SEASDUM.NSEAS, 1);
    EXPECT_EQ(RUNCTL.ISPULS, 0);
    EXPECT_EQ(RUNCTL.ITREND, 0);
}

// ---- The calendar regressors of daily data ----

// Holidays for daily series of more than 365 observations, month effects from 37 on. A
// failing generator stops the call: the series it was appending may be half there. Both
// switch the constant on whenever they run; a dated name gets the eleven month effects, and
// the holidays of "ROS01.HLD" when it is there, and the host is told that the inputs carry NF
// future values.
TEST_F(CalendarSetup, DailyDataGetHolidayAndMonthRegressors) {
    // One holiday on 28 May 2012 (day 41057), in the fixed columns of a calendar file.
    const std::string pad27(27, ' ');
    const std::string calendar = pad27 + " 1\n" + pad27 + "HOL" + std::string(22, ' ') + " 1\n" + pad27 +
                                 "41057\n      IAAA       2\n";
    struct Case {
        int32_t nob;
        const char* name;
        bool holidays;                // "ROS01.HLD" is there
        const char* retained;         // the text of "DATARET.123", when given
        SetupEnd end;
        int32_t ier;
        bool constant;                // a generator switched the constant on
        int32_t series;               // afterwards
    } cases[] = {
        {400, "SALES", true, nullptr, SetupEnd::Model, 0, true, 1},
        {36, "SALES", false, nullptr, SetupEnd::Model, 0, false, 1},
        {400, "__010412", false, nullptr, SetupEnd::Model, 0, true, 12},
        {400, "__010412", true, nullptr, SetupEnd::Model, 0, true, 16},
        // A retained-values file short of the output's block: the first generator that would
        // add series refuses it.
        {400, "__010412", false, "1.0\n", SetupEnd::ErrorExit, 2409, true, 1},
        {400, "__010412", true, "1.0\n", SetupEnd::ErrorExit, 2409, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nob) + c.name + (c.holidays ? " holidays" : ""));
        fresh();
        dataprop[5] = 0;
        FILEDEL("DATARET.123");
        FILEDEL("DATAYOU.123");
        FILEDEL("ROS01.HLD");
        load({{c.name, ramp(c.nob)}}, 7);
        if (c.retained) {
            DATSET.ISNU = 2;
            write_file(file("DATARET.123"), c.retained);
        }
        if (c.holidays) write_file(file("ROS01.HLD"), calendar);
        IMMODEL.ICONST = 0;
        EXPECT_EQ(calendar_and_screening(), c.end);
        EXPECT_EQ(IER, c.ier);
        EXPECT_EQ(IMMODEL.ICONST, c.constant ? 1 : 0);
        EXPECT_EQ(DATSET.NSERIE, c.series);
        EXPECT_EQ(dataprop[5], c.series > 1 ? DATSET.NF : 0);
        if (c.series == 16) {
            EXPECT_EQ(DATSET.SERNAM(1).trim(), "HOL");
            EXPECT_EQ(DATSET.SERNAM(4).trim(), "LONGWEEKEND");
            EXPECT_EQ(DATSET.SERNAM(5).trim(), "MONTH_EFF01");
        }
        if (c.nob > 365 && c.name[0] == '_' && !c.holidays) {
            EXPECT_NE(log().find(" COUNTRY HOLIDAYS FILE NOT FOUND ROS01.HLD"), std::string::npos);
        }
    }
}

// Weekly data get the holidays of the calendar with "USEWHOL.KVP" in the earlier build, where
// daily data get theirs; the host is told that the inputs carry NF future values. The current
// build gives weekly data no holidays.
TEST_F(CalendarSetup, WeeklyHolidaysInTheEarlierBuild) {
    const std::string pad27(27, ' ');
    write_file(file("ROS01.HLD"), pad27 + " 1\n" + pad27 + "HOL" + std::string(22, ' ') + " 1\n" + pad27 +
                                      "41057\n      IAAA       2\n");
    write_file(file("USEWHOL.KVP"), "");
    dataprop[5] = 0;
    load({{"__010812", ramp(120)}}, 52);
    calendar_and_screening();
    EXPECT_EQ(IER, 0);
    const bool added = DATSET.SERNAM(1).trim() == "HOL";
    EXPECT_EQ(added, kEarlierBuild);
    if (kEarlierBuild) {
        EXPECT_EQ(DATSET.ITYPE(1), 3);
        EXPECT_EQ(DATVAL.X(22, 1), 1.0);  // 28 May 2012 is in the 22nd week from 2 January (R)
        EXPECT_EQ(dataprop[5], DATSET.NF);
    }
}

// ---- The input screening ----

// The shares of NOB are products computed in single precision (checked with a C program
// compiled with gcc): 0.12f x 625 rounds to 75 in single precision, while the same constant
// widened to double gives 74.9999983, whose integer part would be 74. The other expected
// values are the integer parts of the exact products.
TEST_F(CalendarSetup, ScreeningCapsTheInterventions) {
    struct Case {
        int32_t nob, nserie, iperd;
        int32_t h, c, maxout;
    } cases[] = {
        {30, 31, 12, 16, 7, 3},     // 30 inputs on 30 observations: int(7.5) = 7
        {30, 31, 7, 16, 6, 3},      // daily: a fifth
        {50, 61, 12, 16, 10, 5},    // min(10, min(39, 16) + 1)
        {150, 131, 12, 16, -30, 0}, // more inputs than intervention room: none, never negative
        {301, 2, 12, 21, 22, 11},
        {400, 2, 12, 28, 29, 14},
        {500, 2, 12, 45, 46, 23},
        {600, 2, 12, 60, 61, 30},
        {625, 2, 12, 75, 76, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nob);
        const ScreeningCaps s = screening_caps(c.nob, c.nserie, c.iperd);
        EXPECT_EQ(s.h, c.h);
        EXPECT_EQ(s.c, c.c);
        EXPECT_EQ(s.maxout, c.maxout);
    }
}

// 30 inputs on 30 observations are screened: the list of every series name is written, the
// screening leaves 20 of them (its report and start model in place), the intervention cap
// follows it, and the lead search is off. "GROUPLST.KVP" ends the call before the list.
TEST_F(CalendarSetup, ManyInputsAreScreened) {
    std::vector<std::pair<std::string, std::vector<double>>> series;
    for (int32_t k = 1; k <= 30; ++k) series.push_back({"IN" + std::to_string(k), ramp(30, k)});
    series.push_back({"SALES", ramp(30)});
    const auto screened = [&] {
        fresh();
        load(series);
        KS = 25;
        RUNCTL.MAXLED = 2;
    };
    screened();
    EXPECT_EQ(calendar_and_screening(), SetupEnd::Model);
    EXPECT_EQ(RUNCTL.MAXOUT, 3);
    EXPECT_EQ(RUNCTL.MAXLED, 0);
    EXPECT_EQ(DETDONE, 1);
    const std::vector<std::string> list = file_lines(file("KITCHSNK.LST"));
    ASSERT_EQ(list.size(), 31u);
    EXPECT_EQ(list.front().substr(0, 22), "IN1                   ");
    EXPECT_EQ(list.back().substr(0, 22), "SALES                 ");
    EXPECT_EQ(DATSET.NSERIE, 21);
    EXPECT_EQ(DATSET.SERNAM(21).trim(), "SALES");
    EXPECT_TRUE(std::filesystem::exists(file("KITCSNK2.TXT")));
    EXPECT_TRUE(std::filesystem::exists(file("STARTMOD.123")));

    // With SIMSIMP no list; with retained values neither list nor screening stop.
    std::remove(file("KITCHSNK.LST").c_str());
    std::remove(file("STARTMOD.123").c_str());
    screened();
    ITRIGGER(SW_SIMSIMP) = 1;
    EXPECT_EQ(calendar_and_screening(), SetupEnd::Model);
    EXPECT_FALSE(std::filesystem::exists(file("KITCHSNK.LST")));

    std::remove(file("STARTMOD.123").c_str());
    screened();
    write_file(file("GROUPLST.KVP"), "1\n");
    EXPECT_EQ(calendar_and_screening(), SetupEnd::ErrorExit);
    EXPECT_EQ(IER, 0);
    EXPECT_FALSE(std::filesystem::exists(file("KITCHSNK.LST")));
}

// The supplied future values of the inputs reach the rows after NOB during the set-up, before
// the screening and the modelling that use them.
TEST_F(CalendarSetup, FutureValuesOfTheInputsAreLoaded) {
    load({{"PRICE", ramp(40, 5.0)}, {"SALES", ramp(40)}});
    DATSET.ITYPE(1) = 1;
    DATSET.IWNU = 6;
    FUTVAL.IWNU0 = 6;
    write_file(file("DATAYOU.123"), "PRICE\n 1.5\n 2.5\n 3.5\n 4.5\n 5.5\n 6.5\n");
    calendar_and_screening();
    EXPECT_EQ(IER, 0);
    for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(DATVAL.X(40 + i, 1), 0.5 + i) << "row " << 40 + i;
}

// ---- Dead series and the start value of the constant ----

TEST_F(CalendarSetup, DeadSeriesRuleAndConstantStartValue) {
    struct Case {
        const char* what;
        std::vector<double> y;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<int32_t> switches;
        int32_t swiss;
        int16_t window;
        int32_t itrend, notrend, ispuls;
    };
    std::vector<double> trailing(100, 0.0);  // 60 values, then 40 zeros
    for (int32_t t = 0; t < 60; ++t) trailing[t] = 5.0 + t;
    std::vector<double> early(100, 0.0);  // the last non-zero value at t = 10
    for (int32_t t = 0; t < 10; ++t) early[t] = 3.0 + t;
    const std::vector<Case> cases = {
        {"moving series", ramp(100), {}, {}, 0, 20, 1, 0, 1},
        {"40 trailing zeros, window 20", trailing, {}, {}, 0, 20, 0, 1, 1},
        {"window 50 from DEADCUST.KVP", trailing, {{"DEADCUST.KVP", "50\n"}}, {SW_DEADCUST}, 0, 50, 1, 0, 1},
        {"DEADCUST.KVP without its switch", trailing, {{"DEADCUST.KVP", "50\n"}}, {}, 0, 20, 0, 1, 1},
        {"window DEADCUST.KVP cannot hold", trailing, {{"DEADCUST.KVP", "40000\n"}}, {SW_DEADCUST}, 0, 20, 0, 1, 1},
        {"SWISS.KVP", trailing, {}, {}, 1, 10000, 1, 0, 1},
        {"last value early", early, {}, {}, 0, 20, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        for (const auto& [name, text] : c.files) write_file(file(name), text);
        for (int32_t j : c.switches) ITRIGGER(j) = 1;
        ISWISS = c.swiss;
        load({{"SALES", c.y}});
        EXPECT_EQ(calendar_and_screening(), SetupEnd::Model);
        EXPECT_EQ(DEADWIN, c.window);
        EXPECT_EQ(RUNCTL.ITREND, c.itrend);
        EXPECT_EQ(ITRIGGER(SW_NOTREND), c.notrend);
        EXPECT_EQ(RUNCTL.ISPULS, c.ispuls);
        // The start value of the constant: the mean of the changes.
        EXPECT_NEAR(IMMODEL.CONVAL, (c.y.back() - c.y.front()) / 99.0, 1e-12);
        for (const auto& [name, text] : c.files) std::remove(file(name).c_str());
    }
}

// A value too large to be summed stops the call with error 28.
TEST_F(CalendarSetup, HugeValueStopsTheCall) {
    load({{"SALES", ramp(60)}});
    DATVAL.X(31, 1) = 2e100;
    EXPECT_EQ(calendar_and_screening(), SetupEnd::ErrorExit);
    EXPECT_EQ(IER, 28);
}

// ---- The predefined seasonal-dummy model ----

TEST_F(CalendarSetup, PredefinedSeasonalModelForShortSeries) {
    struct Case {
        const char* what;
        int32_t p, n;
        std::vector<int32_t> switches;
        int32_t code, predef;
        int32_t nomod, allowmod, stepupde;
    } cases[] = {
        {"monthly 30 with USEDUM11", 12, 30, {SW_USEDUM11}, 11, 1, 0, 1, 0},
        {"monthly 60 with USEDUM11", 12, 60, {SW_USEDUM11}, 0, 0, 0, 0, 0},
        {"monthly 30 without USEDUM11", 12, 30, {}, 0, 0, 0, 1, 0},
        {"monthly 30, NOFIXED", 12, 30, {SW_USEDUM11, SW_NOFIXED}, 0, 0, 0, 1, 0},
        {"quarterly 40", 4, 40, {}, 11, 1, 0, 1, 1},
        {"quarterly 40, NOMOD", 4, 40, {SW_NOMOD}, 11, 1, 1, 0, 0},
        {"annual 30", 1, 30, {}, 0, 0, 0, 0, 0},
        {"weekly 56", 52, 56, {}, 0, 0, 0, 0, 0},  // 56 / 52 is one whole year
        {"weekly 120", 52, 120, {}, 11, 1, 0, 1, 1},
        {"weekly 120, NOWEEKLY", 52, 120, {SW_NOWEEKLY}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        for (int32_t j : c.switches) ITRIGGER(j) = 1;
        load({{"SALES", ramp(c.n)}}, c.p);
        EXPECT_EQ(calendar_and_screening(), SetupEnd::Model);
        EXPECT_EQ(objectives[0], c.code);
        EXPECT_EQ(PREDEF, c.predef);
        if (c.predef == 1) {
            EXPECT_EQ(METHOD, 11);
        }
        EXPECT_EQ(ITRIGGER(SW_NOMOD), c.nomod);
        EXPECT_EQ(ITRIGGER(SW_ALLOWMOD), c.allowmod);
        EXPECT_EQ(ITRIGGER(SW_STEPUPDE), c.stepupde);
        objectives[0] = 0;
    }
}

// A predefined model that cannot be prepared is forgiven: the run goes on without it. Here
// the seasonal fixed-effect model finds 17 monthly values left once the 13 leading zeros are
// dropped, fewer than one and a half seasons.
TEST_F(CalendarSetup, FailedPreparationOfThePredefinedModelIsForgiven) {
    ITRIGGER(SW_USEDUM11) = 1;
    std::vector<double> y(13, 0.0);
    for (double v : ramp(17)) y.push_back(v);
    load({{"SALES", y}});
    EXPECT_EQ(calendar_and_screening(), SetupEnd::Model);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(PREDEF, 0);
    EXPECT_EQ(DATSET.NOB, 17);
    EXPECT_FALSE(std::filesystem::exists(file("STARTMOD.123")));
}

// ---- The all-zero output ----

TEST_F(CalendarSetup, AllZeroOutputIsModelledAloneAsAConstant) {
    load({{"PRICE", ramp(50)}, {"SALES", std::vector<double>(50, 0.0)}});
    write_file(file("DATAYOU.123"), "");
    write_file(file("DATARET.123"), "");
    RUNCTL.IVARCH = RUNCTL.IVARCH2 = 1;
    RUNCTL.IDEFRUN = 1;
    EXPECT_EQ(calendar_and_screening(), SetupEnd::Model);
    EXPECT_EQ(DATSET.NSERIE, 1);
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "SALES");
    EXPECT_EQ(DATVAL.X(50, 1), 0.0);
    EXPECT_FALSE(std::filesystem::exists(file("DATAYOU.123")));
    EXPECT_FALSE(std::filesystem::exists(file("DATARET.123")));
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_EQ(IMMODEL.CONVAL, 0.0);
    EXPECT_EQ(RUNCTL.ITFID, 0);
    EXPECT_EQ(RUNCTL.IEST, 1);
    EXPECT_EQ(RUNCTL.IDEFRUN, 0);
    EXPECT_EQ(RUNCTL.IVARCH, 0);
    EXPECT_EQ(RUNCTL.ITREND, 0);
    EXPECT_EQ(RUNCTL.MAXLED, 0);
    // The data file now holds the output alone.
    DATSET.NSERIE = 0;
    RDA2(0);
    EXPECT_EQ(DATSET.NSERIE, 1);
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "SALES");
}

// A data file that cannot be written again stops the call: the set-up does not go on with a
// data file that no longer matches the data set.
TEST_F(CalendarSetup, AllZeroOutputWhoseDataFileCannotBeWrittenStops) {
    load({{"PRICE", ramp(50)}, {"SALES", std::vector<double>(50, 0.0)}});
    std::remove(file("FAST.DAT").c_str());
    std::filesystem::create_directory(file("FAST.DAT"));
    write_file(file("FAST.DAT") + "/KEEP", "x");
    EXPECT_EQ(calendar_and_screening(), SetupEnd::ErrorExit);
    EXPECT_NE(IER, 0);
}

// ---- The future values of causal inputs ----

TEST_F(CalendarSetup, FutureValuesFileIsCheckedForCausalInputs) {
    struct Case {
        const char* what;
        std::string text;
        int32_t type;
        int32_t engine;
        SetupEnd end;
    } cases[] = {
        {"three values", "PRICE\n1.5\n2.5\n3.5\n", 1, 0, SetupEnd::Model},
        {"two values", "PRICE\n1.5\n2.5\n", 1, 0, SetupEnd::ErrorExit},
        {"no value", "PRICE\n", 1, 0, SetupEnd::ErrorExit},
        {"a value that is no number", "PRICE\n1.5\nmany\n3.5\n", 1, 0, SetupEnd::ErrorExit},
        {"stochastic input: not read", "PRICE\n", 0, 0, SetupEnd::Model},
        {"with a settings file: not read", "PRICE\n", 1, 1, SetupEnd::Model},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        load({{"PRICE", ramp(40, 5.0)}, {"SALES", ramp(40)}});
        DATSET.ITYPE(1) = c.type;
        DATSET.IWNU = 3;
        FUTVAL.NEXTRA = 2;
        IENGIN = c.engine;
        write_file(file("DATAYOU.123"), c.text);
        EXPECT_EQ(calendar_and_screening(), c.end);
        if (c.end == SetupEnd::ErrorExit) {
            EXPECT_EQ(IER, 2218);
            EXPECT_EQ(FUTVAL.NEXTRA, 0);
            MAKEBJ1C();
            FChar<81> row;
            ASSERT_TRUE(msg_lookup(2218, row));
            EXPECT_NE(row.str().find("PROBLEMS WITH DATAYOU.123 (B)"), std::string_view::npos);
        } else {
            EXPECT_EQ(WFNAME(3).trim(), "DATAYOU.123");
        }
        objectives[0] = 0;
    }
}

// ---- The seasonality search ----

TEST_F(CalendarSetup, SeasonalitySearchRange) {
    struct Case {
        const char* text;
        int32_t nob;
        bool ok;
        int32_t first, last;
    } cases[] = {
        {"2 100\n", 80, true, 2, 40},
        {"2 100\n", 200, true, 2, 60},
        {"3\n7\n", 200, true, 3, 7},
        {"7 3\n", 200, false, 0, 0},
        {"0 12\n", 200, false, 0, 0},
        {"x y\n", 200, false, 0, 0},
        {nullptr, 200, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "no file");
        std::remove(file("UCM.KVP").c_str());
        if (c.text) write_file(file("UCM.KVP"), c.text);
        DATSET.NOB = c.nob;
        int32_t first = -1, last = -1;
        EXPECT_EQ(seasonality_search_range(first, last), c.ok);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(IER, 0);
    }
}

// After the search the run identifies with the periodicity it had or found and no fixed
// effects. Trials that fail (here every one) count as no fit, and their errors do not outlive
// them: the periodicity stays and the search itself has not failed. The user's stop file ends
// the search as failed, and the periodicity the data came with is kept.
TEST_F(CalendarSetup, SeasonalitySearchSettingsAndFailure) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "user stop" : "every trial fails");
        fresh();
        load({{"SALES", ramp(80)}}, 1);
        write_file(file("UCM.KVP"), "2 5\n");
        ITRIGGER(SW_UCM) = 1;
        RUNCTL.IDEFRUN = 0;
        // A directory in place of the trials' forecast file makes every trial fail.
        if (stop) write_file(file("KILLFREE.KVP"), "");
        else std::filesystem::create_directory(file("QB50PRO.123"));
        EXPECT_EQ(calendar_and_screening(), SetupEnd::Model);
        EXPECT_FALSE(FCTABLE.FINAL_RUN) << "a later run inherits the trials' mark of the final forecast file";
        std::filesystem::remove(file("QB50PRO.123"));
        std::remove(file("KILLFREE.KVP").c_str());
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(DATSET.IPERD, 1);
        EXPECT_EQ(DATSET.NOB, 80);
        EXPECT_EQ(ITRIGGER(SW_UCM), 0);
        EXPECT_EQ(RUNCTL.ITFID, 1);
        EXPECT_EQ(RUNCTL.IFIXUP, 0);
        EXPECT_EQ(SEASDUM.NSEAS, 0);
        EXPECT_EQ(RUNCTL.IDEFRUN, 1);
        EXPECT_EQ(log().find("SEASONALITY SEARCH FAILED") != std::string::npos, stop);
        if (!stop) {
            const std::string report = read_file(file("FINDSEAS.HTM"));
            EXPECT_EQ(testing::count_of(report, " TRIAL SEASON "), 4);
            EXPECT_EQ(testing::count_of(report, " NO IMPROVEMENT "), 4);
            EXPECT_NE(report.find(" THE DATA APPEARS TO HAVE A SEASONALITY OF    1"), std::string::npos);
        }
    }
}

// ---- Whole calls ----

class CalendarCall : public testing::CallTest {};

// The settings this phase leaves after a whole call (stopped right after it, before the
// modelling sets its own constant): a plain monthly series has no seasonal dummies and the
// mean of its changes as the start value of the constant; a short monthly series gets twelve
// monthly dummies; a quarterly series of ten years becomes the predefined seasonal-dummy
// model, which the run's method code shows (the stopped call gives the host back the code it
// passed); an annual series has neither.
TEST_F(CalendarCall, SettingsAfterTheSetUpPhase) {
    struct Case {
        const char* what;
        int16_t period, nob;
        int16_t code;
        int32_t nseas, l1;
    } cases[] = {
        {"monthly 144", 12, 144, 0, 0, 0},
        {"monthly 40", 12, 40, 0, 1, 12},
        {"quarterly 40", 4, 40, 11, 0, 0},
        {"annual 30", 1, 30, 0, 0, 0},
    };
    const std::vector<double> y = testing::read_airline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::HostCall h;
        h.dataprop[1] = c.period;
        h.dataprop[4] = c.nob;
        for (int t = 0; t < c.nob; ++t) h.histdata[t] = y[t];
        // The call stops at the generator after the fixed-effect inputs, the week-in-month
        // inputs, reached because the switch "2SEASON.KVP" asks for the fixed effects (it changes none of the settings
        // looked at here), or, for the predefined model and its start model, at the
        // reconciliation of the stored model with the data.
        write_file(work.file("2SEASON.KVP"), "");
        testing_hooks::set_injected_error("WEEKINMO", 99);
        testing_hooks::set_injected_error("NAMECHEK", 99);
        EXPECT_EQ(h.call(), 99);
        testing_hooks::clear_injected_faults();
        EXPECT_EQ(METHOD, c.code);
        EXPECT_EQ(h.objectives[0], 0);
        EXPECT_EQ(PREDEF, c.code == 11 ? 1 : 0);
        EXPECT_EQ(SEASDUM.NSEAS, c.nseas);
        EXPECT_EQ(SEASDUM.L1, c.l1);
        if (c.nob == 144) {
            EXPECT_NEAR(IMMODEL.CONVAL, (y[143] - y[0]) / 143.0, 1e-12);
        }
    }
}

// A failing short-series rule (a preset-model code file holding no number) is reported at
// once and the call leaves through the common exit, without the error exit's checkpoint.
TEST_F(CalendarCall, FailedShortSeriesRuleEndsTheCallWithoutTheErrorExit) {
    testing::write_file(work.file("CURRENT.INP"), "TITLE\n");
    testing::write_file(work.file("ZANTHORP.KVP"), "ELEVEN\n");
    testing::HostCall h;
    // Two level changes only: the rule runs whether or not the intermittent setting is on.
    h.dataprop[4] = 30;
    for (int t = 0; t < 30; ++t) h.histdata[t] = t < 10 ? 100.0 : t < 20 ? 105.0 : 110.0;
    EXPECT_EQ(h.call(), ERR_PRESET_CODE);
    EXPECT_TRUE(exists("MONDAY.030"));
    EXPECT_FALSE(exists("MONDAY.070"));
    EXPECT_TRUE(exists("MONDAY.090"));
}

}  // namespace
}  // namespace qbx
