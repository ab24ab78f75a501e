// Zeroing of large arrays: every byte of the range reads zero afterwards, the bytes around it
// keep their values, whatever the alignment of the two ends, for static and heap storage.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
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

// Pages in use are written with zeros, not paged out (the next write would fault them back
// in), and the pages never written read zero too. Every second page of a fresh static area is
// written, then the whole area is cleared.
unsigned char g_fresh[1u << 20];

TEST(ZeroBytes, ClearsPagesInUseInPlace) {
    const long page = ::sysconf(_SC_PAGESIZE);
    ASSERT_GT(page, 0);
    auto* base = reinterpret_cast<unsigned char*>(
        (reinterpret_cast<std::uintptr_t>(g_fresh) + static_cast<std::uintptr_t>(page) - 1) &
        ~static_cast<std::uintptr_t>(page - 1));
    const std::size_t pages = (sizeof g_fresh - static_cast<std::size_t>(base - g_fresh)) / static_cast<std::size_t>(page) - 1;
    for (std::size_t i = 0; i < pages; i += 2) std::memset(base + i * static_cast<std::size_t>(page), 0x5C, static_cast<std::size_t>(page));
    zero_bytes(base, pages * static_cast<std::size_t>(page));
    std::vector<unsigned char> in_core(pages);
    ASSERT_EQ(::mincore(base, pages * static_cast<std::size_t>(page), in_core.data()), 0);
    for (std::size_t i = 0; i < pages; i += 2) EXPECT_EQ(in_core[i] & 1, 1) << "page " << i;
    for (std::size_t i = 0; i < pages * static_cast<std::size_t>(page); ++i) ASSERT_EQ(base[i], 0) << i;
}

// A page in memory that already reads zero is left as it is; many of them beyond the last page
// holding a value (what a larger problem left) are handed back, so that they stop costing a
// look at every later call; a page holding a value is cleared in place and stays.
unsigned char g_mixed[1u << 20];

TEST(ZeroBytes, PagesInUseThatReadZeroBeyondTheValuesAreHandedBack) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* base = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(g_mixed) + page - 1) &
                                                  ~static_cast<std::uintptr_t>(page - 1));
    const std::size_t pages = (sizeof g_mixed - static_cast<std::size_t>(base - g_mixed)) / page - 1;
    ASSERT_GE(pages, 30 + kHandBackPages);
    const auto resident = [&] {
        std::vector<unsigned char> in_core(pages);
        EXPECT_EQ(::mincore(base, pages * page, in_core.data()), 0);
        for (auto& c : in_core) c &= 1;
        return in_core;
    };
    // Every page is written with zeros; pages 0, 3, ..., 27 then hold a value in their last
    // byte, so the values end at page 27 and the pages after it read zero.
    const auto fill = [&](std::size_t zero_after) {
        for (std::size_t i = 0; i < pages; ++i) std::memset(base + i * page, 0, page);
        for (std::size_t i = 0; i < 30; i += 3) base[i * page + page - 1] = 1;
        for (std::size_t i = 28 + zero_after; i < pages; ++i) ASSERT_EQ(::madvise(base + i * page, page, MADV_DONTNEED), 0);
    };
    fill(pages);
    zero_bytes(base, pages * page);
    std::vector<unsigned char> in_core = resident();
    for (std::size_t i = 0; i < pages; ++i) EXPECT_EQ(in_core[i], i < 28 ? 1 : 0) << "page " << i;
    for (std::size_t i = 0; i < pages * page; ++i) ASSERT_EQ(base[i], 0) << i;
    // The next clearing finds no value: every page is handed back.
    zero_bytes(base, pages * page);
    in_core = resident();
    for (std::size_t i = 0; i < pages; ++i) EXPECT_EQ(in_core[i], 0) << "page " << i;
    // Fewer zero pages than kHandBackPages after the values stay where they are.
    fill(kHandBackPages - 1);
    zero_bytes(base, pages * page);
    in_core = resident();
    for (std::size_t i = 0; i < pages; ++i) EXPECT_EQ(in_core[i], i < 28 + kHandBackPages - 1 ? 1 : 0) << "page " << i;
    for (std::size_t i = 0; i < pages * page; ++i) ASSERT_EQ(base[i], 0) << i;
}

// A clearing in place writes the pages that hold a value, leaves the pages in memory that read
// zero where they are (however many), and faults in no page that was never written.
unsigned char g_in_place[1u << 20];

