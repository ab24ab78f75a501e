#include "runtime/memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qbx {

namespace {

std::uintptr_t page_size() {
    static const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uintptr_t>(size) : 0;
}

// Residency of up to this many pages is asked at a time (a 4 kB vector on the stack).
constexpr std::size_t kBatchPages = 4096;

// Treatments of a page: kNone for a page never written (neither in memory nor swapped out),
// which reads zero and needs nothing. kUntouched marks such a page before the treatments are
// chosen (residency as mincore gives it uses bit 0 only).
constexpr unsigned char kGive = 0, kClear = 1, kKeep = 2, kNone = 3, kUntouched = 0x80;

// True when the n bytes at p (a multiple of 64, 8-byte aligned) are all zero. Looks at 64
// bytes at a time and stops at the first that holds a value.
// The 64 bytes are read as four 16-byte words, which one instruction each loads and ORs.
typedef std::uint64_t WordPair __attribute__((vector_size(16)));

WordPair or_of_64(const unsigned char* p) {
    WordPair a, b, c, d;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + 16, sizeof b);
    std::memcpy(&c, p + 32, sizeof c);
    std::memcpy(&d, p + 48, sizeof d);
    return (a | b) | (c | d);
}

bool reads_zero(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 64) {
        const WordPair o = or_of_64(p + i);
        if ((o[0] | o[1]) != 0) return false;
    }
    return true;
}

}  // namespace

namespace {

// The page table's view of this process: per page, whether it is in memory and whether it
// was swapped out. -1 where the view cannot be opened. A child opens its own: the view it
// inherits is its parent's. The mark that the view is open lies in a page the system clears
// in every child, however the child was made (fork hooks do not run for all of them), so
// that no look asks for the process id.
int g_page_map = -1;

bool* page_map_open_mark() {
    static bool* const mark = []() -> bool* {
        const long size = ::sysconf(_SC_PAGESIZE);
        if (size <= 0) return nullptr;
        void* p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        if (::madvise(p, static_cast<std::size_t>(size), MADV_WIPEONFORK) != 0) {
            ::munmap(p, static_cast<std::size_t>(size));
            return nullptr;
        }
        return static_cast<bool*>(p);
    }();
    return mark;
}

int page_map() {
    bool* const open = page_map_open_mark();
    if (open == nullptr || !*open) {
        if (g_page_map >= 0) ::close(g_page_map);
        g_page_map = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
        if (open != nullptr) *open = true;  // without the mark, every look opens the view afresh
    }
    return g_page_map;
}

// The page table's entries of [first, first + pages * page), one per page; false when the
// table cannot be read.
bool page_entries(std::uintptr_t first, std::size_t pages, std::uintptr_t page, std::uint64_t* out) {
    const int fd = page_map();
    if (fd < 0) return false;
    const auto bytes = static_cast<ssize_t>(pages * sizeof(std::uint64_t));
    const auto at = static_cast<off_t>((first / page) * sizeof(std::uint64_t));
    return ::pread(fd, out, static_cast<std::size_t>(bytes), at) == bytes;
}

bool page_entries(std::uintptr_t first, std::size_t pages, std::uintptr_t page, std::vector<std::uint64_t>& out) {
    out.resize(pages);
    return page_entries(first, pages, page, out.data());
}

constexpr std::uint64_t kPresent = 1ull << 63, kSwapped = 1ull << 62;

// Whether a page is in memory, swapped out, or never written, per page of [first, first +
// pages * page), from the page table read a stretch at a time into the stack (no heap
// storage to fault in): 1, 0 and kUntouched. False when the table cannot be read.
bool residency(std::uintptr_t first, std::size_t pages, std::uintptr_t page, unsigned char* out) {
    constexpr std::size_t kStretch = 512;
    std::uint64_t entries[kStretch];
    for (std::size_t done = 0; done < pages; done += kStretch) {
        const std::size_t n = std::min(kStretch, pages - done);
        if (!page_entries(first + done * page, n, page, entries)) return false;
        for (std::size_t i = 0; i < n; ++i)
            out[done + i] = (entries[i] & kPresent) ? 1 : (entries[i] & kSwapped) ? 0 : kUntouched;
    }
    return true;
}

// Whether a page with this entry was never written: neither in memory nor in swap, so that
// it reads zero.
bool untouched(std::uint64_t entry) {
    return (entry & (kPresent | kSwapped)) == 0;
}

// Whether the n bytes at p are all zero.
bool all_zero(const unsigned char* p, std::size_t n) {
    const std::size_t whole = n & ~static_cast<std::size_t>(63);
    return reads_zero(p, whole) && std::all_of(p + whole, p + n, [](unsigned char b) { return b == 0; });
}

}  // namespace

