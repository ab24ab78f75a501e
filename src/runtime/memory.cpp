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

}  // namespace

void zero_bytes(void* p, std::size_t n) {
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

    // The whole pages: those in memory are written with zeros; the others were never written
    // (they read as zero) or were swapped out, and are given back, which costs no fault and
    // no unmapping because none of them is mapped. So a clearing costs the pages in use and
    // never pages out a page that the next step would fault back in.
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
        for (std::size_t i = 0; i < pages;) {
            std::size_t j = i;
            const bool resident = in_core[i] & 1;
            while (j < pages && static_cast<bool>(in_core[j] & 1) == resident) ++j;
            void* run = reinterpret_cast<void*>(at + i * page);
            const std::size_t run_len = (j - i) * page;
            if (resident || ::madvise(run, run_len, MADV_DONTNEED) != 0) std::memset(run, 0, run_len);
            i = j;
        }
        at += len;
    }
}

}  // namespace qbx
