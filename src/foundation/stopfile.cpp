#include "foundation/stopfile.h"

#include <ctime>

#include "foundation/files.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int64_t kRecheckMs = 50;

// The answer of the latest inquiry and when it was made. A monotonic clock serves the rate
// limit (the wall clock of clock.h has whole seconds only and may jump). Its coarse form is read:
// it is a few memory reads where the precise one reads the processor's counter, the call asks
// tens of thousands of times, and its resolution (a few milliseconds) is far inside the limit.
bool g_known = false;
bool g_present = false;
int64_t g_asked_ms = 0;
int64_t g_fixed_ms = -1;

int64_t now_ms() {
    if (g_fixed_ms >= 0) return g_fixed_ms;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

bool stop_file_present() {
    const int64_t now = now_ms();
    if (!g_known || now - g_asked_ms >= kRecheckMs || now < g_asked_ms) {
        g_present = io_exists(STOP_FILE);
        g_asked_ms = now;
        g_known = true;
    }
    LEXIST = g_present;
    return g_present;
}

void stop_file_reset() {
    g_known = false;
    g_present = false;
    g_asked_ms = 0;
}

namespace testing_hooks {

void stop_file_fix_time(int64_t ms) { g_fixed_ms = ms; }

}  // namespace testing_hooks

}  // namespace qbx