namespace {

// Sets n bytes from p to zero, page by page as the header says; resident pages that read zero
// are handed back (many beyond the last value) only when HAND_BACK is true.
void clear_pages(void* p, std::size_t n, bool hand_back) {
    auto* bytes = static_cast<unsigned char*>(p);
    const std::uintptr_t page = page_size();
    if (n < kPageOutBytes || page == 0) {
        std::memset(bytes, 0, n);
        return;
    }
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(bytes);
    const std::uintptr_t end = begin + n;
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = end & ~(page - 1);
    if (first >= last) {
        std::memset(bytes, 0, n);
        return;
    }
    std::memset(bytes, 0, first - begin);
    std::memset(reinterpret_cast<void*>(last), 0, end - last);

    // The whole pages, in batches. A page in memory that holds a value is written with zeros
    // and stays: the call that wrote it is likely to write it again. A page in memory that
    // already reads zero needs no clearing and is left as it is, except beyond the last page
    // of the batch that holds a value (the extent the last call wrote) when there are at
    // least kHandBackPages of them there: those were made resident by a larger problem than
    // the last one, and are handed back, so that they cost one look and nothing at later
    // calls. (Pages that a call writes with zeros, or clears itself, are left in place, never
    // handed back to be faulted in again by the next call.) Pages swapped out are handed back,
    // which costs no fault. Pages never written read zero and need nothing; the page table
    // tells them apart from those swapped out (one read instead of a residency query and a
    // hand-back per stretch). Where the table cannot be read, residency as mincore gives it
    // is used, and every page not in memory is handed back.
    unsigned char in_core[kBatchPages];
    for (std::uintptr_t at = first; at < last;) {
        const std::size_t pages = static_cast<std::size_t>((last - at) / page) < kBatchPages
                                      ? static_cast<std::size_t>((last - at) / page)
                                      : kBatchPages;
        const std::size_t len = pages * page;
        if (!residency(at, pages, page, in_core)) {
            if (::mincore(reinterpret_cast<void*>(at), len, in_core) != 0) {
                // Residency unknown: hand the pages back (they read as zero afterwards).
                if (::madvise(reinterpret_cast<void*>(at), len, MADV_DONTNEED) != 0)
                    std::memset(reinterpret_cast<void*>(at), 0, len);
                at += len;
                continue;
            }
            for (std::size_t i = 0; i < pages; ++i) in_core[i] &= 1;  // the other bits are undefined
        }
        // Each page's treatment: kClear (in memory, holds a value), kKeep (in memory, reads
        // zero), kGive (handed back) or kNone (never written).
        std::size_t extent = 0;  // pages up to the last that holds a value
        for (std::size_t i = 0; i < pages; ++i) {
            if (in_core[i] == kUntouched) {
                in_core[i] = kNone;
            } else if (!(in_core[i] & 1)) {
                in_core[i] = kGive;
            } else if (reads_zero(reinterpret_cast<const unsigned char*>(at + i * page), page)) {
                in_core[i] = kKeep;
            } else {
                in_core[i] = kClear;
                extent = i + 1;
            }
        }
        std::size_t beyond = 0;
        for (std::size_t i = extent; i < pages; ++i) beyond += in_core[i] == kKeep;
        if (hand_back && beyond >= kHandBackPages)
            for (std::size_t i = extent; i < pages; ++i)
                if (in_core[i] == kKeep) in_core[i] = kGive;
        for (std::size_t i = 0; i < pages;) {
            // A run handed back takes in the pages never written that follow it (handing them
            // back changes nothing), so that a stretch of both costs one call.
            std::size_t j = i + 1;
            while (j < pages && (in_core[j] == in_core[i] || (in_core[i] == kGive && in_core[j] == kNone))) ++j;
            void* run = reinterpret_cast<void*>(at + i * page);
            const std::size_t run_len = (j - i) * page;
            if (in_core[i] == kClear) {
                std::memset(run, 0, run_len);
            } else if (in_core[i] == kGive && ::madvise(run, run_len, MADV_DONTNEED) != 0) {
                // Not handed back: written with zeros (the pages in memory among them read
                // zero already; the others may have been swapped out).
                std::memset(run, 0, run_len);
            }
            i = j;
        }
        at += len;
    }
}

}  // namespace

void move_sparse(void* dst, const void* src, std::size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    const std::uintptr_t page = page_size();
    const auto da = reinterpret_cast<std::uintptr_t>(d), sa = reinterpret_cast<std::uintptr_t>(s);
    // Walking up from the start is safe when every byte written lies below the source pages
    // still to be read: dst at least two pages below src, or the ranges apart.
    const bool apart = da + n <= sa || sa + n <= da;
    if (n < kPageOutBytes || page == 0 || (!apart && (da > sa || sa - da < 2 * page))) {
        std::memmove(d, s, n);
        return;
    }
    // One look at the pages of each range: the two may lie far apart (a static record and a
    // heap block), and the address space between them is not asked about.
    const std::uintptr_t slo = sa & ~(page - 1), dlo = da & ~(page - 1);
    static std::vector<std::uint64_t> src_entry, dst_entry;
    if (!page_entries(slo, (sa + n - slo + page - 1) / page, page, src_entry) ||
        !page_entries(dlo, (da + n - dlo + page - 1) / page, page, dst_entry)) {
        std::memmove(d, s, n);
        return;
    }
    // Stretches that lie in one source page and one destination page, from the start up. The
    // entries are those before the first write: a destination page written since then was
    // untouched before, and its bytes this walk has not written still read zero.
    for (std::size_t i = 0; i < n;) {
        const std::uintptr_t sp = (sa + i - slo) / page, dp = (da + i - dlo) / page;
        const std::size_t len = std::min({(sp + 1) * page - (sa + i - slo), (dp + 1) * page - (da + i - dlo), n - i});
        // Zeros onto a page in memory are written only where it holds a value: a look reads
        // the page, a write would dirty it.
        if (!untouched(src_entry[sp]) && !all_zero(s + i, len))
            std::memmove(d + i, s + i, len);
        else if (!untouched(dst_entry[dp]) && !all_zero(d + i, len))
            std::memset(d + i, 0, len);
        i += len;
    }
}

void zero_bytes(void* p, std::size_t n) { clear_pages(p, n, true); }

void zero_in_place(void* p, std::size_t n) { clear_pages(p, n, false); }

}  // namespace qbx
