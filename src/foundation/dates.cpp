// Dates and the observation calendar.
#include "foundation/dates.h"

#include <array>

#include "records/datset.h"
#include "runtime/clock.h"
#include "runtime/format.h"

namespace qbx {

FChar<26> DTSTAMP;

void TODAYDT(int32_t& Y, int32_t& M, int32_t& D) {
    const ClockTime t = clock_now();
    Y = t.year;
    M = t.month;
    D = t.day;
}

void HMSNOW(int32_t& H, int32_t& MI, int32_t& S) {
    const ClockTime t = clock_now();
    H = t.hour;
    MI = t.minute;
    S = t.second;
}

void DATESTMP(int32_t& KIND) {
    DTSTAMP.blank();
    if (KIND > 10) KIND -= 10;
    if (KIND == 1) {
        int32_t h = 0, mi = 0, s = 0;
        HMSNOW(h, mi, s);
        DTSTAMP = "          Time=00:00:00   ";
        write_internal(DTSTAMP.sub(16, 17), "(I2.2)", {h});
        write_internal(DTSTAMP.sub(19, 20), "(I2.2)", {mi});
        write_internal(DTSTAMP.sub(22, 23), "(I2.2)", {s});
    } else {
        DTSTAMP = "          Date=XX/XX/     ";
        int32_t y = 0, m = 0, d = 0;
        TODAYDT(y, m, d);
        write_internal(DTSTAMP.sub(22, 25), "(I4)", {y});
        write_internal(DTSTAMP.sub(16, 17), "(I2.2)", {m});
        write_internal(DTSTAMP.sub(19, 20), "(I2.2)", {d});
    }
}

namespace {

// Day serials: serial 2 is 1 January 1900. 1900 is not a leap year; every later year
// divisible by 4 is, which is the calendar's rule for every year up to 2099. The table runs
// to 2100, so that every day of the years a dated daily series can reach (start years up to
// 2090, ten thousand observations and the forecasts after them) has its exact date.
constexpr int32_t kTableFirstYear = 1899;  // one year before 1900, so serials below 2 stay inside
constexpr int32_t kTableLastYear = 2100;
constexpr int32_t kTableYears = kTableLastYear - kTableFirstYear + 1;

constexpr bool is_leap(int32_t y) { return y % 4 == 0 && y != 1900; }

// Serial of 1 January of each year 1899 .. 2100.
constexpr std::array<int32_t, kTableYears> make_jan1_table() {
    std::array<int32_t, kTableYears> t{};
    t[0] = 2 - 365;  // 1 January 1899 (1899 has 365 days)
    for (int32_t k = 1; k < kTableYears; ++k) {
        const int32_t prev = kTableFirstYear + k - 1;
        t[k] = t[k - 1] + (is_leap(prev) ? 366 : 365);
    }
    return t;
}

constexpr std::array<int32_t, kTableYears> kJan1 = make_jan1_table();
static_assert(kJan1[1900 - kTableFirstYear] == 2);
static_assert(kJan1[1901 - kTableFirstYear] == 367);
static_assert(kJan1[2000 - kTableFirstYear] == 36526);
static_assert(kJan1[2040 - kTableFirstYear] == 51136);
static_assert(kJan1[2100 - kTableFirstYear] == 73051);

constexpr int32_t jan1(int32_t year) { return kJan1[static_cast<std::size_t>(year - kTableFirstYear)]; }

// Year and period after N - 1 steps from (y0, p0) with f periods per year (f >= 2). One step
// starts a new year at period 1 when the period is a multiple of f, and adds 1 to the
// period otherwise. Computed in closed form (the step count may be large) in 64 bits.
void advance_periods(int32_t y0, int32_t p0, int32_t f, int32_t n, int32_t& y, int32_t& p) {
    int64_t k = static_cast<int64_t>(n) - 1;
    int64_t yy = y0;
    int64_t pp = p0;
    if (k > 0) {
        const int64_t ff = f;
        const int64_t r = ((pp % ff) + ff) % ff;  // period modulo f, 0 .. f-1
        const int64_t to_year_end = r == 0 ? 0 : ff - r;  // steps until the period is a multiple of f
        if (k <= to_year_end) {
            pp += k;
        } else {
            k -= to_year_end + 1;  // reach the multiple, then start the next year at period 1
            yy += 1;
            yy += k / ff;
            pp = 1 + k % ff;
        }
    }
    // Only absurd arguments leave the 32-bit range; the conversion then wraps.
    y = static_cast<int32_t>(yy);
    p = static_cast<int32_t>(pp);
}

}  // namespace

int32_t first_day_serial(int32_t year) { return jan1(year); }

bool leap_year(int32_t year) { return is_leap(year); }

void DAYTODAT(int32_t N, int32_t& M, int32_t& D, int32_t& Y) {
    // The year: the one before the first 1 January (1900 .. 2100) whose serial exceeds N.
    int32_t next = kTableLastYear;
    for (int32_t yr = 1900; yr <= kTableLastYear; ++yr) {
        if (jan1(yr) > N) {
            next = yr;
            break;
        }
    }
    Y = next - 1;

    // The month: the first whose last day reaches N (December at the latest).
    int32_t c = jan1(Y) - 1;
    int32_t m = 1;
    int32_t len = 0;
    for (;; ++m) {
        len = kMonthDays[static_cast<std::size_t>(m - 1)] + (m == 2 && is_leap(Y) ? 1 : 0);
        c += len;
        if (c >= N || m == 12) break;
    }
    M = m;
    D = N - (c - len);
}

void OBSDATE(int32_t N, int32_t& Y, int32_t& P) {
    // A periodicity below 1 (no data set loaded) is taken as annual rather than divided by.
    if (DATSET.IPERD <= 1) {
        P = 0;
        Y = static_cast<int32_t>(static_cast<int64_t>(DATSET.IYEAR0) + N - 1);
        return;
    }
    advance_periods(DATSET.IYEAR0, DATSET.IPER0, DATSET.IPERD, N, Y, P);
}

void OBSDATX(int32_t Y0, int32_t P0, int32_t F, int32_t N, int32_t& Y, int32_t& P) {
    // As in OBSDATE, a periodicity below 1 is taken as annual.
    if (F <= 1) {
        P = 0;
        Y = N < 2 ? Y0 : static_cast<int32_t>(static_cast<int64_t>(Y0) + N - 1);
        return;
    }
    advance_periods(Y0, P0, F, N, Y, P);
}

void OBSDATEA(int32_t N, int32_t& Y, int32_t& P, int32_t F, int32_t Y0, int32_t P0) {
    OBSDATX(Y0, P0, F, N, Y, P);
}

}  // namespace qbx