TEST(ZeroInPlace, ClearsValuesKeepsZeroPagesAndFaultsNothingIn) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* base = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(g_in_place) + page - 1) &
                                                  ~static_cast<std::uintptr_t>(page - 1));
    const std::size_t pages = (sizeof g_in_place - static_cast<std::size_t>(base - g_in_place)) / page - 1;
    ASSERT_GE(pages, 4 + kHandBackPages);
    // Page 0 holds values, pages 1 .. 1 + kHandBackPages are written with zeros, the rest are
    // never written.
    std::memset(base, 0x3C, page);
    for (std::size_t i = 1; i <= 1 + kHandBackPages; ++i) std::memset(base + i * page, 0, page);
    zero_in_place(base, pages * page);
    std::vector<unsigned char> in_core(pages);
    ASSERT_EQ(::mincore(base, pages * page, in_core.data()), 0);
    for (std::size_t i = 0; i < pages; ++i) EXPECT_EQ(in_core[i] & 1, i <= 1 + kHandBackPages ? 1 : 0) << "page " << i;
    for (std::size_t i = 0; i < pages * page; ++i) ASSERT_EQ(base[i], 0) << i;
}

// Pages holding values next to pages never written, in several patterns, for both clearings:
// every byte reads zero afterwards, the pages that held values stay in memory, and no page
// never written is faulted in (whatever stretch of pages the clearing treats together). The
// count of pages and bytes that break this is returned.
unsigned char g_patterns[1u << 20];

std::size_t pattern_faults() {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* base = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(g_patterns) + page - 1) &
                                                  ~static_cast<std::uintptr_t>(page - 1));
    const std::size_t pages = 24;
    const char* const patterns[] = {
        "v.v.v.v.v.v.v.v.v.v.v.v.",  // every second page
        "vv......vv......vvvvvvvv",  // stretches
        ".......................v",  // the last only
        "v.......................",  // the first only
    };
    std::size_t faults = 0;
    for (const bool in_place : {false, true}) {
        for (const char* pattern : patterns) {
            if (::madvise(base, pages * page, MADV_DONTNEED) != 0) return 1;
            for (std::size_t i = 0; i < pages; ++i)
                if (pattern[i] == 'v') std::memset(base + i * page, 0x6D, page);
            if (in_place) zero_in_place(base, pages * page);
            else zero_bytes(base, pages * page);
            std::vector<unsigned char> in_core(pages);
            if (::mincore(base, pages * page, in_core.data()) != 0) return 1;
            for (std::size_t i = 0; i < pages; ++i) faults += (in_core[i] & 1) != (pattern[i] == 'v' ? 1 : 0);
            for (std::size_t i = 0; i < pages * page; ++i) faults += base[i] != 0;
        }
    }
    return faults;
}

