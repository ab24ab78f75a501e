// Stand-ins for routines that are not built yet. A placeholder traces itself, writes
// "NOT BUILT: <name>" to the run log and returns without setting IER. Tests can make a given
// placeholder set an error code, or throw, to drive the callers' error roads.
#pragma once

#include <cstdint>
#include <string_view>

namespace qbx {

void not_built(std::string_view name);

namespace testing_hooks {
// Every later run of the named placeholder sets IER to code (0 removes the entry).
void set_placeholder_error(std::string_view name, int32_t code);
// Every later run of the named placeholder throws std::bad_alloc, as a step that runs out of
// memory would; for tests of the entry point's last line of defence (false removes it).
void set_placeholder_throw(std::string_view name, bool on);
void clear_placeholder_errors();
}  // namespace testing_hooks

}  // namespace qbx
