// The critical-value alerts: the one-sided limit of a forecast period against the host's
// critical value, without simulation (the request file read, answered and deleted) and with
// it (a simulated limit, the request file kept); the record of the first crossing in
// "EXCEED.CSV" and the date of its period.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "forecast/critical_value.h"
#include "foundation/build_flavour.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "test_support.h"

namespace qbx {
namespace {

// The one-sided normal quantiles of the confidences 95, 90 and 99 percent (0.97, 0.95 and
// 0.99), from R 4.2: print(qnorm(c(0.97, 0.95, 0.99)), digits = 15).
constexpr double Z97 = 1.88079360815125;
constexpr double Z95 = 1.64485362695147;
constexpr double Z99 = 2.32634787404084;
// The engine's normal quantile comes from a rational approximation of erfc good to about
// 1.2e-5 here; with sd = 10 a limit agrees to 2e-4.
constexpr double LIMIT_TOL = 2e-4;

std::string padded(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

class CriticalValueTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        DATSET.NSERIE = 2;
        DATSET.SERNAM(1) = "PRICE";
        DATSET.SERNAM(2) = "SALES_EAST_REGION_X";
        DATSET.CURNAM = "SALES_EAST_REGION_X";
        DATSET.NOB = 24;
        DATSET.IPERD = 12;
        DATSET.IYEAR0 = 2020;
        DATSET.IPER0 = 1;
        IDAY0 = -1;
        request(95, "110");
    }
    // A fresh request: the file, the switch on, a blank report line, no alert file.
    void request(int p, const std::string& v) {
        testing::write_file(file("LIMITVAL.KVP"), std::to_string(p) + "\n" + v + "\n");
        std::remove(file("EXCEED.CSV").c_str());
        ITRIGGER(SW_LIMITVAL) = 1;
        RPTPAGE.LINE.blank();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    std::vector<std::string> alerts() const { return testing::file_lines(file("EXCEED.CSV")); }
    std::string mark() const { return std::string(RPTPAGE.LINE.sub(45, 46)); }
    // The limit of a crossing record: columns 31-53 (the commas stand in columns 30 and 54).
    static double limit_of(const std::string& rec) { return std::stod(rec.substr(30, 23)); }
};

TEST_F(CriticalValueTest, NormalTheoryLimitAgainstTheCriticalValue) {
    // F and U with z = 1.96 give sd = 10 throughout; the one-sided limit is F +- zc sd.
    struct Case {
        const char* what;
        int p;
        const char* v;
        double F;
        bool crossed;
        double L;  // the limit recorded at a crossing
    } cases[] = {
        {"upper limit 118.81 stays below 120", 95, "120", 100.0, false, 0.0},
        {"upper limit 118.81 rises above 110", 95, "110", 100.0, true, 100.0 + 10.0 * Z97},
        {"90 percent takes the 0.95 quantile", 90, "110", 100.0, true, 100.0 + 10.0 * Z95},
        {"99 percent takes the 0.99 quantile", 99, "110", 100.0, true, 100.0 + 10.0 * Z99},
        {"v 0: lower limit below zero", 95, "0", 10.0, true, 10.0 - 10.0 * Z97},
        {"v 0: lower limit above zero", 95, "0", 30.0, false, 0.0},
        {"v -50: lower limit below 50", 95, "-50", 60.0, true, 60.0 - 10.0 * Z97},
        {"v -50: lower limit above 50", 95, "-50", 70.0, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        request(c.p, c.v);
        LIM(c.F, c.F + 19.6, 25, 0, 1.96);
        if (c.crossed) {
            const std::vector<std::string> l = alerts();
            ASSERT_EQ(l.size(), 3u);
            EXPECT_NEAR(limit_of(l[2]), c.L, LIMIT_TOL);
            EXPECT_EQ(std::stod(l[2].substr(54, 25)), std::stod(c.v));
            EXPECT_EQ(mark(), "**");
            EXPECT_FALSE(exists("LIMITVAL.KVP"));
            EXPECT_EQ(ITRIGGER(SW_LIMITVAL), 0);
        } else {
            EXPECT_FALSE(exists("EXCEED.CSV"));
            EXPECT_EQ(mark(), "  ");
            EXPECT_EQ(testing::read_file(file("LIMITVAL.KVP")), std::to_string(c.p) + "\n" + c.v + "\n");
            EXPECT_EQ(ITRIGGER(SW_LIMITVAL), 1);
        }
    }
}

TEST_F(CriticalValueTest, OnlyTheFirstCrossingIsRecordedWithItsPeriodAndDate) {
    // Three leading observations were dropped: the saved calendar starts at April 2020 with
    // observation 4 as delivered. Forecast period j is delivered observation 24 + j + 3.
    NDROPD = 3;
    PROP0(1) = 12;
    PROP0(2) = 2020;
    PROP0(3) = 4;
    LIM(90.0, 109.6, 25, 3, 1.96);   // 108.81: no crossing
    LIM(100.0, 119.6, 26, 3, 1.96);  // 118.81: crossing
    LIM(200.0, 219.6, 27, 3, 1.96);  // not tested any more
    const std::vector<std::string> l = alerts();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], std::string(19, ' ') + "95% FORECAST VERSUS CRITICAL VALUE" + std::string(47, ' '));
    EXPECT_EQ(l[1], padded("   NAME       ,PERIOD  , DATE,            FORECAST,                CRITICAL VALUE", 100));
    // Delivered observation 29 is the 26th of the saved calendar: May 2022.
    EXPECT_EQ(l[2].substr(0, 30), "SALES_EAST_REG,  29 ,2022/  5,");
    EXPECT_NEAR(limit_of(l[2]), 100.0 + 10.0 * Z97, LIMIT_TOL);
    EXPECT_EQ(l[2].substr(53, 26), ",           110.0000000000");
    EXPECT_EQ(l[2].substr(79), std::string(20, ' ') + "+");
    EXPECT_EQ(l[2].size(), 100u);

