// Zeroing of large arrays at the cost of what was used. The engine's records hold tens of
// megabytes that a small problem never touches; writing zeros over all of them would make
// every page resident, so that the first call of a process would pay for the engine's
// capacity instead of its problem. Whole pages inside the range are handed back to the
// system instead (they read as zero again and cost nothing until written); only the partial
// pages at the two ends are written. A later call that uses a handed-back page again finds
// it zero on its first write, so every call pays for the pages its own problem uses.
#pragma once

#include <cstddef>

namespace qbx {

// Sets n bytes from p to zero. p must be zero-initialised static storage (a record without
// a constant initialiser), a stack or a heap object: pages of an object that has a constant
// initialiser would come back with the initialiser's bytes, not with zeros.
void zero_bytes(void* p, std::size_t n);

// Ranges from this size on have their whole pages handed back; below it the zeros are
// written, which costs less than the system call and the faults that bring pages back.
inline constexpr std::size_t kPageOutBytes = 64 * 1024;

}  // namespace qbx
