// The wall clock: the machine's local time, unless a test has fixed it.
#include "runtime/clock.h"

#include <ctime>
#include <mutex>

namespace qbx {

namespace {

std::mutex clock_mutex;
bool clock_is_fixed = false;
ClockTime fixed_time;

}  // namespace

ClockTime clock_now() {
    {
        std::lock_guard<std::mutex> lock(clock_mutex);
        if (clock_is_fixed) return fixed_time;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) {
        // No usable clock: report the start of the calendar rather than garbage.
        return ClockTime{1970, 1, 1, 0, 0, 0};
    }
    ClockTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    return t;
}

void clock_fix(const ClockTime& t) {
    std::lock_guard<std::mutex> lock(clock_mutex);
    fixed_time = t;
    clock_is_fixed = true;
}

void clock_release() {
    std::lock_guard<std::mutex> lock(clock_mutex);
    clock_is_fixed = false;
}

}  // namespace qbx
