// The intervention maps: the header and row layout of the six maps column by column, rows
// appended across series, the cells after a break trim, the variance-change map, the ranked
// list under its two switches (and none without them), the last-pulse record with its
// confidence, an event beyond the map's width, and the calls that write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "report/intervention_maps.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;

const char* const MAPS[] = {"PULSERPT.CSV", "LEVELRPT.CSV", "TRENDRPT.CSV",
                            "SEASPULS.CSV", "PARCHRPT.CSV", "VARCHRPT.CSV"};

struct Event {
    std::string name;  // "I~P00003" ...
    double effect;
    double se = 1.0;
};

// Cell of observation position c (from 1) of a map row: columns 41 + 2(c - 1) and the next.
std::string cell(const std::string& row, int c) { return row.substr(40 + 2 * (c - 1), 2); }

class InterventionMaps : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        CHOWRES.IBREAK = 1;
        MODE = 0;
        RUNCTL.INTERM = 0;
    }
    // Output series NAME of NOB observations (value 100 + t at t) with the intervention inputs
    // EVENTS, each with one coefficient, and a constant.
    void series(const std::string& name, int32_t nob, const std::vector<Event>& events) {
        DatsetRecord& d = DATSET;
        IMMODEL.reset();
        d.NSERIE = static_cast<int32_t>(events.size()) + 1;
        d.NOB = nob;
        d.NOBIMP = nob;
        d.CURNAM = name;
        d.SERNAM(d.NSERIE) = name;
        IMMODEL.ICONST = 1;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const int32_t k = static_cast<int32_t>(i) + 1;
            d.SERNAM(k) = events[i].name;
            testing::append_factor(IMMODEL, k, 2, {{0, events[i].effect, events[i].se}});
        }
        for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, d.NSERIE) = 100.0 + t;
    }
    std::vector<std::string> lines(const std::string& f) const { return file_lines(file(f)); }
    bool exists(const std::string& f) const { return std::filesystem::exists(file(f)); }
};

// Every map is created with its header; rows only where a kind has events, appended series
// after series: two pulses, then one.
TEST_F(InterventionMaps, HeadersAndRowsAcrossSeries) {
    series("FIRSTSERIESNAMELONG", 30, {{"I~P00003", 5.0}, {"I~P00012", -4.0}});
    THREECSV();
    series("SECOND", 30, {{"I~P00030", 2.0}});
    THREECSV();

    for (const char* m : MAPS) {
        SCOPED_TRACE(m);
        const std::vector<std::string> l = lines(m);
        ASSERT_GE(l.size(), 1u);
        const std::string& h = l[0];
        ASSERT_EQ(h.size(), 3600u);
        const bool variance = std::string(m) == "VARCHRPT.CSV";
        EXPECT_EQ(h.substr(0, 40), variance ? "SERIES        ,  #  ,                   "
                                            : "SERIES        ,  #  ,  NOB,             ");
        EXPECT_EQ(h.substr(40, 40), "1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9,0,");
        EXPECT_EQ(h.substr(2320, 40), "1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9,0,");
        EXPECT_EQ(h.find_first_not_of(' ', 2360), std::string::npos) << "blank after column 2360";
        EXPECT_EQ(l.size(), std::string(m) == "PULSERPT.CSV" ? 3u : 1u);
    }
    const std::vector<std::string> p = lines("PULSERPT.CSV");
    const std::string& r1 = p[1];
    ASSERT_EQ(r1.size(), 3600u);
    EXPECT_EQ(r1.substr(0, 40), "FIRSTSERIESNAM,  2  ,   30,             ");
    for (int c = 1; c <= 30; ++c) EXPECT_EQ(cell(r1, c), c == 3 || c == 12 ? "1," : " ,") << c;
    EXPECT_EQ(r1.find_first_not_of(' ', 100), std::string::npos) << "no cell after observation 30";
    EXPECT_EQ(p[2].substr(0, 27), "SECOND        ,  1  ,   30,");
    EXPECT_EQ(cell(p[2], 30), "1,");
    EXPECT_EQ(cell(p[2], 29), " ,");
    EXPECT_FALSE(exists("NUMBINT.TXT")) << "no ranked list without its switches";
    EXPECT_FALSE(exists("LASTPULS.RPT"));
}

