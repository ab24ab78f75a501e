// The user's stop file: asked of the file system at most once every 50 ms.
#include <gtest/gtest.h>

#include <cstdio>

#include "foundation/files.h"
#include "foundation/stopfile.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

class StopFileTest : public testing::EngineTest {
protected:
    void TearDown() override {
        // Called with -1 before the engine's own teardown, so the time a test fixed does not reach
        // the next test.
        testing_hooks::stop_file_fix_time(-1);
        EngineTest::TearDown();
    }
    void create() { testing::write_file(file("KILLFREE.KVP"), ""); }
    void remove() { std::remove(file("KILLFREE.KVP").c_str()); }
};

// Traced: the inquiry at 1000 says no. At 1049 that no is repeated although the file now exists.
// At 1050, 50 ms on, it asks again. The window runs from that real inquiry, so 1070 repeats yes
// after the removal and 1100 asks afresh.
TEST_F(StopFileTest, RepeatsItsAnswerForFiftyMilliseconds) {
    testing_hooks::stop_file_fix_time(1000);
    EXPECT_FALSE(stop_file_present());
    create();
    testing_hooks::stop_file_fix_time(1049);
    EXPECT_FALSE(stop_file_present());  // within 50 ms of the last inquiry
    testing_hooks::stop_file_fix_time(1050);
    EXPECT_TRUE(stop_file_present());
    EXPECT_TRUE(LEXIST);
    remove();
    testing_hooks::stop_file_fix_time(1070);
    EXPECT_TRUE(stop_file_present());
    testing_hooks::stop_file_fix_time(1100);
    EXPECT_FALSE(stop_file_present());
    EXPECT_FALSE(LEXIST);
}

TEST_F(StopFileTest, ResetForgetsTheLastAnswer) {
    testing_hooks::stop_file_fix_time(5);
    EXPECT_FALSE(stop_file_present());
    create();
    // The time is still fixed at 5, yet after the reset this call asks the file system.
    stop_file_reset();
    EXPECT_TRUE(stop_file_present());
}

TEST_F(StopFileTest, LooksInTheEnginesWorkingDirectory) {
    create();
    testing::TempDir other;
    io_set_workdir(other.path());
    EXPECT_FALSE(stop_file_present());
    io_set_workdir(dir.path());
    // Without the reset, the no just given for the other directory could be repeated.
    stop_file_reset();
    EXPECT_TRUE(stop_file_present());
}

}  // namespace
}  // namespace qbx
