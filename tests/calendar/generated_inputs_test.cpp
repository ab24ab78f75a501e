// The rule by name of the generated inputs: every dummy, interaction and intervention takes
// its values at any row from its name, so a re-formed input equals the built one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar/generated_inputs.h"
#include "records/datset.h"
#include "test_support.h"

namespace qbx {
namespace {

class GeneratedInputsTest : public testing::EngineTest {
protected:
    // The inputs NAMES before an output "Y"; periodicity PERIOD.
    void inputs(const std::vector<std::string>& names, int32_t period) {
        DatsetRecord& d = DATSET;
        d.IPERD = period;
        d.NOB = 100;
        d.NSERIE = static_cast<int32_t>(names.size()) + 1;
        for (int32_t k = 1; k < d.NSERIE; ++k) d.SERNAM(k) = names[static_cast<std::size_t>(k - 1)];
        d.SERNAM(d.NSERIE) = "Y";
    }
    std::vector<int32_t> marked(int32_t k, int32_t last) {
        std::vector<int32_t> rows;
        EXPECT_TRUE(generate_rows(k, 1, last));
        for (int32_t t = 1; t <= last; ++t)
            if (DATVAL.X(t, k) != 0.0) rows.push_back(t);
        return rows;
    }
};

TEST_F(GeneratedInputsTest, DummiesAndInterventionsByName) {
    inputs({"FIXED_EFF_N10307", "FIXED_EFF_N10107", "FIXED_EFF_N20552", "I~L00095", "I~S00003", "I~P00007xx",
            "I~T00018"},
           4);
    EXPECT_EQ(marked(1, 20), (std::vector<int32_t>{3, 10, 17}));
    // A block-2 dummy counts cycles of the block-1 season before it: runs of 7 rows from row
    // (5 - 1) x 7 + 1 = 29, every 52 x 7 = 364 rows.
    std::vector<int32_t> runs = marked(3, 800);
    ASSERT_EQ(runs.size(), 21u);
    EXPECT_EQ(runs[0], 29);
    EXPECT_EQ(runs[6], 35);
    EXPECT_EQ(runs[7], 393);
    EXPECT_EQ(runs[14], 757);
    // A level shift at 95 over NOB 100 and 10 forecasts: rows 95..110.
    std::vector<int32_t> level = marked(4, 110);
    EXPECT_EQ(level.front(), 95);
    EXPECT_EQ(level.size(), 16u);
    // A seasonal pulse at 3 with periodicity 4 over 28 rows: 3, 7, ..., 27.
    EXPECT_EQ(marked(5, 28), (std::vector<int32_t>{3, 7, 11, 15, 19, 23, 27}));
    EXPECT_EQ(marked(6, 20), (std::vector<int32_t>{7}));
    generate_rows(7, 1, 20);
    EXPECT_EQ(DATVAL.X(17, 7), 0.0);
    EXPECT_EQ(DATVAL.X(18, 7), 1.0);
    EXPECT_EQ(DATVAL.X(20, 7), 3.0);
}

// Interactions: the product of the factors named in the name; a month-effect factor is read
// from its column.
TEST_F(GeneratedInputsTest, InteractionsMultiplyTheirNamedFactors) {
    inputs({"MONTH_EFF03", "FIXED_EFF_N10207", "FIXED_EFF_N20152", "FIXED_EFF_N40201", "FIXED_EFF_N50302"}, 7);
    for (int32_t t = 1; t <= 60; ++t) DATVAL.X(t, 1) = t >= 30 && t <= 40 ? 1.0 : 0.0;
    // Position 2 of 7 within the first week (rows 1..7): row 2 only, then rows 366 = 2 + 52 x 7.
    std::vector<int32_t> a = marked(4, 400);
    EXPECT_EQ(a, (std::vector<int32_t>{2, 366}));
    // Rows 30..40 of the month effect with day position 2: 30 and 37.
    EXPECT_EQ(marked(5, 60), (std::vector<int32_t>{30, 37}));
}

// Names of no generated form are ordinary inputs: nothing is written.
TEST_F(GeneratedInputsTest, OtherNamesHaveNoRule) {
    inputs({"PROMO", "I~X00005", "I~Pabcde", "FIXED_EFF_N40109", "FIXED_EFF_N50309", "FIXED_EFF_N1xx07",
            "FIXED_EFF_N10700"},
           7);
    for (int32_t k = 1; k <= 7; ++k) {
        DATVAL.X(5, k) = 42.0;
        EXPECT_EQ(generated_rule(k).kind, GeneratedRule::NONE) << DATSET.SERNAM(k).str();
        EXPECT_FALSE(generate_rows(k, 1, 10));
        EXPECT_EQ(DATVAL.X(5, k), 42.0);
    }
}

}  // namespace
}  // namespace qbx
