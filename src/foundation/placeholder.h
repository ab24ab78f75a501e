// Stand-ins for routines that are not built yet. A placeholder traces itself, writes
// "NOT BUILT: <name>" to the run log and returns without setting IER. Tests can make a given
// placeholder set an error code, throw, or ask its caller for another pass, to drive the
// callers' error and restart roads.
#pragma once

#include <cstdint>
#include <string_view>

namespace qbx {

void not_built(std::string_view name);
// As not_built, for a stage placeholder whose caller may run another pass: returns the
// restart request a test set for the name (1 a full pass, 2 a shortened pass), else 0.
int32_t not_built_restart(std::string_view name);
// A built step that tests keep as a failure point of the road around it calls this first:
// true (with IER set) when a test set an error for the name, which the step then returns
// with; it throws when a test asked for that. Without a test's request it does nothing.
bool injected_fault(std::string_view name);

namespace testing_hooks {
// Every later run of the named placeholder (or step calling injected_fault) sets IER to code
// (0 removes the entry).
void set_placeholder_error(std::string_view name, int32_t code);
// Every later run of the named placeholder throws std::bad_alloc, as a step that runs out of
// memory would; for tests of the entry point's last line of defence (false removes it).
void set_placeholder_throw(std::string_view name, bool on);
// Every later run of the named stage placeholder asks for another pass: request 1 a full
// pass, 2 a shortened pass (0 removes the request); times > 0 asks only that many times.
void set_placeholder_restart(std::string_view name, int32_t request, int32_t times = 0);
void clear_placeholder_errors();
}  // namespace testing_hooks

}  // namespace qbx
