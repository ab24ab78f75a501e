#include "runtime/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace qbx {

namespace {

std::uintptr_t page_size() {
    static const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uintptr_t>(size) : 0;
}

// Residency of up to this many pages is asked at a time (a 4 kB vector on the stack).
constexpr std::size_t kBatchPages = 4096;

// Treatments of a page.
constexpr unsigned char kGive = 0, kClear = 1, kKeep = 2;

// True when the n bytes at p (a multiple of 64, 8-byte aligned) are all zero. Looks at 64
// bytes at a time and stops at the first that holds a value.
bool reads_zero(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 64) {
        std::uint64_t w[8];
        std::memcpy(w, p + i, sizeof w);
        if ((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) != 0) return false;
    }
    return true;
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
    // handed back to be faulted in again by the next call.) Pages not in memory were never
    // written (they read as zero) or were swapped out, and are handed back, which costs no
    // fault and no unmapping.
    unsigned char in_core[kBatchPages];
    for (std::uintptr_t at = first; at < last;) {
        const std::size_t pages = static_cast<std::size_t>((last - at) / page) < kBatchPages
                                      ? static_cast<std::size_t>((last - at) / page)
                                      : kBatchPages;
        const std::size_t len = pages * page;
        if (::mincore(reinterpret_cast<void*>(at), len, in_core) != 0) {
            // Residency unknown: hand the pages back (they read as zero afterwards).
            if (::madvise(reinterpret_cast<void*>(at), len, MADV_DONTNEED) != 0)
                std::memset(reinterpret_cast<void*>(at), 0, len);
            at += len;
            continue;
        }
        // Each page's treatment: kClear (in memory, holds a value), kKeep (in memory, reads
        // zero) or kGive (handed back).
        std::size_t extent = 0;  // pages up to the last that holds a value
        for (std::size_t i = 0; i < pages; ++i) {
            if (!(in_core[i] & 1)) {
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
            for (std::size_t i = extent; i < pages; ++i) in_core[i] = kGive;
        for (std::size_t i = 0; i < pages;) {
            std::size_t j = i + 1;
            while (j < pages && in_core[j] == in_core[i]) ++j;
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

void zero_bytes(void* p, std::size_t n) { clear_pages(p, n, true); }

void zero_in_place(void* p, std::size_t n) { clear_pages(p, n, false); }

}  // namespace qbx
