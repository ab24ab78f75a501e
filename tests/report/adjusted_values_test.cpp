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
#include "runtime/format.h"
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

// Every value the engine takes (an output's largest magnitude from 1e-6 to 1e40, and smaller
// values beside it) comes back from both files as it was written, read as their readers read
// them: each record of the value file in free format, columns 9-33 of each table line. A value
// the fixed field holds exactly keeps it.
TEST_F(AdjustedValuesReportTest, EveryValueReadsBackExactly) {
    const std::vector<double> values = {5.352e-05,        0.01 * 112.0,      2000.123456789012, 1.0 / 3.0,
                                        -6.1e13 - 0.25,    1.33e14,           -1.7976931348623157e308,
                                        1e40,              -3.7e-20,          4.9e-324,
                                        123456789.125,     0.0,               1e-6};
    const int32_t n = static_cast<int32_t>(values.size());
    DATSET.NOB = n;
    std::vector<double> corrections(values.rbegin(), values.rend());
    for (const int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        AdjustedValuesFiles files;
        ASSERT_TRUE(open_adjusted_values(mode, DATSET.SERNAM.view(), 2, files));
        ADJVAL(files, AdjustedSeries{n, FVec<const double>(values.data(), n), FVec<const double>(values.data(), n),
                                     FVec<const double>(corrections.data(), n)},
               DATSET.SERNAM.view(), 2);
        const std::vector<std::string> block = file_lines(file(mode == 1 ? "MODIFIED.123" : "MODIFIED.XXX"));
        const std::vector<std::string> table = file_lines(file(mode == 1 ? "ADJUSTED.TXT" : "ADJUSTED.XXX"));
        ASSERT_EQ(block.size(), 2u * values.size());
        ASSERT_EQ(table.size(), 1u + values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            double v = -1.0, c = -1.0, t = -1.0;
            ASSERT_EQ(read_list_internal(block[i], {v}), IO_OK) << block[i];
            ASSERT_EQ(read_list_internal(block[values.size() + i], {c}), IO_OK) << block[values.size() + i];
            ASSERT_EQ(read_list_internal(table[i + 1].substr(8, 25), {t}), IO_OK) << table[i + 1];
            EXPECT_EQ(v, values[i]) << block[i];
            EXPECT_EQ(c, corrections[i]) << block[values.size() + i];
            EXPECT_EQ(t, values[i]) << table[i + 1];
            EXPECT_EQ(table[i + 1].substr(85, 5), "SALES");  // the name stays in its columns
        }
        EXPECT_EQ(block[10], "     123456789.1250000000");  // the fixed field where it holds the value
        EXPECT_EQ(block[0], "             0.0000535200");
        EXPECT_EQ(block[2], "    2.000123456789012E+03");
        EXPECT_EQ(block[5], "                 1.33E+14");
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
