// The user's stop request: the file "KILLFREE.KVP" in the working directory. The expansion
// and residual routines test it on every call, inside the estimation's innermost loop, so the
// test asks the file system at most once every 50 ms and repeats its last answer in between.
#pragma once

#include <cstdint>

namespace qbx {

constexpr const char* STOP_FILE = "KILLFREE.KVP";

// True while "KILLFREE.KVP" exists in the engine's working directory (io_exists), as last
// seen by the file system; the answer is also left in LEXIST, like any existence inquiry.
bool stop_file_present();

// Forgets the remembered answer, so that the next test asks the file system. Run at the start
// of every call of the entry point (the working directory may have changed) and by tests.
void stop_file_reset();

namespace testing_hooks {
// Makes the rate limit read a fixed time (milliseconds of a monotonic clock) in place of the
// machine's steady clock; a negative value returns to the machine's clock.
void stop_file_fix_time(int64_t ms);
}  // namespace testing_hooks

}  // namespace qbx
