// Dates and the observation calendar: day serials, observation dates, stamps from the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

#include "foundation/dates.h"
#include "records/datset.h"
#include "runtime/clock.h"

namespace qbx {
namespace {

struct Ymd {
    int32_t y, m, d;
    bool operator==(const Ymd&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Ymd& x) {
    return os << x.y << '-' << x.m << '-' << x.d;
}

Ymd day_to_date(int32_t n) {
    Ymd r{-1, -1, -1};
    DAYTODAT(n, r.m, r.d, r.y);
    return r;
}

// Serials and dates checked against Python's datetime: serial = days since 30 December 1899.
TEST(DateSerial, KnownDates) {
    const struct {
        int32_t n;
        Ymd date;
    } cases[] = {
        {2, {1900, 1, 1}},      {60, {1900, 2, 28}},    {61, {1900, 3, 1}},
        {366, {1900, 12, 31}},  {367, {1901, 1, 1}},    {36525, {1999, 12, 31}},
        {36584, {2000, 2, 28}}, {36585, {2000, 2, 29}}, {36586, {2000, 3, 1}},
        {43038, {2017, 10, 30}}, {45351, {2024, 2, 29}}, {51135, {2039, 12, 31}},
        {51136, {2040, 1, 1}},  {54954, {2050, 6, 15}}, {73050, {2099, 12, 31}},
    };
    for (const auto& c : cases) EXPECT_EQ(day_to_date(c.n), c.date) << "serial " << c.n;
}

// From 1 January 2100 on, the year stays 2099 and the December day runs past 31.
TEST(DateSerial, AfterTableEnd) {
    EXPECT_EQ(day_to_date(73051), (Ymd{2099, 12, 32}));
    EXPECT_EQ(day_to_date(73115), (Ymd{2099, 12, 96}));
    const int32_t big = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(day_to_date(big), (Ymd{2099, 12, big - 73019}));
}

// Below serial 2 the conversion counts back through 1899 and then holds January 1899 with
// a day of 0 or less; it never reads before its year table (the sanitizers would stop it).
TEST(DateSerial, BeforeTableStart) {
    const int32_t low = std::numeric_limits<int32_t>::min();
    const struct {
        int32_t n;
        Ymd date;
    } cases[] = {
        {1, {1899, 12, 31}}, {0, {1899, 12, 30}},  {-333, {1899, 1, 31}}, {-363, {1899, 1, 1}},
        {-364, {1899, 1, 0}}, {-1000, {1899, 1, -636}}, {low, {1899, 1, low + 364}},
    };
    for (const auto& c : cases) EXPECT_EQ(day_to_date(c.n), c.date) << "serial " << c.n;
}

// Every serial of 1899 .. 2099 against the proleptic calendar of <chrono> (which agrees with
// the conversion's leap rule for these years: 1900 is not a leap year, 2000 is).
TEST(DateSerial, EveryDayAgreesWithCalendar) {
    using namespace std::chrono;
    const sys_days base = sys_days{year{1900} / January / 1} - days{2};  // serial 0
    for (int32_t n = -363; n <= 73050; ++n) {
        const year_month_day ref{base + days{n}};
        const Ymd want{static_cast<int32_t>(int{ref.year()}), static_cast<int32_t>(unsigned{ref.month()}),
                       static_cast<int32_t>(unsigned{ref.day()})};
        const Ymd got = day_to_date(n);
        if (got != want) {
            ADD_FAILURE() << "serial " << n << ": got " << got << ", want " << want;
            return;
        }
    }
}

// The rule of the observation calendar, stepped one observation at a time.
void stepped(int32_t y0, int32_t p0, int32_t f, int32_t n, int32_t& y, int32_t& p) {
    y = y0;
    p = p0;
    for (int32_t i = 2; i <= n; ++i) {
        if (p % f == 0) {
            ++y;
            p = 1;
        } else {
            ++p;
        }
    }
}

struct ObsCase {
    int32_t f, y0, p0, n;
    int32_t y, p;             // OBSDATE
    int32_t x_y, x_p;         // OBSDATX / OBSDATEA
};

const ObsCase kObsCases[] = {
    // monthly from period 11 of 2015
    {12, 2015, 11, 1, 2015, 11, 2015, 11},
    {12, 2015, 11, 2, 2015, 12, 2015, 12},
    {12, 2015, 11, 3, 2016, 1, 2016, 1},
    {12, 2015, 11, 27, 2018, 1, 2018, 1},
    {12, 2015, 11, 0, 2015, 11, 2015, 11},
    {12, 2015, 11, -4, 2015, 11, 2015, 11},
    // a start period of 0 moves to period 1 of the next year at once
    {12, 2015, 0, 1, 2015, 0, 2015, 0},
    {12, 2015, 0, 2, 2016, 1, 2016, 1},
    {12, 2015, 0, 14, 2017, 1, 2017, 1},
    // quarterly, weekly and the largest periodicity
    {4, 2000, 4, 2, 2001, 1, 2001, 1},
    {4, 2000, 1, 9, 2002, 1, 2002, 1},
    {52, 2010, 52, 53, 2011, 52, 2011, 52},
    {200, 2000, 1, 401, 2002, 1, 2002, 1},
    // annual: P is 0; N below 2 differs between OBSDATE and OBSDATX
    {1, 2015, 1, 1, 2015, 0, 2015, 0},
    {1, 2015, 1, 10, 2024, 0, 2024, 0},
    {1, 2015, 0, 0, 2014, 0, 2015, 0},
    {1, 2015, 0, -3, 2011, 0, 2015, 0},
};

TEST(DateObservation, ObsdateReadsTheDataSet) {
    for (const ObsCase& c : kObsCases) {
        SCOPED_TRACE(::testing::Message() << "F=" << c.f << " start " << c.y0 << "/" << c.p0 << " N=" << c.n);
        DATSET.IPERD = c.f;
        DATSET.IYEAR0 = c.y0;
        DATSET.IPER0 = c.p0;
        int32_t y = -1, p = -1;
        OBSDATE(c.n, y, p);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(p, c.p);
    }
}

TEST(DateObservation, ObsdatxAndObsdateaTakeTheCalendar) {
    DATSET.IPERD = 7;  // must not be used
    DATSET.IYEAR0 = 1950;
    DATSET.IPER0 = 3;
    for (const ObsCase& c : kObsCases) {
        SCOPED_TRACE(::testing::Message() << "F=" << c.f << " start " << c.y0 << "/" << c.p0 << " N=" << c.n);
        int32_t y = -1, p = -1;
        OBSDATX(c.y0, c.p0, c.f, c.n, y, p);
        EXPECT_EQ(y, c.x_y);
        EXPECT_EQ(p, c.x_p);
        y = p = -1;
        OBSDATEA(c.n, y, p, c.f, c.y0, c.p0);
        EXPECT_EQ(y, c.x_y);
        EXPECT_EQ(p, c.x_p);
    }
}

// The computed year and period agree with stepping the rule observation by observation, also
// for start periods outside 1..F (a negative one reaches a multiple of F, then advances).
TEST(DateObservation, AgreesWithSteppedRule) {
    for (int32_t f : {2, 4, 7, 12, 52, 200}) {
        for (int32_t p0 : {-2 * f - 1, -3, 0, 1, 2, f - 1, f, f + 1, 3 * f + 2}) {
            for (int32_t n = -2; n <= 3 * f + 5; ++n) {
                int32_t y = 0, p = 0, ry = 0, rp = 0;
                OBSDATX(1990, p0, f, n, y, p);
                stepped(1990, p0, f, n, ry, rp);
                if (y != ry || p != rp) {
                    ADD_FAILURE() << "F=" << f << " P0=" << p0 << " N=" << n << ": got " << y << "/" << p
                                  << ", want " << ry << "/" << rp;
                    return;
                }
            }
        }
    }
}

// No data set loaded (periodicity 0) and wild arguments give defined results, no division by 0.
TEST(DateObservation, DegenerateCalendar) {
    DATSET.IPERD = 0;
    DATSET.IYEAR0 = 2000;
    DATSET.IPER0 = 0;
    int32_t y = -1, p = -1;
    OBSDATE(3, y, p);
    EXPECT_EQ(y, 2002);
    EXPECT_EQ(p, 0);
    OBSDATX(2000, 5, -4, 3, y, p);
    EXPECT_EQ(y, 2002);
    EXPECT_EQ(p, 0);
    // the largest observation number, monthly: 2^31 - 2 steps from period 1
    OBSDATX(0, 1, 12, std::numeric_limits<int32_t>::max(), y, p);
    EXPECT_EQ(y, 178956970);  // (2^31 - 2) / 12
    EXPECT_EQ(p, 7);          // 1 + (2^31 - 2) mod 12
}

class DateStamp : public ::testing::Test {
protected:
    void TearDown() override { clock_release(); }
};

TEST_F(DateStamp, StampsFromFixedClock) {
    const struct {
        ClockTime at;
        int32_t kind;
        const char* stamp;
        int32_t kind_after;
    } cases[] = {
        {{2017, 10, 30, 9, 5, 7}, 1, "          Time=09:05:07   ", 1},
        {{2017, 10, 30, 9, 5, 7}, 11, "          Time=09:05:07   ", 1},
        {{2017, 10, 30, 9, 5, 7}, 2, "          Date=10/30/2017 ", 2},
        {{2017, 10, 30, 9, 5, 7}, 12, "          Date=10/30/2017 ", 2},
        {{2017, 10, 30, 9, 5, 7}, 0, "          Date=10/30/2017 ", 0},
        {{2017, 10, 30, 9, 5, 7}, -1, "          Date=10/30/2017 ", -1},
        {{2017, 10, 30, 9, 5, 7}, 21, "          Date=10/30/2017 ", 11},  // reduced once only
        {{2001, 1, 5, 23, 59, 0}, 1, "          Time=23:59:00   ", 1},
        {{2001, 1, 5, 0, 0, 0}, 12, "          Date=01/05/2001 ", 2},
        {{999, 12, 31, 0, 0, 0}, 2, "          Date=12/31/ 999 ", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp);
        clock_fix(c.at);
        DTSTAMP = std::string(26, '#');
        int32_t kind = c.kind;
        DATESTMP(kind);
        EXPECT_EQ(DTSTAMP.string(), c.stamp);
        EXPECT_EQ(kind, c.kind_after);
    }
}

TEST_F(DateStamp, TodayAndTimeFollowTheClock) {
    clock_fix({2017, 10, 30, 9, 5, 7});
    int32_t y = 0, m = 0, d = 0, h = -1, mi = -1, s = -1;
    TODAYDT(y, m, d);
    HMSNOW(h, mi, s);
    EXPECT_EQ((Ymd{y, m, d}), (Ymd{2017, 10, 30}));
    EXPECT_EQ((Ymd{h, mi, s}), (Ymd{9, 5, 7}));

    // Released, the clock is the machine's local date again.
    clock_release();
    auto local_today = [] {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        return Ymd{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
    };
    const Ymd before = local_today();
    TODAYDT(y, m, d);
    const Ymd after = local_today();
    const Ymd got{y, m, d};
    EXPECT_TRUE(got == before || got == after) << got;
}

}  // namespace
}  // namespace qbx
