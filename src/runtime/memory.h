// Zeroing of large arrays at the cost of what was used. The engine's records hold tens of
// megabytes that a small problem never touches; writing zeros over all of them would make
// every page resident, so that the first call of a process would pay for the engine's
// capacity instead of its problem. Only the pages in memory that hold a value are written with
// zeros; pages in memory that read zero are left as they are, and handed back to the system
// when many of them lie beyond the last page holding a value (what a larger problem than the
// last one left); pages swapped out are handed back, and pages never written are left alone
// (they read zero). So a clearing costs the pages written since
// the last one, not the largest problem the process has run, and no page that the calls keep
// using is handed back and faulted in again. Clearings are made at the start of a call only.
#pragma once

#include <cstddef>

namespace qbx {

// Sets n bytes from p to zero. p must be zero-initialised static storage (a record without
// a constant initialiser), a stack or a heap object: pages of an object that has a constant
// initialiser would come back with the initialiser's bytes, not with zeros.
void zero_bytes(void* p, std::size_t n);

// Sets n bytes from p to zero as zero_bytes does (with its condition on p), writing only the
// pages in memory that hold a value, but hands back no page in memory: for clearings made
// while a call runs, whose later steps may write the pages again. A page never written is
// not faulted in, as a plain clearing of the whole range would.
void zero_in_place(void* p, std::size_t n);

// Copies n bytes from src to dst as memmove does, where dst lies below src or the two do
// not overlap, writing only what changes the bytes: a stretch whose source reads zero is not
// copied onto a destination page that was never written (it reads zero already), and a
// source page never written is not read. So moving a column that holds a few values among
// pages never written faults in none of them. Both ranges must be storage of the kinds
// zero_bytes names. Where the pages cannot be looked at, or dst lies above src within it, or
// less than two pages below it, this is a plain memmove.
void move_sparse(void* dst, const void* src, std::size_t n);

// Ranges from this size on are cleared page by page as above; below it the zeros are
// written throughout, which costs less than asking which pages are in memory.
inline constexpr std::size_t kPageOutBytes = 16 * 1024;

// Pages in memory that read zero beyond the last page holding a value are handed back when
// there are at least this many of them (256 kB of 4 kB pages) in a batch of 4096 pages.
inline constexpr std::size_t kHandBackPages = 64;

}  // namespace qbx
