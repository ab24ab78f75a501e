// Puts every global record of the engine back into the state a freshly loaded library has,
// so that no value survives from one call of the entry point to the next.
#pragma once

namespace qbx {

void reset_all_records();

}  // namespace qbx
