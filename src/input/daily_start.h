// The start-date test of a daily series dated by its output name: the series must not start
// after the date of the run. Inline and free of engine state, so that the command-line host
// refuses exactly the starts the engine refuses.
#pragma once

#include <cstdint>

namespace qbx {

// A date of the test: the year counted from 2000, the month and the day.
struct DailyStartDate {
    int32_t year;
    int32_t month;
    int32_t day;
};

// True when start lies after today. Both dates count 365-day years and 30-day months: the sums
// only order the two dates, so the last days of a month may count as later than the next
// month's first.
inline bool daily_start_after(DailyStartDate start, DailyStartDate today) {
    const auto order = [](DailyStartDate d) { return d.year * 365 + d.month * 30 + d.day; };
    return order(start) > order(today);
}

}  // namespace qbx
