// Zeroing of large arrays at the cost of what was used. The engine's records hold tens of
// megabytes that a small problem never touches; writing zeros over all of them would make
// every page resident, so that the first call of a process would pay for the engine's
// capacity instead of its problem. Only the pages in memory that hold a value are written with
// zeros, and stay; the others (never written, so they read as zero; written with zeros, or
// cleared before and not written since; or swapped out) are handed back to the system, which
// costs nothing for pages that are not mapped. So a clearing costs the pages written since
// the last one, not the largest problem the process has run. Clearings are made at the start
// of a call only, so no page the running call uses is handed back and faulted in again.
#pragma once

#include <cstddef>

namespace qbx {

// Sets n bytes from p to zero. p must be zero-initialised static storage (a record without
// a constant initialiser), a stack or a heap object: pages of an object that has a constant
// initialiser would come back with the initialiser's bytes, not with zeros.
void zero_bytes(void* p, std::size_t n);

// Ranges from this size on are cleared page by page as above; below it the zeros are
// written throughout, which costs less than asking which pages are in memory.
inline constexpr std::size_t kPageOutBytes = 64 * 1024;

}  // namespace qbx
