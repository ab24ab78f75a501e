// The adjusted series' files: the report writes the values it is handed, as handed, and
// changes no record that the stages read (the model, its expansion, the residuals).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/work_areas.h"
#include "report/adjusted_values.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;

constexpr int32_t N = 3;

class AdjustedValuesReportTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        DatsetRecord& d = DATSET;
        d.NOB = N;
        d.NSERIE = 2;
        d.IPERD = 4;
        d.IYEAR0 = 2019;
        d.IPER0 = 3;
        d.SERNAM(1) = "I~P00002";
        d.SERNAM(2) = "SALES";
        CHOWRES.IBREAK = 1;
        // What a rerun of the model would change: the report must leave it all alone.
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 3.5;
        IMMODEL.CONSE = 0.5;
        IMMODEL.IM_PAR(1, 1) = 40.0;
        MSEXOUT.L0 = 7;
        MSEXOUT.MLOST = 5;
        for (int32_t t = 1; t <= N; ++t) {
            YW(t) = 0.25 * t;
            DATVAL.XRAW(N + t) = 100.0;
        }
    }
};

TEST_F(AdjustedValuesReportTest, WritesTheHandedValuesAndNoRecord) {
    struct Case {
        int32_t mode;
        const char *value_file, *table_file;
    };
    // Values that no computation from the records above gives: the report prints them as handed.
    const double adjusted[N] = {1.5, -2.25, 1e6};
    const double values[N] = {1.5, 9.0, 1e6};
    const double corrections[N] = {-0.125, 0.0, 42.0};
    for (const Case& c : {Case{1, "MODIFIED.123", "ADJUSTED.TXT"}, Case{2, "MODIFIED.XXX", "ADJUSTED.XXX"}}) {
        SCOPED_TRACE(c.mode);
        SetUp();
        AdjustedValuesFiles files;
        ASSERT_TRUE(open_adjusted_values(c.mode, DATSET.SERNAM.view(), 2, files));
        ADJVAL(files, AdjustedSeries{N, FVec<const double>(adjusted, N), FVec<const double>(values, N),
                                     FVec<const double>(corrections, N)},
               DATSET.SERNAM.view(), 2);
        EXPECT_EQ(file_lines(file(c.value_file)),
                  (std::vector<std::string>{"             1.5000000000", "             9.0000000000",
                                            "       1000000.0000000000", "            -0.1250000000",
                                            "             0.0000000000", "            42.0000000000"}));
        const std::vector<std::string> table = file_lines(file(c.table_file));
        ASSERT_EQ(table.size(), 1u + N);
        EXPECT_EQ(table[0].substr(50, 29), " TABLE OF   3 ADJUSTED VALUES");
        EXPECT_EQ(table[2].substr(0, 33), "2019/  4            -2.2500000000");
        EXPECT_EQ(table[3].substr(0, 8), "2020/  1");
        EXPECT_EQ(table[3].substr(85, 5), "SALES");

        EXPECT_EQ(IMMODEL.CONVAL, 3.5);
        EXPECT_EQ(IMMODEL.CONSE, 0.5);
        EXPECT_EQ(IMMODEL.IM_PAR(1, 1), 40.0);
        EXPECT_EQ(MSEXOUT.L0, 7);
        EXPECT_EQ(MSEXOUT.MLOST, 5);
        for (int32_t t = 1; t <= N; ++t) EXPECT_EQ(YW(t), 0.25 * t) << t;
    }
}

// Values that could not be computed: both files are deleted, as is the other mode's old file.
TEST_F(AdjustedValuesReportTest, DiscardDeletesBothFiles) {
    testing::write_file(file("MODIFIED.XXX"), "1\n");
    AdjustedValuesFiles files;
    ASSERT_TRUE(open_adjusted_values(1, DATSET.SERNAM.view(), 2, files));
    discard_adjusted_values(files);
    for (const char* name : {"MODIFIED.123", "ADJUSTED.TXT", "MODIFIED.XXX"}) EXPECT_FALSE(io_exists(name)) << name;
}

}  // namespace
}  // namespace qbx
