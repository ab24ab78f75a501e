// The report template table: its directory, the rows printers reach through it, the walk of a
// block by TBLINES, and the refill after the table's storage was used as scratch.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "report/report_template.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

// A text padded with blanks to n columns.
std::string padded(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

// Fixture in which every test starts from the table as MAKEBJ1A fills it, with the report unit
// writing to DETAILS.HTM so that printed() can read back the lines a walk printed.
class ReportTemplateTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // MAKEBJ1A fills RPTTPL. The refill test below shows that it restores every row to the
        // same text, so each test sees the same table.
        MAKEBJ1A();
        // Unit 14 must be open before RPTPAGE.IREPU names it, so that printing through the report
        // unit lands in DETAILS.HTM.
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
    }
    // The lines printed on the report unit so far; the unit is closed and its file deleted.
    std::vector<std::string> printed() {
        // The unit is closed before the file is read, and the file is removed afterwards, so a
        // later io_open on unit 14 does not find the earlier lines.
        io_close(14);
        std::vector<std::string> lines = testing::file_lines(file("DETAILS.HTM"));
        std::filesystem::remove(file("DETAILS.HTM"));
        return lines;
    }
};

// Each block number from 1 to 19 leads through template_block_start to its first row. A block
// without an entry gives 0.
TEST_F(ReportTemplateTest, DirectoryLeadsToEachBlockFirstRow) {
    struct Case {
        int32_t block;
        int32_t start;           // 0: no directory entry
        const char* first_row;   // the block's first row, as the printers find it
    };
    const Case cases[] = {
        {1, 20, "47,48,(A)"},   {2, 46, "10,11,(A)"},   {3, 89, "07,09,(I3)"},
        {4, 108, "02,04,(I3)"}, {5, 150, "03,05,(I3)"}, {6, 122, "45,46,(A)"},
        {7, 0, nullptr},        {8, 194, "02,07,(I5)"}, {9, 0, nullptr},
        {10, 226, "58,64,(F7.2)"}, {11, 255, "60,66,(F7.2)"}, {12, 290, "50,56,(F7.2)"},
        // The earlier build's directory has no entries for blocks 15 and 17.
        {13, 318, "47,48,(A)"}, {14, 346, "23,24,(I2)"}, {15, kEarlierBuild ? 0 : 367, "05,07,(I3)"},
        {16, 395, "40,49,(I10)"}, {17, kEarlierBuild ? 0 : 407, ""}, {18, 413, "23,24,(I2)"},
        {19, 434, "15,18,(I4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.block));
        EXPECT_EQ(template_block_start(c.block), c.start);
        if (c.start == 0) {
            // With no entry, the row numbered like the block is expected to be all blanks. For
            // example, block 7 reads RPTTPL(7) as 81 blanks.
            EXPECT_EQ(std::string(RPTTPL(c.block).str()), std::string(81, ' '));
        } else {
            // Rows are compared at 81 columns. Block 17's first row is empty text, so it is 81
            // blanks.
            EXPECT_EQ(std::string(RPTTPL(c.start).str()), padded(c.first_row, 81));
        }
    }
    // Numbers outside 1 to 19 have no entry, so both 0 and 20 give 0.
    EXPECT_EQ(template_block_start(0), 0);
    EXPECT_EQ(template_block_start(20), 0);
}

TEST_F(ReportTemplateTest, RowsAreBlankPaddedAndNeverReachColumn81) {
    const std::pair<int32_t, const char*> rows[] = {
        {172, "17,18, (A)"},
        {211, "                                        1:  THE NECESSITY TEST"},
        {228, "                   DIAGNOSTIC CHECK #2:  THE SUFFICIENCY TEST"},
        {182, "The Early Warning System Report will inform you which series have an unusual"},
        {352, " TIME  DATE      LOWER   %   UPPER   %   FORECAST     ACTUAL     RESIDUAL    %"},
        {514, ""},
    };
    // Row 172 keeps the blank before "(A)", which the walk later reads as a format with a leading
    // blank. Row 514 is all blanks.
    for (const auto& [row, text] : rows) EXPECT_EQ(std::string(RPTTPL(row).str()), padded(text, 81)) << row;
    // Column 81 is blank on every row, so the text of a row fits in 80 columns, the width at which
    // printed lines are compared.
    for (int32_t r = 1; r <= RPTTPL_ROWS; ++r) EXPECT_EQ(RPTTPL(r)(81), ' ') << "row " << r;
}

// One parsed field row as the walk leaves it in RPTFLD: first column, last column and format.
struct Field {
    int32_t first, last;
    std::string fmt;
};

// The cursor advances by np + nskip + nprint, plus one whenever nprint is not 0. For example, 346
// + 2 + 3 + 1 + 1 = 353 and 513 + 0 + 0 + 2 + 1 = 516. LINE ends holding the row just before the
// new cursor, such as row 352's heading or row 35 after skipping blank row 34.
TEST_F(ReportTemplateTest, WalkParsesSkipsAndPrints) {
    struct Case {
        const char* what;
        int32_t cursor, np, nskip, nprint;
        std::vector<Field> fields;
        std::vector<std::string> printed;  // without trailing blanks
        std::string line;                  // row left in LINE, without trailing blanks
        int32_t cursor_after;
    };
    const std::string heading14 =
        " TIME  DATE      LOWER   %   UPPER   %   FORECAST     ACTUAL     RESIDUAL    %";
    const Case cases[] = {
        {"forecast table head", 346, 2, 3, 1, {{23, 24, "(I2)"}, {36, 37, "(I2)"}}, {""}, heading14, 353},
        {"forecast table values", 353, 8, 0, 2,
         {{1, 4, "(I4)"}, {6, 13, "(I4,1A1,I3)"}, {14, 25, "(F12.2)"}, {26, 37, "(F12.2)"},
          {38, 49, "(F12.2)"}, {50, 61, "(F12.2)"}, {62, 71, "(G10.2)"}, {72, 78, "(F7.2)"}},
         {" (T)               LIMIT       LIMIT                (IF KNOWN)             ERROR", ""},
         "", 364},
        {"statistics with a width field and skipped rows", 26, 8, 2, 0,
         {{52, 4, "(I5)"}, {52, 56, "(F5.2)"}, {52, 56, "(I5)"}, {52, 65, "(G13.7)"},
          {52, 65, "(G13.7)"}, {52, 65, "(G13.7)"}, {52, 65, "(G13.7)"}, {52, 65, "(G13.7)"}},
         {}, "     SERIES STATISTICS ARE IN TERMS OF THE DIFFERENCED AND TRANSFORMED DATA", 36},
        {"format with a leading blank", 172, 1, 0, 0, {{17, 18, " (A)"}}, {}, "17,18, (A)", 173},
        {"blank row reads as an empty field", 34, 1, 0, 0, {{0, 0, ""}}, {}, "", 35},
        {"heading row reads as an empty field", 352, 1, 0, 0, {{0, 0, ""}}, {}, heading14, 353},
        {"rows past the end print blank", 513, 0, 0, 2, {}, {"", ""}, "", 516},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // printed() closes unit 14 and deletes its file, so each case must reopen it.
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        // Clearing RPTFLD and leaving stale text in LINE shows that the walk itself wrote both.
        RPTFLD.reset();
        RPTPAGE.LINE = "left from the last line";
        int32_t cur = c.cursor;
        TBLINES(c.np, c.nskip, 0, c.nprint, cur);
        EXPECT_EQ(cur, c.cursor_after);
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            const auto k = static_cast<long>(i + 1);
            EXPECT_EQ(RPTFLD.FIRSTC(k), c.fields[i].first) << "value " << k;
            EXPECT_EQ(RPTFLD.LASTC(k), c.fields[i].last) << "value " << k;
            // Formats are held in 20-column fields padded with blanks. Blank and heading rows
            // parse as columns 0 and 0 with an empty format.
            EXPECT_EQ(std::string(RPTFLD.FMTS(k).str()), padded(c.fields[i].fmt, 20)) << "value " << k;
        }
        EXPECT_EQ(std::string(RPTPAGE.LINE.sub(1, 81)), padded(c.line, 81));
        std::vector<std::string> want;
        for (const std::string& p : c.printed) want.push_back(padded(p, 80));
        EXPECT_EQ(printed(), want);
    }
}

