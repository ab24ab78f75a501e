// Whole calls on the holiday road of a daily series dated by its name, on fixture H: fixture D's
// output (tests/fixtures/fixed_days/) plus 10 one day before each date of HOL_A, with the
// country calendar "ROS01.HLD" of HOL_A (dates in the history and one in the forecast rows),
// HOL_B (Mondays) and HOL_C (Saturdays). The calls run a plain regression: every generated
// input stays ("NOSTEPDN.KVP"), no detection ("STEPUPDE.KVP" 0), no fixed-day search, no
// simulation, no constancy or variance tests, estimations run to convergence.
//
// R's references come from tests/fixtures/holiday_leads/lm_reference.R: lm on the regressors
// the call returns, each holiday column at the returned lead L and lag l being x(t + L - l).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model_lines.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::Model;
using qbx::testing::read_file;
using qbx::testing::write_file;

constexpr int kNob = 420, kNf = 14;
constexpr int32_t kStartDay = 40912;  // 4 January 2012

// HOL_A's indicator at row t (1-based, rows 1..kNob + kNf).
double hol_a(int t) {
    for (const int32_t day : qbx::testing::kFixtureH[0].days)
        if (day - kStartDay + 1 == t) return 1.0;
    return 0.0;
}

class HolidayLeadCall : public qbx::testing::CallTest {
protected:
    // The call on fixture H with the switch files SWITCHES (name, content) added to the profile;
    // WITH_CALENDAR writes "ROS01.HLD".
    int16_t call(const std::vector<std::pair<std::string, std::string>>& switches, bool with_calendar = true) {
        for (const char* f : {"NOSTEPDN.KVP", "NOFIXDAY.KVP", "NOSIM.KVP", "NOPARCON.KVP", "NOVARCON.KVP"})
            write_file(work.file(f), "");
        write_file(work.file("STEPUPDE.KVP"), "0\n");
        write_file(work.file("CONVERGE.KVP"), "100\n1e-10\n1e-10\n");
        if (with_calendar) write_file(work.file("ROS01.HLD"), qbx::testing::calendar_file(qbx::testing::kFixtureH));
        for (const auto& [name, text] : switches) write_file(work.file(name), text);
        std::vector<std::string> names;
        std::vector<std::vector<double>> cols;
        qbx::testing::fixture_d(names, cols);
        h = HostCall();
        h.set_name(1, "__010412");
        const int16_t props[QBX_DATAPROP_LEN] = {1, 7, 2012, 1, kNob, 0, 0, kNf};
        std::memcpy(h.dataprop, props, sizeof props);
        for (int t = 1; t <= kNob; ++t) h.histdata[static_cast<size_t>(t - 1)] = cols[0][static_cast<size_t>(t - 1)] + 10.0 * hol_a(t + 1);
        return h.call();
    }
    int series() const { return h.dataprop[0]; }
    std::string name(int k) const {
        std::string n(h.dataname.data() + (k - 1) * QBX_NAME_LEN, QBX_NAME_LEN);
        n = n.substr(0, n.find('\0'));
        return n.substr(0, n.find_last_not_of(' ') + 1);
    }
    int type(int k) const { return h.datatype[static_cast<size_t>(k - 1)]; }
    double hist(int k, int t) const { return h.histdata[static_cast<size_t>((k - 1) * h.dataprop[4] + t - 1)]; }
    // The returned model's slots by name.
    std::map<std::string, qbx::testing::Slot> slots() const {
        const Model m = qbx::testing::read_model(h);
        std::map<std::string, qbx::testing::Slot> s;
        for (const auto& sl : m.slots) s[sl.name] = sl;
        return s;
    }
    HostCall h;
};

