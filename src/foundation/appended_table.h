// The tables that calls append to, one row a call (the early-warning files, the intervention
// maps, the alert table).
#pragma once

#include <string_view>

namespace qbx {

// Whether the table NAME has been started: it exists and holds at least one byte. A table left
// empty (a call killed between creating it and writing its first records) is started afresh
// with its heading, never given rows without one.
bool table_started(std::string_view NAME);

}  // namespace qbx
