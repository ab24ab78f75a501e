// The run-time descriptor table: slot texts and the six short descriptors in their fields.
#include <gtest/gtest.h>

#include "foundation/fmttab.h"

namespace qbx {
namespace {

TEST(FormatTableTest, SlotsAndShortDescriptors) {
    MAKEFMTS();
    EXPECT_EQ(FMTTAB.SLOT(1).str(), "(10F4.2)             ");
    EXPECT_EQ(FMTTAB.SLOT(6).trim(), "(1A22,4(I4,1X))");
    EXPECT_EQ(FMTTAB.SLOT(90).trim(), "10I6");
    EXPECT_EQ(FMTTAB.SLOT(95).trim(), "(3I4,4F13.3)");
    EXPECT_TRUE(FMTTAB.SLOT(3) == FMTTAB.SLOT(91));
    EXPECT_TRUE(FMTTAB.SLOT(41) == FMTTAB.SLOT(81));
    EXPECT_TRUE(FMTTAB.SLOT(26) == FMTTAB.SLOT(87));
    EXPECT_EQ(FMTTAB.BN_I7.str(), "(BN,I7) ");
    EXPECT_EQ(FMTTAB.A200.str(), "(200A)");
    EXPECT_EQ(FMTTAB.I8.str(), "(I8)");
    EXPECT_EQ(FMTTAB.SLASH.str(), "(/) ");
    EXPECT_EQ(FMTTAB.BN_I4.str(), "(BN,I4) ");
    EXPECT_EQ(FMTTAB.A1_81.str(), "(1A81)  ");
}

}  // namespace
}  // namespace qbx
