// The seasonal dummies: the season scheme, the dummies' names, values, model slots and work
// files, and the rule by name that builds them and every other generated input.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "calendar/generated_inputs.h"
#include "calendar/seasonal_dummy_rules.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "search/seasonal_dummy_search.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::write_file;

std::string rtrim(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

// A daily or weekly data set: INPUTS (name, type) before the output NAME, NOB observations.
class SeasonalDummiesTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
    }
    void TearDown() override {
        io_close(UNITS.LOGU);
        EngineTest::TearDown();
    }
    void data(const std::string& name, int32_t nob, int32_t nf, int32_t period,
              const std::vector<std::pair<std::string, int32_t>>& inputs = {}) {
        DatsetRecord& d = DATSET;
        d.NOB = nob;
        d.NF = nf;
        d.IPERD = period;
        d.NSERIE = static_cast<int32_t>(inputs.size()) + 1;
        d.ITYPE(0) = d.NSERIE - 1;
        for (int32_t k = 1; k <= d.NSERIE; ++k) {
            const bool out = k == d.NSERIE;
            d.SERNAM(k) = out ? name : inputs[static_cast<std::size_t>(k - 1)].first;
            d.ITYPE(k) = out ? 0 : inputs[static_cast<std::size_t>(k - 1)].second;
            for (int32_t t = 1; t <= nob + nf; ++t) DATVAL.X(t, k) = out ? 100.0 + t : (t % 3 == 0 ? 1.0 : 0.0);
        }
        RUNCTL.IFIXUP = 1;
        RUNCTL.IEST = 1;
        RUNCTL.IDIFTF = 1;
        MAKD(1);
        ASSERT_EQ(IER, 0);
    }
    void scheme(int32_t s, int32_t l1, int32_t l2) {
        SEASDUM.NSEAS = s;
        SEASDUM.L1 = l1;
        SEASDUM.L2 = l2;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (int32_t k = 1; k <= DATSET.NSERIE; ++k) v.push_back(rtrim(std::string(DATSET.SERNAM(k).str())));
        return v;
    }
    bool logged(const std::string& text) {
        io_close(UNITS.LOGU);
        bool found = false;
        for (const std::string& l : file_lines(file("QUORBEX.TXT")))
            found = found || l.find(text) != std::string::npos;
        return found;
    }
};

