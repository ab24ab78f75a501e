// Family aggregates: the members' kept forecasts summed per period into "<family>.AGG" (the
// member files and the totals come from tests/fixtures/family/make_members.R), the six-column
// family name, the rounding of a total, and the families that cannot be summed whole, which
// are skipped with a code while the others are still written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "forecast/family_aggregates.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::read_file;
using testing::write_file;

namespace fs = std::filesystem;

std::string fixture(const std::string& name) { return std::string(QBX_SOURCE_DIR) + "/tests/fixtures/family/" + name; }

class FamilyTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        UNITS.LOGU = 17;
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        RPTPAGE.IREPU = 14;
        ASSERT_EQ(io_open(14, "REPORT.TXT"), IO_OK);
        for (const char* m : {"000001.PRO", "000002.PRO", "000003.PRO", "000010.PRO"})
            fs::copy_file(fixture(m), file(m), fs::copy_options::overwrite_existing);
        DATSET.NF = 12;
    }
    bool exists(const std::string& name) const { return fs::exists(file(name)); }
    std::string log() {
        io_close_all();
        return read_file(file("QUORBEX.TXT"));
    }
};

std::string f25(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%25.3f", v);
    return b;
}

// Members 1 to 3 and 10 in two groups: the header of the first member, then per period the
// total of the four members (summed in R: 1235.568, 1237.569, 1239.070) in columns 10-34 of
// member 10's period record, whose columns 1-9 and 181-190 stay, with columns 35-180 blank.
// The running copy is gone, the file of columns 3-12 is left empty, and NF is 3.
TEST_F(FamilyTest, MembersOfAllGroupsAreSummedPerPeriod) {
    write_file(file("FAMILY.KVP"), "2 REGION 000001 000003 000010 000010\n");
    FAMILY();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NF, 3);
    EXPECT_FALSE(exists("REGION.CUM"));
    ASSERT_TRUE(exists("REGION 000"));
    EXPECT_EQ(read_file(file("REGION 000")), "");
    io_close_all();
    const std::vector<std::string> agg = file_lines(file("REGION.AGG"));
    const std::vector<std::string> last = file_lines(file("000010.PRO"));
    ASSERT_EQ(agg.size(), 4u);
    EXPECT_EQ(agg[0].substr(0, 49), "MEMBER000001       AGGREGATE FORECAST FOR: REGION");
    EXPECT_EQ(agg[0].find_last_not_of(' '), 48u);
    const double totals[] = {1235.568, 1237.569, 1239.070};
    for (std::size_t k = 1; k <= 3; ++k) {
        ASSERT_EQ(agg[k].size(), 190u);
        EXPECT_EQ(agg[k].substr(9, 25), f25(totals[k - 1])) << "period " << k;
        EXPECT_EQ(agg[k].substr(0, 9), last[k].substr(0, 9));
        EXPECT_EQ(agg[k].substr(180, 10), last[k].substr(180, 8) + "  ");
        EXPECT_EQ(agg[k].substr(34, 146), std::string(146, ' '));
    }
}

// The name field is always six columns (a four-character name leaves two blanks before the
// extension), and a total is rounded to three decimals, right-aligned.
TEST_F(FamilyTest, SixColumnNamesAndRoundedTotals) {
    write_file(file("000020.PRO"), "HEADER\n 1961/  1        1234.5678\n 1961/  2   1.0\n 1961/  3   2.0\n");
    write_file(file("FAMILY.KVP"), "1 ABCD   000020 000020\n");
    FAMILY();
    EXPECT_EQ(IER, 0);
    io_close_all();
    const std::vector<std::string> agg = file_lines(file("ABCD  .AGG"));
    ASSERT_EQ(agg.size(), 4u);
    EXPECT_EQ(agg[0].substr(0, 49), "HEADER             AGGREGATE FORECAST FOR: ABCD  ");
    EXPECT_EQ(agg[1].substr(9, 25), std::string(17, ' ') + "1234.568");
    EXPECT_EQ(agg[2].substr(9, 25), f25(1.0));
}

// A family that cannot be summed whole writes none of its files and names the reason in the
// run log; the run's code is the first failure, and the good family after it is still summed.
// A missing member file is not created by the attempt, and blank records are passed over.
TEST_F(FamilyTest, FamiliesThatCannotBeSummedAreSkippedWithACode) {
    write_file(file("000005.PRO"), "HEADER\n 1961/  1        1.0\n 1961/  2        2.0\n");
    write_file(file("000006.PRO"), "HEADER\n 1961/  1        1.0\n 1961/  2        2.0\n 1961/  3        ABC\n");
    write_file(file("000007.PRO"), "HEADER\n 1961/  1        1.0\n 1961/  2        ABC\n 1961/  3        3.0\n");
    const struct {
        const char* record;
        int32_t code;
        const char* log;
    } cases[] = {
        {"1 MISSNG 000001 000004", ERR_FAMILY_MEMBER, "MEMBER FILE 000004.PRO MISSING"},
        {"1 SHORT  000005 000005", ERR_FAMILY_MEMBER, "MEMBER FILE 000005.PRO MISSING"},
        {"1 NONUMB 000006 000006", ERR_FAMILY_MEMBER, "MEMBER FILE 000006.PRO MISSING"},
        {"1 MIDBAD 000007 000007", ERR_FAMILY_MEMBER, "MEMBER FILE 000007.PRO MISSING"},
        {"X LETTER 000001 000002", ERR_FAMILY_RECORD, "X LETTER"},
        {"1 MEMBER 0000A1 000002", ERR_FAMILY_RECORD, "0000A1"},
        {"1 NEGATV -00001 000002", ERR_FAMILY_RECORD, "-00001"},
        {"1 BLANKM        000002", ERR_FAMILY_RECORD, "BLANKM"},
        {"6 SIXGRP 000001 000001 000001 000001 000001 000001 000001 000001 000001 000001", ERR_FAMILY_RECORD,
         "SIXGRP"},
        {"1 ORDER  000003 000001", ERR_FAMILY_RECORD, "ORDER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        SetUp();
        write_file(file("FAMILY.KVP"), std::string(c.record) + "\n\n1 GOOD   000001 000002\n");
        FAMILY();
        EXPECT_EQ(IER, c.code);
        EXPECT_NE(log().find(c.log), std::string::npos);
        const std::string name = std::string(c.record).substr(2, 6);
        EXPECT_FALSE(exists(name + ".AGG"));
        EXPECT_FALSE(exists(name + ".CUM"));
        EXPECT_FALSE(exists("000004.PRO"));
        const std::vector<std::string> good = file_lines(file("GOOD  .AGG"));
        ASSERT_EQ(good.size(), 4u);
        EXPECT_EQ(good[1].substr(9, 25), f25(101.25 + 200.001));
        fs::remove(file("GOOD  .AGG"));
    }
}

// Without the family list nothing is written.
TEST_F(FamilyTest, NoListNoFiles) {
    FAMILY();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NF, 12);
    io_close_all();
    EXPECT_EQ(read_file(file("REPORT.TXT")), " IN FAMILY \n");
}

}  // namespace
}  // namespace qbx