// Compares the returned model with R's lm (lm_reference.R): the constant, then each input of
// ORDER by name, its coefficients lag after lag. The model lines carry four significant digits;
// an input's coefficient at a lag above 0 is minus R's (c0 - c1 B - ...).
void expect_lm(const HostCall& h, const std::vector<std::string>& order, const std::vector<double>& r) {
    const Model m = qbx::testing::read_model(h);
    std::vector<double> got = {m.conval};
    for (const std::string& name : order) {
        bool found = false;
        for (const auto& s : m.slots) {
            if (s.name != name) continue;
            found = true;
            ASSERT_EQ(s.num.size(), 1u) << name;
            for (size_t i = 0; i < s.num[0].size(); ++i) got.push_back(s.num_lags[0][i] == 0 ? s.num[0][i] : -s.num[0][i]);
        }
        EXPECT_TRUE(found) << name;
    }
    ASSERT_EQ(got.size(), r.size());
    for (size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(got[i], r[i], 6e-4 * std::fabs(r[i])) << "coefficient " << i;
}

std::vector<std::string> calendar_inputs() {
    std::vector<std::string> v;
    for (int m = 1; m <= 11; ++m) v.push_back((m < 10 ? "MONTH_EFF0" : "MONTH_EFF") + std::to_string(m));
    for (int p = 1; p <= 6; ++p) v.push_back("FIXED_EFF_N10" + std::to_string(p) + "07");
    return v;
}

// The holiday inputs come back, HOL_A with its planted lead 1, and the returned regression is
// R's lm on the returned regressors. The holiday columns come back unshifted (the leads undone),
// equal to the calendar's dates. The road runs no candidate tournament, and the search's log is
// gone without the debug switch.
TEST_F(HolidayLeadCall, HolidayInputsLeadsAndCoefficients) {
    ASSERT_EQ(call({}), 0) << h.message();
    auto s = slots();
    const struct {
        const char* name;
        int type;
    } expected[] = {{"HOL_A", 3}, {"HOL_B", 3}, {"HOL_C", 3}, {"FRIDAY-BEFORE", 1}, {"MONDAY_AFTER", 1}, {"LONGWEEKEND", 1}};
    for (const auto& e : expected) {
        int k = 0;
        for (int j = 1; j < series(); ++j)
            if (name(j) == e.name) k = j;
        ASSERT_GT(k, 0) << e.name;
        EXPECT_EQ(type(k), e.type) << e.name;
        if (e.type != 3) continue;
        // The results stage moves a led input's rows back by its lead: each holiday comes back
        // on its own date, whatever lead the search chose.
        const std::vector<int32_t>& days = qbx::testing::kFixtureH[static_cast<size_t>(k - 1)].days;
        for (int t = 1; t <= kNob; ++t) {
            const bool on = std::find(days.begin(), days.end(), kStartDay + t - 1) != days.end();
            ASSERT_EQ(hist(k, t), on ? 1.0 : 0.0) << e.name << " row " << t;
        }
    }
    EXPECT_EQ(name(series()), "__010412");

    EXPECT_EQ(s["HOL_A"].lead, 1);
    EXPECT_EQ(s["HOL_A"].num_lags, (std::vector<std::vector<int>>{{0, 1}}));
    // Seed-free but data-made: HOL_B takes lead 2 and HOL_C lead 0 on this fixture.
    EXPECT_EQ(s["HOL_B"].lead, 2);
    EXPECT_EQ(s["HOL_C"].lead, 0);
    std::vector<std::string> order = calendar_inputs();
    for (const char* n : {"HOL_A", "HOL_B", "HOL_C", "FRIDAY-BEFORE", "MONDAY_AFTER", "LONGWEEKEND"}) order.push_back(n);
    // lm_reference.R, "holidays".
    expect_lm(h, order,
              {111.0636389, -4.775188203, -4.759909822, -5.0193963, -4.807916611, -4.951200619, -4.744245539,
               -7.026861516, -4.864365993, -4.715685835, -4.572503971, -5.104495453, -5.809439945, -5.66730021,
               -8.825576449, -5.942334805, -5.702073783, -5.886730726, 9.409797743, 0.6649547659, -2.539757927,
               -2.40074896, -2.650527935, -1.845546506, -1.982333415, -2.263186204, 2.043004046});

    EXPECT_FALSE(exists("TEMP001.PTH"));
    EXPECT_FALSE(exists("__010412.LED"));
}

// The search's log stays with the debug switch; with "NOLEAD.KVP" no lead is searched: every
// input comes back with lead 0 and the call runs on.
TEST_F(HolidayLeadCall, LogOnlyInDebugAndNoLeadSwitch) {
    ASSERT_EQ(call({{"SNOOP.KVP", ""}}), 0) << h.message();
    EXPECT_TRUE(exists("__010412.LED"));
    std::filesystem::remove(work.file("SNOOP.KVP"));
    std::filesystem::remove(work.file("__010412.LED"));
    ASSERT_EQ(call({{"NOLEAD.KVP", ""}}), 0) << h.message();
    const Model m = qbx::testing::read_model(h);
    ASSERT_GT(m.slots.size(), 6u);
    for (const auto& sl : m.slots) EXPECT_EQ(sl.lead, 0) << sl.name;
    EXPECT_FALSE(exists("__010412.LED"));
}

// Without a holiday calendar the run log says so and no holiday input comes back; with
// "WEEKINMO.KVP" the week-of-month bands come back equal to the calendar's days 1-7, 8-14 and
// 15-21, and the regression is R's lm.
TEST_F(HolidayLeadCall, NoCalendarAndWeekInMonth) {
    ASSERT_EQ(call({{"WEEKINMO.KVP", ""}}, false), 0) << h.message();
    EXPECT_NE(read_file(work.file("QUORBEX.TXT")).find(" COUNTRY HOLIDAYS FILE NOT FOUND "), std::string::npos);
    using namespace std::chrono;
    const sys_days first = sys_days{year{2012} / January / 4};
    int bands = 0;
    for (int k = 1; k < series(); ++k) {
        EXPECT_NE(name(k).rfind("HOL_", 0), 0u) << name(k);
        if (name(k).rfind("WKINM0", 0) != 0) continue;
        ++bands;
        const unsigned band = static_cast<unsigned>(name(k)[6] - '0');
        for (int t = 1; t <= kNob; ++t) {
            const unsigned day = static_cast<unsigned>(year_month_day(first + days{t - 1}).day());
            ASSERT_EQ(hist(k, t), (day - 1) / 7 + 1 == band ? 1.0 : 0.0) << name(k) << " row " << t;
        }
    }
    EXPECT_EQ(bands, 3);
    std::vector<std::string> order = calendar_inputs();
    for (const char* n : {"WKINM01", "WKINM02", "WKINM03"}) order.push_back(n);
    // lm_reference.R, "week in month".
    expect_lm(h, order,
              {111.0010357, -5.219562703, -5.206355405, -5.092231157, -5.215481916, -5.414466616, -4.81594006,
               -7.352132674, -5.281394868, -4.837529028, -4.983488678, -4.985172357, -5.162160663, -5.497652138,
               -8.796904569, -5.95098821, -5.630964438, -5.936450614, 0.08933797048, 0.364097204, 1.068039584});
}

}  // namespace
