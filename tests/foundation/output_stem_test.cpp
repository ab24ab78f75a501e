// The stem of the output's per-series files: the series' name without trailing blanks, cut to
// 8 characters in run mode 0; naming the files keeps the whole name in CURNAM.
#include <gtest/gtest.h>

#include <string>

#include "foundation/output_stem.h"
#include "records/datset.h"
#include "records/runstate.h"
#include "test_support.h"

namespace qbx {
namespace {

class OutputStemTest : public testing::EngineTest {};

TEST_F(OutputStemTest, NamingTakesTheWholeNameAndTheStemLength) {
    struct Case {
        int32_t mode;
        std::string name;
        std::string stem;
    };
    const Case cases[] = {
        {0, "PASSENGERS", "PASSENGE"},  // mode 0: 8 characters
        {0, "SALES", "SALES"},
        {1, "PASSENGERS", "PASSENGERS"},
        {2, "SALES_EAST_REGION_TOTAL", "SALES_EAST_REGION_TOTA"},  // the whole 22 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.name);
        MODE = c.mode;
        DATSET.SERNAM(1) = "OTHER";
        DATSET.SERNAM(2) = c.name;
        name_output_files(2);
        const std::string whole(DATSET.SERNAM(2).trim());
        EXPECT_EQ(std::string(DATSET.CURNAM.trim()), whole);
        EXPECT_EQ(DATSET.LCURNM, static_cast<int32_t>(c.stem.size()));
        EXPECT_EQ(std::string(output_stem(DATSET.SERNAM(2).str())), c.stem);
    }
}

}  // namespace
}  // namespace qbx
