// The fault-injection seam of the tests: a step that tests keep as a failure point of the road
// around it calls injected_fault with its name first. Without a test's request it does
// nothing; a test can make the named step set an error code or throw, to drive the callers'
// error roads (the steps: "NAMECHEK", "RECONB", "SPARSE", "SWISS", "WEEKINMO"), or end the
// process there as if it were killed ("DROPA-FILE", "SPARSE-FILE": just after the step wrote
// its own data file in place of the series it read; "DATA-FILE-WRITE": after each write of
// the road of the host's kept data file, the keep, every write of the engine's data file in
// its place, on each side of the rename that puts it in place, and each step of the host's
// file put back; "START-MODEL-FILE": just after the call wrote the start model "STARTMOD.123"
// for itself, from the series' stored model or from the host's model lines; "TEXT-COPY": each
// text copy once its output is open and again with every record written, before the close
// puts the copy in the place of the file it replaces).
#pragma once

#include <cstdint>
#include <string_view>

namespace qbx {

// True (with IER set) when a test set an error for the name, which the step then returns
// with; it throws when a test asked for that. Without a test's request it does nothing.
bool injected_fault(std::string_view name);

namespace testing_hooks {
// Every later run of the named step sets IER to code (0 removes the entry).
void set_injected_error(std::string_view name, int32_t code);
// Every later run of the named step throws std::bad_alloc, as a step that runs out of memory
// would; for tests of the entry point's last line of defence (false removes it).
void set_injected_throw(std::string_view name, bool on);
// Every later run of the named step ends the process at once with status 137, as a process
// killed there would end: nothing is closed, deleted or put back. For a test's child process
// that leaves the working directory to the next call (false removes it).
void set_injected_kill(std::string_view name, bool on);
// The process ends so at the N-th later run of the named step, the runs before it going on:
// for a test that stops a road after each of its steps in turn (0 removes it).
void set_injected_kill_at(std::string_view name, int32_t n);
void clear_injected_faults();
}  // namespace testing_hooks

}  // namespace qbx