// After a break at 5 the intervention maps put four cells of the trimmed observations first;
// the break map shows the break itself, with the break in the count column; with the variance
// test's weights, the variance map shows each change (counted from the break) and leaves the
// count column blank as its header does.
TEST_F(InterventionMaps, BreakAndVarianceChanges) {
    series("BROKEN", 26, {{"I~L00003", 5.0}});
    DATSET.NOBIMP = 30;
    CHOWRES.IBREAK = 5;
    TSAYRES.GLSFLAG = 1;
    TSAYRES.NVCHG = 2;
    TSAYRES.IVCHG(1) = 10;
    TSAYRES.IVCHG(2) = -20;
    THREECSV();

    const std::string level = lines("LEVELRPT.CSV").at(1);
    EXPECT_EQ(level.substr(0, 27), "BROKEN        ,  1  ,   26,");
    for (int c = 1; c <= 30; ++c) EXPECT_EQ(cell(level, c), c == 7 ? "1," : " ,") << c;
    EXPECT_EQ(level.find_first_not_of(' ', 100), std::string::npos);

    const std::string brk = lines("PARCHRPT.CSV").at(1);
    EXPECT_EQ(brk.substr(0, 27), "BROKEN        ,  1  ,    5,");
    for (int c = 1; c <= 30; ++c) EXPECT_EQ(cell(brk, c), c == 5 ? "1," : " ,") << c;

    const std::string var = lines("VARCHRPT.CSV").at(1);
    EXPECT_EQ(var.substr(0, 40), "BROKEN        ,  2  ,                   ");
    for (int c = 1; c <= 30; ++c) EXPECT_EQ(cell(var, c), c == 14 || c == 24 ? "1," : " ,") << c;
    EXPECT_EQ(lines("PULSERPT.CSV").size(), 1u);
}

// No break (IBREAK 1) and no weights: the break and variance maps get their header only.
TEST_F(InterventionMaps, NoBreakNoRow) {
    series("PLAIN", 30, {});
    DATSET.NOBIMP = 31;  // a dropped observation does not make a break
    TSAYRES.NVCHG = 2;   // changes found, but the model is not weighted
    THREECSV();
    for (const char* m : MAPS) EXPECT_EQ(lines(m).size(), 1u) << m;
}

// The ranked list: the cap keeps the largest keys (F16.0), largest first, and a second series
// merges into the list; MININT drops small effects from the maps and the list and ranks level
// shifts instead.
TEST_F(InterventionMaps, RankedList) {
    ITRIGGER(SW_NUMBINT) = 1;
    testing::write_file(file("NUMBINT.KVP"), "2\n");
    series("ONE", 30, {{"I~P00003", 1.5}, {"I~P00010", -4.2}, {"I~P00020", 2.8}});
    THREECSV();
    const std::vector<std::string> first = lines("NUMBINT.TXT");
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(std::stoi(first[0]), 2);
    EXPECT_EQ(first[1], "I~P00010              ,              4.,           110.0000");
    EXPECT_EQ(first[2], "I~P00020              ,              3.,           120.0000");
    EXPECT_EQ(first[1].size(), 59u);
    EXPECT_EQ(testing::read_file(file("NUMBINT.CSV")), testing::read_file(file("NUMBINT.TXT")));

    series("TWO", 30, {{"I~P00007", 9.0}});
    THREECSV();
    const std::vector<std::string> merged = lines("NUMBINT.TXT");
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(std::stoi(merged[0]), 2);
    EXPECT_EQ(merged[1].substr(0, 39), "I~P00007              ,              9.");
    EXPECT_EQ(merged[2].substr(0, 39), "I~P00010              ,              4.");
    EXPECT_EQ(testing::read_file(file("NUMBINT.CSV")), testing::read_file(file("NUMBINT.TXT")));
    EXPECT_FALSE(exists("MININT.CSV"));
}

TEST_F(InterventionMaps, MinimumEffect) {
    ITRIGGER(SW_MININT) = 1;
    testing::write_file(file("MININT.KVP"), "5 5.0\n");
    series("SMALL", 30, {{"I~P00003", 3.0}, {"I~L00015", -7.0}, {"I~L00020", 4.0}});
    THREECSV();
    EXPECT_EQ(lines("PULSERPT.CSV").size(), 1u) << "the small pulse is no event";
    const std::string level = lines("LEVELRPT.CSV").at(1);
    EXPECT_EQ(level.substr(15, 3), "  1");
    EXPECT_EQ(cell(level, 15), "1,");
    EXPECT_EQ(cell(level, 20), " ,");
    const std::vector<std::string> l = lines("MININT.CSV");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(std::stoi(l[0]), 1);
    EXPECT_EQ(l[1].substr(0, 39), "I~L00015              ,              7.");
    EXPECT_FALSE(exists("NUMBINT.CSV"));
}