// A daily call: six dummies of the day position t mod 7 (not the weekday: 4 January 2012 is a
// Wednesday, and it is position 1), inserted before the output with their future rows.
// Reference (R): t <- 1:434; m <- sapply(1:6, function(j) as.numeric(t %% 7 == j))
//   colSums(m[1:420, ]) -> 60 60 60 60 60 60; colSums(m) -> 62 each;
//   rows marked among 1..14: 1,8  2,9  3,10  4,11  5,12  6,13.
TEST_F(SeasonalDummiesTest, ADailySeriesGetsSixDayPositionDummies) {
    data("__010412", 420, 14, 7, {{"PROMO", 1}, {"DYN_03", 1}});
    scheme(1, 7, 0);
    IMMODEL.IM_ND(3) = 1;
    IMMODEL.IM_DLAG(1, 3) = 7;
    THEXMAT();
    ASSERT_EQ(IER, 0);

    const DatsetRecord& d = DATSET;
    ASSERT_EQ(d.NSERIE, 9);
    EXPECT_EQ(names(), (std::vector<std::string>{"PROMO", "DYN_03", "FIXED_EFF_N10107", "FIXED_EFF_N10207",
                                                 "FIXED_EFF_N10307", "FIXED_EFF_N10407", "FIXED_EFF_N10507",
                                                 "FIXED_EFF_N10607", "__010412"}));
    EXPECT_EQ(d.ITYPE(0), 8);
    const int32_t r_rows[6][2] = {{1, 8}, {2, 9}, {3, 10}, {4, 11}, {5, 12}, {6, 13}};
    // Weights start as for data near 100, in the output's units: 101..520 has the (lower)
    // median 310, 3.1 times 100; PROMO's values (0 and 1) are those of a dummy.
    constexpr double units = 3.1;
    for (int32_t j = 1; j <= 6; ++j) {
        const int32_t k = 2 + j;
        EXPECT_EQ(d.ITYPE(k), 1);
        double hist = 0.0;
        std::vector<int32_t> first_rows;
        for (int32_t t = 1; t <= 434; ++t) {
            if (t <= 420) hist += DATVAL.X(t, k);
            if (t <= 14 && DATVAL.X(t, k) == 1.0) first_rows.push_back(t);
        }
        // The history as read back from "FAST.DAT"; the future rows as "DATAYOU.123" holds them.
        EXPECT_EQ(hist, 60.0) << j;
        EXPECT_EQ(first_rows, (std::vector<int32_t>{r_rows[j - 1][0], r_rows[j - 1][1]})) << j;
        const ImmodelRecord& m = IMMODEL;
        EXPECT_EQ(m.IM_NF(2, k), 1);
        EXPECT_EQ(m.IM_NPF(1, k), 1);
        EXPECT_DOUBLE_EQ(m.IM_PAR(1, k), static_cast<double>(0.01f) * units);
    }
    for (int32_t t = 1; t <= 420; ++t) ASSERT_EQ(DATVAL.X(t, 9), 100.0 + t);
    // The output starts afresh with a constant; inputs are not differenced by their own models.
    EXPECT_EQ(IMMODEL.IM_ND(9), 0);
    EXPECT_EQ(IMMODEL.IM_NF(1, 9) + IMMODEL.IM_NF(2, 9), 0);
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_EQ(RUNCTL.IDIFTF, 0);
    // The older inputs get a fresh slot: one weight at lag 0, or lags 0..3 for "DYN_03".
    EXPECT_EQ(IMMODEL.IM_NPF(1, 1), 1);
    EXPECT_DOUBLE_EQ(IMMODEL.IM_PAR(1, 1), static_cast<double>(0.4321f) * units);
    EXPECT_EQ(IMMODEL.IM_NPF(1, 2), 4);
    EXPECT_EQ(IMMODEL.IM_LAG(4, 2), 3);
    EXPECT_EQ(IPMODEL.IP_NPF(1, 2), 4);

    // Future values: per dummy its name and NF rows (no retained values), in slot order.
    const std::vector<std::string> you = file_lines(file("DATAYOU.123"));
    ASSERT_EQ(you.size(), 6u * 15u);
    EXPECT_EQ(rtrim(you[0]), "FIXED_EFF_N10107");
    // Row 421 is position 1 (421 = 60 x 7 + 1), row 427 position 0.
    EXPECT_DOUBLE_EQ(std::stod(you[1]), 1.0);
    EXPECT_DOUBLE_EQ(std::stod(you[7]), 0.0);
    EXPECT_DOUBLE_EQ(std::stod(you[8]), 1.0);
    EXPECT_EQ(SEASDUM.NSEAS, 1);
}

