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
    // Private anonymous pages given back with MADV_DONTNEED read as zero afterwards.
    if (::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) {
        std::memset(bytes, 0, n);
        return;
    }
    std::memset(bytes, 0, first - begin);
    std::memset(reinterpret_cast<void*>(last), 0, end - last);
}

}  // namespace qbx
