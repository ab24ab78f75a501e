// The trace stack: depth and names, the trace line layout, and where the lines go.
#include <gtest/gtest.h>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

class TraceTest : public testing::EngineTest {
protected:
    // Unit 18 is made the trace unit. A run kind and switch value of 1 give the two 1 fields at
    // the end of every expected line.
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(18, "SNOOPOUT.TXT"), IO_OK);
        UNITS.ISNOOP = 18;
        RUNCTL.IDEFRUN = 1;
        ITRIGGER(SW_NOMOD) = 1;
    }
    std::string snoop() {
        // Both units are closed before the file is read, so that the lines written to them are in
        // it.
        io_close(18);
        io_close(17);
        return testing::read_file(file("SNOOPOUT.TXT"));
    }
    static void enter(const char* name) {
        TRACESTK.CNAME = name;
        TRACEIN();
    }
};

TEST_F(TraceTest, LineLayoutByDepth) {
    enter("QUORBEX");
    enter("BJMAIN");
    enter("BJEST");
    enter("VERYLONGNAME");
    // The stack keeps the full name; only the written line cuts it.
    EXPECT_EQ(TRACESTK.TRNAME(4).str(), "VERYLONGNAME");
    const std::string want =
        "   1           1    1  \n"                         // 23 characters, no name
        "   2BJMAIN             1    1  \n"                 // the name from column 5
        "   3        BJEST              1    1  \n"         // 39 characters
        "   4                VERYLONG           1    1  \n";  // cut to 8 in the line
    EXPECT_EQ(snoop(), want);
    // Every line also reaches unit 17's file, character for character.
    EXPECT_EQ(testing::read_file(file("QUORBEX.TXT")), want);
}

TEST_F(TraceTest, GuardPopsOnEveryReturnAndRestoresTheCallerName) {
    TRACESTK.ITDEP = 1;
    TRACESTK.TRNAME(1) = "QUORBEX";
    {
        // Each guard enters when it is built and leaves when its scope ends, giving the enclosing
        // name back to CNAME.
        Trace outer("BJMAIN");
        {
            Trace inner("BJEST");
            EXPECT_EQ(TRACESTK.ITDEP, 3);
        }
        EXPECT_EQ(TRACESTK.ITDEP, 2);
        EXPECT_EQ(TRACESTK.CNAME.trim(), "BJMAIN");
    }
    EXPECT_EQ(TRACESTK.ITDEP, 1);
    EXPECT_EQ(TRACESTK.CNAME.trim(), "QUORBEX");
}

TEST_F(TraceTest, DepthRepairedAfterTooManyLeaves) {
    TRACESTK.ITDEP = 1;
    TRACESTK.TRNAME(1) = "TOP";
    TRACESTK.CNAME = "A";
    TRACEIN();
    TRACEOUT();
    TRACEOUT();
    TRACEOUT();
    // The depth went 2, 1, 0, -1, and only the first leave had a caller name to restore.
    EXPECT_EQ(TRACESTK.ITDEP, -1);
    EXPECT_EQ(TRACESTK.CNAME.trim(), "TOP");  // not restored at depth 0 or less
    enter("B");
    // Entering from below 0 starts again at depth 1, and the name goes into the first slot.
    EXPECT_EQ(TRACESTK.ITDEP, 1);
    EXPECT_EQ(TRACESTK.TRNAME(1).trim(), "B");
}

TEST_F(TraceTest, DeepNestingStaysInsideTheStack) {
    for (int k = 1; k <= 25; ++k) enter(("R" + std::to_string(k)).c_str());
    EXPECT_EQ(TRACESTK.ITDEP, 25);
    EXPECT_EQ(TRACESTK.TRNAME(20).trim(), "R20");
    for (int k = 25; k >= 2; --k) TRACEOUT();
    EXPECT_EQ(TRACESTK.ITDEP, 1);
    EXPECT_EQ(TRACESTK.CNAME.trim(), "R1");
    const std::string s = snoop();
    // The deepest line shows 25 right-justified in the first four columns.
    EXPECT_NE(s.find("  25"), std::string::npos);
}

TEST_F(TraceTest, NothingWrittenWithoutTheTraceFileButTypesKeptInStep) {
    UNITS.ISNOOP = 0;
    DATSET.NSERIE = 4;
    enter("BJEST");
    EXPECT_EQ(DATSET.ITYPE(0), 3);
    EXPECT_EQ(snoop(), "");
    EXPECT_EQ(testing::read_file(file("QUORBEX.TXT")), "");
    // The line is still built in LINBUF with depth 1, though nothing is written.
    EXPECT_EQ(LINBUF.sub(1, 4), "   1");
}

// The depth, the run kind and switch 20 are written as I4 writes them: right-justified,
// a minus sign counted in the width, asterisks when the value does not fit.
TEST_F(TraceTest, LineFieldsAreTheFourColumnIntegerEdit) {
    const int32_t values[] = {0, 7, -7, 999, -999, 9999, 10000, -1000, INT32_MAX, INT32_MIN};
    for (const int32_t v : values) {
        // The switch takes the negated value; INT32_MIN has no negation in 32 bits, so INT32_MAX
        // is used for it.
        const int32_t w = v == INT32_MIN ? INT32_MAX : -v;
        char want_v[5] = {}, want_w[5] = {};
        write_internal(want_v, 4, "(I4)", {v});
        write_internal(want_w, 4, "(I4)", {w});
        RUNCTL.IDEFRUN = v;
        ITRIGGER(SW_NOMOD) = w;
        // Reset to 0 so that each entry is at depth 1 and the fields stay at columns 13 to 16 and
        // 18 to 21: for example -999 fits, while -1000 and 10000 give ****.
        TRACESTK.ITDEP = 0;
        enter("A");
        EXPECT_EQ(LINBUF.sub(13, 16), std::string_view(want_v, 4)) << v;
        EXPECT_EQ(LINBUF.sub(18, 21), std::string_view(want_w, 4)) << v;
    }
    for (const int32_t depth : {9, 99, 998, 9998, 9999}) {
        char want[5] = {};
        // Entering raises the depth by one, so 9998 gives 9999, the widest that fits, and 9999
        // gives 10000.
        write_internal(want, 4, "(I4)", {depth + 1});
        TRACESTK.ITDEP = depth;
        enter("A");
        EXPECT_EQ(LINBUF.sub(1, 4), std::string_view(want, 4)) << depth;
    }
    EXPECT_EQ(LINBUF.sub(1, 4), "****");
}

TEST_F(TraceTest, SnoopSwitchCopiesLinesIntoAnOpenReport) {
    // With this switch on, each trace line is also copied to unit 14 while that unit is open.
    ITRIGGER(SW_SNOOP) = 1;
    ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
    enter("QUORBEX");
    io_close(14);
    EXPECT_EQ(testing::read_file(file("DETAILS.HTM")), "   1           1    1  \n");
    // With the report closed the line goes only to the trace file and the log.
    enter("BJEST");
    EXPECT_EQ(testing::read_file(file("DETAILS.HTM")), "   1           1    1  \n");
}

}  // namespace
}  // namespace qbx
