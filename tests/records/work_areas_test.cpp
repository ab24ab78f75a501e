// The work areas of identification and estimation: capacities, the declared extent of RWORK,
// and a reset that clears what a call used without touching the rest of the 26 MB area.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "records/work_areas.h"
#include "run/records.h"

namespace qbx {
namespace {

// Pages of RWORK that are resident in memory (a page is resident once anything wrote it).
long resident_rwork_pages() {
    const long page = ::sysconf(_SC_PAGESIZE);
    const auto first = reinterpret_cast<uintptr_t>(RWORK.data());
    const auto last = reinterpret_cast<uintptr_t>(RWORK.data() + MAXRWS);
    const uintptr_t lo = (first + page - 1) / page * page;  // whole pages inside the area
    const uintptr_t hi = last / page * page;
    std::vector<unsigned char> in_core((hi - lo) / page);
    if (::mincore(reinterpret_cast<void*>(lo), hi - lo, in_core.data()) != 0) return -1;
    long n = 0;
    for (unsigned char c : in_core) n += c & 1;
    return n;
}

// Gives RWORK's whole pages back to the system, so that they read zero and are not resident,
// as in a process that never used the area (earlier tests of this process may have).
void release_rwork_pages() {
    const long page = ::sysconf(_SC_PAGESIZE);
    const auto first = reinterpret_cast<uintptr_t>(RWORK.data());
    const auto last = reinterpret_cast<uintptr_t>(RWORK.data() + MAXRWS);
    const uintptr_t lo = (first + page - 1) / page * page;
    const uintptr_t hi = last / page * page;
    ASSERT_EQ(::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_DONTNEED), 0);
}

// The first position of RWORK after the declared extent that is not zero, 0 when none.
int64_t first_value_beyond_extent() {
    for (int64_t i = rwork_extent() + 1; i <= MAXRWS; ++i)
        if (RWORK(i) != 0.0) return i;
    return 0;
}

TEST(WorkAreas, Capacities) {
    EXPECT_EQ(RWORK.size(), 3237213);
    EXPECT_EQ(IWORK.size(), 22952);
    EXPECT_EQ(YW.size(), 10600);
    // The estimation layout: each array follows the one before it, and the largest problem
    // (10000 observations, 150 parameters) fits behind the fixed places.
    EXPECT_EQ(RW_SE - RW_BETA, 150);
    EXPECT_EQ(RW_CORR - RW_COV, 150 * 150);
    EXPECT_EQ(RW_SCALE - RW_CORR, 150 * 150);
    EXPECT_EQ(RW_PERTURB - RW_BEST, 150);
    EXPECT_EQ(RW_PERTURB_OLS, RW_BEST);
    EXPECT_LE(int64_t{RW_PERTURB} - 1 + int64_t{10000} * 150, MAXRWS);
}

// Declarations in order: the extent is the largest one accepted; one beyond the capacity is
// refused and changes nothing.
TEST(WorkAreas, ReserveKeepsTheLargestExtent) {
    reset_work_areas();
    struct Step {
        int64_t n;
        bool accepted;
        int64_t extent;
    } steps[] = {
        {0, true, 0},
        {45900, true, 45900},
        {150, true, 45900},
        {-5, true, 45900},
        {int64_t{MAXRWS} + 1, false, 45900},
        {int64_t{1} << 40, false, 45900},
        {MAXRWS, true, MAXRWS},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.n);
        EXPECT_EQ(rwork_reserve(s.n), s.accepted);
        EXPECT_EQ(rwork_extent(), s.extent);
    }
}

// A reset clears exactly the declared extent of RWORK (a value written past it, against the
// rule, is left alone: the clear never reaches there), and all of IWORK, YW and the counts.
TEST(WorkAreas, ResetClearsTheDeclaredExtent) {
    reset_all_records();
    ASSERT_TRUE(rwork_reserve(RW_PERTURB + 99));
    for (int64_t i = 1; i <= RW_PERTURB + 99; ++i) RWORK(i) = 1.0 + static_cast<double>(i);
    RWORK(RW_PERTURB + 100) = -7.0;  // outside the declaration
    IWORK(1) = 1;
    IWORK(MAXIWS) = 1;
    YW(1) = 2.5;
    YW(MAXROW) = 2.5;
    NEFF = 5;
    NLAGS = 24;
    NOBSAV = 100;
    ZCRIT = 1.96;
    NSTGID = 3;
    IAAPTR = 14;
    ESTSKIP = 1;

    reset_all_records();
    EXPECT_EQ(rwork_extent(), 0);
    EXPECT_EQ(RWORK(1), 0.0);
    EXPECT_EQ(RWORK(RW_PERTURB + 99), 0.0);
    EXPECT_EQ(first_value_beyond_extent(), RW_PERTURB + 100);
    EXPECT_EQ(RWORK(RW_PERTURB + 100), -7.0);
    RWORK(RW_PERTURB + 100) = 0.0;
    for (int32_t v : IWORK) EXPECT_EQ(v, 0);
    for (double v : YW) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(NEFF, 0);
    EXPECT_EQ(NLAGS, 0);
    EXPECT_EQ(NOBSAV, 0);
    EXPECT_EQ(ZCRIT, 0.0);
    EXPECT_EQ(NSTGID, 0);
    EXPECT_EQ(IAAPTR, 0);
    EXPECT_EQ(ESTSKIP, 0);
}

// A stage's clear (the regression-only fits, a pass start) leaves the whole area reading zero
// and nothing declared.
TEST(WorkAreas, ClearLeavesTheWholeAreaZero) {
    reset_work_areas();
    ASSERT_TRUE(rwork_reserve(MAXRWS));
    RWORK(1) = 1.0;
    RWORK(MAXRWS / 2) = 2.0;
    RWORK(MAXRWS) = 3.0;
    clear_rwork();
    EXPECT_EQ(rwork_extent(), 0);
    EXPECT_EQ(first_value_beyond_extent(), 0);
}

// The pages of RWORK stay untouched by a reset: a fresh process and a call that used a few
// thousand values leave only those pages resident, not the 6,300 pages of the area.
TEST(WorkAreas, ResetTouchesOnlyWhatWasUsed) {
    reset_work_areas();
    release_rwork_pages();
    const long before = resident_rwork_pages();
    ASSERT_GE(before, 0);
    EXPECT_EQ(before, 0);
    reset_all_records();
    EXPECT_LE(resident_rwork_pages(), before);

    ASSERT_TRUE(rwork_reserve(RW_PERTURB + 999));
    for (int64_t i = 1; i <= RW_PERTURB + 999; ++i) RWORK(i) = 1.0;
    const long used = resident_rwork_pages();
    EXPECT_GE(used, (RW_PERTURB + 999) * 8 / ::sysconf(_SC_PAGESIZE) - 1);
    reset_all_records();
    reset_all_records();
    EXPECT_LE(resident_rwork_pages(), used);
    EXPECT_LT(used, 200);
}

}  // namespace
}  // namespace qbx
