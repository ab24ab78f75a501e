// Dates and the observation calendar: today's date and the time of day (from the engine's
// clock, runtime/clock.h), the printable stamp of report headers and logs, the calendar
// date of a day serial (daily data carry day serials), and the year and period of an
// observation number given the start of a series and its periodicity.
// None of these routines is traced and none sets IER.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/fchar.h"

namespace qbx {

constexpr std::array<int32_t, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};  // outside leap years

// The last stamp built by DATESTMP: "          Time=hh:mm:ss   " or "          Date=MM/DD/YYYY ".
extern FChar<26> DTSTAMP;

// Today's date (year, month, day).
void TODAYDT(int32_t& Y, int32_t& M, int32_t& D);

// The time of day (hour, minute, second).
void HMSNOW(int32_t& H, int32_t& MI, int32_t& S);

// Builds DTSTAMP: a time stamp when KIND is 1, a date stamp for any other value. A KIND
// above 10 is first reduced by 10 in the caller's variable (12 gives a date stamp and
// leaves 2 behind).
void DATESTMP(int32_t& KIND);

// The calendar date (month, day, year) of day serial N, where serial 2 is 1 January 1900.
// 1900 is not a leap year; every later year divisible by 4 is. Serials from 2 up to 73050
// give the exact date in 1900..2099. Serials on or after 1 January 2100 (73051) give
// December 2099 with a day above 31. Serials below 2 count back into 1899 (1 is 31 December
// 1899, -363 is 1 January 1899); serials before 1899 give January 1899 with a day of 0 or
// less, the mirror image of the upper end. No serial reads outside the year table.
void DAYTODAT(int32_t N, int32_t& M, int32_t& D, int32_t& Y);

// The day serial of 1 January of YEAR in the numbering of DAYTODAT (serial 2 is 1 January
// 1900), for YEAR 1899 .. 2100.
int32_t first_day_serial(int32_t year);

// The calendar's leap years: every year divisible by 4, 1900 excepted (exact for 1900..2099).
bool leap_year(int32_t year);

// Year and period of observation N of the data set, from DATSET.IPERD, DATSET.IYEAR0 and
// DATSET.IPER0. Annual data: P = 0 and Y = IYEAR0 + N - 1 for every N (N = 0 gives the
// year before the start). Otherwise the periods advance from (IYEAR0, IPER0), a new year
// starting after each period that is a multiple of IPERD (so a start period of 0 moves to
// period 1 of the next year); N <= 1 gives the start itself. A periodicity below 1 (no
// data set loaded) is taken as annual, so nothing is ever divided by it.
void OBSDATE(int32_t N, int32_t& Y, int32_t& P);

// The same rule with the calendar given: start year Y0, start period P0, periodicity F.
// For annual data (and a periodicity below 1) N < 2 gives the start year itself.
void OBSDATX(int32_t Y0, int32_t P0, int32_t F, int32_t N, int32_t& Y, int32_t& P);

// OBSDATX with its arguments in another order.
void OBSDATEA(int32_t N, int32_t& Y, int32_t& P, int32_t F, int32_t Y0, int32_t P0);

}  // namespace qbx
