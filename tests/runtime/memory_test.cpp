// Zeroing of large arrays: every byte of the range reads zero afterwards, the bytes around it
// keep their values, whatever the alignment of the two ends, for static and heap storage.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "runtime/memory.h"

namespace qbx {
namespace {

unsigned char g_area[3u << 20];  // static storage, like the engine's records

void check_range(unsigned char* base, std::size_t size, std::size_t from, std::size_t n) {
    std::memset(base, 0xAB, size);
    zero_bytes(base + from, n);
    for (std::size_t i = 0; i < size; ++i) {
        const bool inside = i >= from && i < from + n;
        ASSERT_EQ(base[i], inside ? 0 : 0xAB) << "byte " << i << " of a range " << from << "+" << n;
    }
}

TEST(ZeroBytes, ClearsExactlyTheRange) {
    std::vector<unsigned char> heap(3u << 20);
    struct Case {
        std::size_t from, n;
    };
    const Case cases[] = {
        {0, 100},                          // small: written
        {1, (2u << 20) + 123},             // large, both ends inside pages
        {4096, 2u << 20},                  // large, page-aligned
        {17, kPageOutBytes},               // at the threshold
        {4095, kPageOutBytes - 1},         // just below it: written
        {4095, kPageOutBytes + 2},         // just above it, both ends inside pages
        {(3u << 20) - 5000, 4000},         // small near the end
    };
    for (const Case& c : cases) {
        check_range(g_area, sizeof g_area, c.from, c.n);
        check_range(heap.data(), heap.size(), c.from, c.n);
    }
}

// Pages handed back read zero again and can be written at once.
TEST(ZeroBytes, PagesHandedBackCanBeWrittenAgain) {
    std::memset(g_area, 7, sizeof g_area);
    zero_bytes(g_area, sizeof g_area);
    EXPECT_EQ(g_area[sizeof g_area / 2], 0);
    g_area[sizeof g_area / 2] = 9;
    EXPECT_EQ(g_area[sizeof g_area / 2], 9);
}

}  // namespace
}  // namespace qbx
