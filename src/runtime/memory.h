// Zeroing of large arrays at the cost of what was used. The engine's records hold tens of
// megabytes that a small problem never touches; writing zeros over all of them would make
// every page resident. Whole pages inside the range are handed back to the system instead
// (they read as zero again and cost nothing until written); only the partial pages at the
// two ends are written.
#pragma once

#include <cstddef>

namespace qbx {

// Sets n bytes from p to zero. p must be writable memory of the program (a record, a
// stack or heap object).
void zero_bytes(void* p, std::size_t n);

}  // namespace qbx
