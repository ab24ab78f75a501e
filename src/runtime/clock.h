// The engine's one source of the wall clock. Every routine that needs today's date or the
// time of day asks clock_now(); nothing else reads the system clock. Tests can fix the clock
// to a given moment so that stamps, date checks and clock seeds become repeatable; the
// engine itself never fixes it, so a run always sees the machine's local time.
#pragma once

#include <cstdint>

namespace qbx {

constexpr int32_t SECONDS_PER_DAY = 86400;

// A local date and time of day.
struct ClockTime {
    int32_t year = 0;
    int32_t month = 0;   // 1-12
    int32_t day = 0;     // 1-31
    int32_t hour = 0;    // 0-23
    int32_t minute = 0;  // 0-59
    int32_t second = 0;  // 0-60 (a leap second may show as 60)
};

// The current local date and time, or the fixed moment while a test holds the clock.
ClockTime clock_now();

// For tests: every later clock_now() returns t until clock_release().
void clock_fix(const ClockTime& t);
// For tests: return to the machine's clock.
void clock_release();

}  // namespace qbx