    // A later request appends its record under the first title, which keeps its percentage.
    testing::write_file(file("LIMITVAL.KVP"), "90\n110\n");
    ITRIGGER(SW_LIMITVAL) = 1;
    LIM(100.0, 119.6, 25, 3, 1.96);
    const std::vector<std::string> more = alerts();
    ASSERT_EQ(more.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(more.begin(), more.begin() + 3), l);
    EXPECT_EQ(more[3].substr(15, 14), "  28 ,2022/  4");
    EXPECT_NEAR(limit_of(more[3]), 100.0 + 10.0 * Z95, LIMIT_TOL);
}

TEST_F(CriticalValueTest, NoTestWithoutAUsableRequestOrLimits) {
    struct Case {
        const char* what;
        const char* content;  // "LIMITVAL.KVP"; nullptr: none
        double z;
        int switch_after;
    } cases[] = {
        {"no limits at confidence 0", "95\n110\n", 0.0, 1},
        {"a percentage that is no number", "NINETY-FIVE\n110\n", 1.96, 0},
        {"no critical value", "95\n", 1.96, 0},
        {"a critical value that is no number", "95\nHIGH\n", 1.96, 0},
        {"a percentage of 100", "100\n110\n", 1.96, 0},
        {"a percentage of 0", "0\n110\n", 1.96, 0},
        {"no request file", nullptr, 1.96, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(file("LIMITVAL.KVP").c_str());
        if (c.content) testing::write_file(file("LIMITVAL.KVP"), c.content);
        ITRIGGER(SW_LIMITVAL) = 1;
        RPTPAGE.LINE.blank();
        LIM(100.0, 119.6, 25, 0, c.z);
        EXPECT_FALSE(exists("EXCEED.CSV"));
        EXPECT_EQ(mark(), "  ");
        EXPECT_EQ(ITRIGGER(SW_LIMITVAL), c.switch_after);
        if (c.content)
            EXPECT_EQ(testing::read_file(file("LIMITVAL.KVP")), c.content);
        else
            EXPECT_FALSE(exists("LIMITVAL.KVP"));
    }
    // With the switch off nothing is read or tested.
    ITRIGGER(SW_LIMITVAL) = 0;
    testing::write_file(file("LIMITVAL.KVP"), "95\n1\n");
    LIM(100.0, 119.6, 25, 0, 1.96);
    EXPECT_FALSE(exists("EXCEED.CSV"));
}

TEST_F(CriticalValueTest, SimulatedLimitAgainstTheCriticalValue) {
    struct Case {
        double L, V;
        bool crossed;
    } cases[] = {
        {120.5, 120.0, true}, {119.5, 120.0, false}, {-0.5, 0.0, true},
        {0.5, 0.0, false},    {49.5, -50.0, true},   {50.5, -50.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.L) + " against " + std::to_string(c.V));
        request(95, "110");
        double v = c.V;
        LIM1(0.0, c.L, 95, v, 25, 2);
        EXPECT_TRUE(exists("LIMITVAL.KVP"));  // the simulated road keeps the request file
        if (c.crossed) {
            EXPECT_EQ(v, 1e100);
            EXPECT_EQ(ITRIGGER(SW_LIMITVAL), 0);
            EXPECT_EQ(mark(), "**");
            const std::vector<std::string> l = alerts();
            ASSERT_EQ(l.size(), 3u);
            EXPECT_EQ(l[2].substr(15, 4), "  27");
            EXPECT_NEAR(limit_of(l[2]), c.L, 1e-9);
            EXPECT_EQ(std::stod(l[2].substr(54, 25)), c.V);
        } else {
            EXPECT_EQ(v, c.V);
            EXPECT_EQ(ITRIGGER(SW_LIMITVAL), 1);
            EXPECT_EQ(mark(), "  ");
            EXPECT_FALSE(exists("EXCEED.CSV"));
        }
    }
    // The switch off: no test.
    request(95, "110");
    ITRIGGER(SW_LIMITVAL) = 0;
    double v = 0.0;
    LIM1(0.0, -5.0, 95, v, 25, 0);
    EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(exists("EXCEED.CSV"));
}

TEST_F(CriticalValueTest, IntermittentDemandSeriesEndsTheTestWithoutARecord) {
    DATSET.SERNAM(1) = "INTERVAL";
    LIM(100.0, 119.6, 25, 0, 1.96);
    EXPECT_EQ(mark(), "**");
    EXPECT_EQ(ITRIGGER(SW_LIMITVAL), 0);
    EXPECT_FALSE(exists("LIMITVAL.KVP"));
    EXPECT_FALSE(exists("EXCEED.CSV"));
}

// The crossing record switches the request off in the current build; the earlier build's
// leaves the switch as it found it.
TEST_F(CriticalValueTest, CrossingRecordAndTheRequestSwitchByBuild) {
    struct Case {
        bool earlier;
        int32_t switch_after;
    } cases[] = {{false, 0}, {true, 1}};
    for (const Case& c : cases) {
        if (c.earlier != kEarlierBuild) continue;
        ITRIGGER(SW_LIMITVAL) = 1;
        FChar<8> date;
        date = "2022/  1";
        EXCEED(DATSET.CURNAM, 118.8, 110.0, 25, date, 95);
        EXPECT_EQ(ITRIGGER(SW_LIMITVAL), c.switch_after);
        ASSERT_EQ(alerts().size(), 3u);
        EXPECT_EQ(alerts()[2].substr(15, 14), "  25 ,2022/  1");
    }
}

TEST_F(CriticalValueTest, DateOfAPeriod) {
    struct Case {
        const char* what;
        int32_t iday0, perd, year0, per0, ndropd, period;
        const char* date;
    } cases[] = {
        // Day serial 42736 is 1 January 2017 (serial 2 is 1 January 1900).
        {"daily from 1 January 2017", 42735, 7, 2017, 1, 0, 25, "01/25/17"},
        {"daily across a year end", 42735, 7, 2017, 1, 0, 366, "01/01/18"},
        {"monthly, dropped observations counted", -1, 12, 2020, 4, 3, 13, "2021/  1"},
        {"quarterly", -1, 4, 2019, 3, 0, 3, "2020/  1"},
        {"annual", -1, 1, 1990, 0, 0, 5, "1994    "},
        {"no calendar", -1, 0, 0, 0, 0, 5, "        "},
        {"a year beyond four digits", -1, 1, 9999, 0, 0, 2, "        "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IDAY0 = c.iday0;
        NDROPD = c.ndropd;
        PROP0(1) = c.perd;
        PROP0(2) = c.year0;
        PROP0(3) = c.per0;
        DATSET.IPERD = 0;
        EXPECT_EQ(std::string(period_date(c.period).str()), c.date);
    }
}

}  // namespace
}  // namespace qbx