// A pulse on the last observation as delivered gives one record per call, whatever its size;
// the confidence is 100 (1 - P) with P the upper F(1, NOB - NPMOD) tail of t squared.
// R 4.2: 100 * (1 - pf(9, 1, 27, lower.tail = FALSE)) = 99.42543 (NOB 30; the constant and the
// two pulses make three parameters). Of two pulses there, the first gives the record.
TEST_F(InterventionMaps, LastPulseRecord) {
    struct Case {
        const char* what;
        double effect, se;
        int32_t nob;
        const char* dir;
        const char* confidence;
    } cases[] = {
        {"positive, t = 3", 12.0, 4.0, 30, "\"UP  ", "  99.43"},
        {"negative", -12.0, 4.0, 30, "\"DOWN", "  99.43"},
        {"no standard error", 12.0, 1e-6, 30, "\"UP  ", " 0.0000"},
        {"no degrees of freedom", 12.0, 4.0, 2, "\"UP  ", "     NA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ITRIGGER(SW_LASTPULS) = 1;
        const std::string at = c.nob == 30 ? "I~P00030" : "I~P00002";
        series("LASTONE", c.nob, {{at, c.effect, c.se}, {at, 1.0, 1.0}});
        THREECSV();
        const std::vector<std::string> l = lines("LASTPULS.RPT");
        ASSERT_EQ(l.size(), 2u) << "header and one record for the call";
        EXPECT_EQ(l[0],
                  "\"   NAME       \",\"  NOB\",\"DIR \",\"PROB      \",\"     LAST \",\"  EXPECTED\","
                  "\"DIFFERENCE\",\" PREVIOUS \"");
        EXPECT_EQ(l[0].size(), 96u);
        const std::string& r = l[1];
        ASSERT_EQ(r.size(), 97u);
        const double last = 100.0 + c.nob, prev = 99.0 + c.nob;
        char expect[256];
        std::snprintf(expect, sizeof expect, "\"LASTONE       \",\"%5d\",%s\",\"%s   \",\"%10.3f\",\"%10.3f\",\"%10.3f\",\"%10.3f\" ",
                      c.nob, c.dir, c.confidence, last, last - c.effect, c.effect, prev);
        EXPECT_EQ(r, expect);
        TearDown();
        std::filesystem::remove(file("LASTPULS.RPT"));
    }
}

// The floor of the pulse's standard error (2e-6 for data near 100) goes with the output's
// units: the series x a with the pulse's effect and standard error x a gives the same
// confidence field: 0 below the floor, else for t = 3 with the constant and the one pulse
// (R 4.2: 100 * (1 - pf(9, 1, 28, lower.tail = FALSE)) = 99.43826).
TEST_F(InterventionMaps, LastPulseConfidenceInOtherUnits) {
    for (const double a : {1e-8, 1e8}) {
        for (const double se : {4.0, 1e-6}) {
            SCOPED_TRACE(::testing::Message() << "a " << a << ", se " << se);
            SetUp();
            ITRIGGER(SW_LASTPULS) = 1;
            series("LASTONE", 30, {{"I~P00030", 12.0 * a, se * a}});
            IMMODEL.IM_PWR(1, 1) = IMMODEL.IM_PWR(2, 1) = 1.0;
            for (int32_t t = 1; t <= 30; ++t) DATVAL.X(t, 2) *= a;
            THREECSV();
            const std::vector<std::string> l = lines("LASTPULS.RPT");
            ASSERT_EQ(l.size(), 2u);
            EXPECT_EQ(l[1].substr(33, 7), se > 1.0 ? "  99.44" : " 0.0000");
            TearDown();
            std::filesystem::remove(file("LASTPULS.RPT"));
        }
    }
}

// A pulse before the last observation gives no record; without the switch none either.
TEST_F(InterventionMaps, LastPulseOnlyAtTheEndWithItsSwitch) {
    ITRIGGER(SW_LASTPULS) = 1;
    series("EARLY", 30, {{"I~P00029", 5.0}});
    THREECSV();
    EXPECT_FALSE(exists("LASTPULS.RPT"));
    ITRIGGER(SW_LASTPULS) = 0;
    series("LATE", 30, {{"I~P00030", 5.0}});
    THREECSV();
    EXPECT_FALSE(exists("LASTPULS.RPT"));
}

// Two leading observations dropped before modelling: an event at modelled observation n sits
// in the cell of n + 2, the cells run to the count as delivered, and a pulse at the last
// observation as delivered gives its record even when the minimum effect drops it from the
// map.
TEST_F(InterventionMaps, DroppedLeadingObservations) {
    ITRIGGER(SW_LASTPULS) = 1;
    ITRIGGER(SW_MININT) = 1;
    testing::write_file(file("MININT.KVP"), "5 3.0\n");
    series("DROPPED", 28, {{"I~P00003", 5.0}, {"I~P00028", 2.0}});
    NDROPD = 2;
    DATSET.NOBIMP = 30;
    THREECSV();

    const std::vector<std::string> p = lines("PULSERPT.CSV");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].substr(0, 27), "DROPPED       ,  1  ,   28,");
    for (int c = 1; c <= 30; ++c) EXPECT_EQ(cell(p[1], c), c == 5 ? "1," : " ,") << c;
    EXPECT_EQ(p[1].find_first_not_of(' ', 100), std::string::npos) << "no cell after observation 30";
    const std::vector<std::string> l = lines("LASTPULS.RPT");
    ASSERT_EQ(l.size(), 2u) << "the dropped pulse on the last observation is still reported";
    EXPECT_EQ(l[1].substr(0, 30), "\"DROPPED       \",\"   30\",\"UP  ");
}