// Retained values: the dummies' blocks go between the old inputs' and the output's.
TEST_F(SeasonalDummiesTest, RetainedValuesFollowTheNewSeriesOrder) {
    data("DAYSALES", 30, 3, 7, {{"PROMO", 1}});
    DATSET.ISNU = 2;
    write_file(file("DATARET.123"), "0.5\n0.6\n7.5\n7.6\n");
    write_file(file("DATAYOU.123"), "PROMO\n1.0\n0.0\n1.0\n0.0\n0.0\n");
    scheme(1, 7, 0);
    THEXMAT();
    ASSERT_EQ(IER, 0);
    ASSERT_EQ(DATSET.NSERIE, 8);
    const std::vector<std::string> ret = file_lines(file("DATARET.123"));
    ASSERT_EQ(ret.size(), 16u);
    EXPECT_EQ(ret[0], "0.5");
    EXPECT_EQ(ret[1], "0.6");
    // The retained rows 31 and 32 are positions 3 and 4.
    const double want[6][2] = {{0, 0}, {0, 0}, {1, 0}, {0, 1}, {0, 0}, {0, 0}};
    for (int32_t j = 0; j < 6; ++j) {
        EXPECT_DOUBLE_EQ(std::stod(ret[static_cast<std::size_t>(2 + 2 * j)]), want[j][0]) << j;
        EXPECT_DOUBLE_EQ(std::stod(ret[static_cast<std::size_t>(3 + 2 * j)]), want[j][1]) << j;
    }
    EXPECT_EQ(ret[14], "7.5");
    EXPECT_EQ(ret[15], "7.6");
    // "DATAYOU.123": the old block first, then each dummy with NF + ISNU rows.
    const std::vector<std::string> you = file_lines(file("DATAYOU.123"));
    ASSERT_EQ(you.size(), 6u + 6u * 6u);
    EXPECT_EQ(rtrim(you[6]), "FIXED_EFF_N10107");
}