// With every count at 0, TBLINES leaves the cursor, LINE, RPTFLD and the report file exactly as
// they were.
TEST_F(ReportTemplateTest, EmptyWalkChangesNothing) {
    RPTPAGE.LINE = "kept";
    RPTFLD.FIRSTC(1) = 9;
    int32_t cur = 346;
    TBLINES(0, 0, 0, 0, cur);
    EXPECT_EQ(cur, 346);
    EXPECT_EQ(RPTPAGE.LINE.trim(), "kept");
    EXPECT_EQ(RPTFLD.FIRSTC(1), 9);
    EXPECT_TRUE(printed().empty());
}

// More field rows than RPTFLD holds: the walk keeps the first 35 and still moves past every row.
TEST_F(ReportTemplateTest, CountBeyondCapacityKeepsTheFirstValues) {
    int32_t cur = 434;
    // Only MAXRPTFLD values are kept, yet the cursor still moves past all MAXRPTFLD + 5 rows.
    TBLINES(MAXRPTFLD + 5, 0, 0, 0, cur);
    EXPECT_EQ(cur, 434 + MAXRPTFLD + 5);
    // The first value still comes from row 434, "15,18,(I4)", which gives 15 and 18.
    EXPECT_EQ(RPTFLD.FIRSTC(1), 15);
    EXPECT_EQ(RPTFLD.LASTC(1), 18);
}

// Every row is overwritten with other text, then refilled twice, to show that MAKEBJ1A rewrites
// all rows and that a repeated refill gives the same result.
TEST_F(ReportTemplateTest, RefillRestoresTableUsedAsScratch) {
    std::vector<std::string> fresh;
    // This snapshot is the table as SetUp's MAKEBJ1A left it.
    for (int32_t r = 1; r <= RPTTPL_ROWS; ++r) fresh.emplace_back(RPTTPL(r).str());
    for (int32_t r = 1; r <= RPTTPL_ROWS; ++r) RPTTPL(r) = "1999,12,31,HOLIDAY " + std::to_string(r) + std::string(70, 'x');
    MAKEBJ1A();
    for (int32_t r = 1; r <= RPTTPL_ROWS; ++r) EXPECT_EQ(std::string(RPTTPL(r).str()), fresh[r - 1]) << "row " << r;
    MAKEBJ1A();
    for (int32_t r = 1; r <= RPTTPL_ROWS; ++r) EXPECT_EQ(std::string(RPTTPL(r).str()), fresh[r - 1]) << "row " << r;
}

}  // namespace
}  // namespace qbx