// An event beyond observation 3600 ends the routine: the kinds before it are written, its own
// kind and the later ones are not.
TEST_F(InterventionMaps, EventBeyondTheMap) {
    series("LONG", 3700, {{"I~P00010", 5.0}, {"I~L03601", 5.0}});
    THREECSV();
    ASSERT_EQ(lines("PULSERPT.CSV").size(), 2u);
    const std::string row = lines("PULSERPT.CSV")[1];
    EXPECT_EQ(row.size(), 3600u) << "cells stop at column 3600";
    EXPECT_EQ(row.substr(3598), " ,");
    for (const char* m : {"LEVELRPT.CSV", "TRENDRPT.CSV", "SEASPULS.CSV", "PARCHRPT.CSV", "VARCHRPT.CSV"})
        EXPECT_FALSE(exists(m)) << m;
}

// Trends and seasonal pulses have maps of their own, the trends' written first: a seasonal
// pulse beyond the map leaves the trend's row written and its own map not begun.
TEST_F(InterventionMaps, TrendAndSeasonalMapsInTheirOrder) {
    series("KINDS", 30, {{"I~S00004", 2.0}, {"I~T00020", 1.0}});
    THREECSV();
    const std::vector<std::string> seasonal = lines("SEASPULS.CSV"), trend = lines("TRENDRPT.CSV");
    ASSERT_EQ(seasonal.size(), 2u);
    ASSERT_EQ(trend.size(), 2u);
    EXPECT_EQ(cell(seasonal[1], 4), "1,");
    EXPECT_EQ(cell(seasonal[1], 20), " ,");
    EXPECT_EQ(cell(trend[1], 20), "1,");
    EXPECT_EQ(cell(trend[1], 4), " ,");
    for (const char* m : {"PULSERPT.CSV", "LEVELRPT.CSV"}) EXPECT_EQ(lines(m).size(), 1u) << m;

    for (const char* m : MAPS) std::filesystem::remove(file(m));
    series("LONG", 3700, {{"I~S03601", 5.0}, {"I~T00010", 5.0}});
    THREECSV();
    EXPECT_EQ(lines("TRENDRPT.CSV").size(), 2u);
    for (const char* m : {"SEASPULS.CSV", "PARCHRPT.CSV", "VARCHRPT.CSV"}) EXPECT_FALSE(exists(m)) << m;
}

// Calls that write no map (the run log still names the routine).
TEST_F(InterventionMaps, NothingWritten) {
    struct Case {
        const char* what;
        int32_t sw;  // a switch set, 0 for none
        int32_t mode;
        int32_t interm;
        const char* first;  // name of series 1
    } cases[] = {
        {"ROLLING", SW_ROLLING, 0, 0, "I~P00003"}, {"NOAUX", SW_NOAUX, 0, 0, "I~P00003"},
        {"NOCSV", SW_NOCSV, 0, 0, "I~P00003"},     {"AGG", SW_AGG, 0, 0, "I~P00003"},
        {"mode 2", 0, 2, 0, "I~P00003"},          {"mode 3", 0, 3, 0, "I~P00003"},
        {"intermittent", 0, 0, 1, "I~P00003"},    {"intermittent test off", 0, 0, -1, "I~P00003"},
        {"interval model", 0, 0, 0, "INTERVAL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        series("QUIET", 30, {{c.first, 5.0}});
        if (c.sw) ITRIGGER(c.sw) = 1;
        MODE = c.mode;
        RUNCTL.INTERM = c.interm;
        THREECSV();
        for (const char* m : MAPS) EXPECT_FALSE(exists(m)) << m;
        TearDown();
    }
}

}  // namespace
}  // namespace qbx