// The scheme table: which seasons are built.
TEST_F(SeasonalDummiesTest, TheSeasonSchemeDecidesTheDummies) {
    struct Case {
        const char* what;
        int32_t nob, period, s, l1, l2;
        std::vector<int32_t> switches;
        std::vector<std::pair<std::string, int32_t>> inputs;
        int32_t ifixup;
        int32_t dummies;
        const char* first;
        const char* last;
    };
    const std::vector<Case> cases = {
        // The second season of 7 after 52 needs 52 x 7 = 364 observations.
        {"(52, 7) on 300 days", 300, 7, 2, 52, 7, {}, {}, 1, 51, "FIXED_EFF_N10152", "FIXED_EFF_N15152"},
        {"(52, 7) on 364 days", 364, 7, 2, 52, 7, {}, {}, 1, 57, "FIXED_EFF_N10152", "FIXED_EFF_N20607"},
        {"(7, 52) with NODAY", 400, 7, 2, 7, 52, {SW_NODAY}, {}, 1, 51, "FIXED_EFF_N10152", "FIXED_EFF_N15152"},
        {"(7, 52) with NOWEEKLY", 400, 7, 2, 7, 52, {SW_NOWEEKLY}, {}, 1, 6, "FIXED_EFF_N10107", "FIXED_EFF_N10607"},
        {"weekly with a holiday", 120, 52, 1, 52, 0, {}, {{"M_EASTER", 3}}, 1, 51, "FIXED_EFF_N10152",
         "FIXED_EFF_N15152"},
        {"(52, 7) with a holiday", 400, 7, 2, 52, 7, {}, {{"M_EASTER", 3}}, 0, 6, "FIXED_EFF_N10107",
         "FIXED_EFF_N10607"},
        {"one season of 7 with NODAY", 400, 7, 1, 7, 0, {SW_NODAY}, {}, 1, 0, "", ""},
        {"no observations for a season", 6, 7, 1, 7, 0, {}, {}, 1, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        data("__050712", c.nob, 4, c.period, c.inputs);
        RUNCTL.IFIXUP = c.ifixup;
        scheme(c.s, c.l1, c.l2);
        for (int32_t sw : c.switches) ITRIGGER(sw) = 1;
        const int32_t before = DATSET.NSERIE;
        THEXMAT();
        ASSERT_EQ(IER, 0);
        ASSERT_EQ(DATSET.NSERIE, before + c.dummies);
        EXPECT_EQ(DATSET.SERNAM(DATSET.NSERIE).trim(), "__050712");
        if (c.dummies == 0) continue;
        EXPECT_EQ(DATSET.SERNAM(before).trim(), c.first);
        EXPECT_EQ(DATSET.SERNAM(before + c.dummies - 1).trim(), c.last);
    }
}

// "2SEASON.KVP": the file's length is the first season, the periodicity the second.
TEST_F(SeasonalDummiesTest, TwoSeasonFileLengths) {
    struct Case {
        int32_t length;
        int32_t nob;
        int32_t dummies;
        const char* log;
    };
    const Case cases[] = {
        {24, 200, 29, " SAT051 "},   // 23 + 6: 200 observations reach 24 x 7 = 168
        {365, 400, 0, " BYE 1 "},    // beyond the series capacity
        {120, 900, 0, " A SEASON OF 100 OR MORE PERIODS CANNOT BE NAMED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TearDown();
        SetUp();
        data("DAYSALES", c.nob, 4, 7);
        write_file(file("2SEASON.KVP"), std::to_string(c.length) + "\n");
        ITRIGGER(SW_2SEASON) = 1;
        scheme(1, 7, 0);
        THEXMAT();
        ASSERT_EQ(IER, 0);
        EXPECT_TRUE(logged(c.log));
        if (c.dummies == 0) {
            EXPECT_EQ(DATSET.NSERIE, 1);
            continue;
        }
        EXPECT_EQ(DATSET.NSERIE, 1 + c.dummies);
        EXPECT_EQ(ITRIGGER(SW_NOWEEKLY), 1);
    }
}

// A second season as long as the periodicity is the position within one period (t mod s);
// one that counts periods of a first season runs in blocks of the first season's length.
// Shown on the block-2 dummy of position 1: its first marked rows and its marked history rows.
TEST_F(SeasonalDummiesTest, TheSecondSeasonsDummiesFollowTheirLength) {
    struct Case {
        const char* what;
        int32_t period, nob, s, l1, l2;
        int32_t two_season;  // the length "2SEASON.KVP" holds, 0 for no file
        bool partweek;
        const char* dummy;
        std::vector<int32_t> first_rows;
        int32_t marked;
    };
    const std::vector<Case> cases = {
        // Day of the week after the weeks of the year (no month effects, so both seasons stay).
        {"daily (52, 7)", 7, 400, 2, 52, 7, 0, false, "FIXED_EFF_N20107", {1, 8, 15}, 58},
        {"daily, 2SEASON 24", 7, 200, 1, 7, 0, 24, false, "FIXED_EFF_N20107", {1, 8, 15}, 29},
        {"daily, PARTWEEK", 7, 400, 2, 52, 7, 0, true, "FIXED_EFF_N20107", {1, 8, 15}, 58},
        // Week of the year after a season of 4 weeks.
        {"weekly, 2SEASON 4", 52, 220, 1, 52, 0, 4, false, "FIXED_EFF_N20152", {1, 53, 105}, 5},
        // Day of the week of hourly data: runs of 24 hours, the first day's hours 1..24 and
        // again 169..192.
        {"hourly (24, 7)", 24, 200, 2, 24, 7, 0, false, "FIXED_EFF_N20107", {1, 2, 3}, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        data("__051212", c.nob, 4, c.period);
        scheme(c.s, c.l1, c.l2);
        if (c.two_season > 0) {
            write_file(file("2SEASON.KVP"), std::to_string(c.two_season) + "\n");
            ITRIGGER(SW_2SEASON) = 1;
        }
        if (c.partweek) ITRIGGER(SW_PARTWEEK) = 1;
        THEXMAT();
        ASSERT_EQ(IER, 0);
        int32_t k = 1;
        while (k < DATSET.NSERIE && DATSET.SERNAM(k).trim() != c.dummy) ++k;
        ASSERT_LT(k, DATSET.NSERIE);
        std::vector<int32_t> rows;
        int32_t marked = 0;
        for (int32_t t = 1; t <= c.nob; ++t) {
            if (DATVAL.X(t, k) == 0.0) continue;
            ++marked;
            if (rows.size() < 3) rows.push_back(t);
        }
        EXPECT_EQ(rows, c.first_rows);
        EXPECT_EQ(marked, c.marked);
    }
}

// A scheme whose season cannot be built leaves no season behind: the later stages read the
// scheme as the dummies the data set holds.
TEST_F(SeasonalDummiesTest, NoDummiesLeaveNoSeasonInTheScheme) {
    struct Case {
        const char* what;
        int32_t period, nob;
        const char* two_season;  // contents of "2SEASON.KVP", null for no file
        const char* log;
    };
    const Case cases[] = {
        {"intraday, 120 periods", 120, 500, nullptr, " A SEASON OF 100 OR MORE PERIODS CANNOT BE NAMED"},
        {"daily, 2SEASON 120", 7, 900, "120", " A SEASON OF 100 OR MORE PERIODS CANNOT BE NAMED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        data("DAYSALES", c.nob, 4, c.period);
        scheme(1, c.period, 0);
        if (c.two_season != nullptr) {
            write_file(file("2SEASON.KVP"), std::string(c.two_season) + "\n");
            ITRIGGER(SW_2SEASON) = 1;
        }
        THEXMAT();
        ASSERT_EQ(IER, 0);
        EXPECT_TRUE(logged(c.log));
        EXPECT_EQ(DATSET.NSERIE, 1);
        EXPECT_EQ(SEASDUM.NSEAS, 0);
    }
}

TEST(SeasonalDummyNames, PositionsLengthsAndBlocks) {
    EXPECT_EQ(seasonal_dummy_name(1, 3, 7), "FIXED_EFF_N10307");
    EXPECT_EQ(seasonal_dummy_name(2, 5, 52), "FIXED_EFF_N20552");
    EXPECT_EQ(seasonal_dummy_name(1, 51, 52), "FIXED_EFF_N15152");
}

// The reduction keeps, from the largest ratio down, members whose ratio is at least 1, up to
// the cap: with one season and 11 month effects on 13 series the cap is (150 - 13) / 11 - 1
// = 11, and a ratio of 0.99 is never kept.
TEST(InteractionMembers, LargestRatiosOfAtLeastOneUpToTheCap) {
    const struct {
        std::vector<double> t;
        int32_t cap;
        std::vector<int32_t> kept;
    } cases[] = {
        {{0.99, 1.0, 3.5, 0.2, 2.0}, 11, {2, 3, 5}},
        {{0.99, 0.99, 0.5}, 11, {}},
        {{1.5, 4.0, 3.0, 2.0}, 2, {2, 3}},
        {{5.0, 5.0, 5.0}, 0, {}},
        // A ratio too large for an integer is still at least 1.
        {{1e30, 0.5}, 11, {1}},
    };
    for (const auto& c : cases) EXPECT_EQ(kept_members(c.t, c.cap), c.kept);
    EXPECT_EQ((150 - 13) / 11 - 1, 11);
}

// A member's ratio: a standard error that is tiny, zero or not a number gives 0, never a
// ratio that is not a number (which no comparison would order).
TEST(InteractionMembers, RatiosOfUnusableStandardErrorsAreZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double estimate, se, ratio;
    } cases[] = {
        {3.0, 1.5, 2.0}, {-3.0, 1.5, 2.0}, {3.0, -1.5, 2.0}, {3.0, 5e-7, 0.0},
        {3.0, 0.0, 0.0}, {3.0, nan, 0.0},  {3.0, inf, 0.0},  {nan, 1.0, 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(member_ratio(c.estimate, c.se), c.ratio) << c.estimate << " / " << c.se;
}

TEST(WeekWindow, StartDateGivesFiveWeeks) {
    const struct {
        int32_t month, day, first, last;
    } cases[] = {{5, 12, 30, 34}, {5, 7, 31, 35}, {12, 1, 0, 4}, {1, 31, 50, 54}};
    for (const auto& c : cases) {
        int32_t a = 0, b = 0;
        week_window(c.month, c.day, a, b);
        EXPECT_EQ(a, c.first) << c.month << "/" << c.day;
        EXPECT_EQ(b, c.last) << c.month << "/" << c.day;
    }
}

}  // namespace
}  // namespace qbx