// With the page table readable, and in a process that can open no file (the residency
// query then stands in for it).
TEST(ZeroBytes, PagesNeverWrittenBesideValuesStayOut) {
    EXPECT_EQ(pattern_faults(), 0u);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const struct rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NOFILE, &none) != 0) ::_exit(2);
        ::_exit(pattern_faults() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A child clears pages it wrote that its parent never wrote, however it was made: by fork,
// or by calls that run no fork hooks (_Fork, the bare system call). The parent has looked at
// its own pages before.
unsigned char g_child_area[1u << 20];

TEST(ZeroBytes, AChildClearsThePagesItWroteHoweverMade) {
    struct Case {
        const char* how;
        pid_t (*make)();
    } cases[] = {
        {"fork", [] { return ::fork(); }},
        {"_Fork", [] { return ::_Fork(); }},
        {"the system call", [] { return static_cast<pid_t>(::syscall(SYS_fork)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        zero_bytes(g_child_area, sizeof g_child_area);  // never written here: left out
        const pid_t child = c.make();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::memset(g_child_area + 5000, 0x5A, 200000);
            zero_bytes(g_child_area, sizeof g_child_area);
            std::size_t left = 0;
            for (const unsigned char b : g_child_area) left += b != 0;
            ::_exit(left == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "values left in the child's pages";
    }
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// A move that skips what reads zero leaves every byte as memmove would, whatever the pages
// held: values, zeros written, or nothing ever written, on either side.
unsigned char g_moved[1u << 20];

class MoveSparse : public ::testing::Test {
protected:
    void SetUp() override {
        page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        base = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(g_moved) + page - 1) &
                                                ~static_cast<std::uintptr_t>(page - 1));
        size = (sizeof g_moved - static_cast<std::size_t>(base - g_moved)) / page * page;
    }
    // Hands every page back (they read zero and are not in memory), then writes: a value at
    // every 5000th byte from VALUES_FROM to VALUES_TO, and zeros over [ZEROS_FROM, ZEROS_TO).
    void lay_out(std::size_t values_from, std::size_t values_to, std::size_t zeros_from, std::size_t zeros_to) {
        ASSERT_EQ(::madvise(base, size, MADV_DONTNEED), 0);
        for (std::size_t i = values_from; i < values_to; i += 5000) base[i] = static_cast<unsigned char>(1 + i % 251);
        std::memset(base + zeros_from, 0, zeros_to - zeros_from);
    }
    bool resident(std::size_t at) {
        unsigned char in_core = 0;
        return ::mincore(base + at / page * page, page, &in_core) == 0 && (in_core & 1) != 0;
    }
    std::size_t page = 0, size = 0;
    unsigned char* base = nullptr;
};

TEST_F(MoveSparse, LeavesTheBytesOfAMemmove) {
    constexpr std::size_t col = 84800;  // a column of the data matrix
    struct Case {
        const char* what;
        std::size_t dst, src, n;
        std::size_t values_from, values_to, zeros_from, zeros_to;
    };
    const Case cases[] = {
        {"columns down by one, values in the first moved", 1000, 1000 + col, 3 * col, 1000 + col, 1000 + 2 * col, 0, 0},
        {"columns down, old values below and zeros written", 8, 8 + col, 4 * col, 0, 2 * col, 3 * col, 4 * col},
        {"a column up to a free slot", 40, 40 + 3 * col, col, 0, 1, 0, 0},
        {"a column to a higher slot, values everywhere", 3 * col, 0, col, 0, 5 * col, 0, 0},
        {"a column to a higher slot, target written before", 3 * col + 24, 24, col, 24, 24 + 8000, 3 * col, 4 * col},
        {"down by less than two pages: a plain move", 100, 5000, 3 * col, 0, 4 * col, 0, 0},
        {"up within the range: a plain move", 5000, 100, 3 * col, 0, 4 * col, 0, 0},
        {"small", 3, 4000, 3000, 0, 8000, 0, 0},
        {"odd ends", 4097, 4097 + 3 * 4096 + 13, 2 * col + 5, 9000, 9000 + 3 * col, 6000, 7000},
    };
    for (const Case& c : cases) {
        lay_out(c.values_from, c.values_to, c.zeros_from, c.zeros_to);
        std::vector<unsigned char> expected(base, base + size);
        std::memmove(expected.data() + c.dst, expected.data() + c.src, c.n);
        move_sparse(base + c.dst, base + c.src, c.n);
        for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(base[i], expected[i]) << c.what << ": byte " << i;
    }
}

// A column of one value moved onto pages never written makes resident only the value's
// page; the pages of the column it left are not read.
TEST_F(MoveSparse, FaultsInOnlyWhatHoldsAValue) {
    constexpr std::size_t col = 84800, value = 50000;
    lay_out(0, 0, 0, 0);
    base[col + value] = 7;
    move_sparse(base, base + col, 2 * col);
    EXPECT_EQ(base[value], 7);
    EXPECT_EQ(base[col + value], 0);
    for (std::size_t at = 0; at + page <= 3 * col; at += page) {
        const bool holds = at / page == value / page || at / page == (col + value) / page;
        EXPECT_EQ(resident(at), holds) << "page " << at / page;
    }
}

// Ranges far apart (a static record and a block mapped on its own, terabytes away) are moved
// like any others: only their own pages are looked at, not the address space between them.
TEST_F(MoveSparse, MovesBetweenRangesFarApart) {
    constexpr std::size_t n = 3 * 84800;
    void* const block = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    auto* far = static_cast<unsigned char*>(block);
    lay_out(0, n, 0, 0);
    far[10] = 9;
    far[n - 1] = 4;
    EXPECT_NO_THROW(move_sparse(far, base, n));
    EXPECT_EQ(std::memcmp(far, base, n), 0);
    std::memset(base, 0, n);
    far[70000] = 3;
    EXPECT_NO_THROW(move_sparse(base, far, n));
    EXPECT_EQ(std::memcmp(far, base, n), 0);
    ::munmap(block, n);
}

// A forked child looks at its own pages, not at its parent's.
TEST_F(MoveSparse, AChildLooksAtItsOwnPages) {
    constexpr std::size_t col = 84800;
    lay_out(0, 0, 0, 0);
    move_sparse(base, base + col, col);  // the parent looks at its pages first
    const pid_t pid = ::fork();
    if (pid == 0) {
        base[2 * col + 100] = 5;
        move_sparse(base, base + 2 * col, col);
        ::_exit(base[100] == 5 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace qbx
