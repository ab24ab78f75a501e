// The variable head of the report tables: the label and name of the table's variable, the list
// of inputs with its markers, the dates of detected interventions, and outside names escaped
// on the HTML page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runstate.h"
#include "report/report_template.h"
#include "report/variable_labels.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

// Strips only trailing blanks, so rows compare without the printer's padding while leading blanks
// stay; an all-blank row becomes "".
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Columns first..last (1-based) of a line, blank-padded when the line is shorter.
std::string cols(const std::string& line, std::size_t first, std::size_t last) {
    // Padding to `last` keeps substr in range: cols of a 60-character line over 52..77 gives its
    // characters 52-60 plus 17 blanks. `first` must be at least 1.
    std::string s = line;
    if (s.size() < last) s.resize(last, ' ');
    return s.substr(first - 1, last - first + 1);
}

// The second row of block 1 for the output series "SALES": the label in column 47, the name
// from column 52.
const std::string kOutputHead = "          Analysis for Variable" + std::string(15, ' ') + "Y    SALES";

// Each test starts with unit 14 open on DETAILS.HTM as the report unit and a monthly data set
// whose observation 1 is period 1 of 2010. IVLABEL reads these dates.
class VariableLabelTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
        DATSET.IPERD = 12;
        DATSET.IYEAR0 = 2010;
        DATSET.IPER0 = 1;
        CHOWRES.IBREAK = 1;
        IDAY0 = -1;
        // The label positions of block 1: label at 47, name at 52.
        int32_t cur = 20;
        // Fills the block-1 label positions that PRTVLAB and IVLABEL print at.
        TBLINES(2, 0, 0, 0, cur);
    }
    // Names series 1..n in order and sets NSERIE to n, so the last name is the highest-numbered
    // series, the output in these tests.
    void names(const std::vector<std::string>& n) {
        DATSET.NSERIE = static_cast<int32_t>(n.size());
        for (std::size_t k = 0; k < n.size(); ++k) DATSET.SERNAM(static_cast<long>(k + 1)) = n[k];
    }
    // The lines printed on unit 14 so far, trailing blanks removed; the file is started afresh.
    std::vector<std::string> printed(const std::string& name = "DETAILS.HTM") {
        // Closing the unit before reading makes the file hold every row written so far. Removing
        // it lets a later print start a new file, but the unit must be opened again first.
        io_close(14);
        std::vector<std::string> lines;
        for (const std::string& l : testing::file_lines(file(name))) lines.push_back(rtrim(l));
        std::filesystem::remove(file(name));
        return lines;
    }
};

// With one series there is no input list: an empty row, the output row and three blank rows. The
// cursor still moves from 22 to 26.
TEST_F(VariableLabelTest, UnivariateHeadHasThreeRowsAndNoInputList) {
    names({"SALES"});
    int32_t cur = 22;
    PRTVLAB(cur, 1, 1);
    EXPECT_EQ(cur, 26);
    const std::vector<std::string> want = {
        "",
        kOutputHead,
        "",
        "",
        "",
    };
    EXPECT_EQ(printed(), want);
}

// The 12 inputs are series 1-12 and SALES is series 13. Input c is printed on row c+1, after the
// empty row and the output row, and three rows follow the list: 2 + 12 + 3 = 17.
TEST_F(VariableLabelTest, OutputHeadListsEveryInputWithItsLabelAndMarker) {
    std::vector<std::string> n;
    for (int k = 1; k <= 12; ++k) n.push_back("IN" + std::to_string(k));
    n[2] = "FIXED_DAY_XMAS";
    n[4] = "I~P00045SALES";
    n[11] = "ABCDEFGHIJKLMNOPQRSTUV";  // 22 characters: 21 are printed
    n.push_back("SALES");
    names(n);
    int32_t cur = 22;
    PRTVLAB(cur, 13, 13);
    EXPECT_EQ(cur, 26);
    const std::vector<std::string> lines = printed();
    ASSERT_EQ(lines.size(), 2u + 12u + 3u);
    EXPECT_EQ(lines[1], kOutputHead);
    for (int c = 1; c <= 12; ++c) {
        SCOPED_TRACE("input " + std::to_string(c));
        const std::string& l = lines[static_cast<std::size_t>(c + 1)];
        const std::string label = "X" + std::to_string(c);
        // Each input's label is X and its number, left-aligned in columns 47-50, whatever the
        // input count.
        EXPECT_EQ(cols(l, 47, 50), label + std::string(4 - label.size(), ' '));
        std::string marker(28, ' ');
        if (c == 3) marker = ":  VERY SPECIAL DAY VARIABLE";
        if (c == 5) marker = ":  NEWLY IDENTIFIED VARIABLE";
        EXPECT_EQ(cols(l, 14, 41), marker);
        EXPECT_EQ(cols(l, 1, 13), std::string(13, ' '));
        EXPECT_EQ(cols(l, 42, 46), std::string(5, ' '));
    }
    EXPECT_EQ(cols(lines[2], 52, 77), "IN1" + std::string(23, ' '));
    EXPECT_EQ(cols(lines[4], 52, 77), "FIXED_DAY_XMAS" + std::string(12, ' '));
    // Observation 45 counted from period 1 of 2010 at 12 a year: 44 / 12 = 3 gives 2013 and 44 %
    // 12 + 1 = 9 gives month 9. The kind letter P prints as PULSE.
    EXPECT_EQ(cols(lines[6], 52, 77), "I~P00045 2013/  9    PULSE");
    // substr(51) starts at column 52. The 22-character name keeps only its first 21 characters.
    EXPECT_EQ(lines[13].substr(51), "ABCDEFGHIJKLMNOPQRSTU");
    EXPECT_EQ(lines[14], "");
}

// A head for series 2 of 3 has the same five rows as the univariate head. Only the shown series'
// label, X2, appears, with no list of the other series.
TEST_F(VariableLabelTest, HeadOfAnotherSeriesShowsItsOwnLabelOnly) {
    names({"PRICE", "ADS", "SALES"});
    int32_t cur = 22;
    PRTVLAB(cur, 2, 3);
    const std::vector<std::string> lines = printed();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].substr(46), "X2   ADS");
}

// IVLABEL writes columns 47-77 of RPTPAGE.LINE and blanks columns 78-251. The '#' fill shows that
// columns 1-46 are left untouched.
TEST_F(VariableLabelTest, InterventionNamesShowDateAndKind) {
    struct Case {
        const char* what;
        const char* name;
        int32_t iperd, year0, per0, iday0, ibreak;
        const char* first_series;  // name of series 1 ("" keeps the name itself)
        const char* text;          // columns 52-77: 21-character name and kind word
    };
    const Case cases[] = {
        {"monthly pulse", "I~P00045SALES", 12, 2010, 1, -1, 1, "", "I~P00045 2013/  9    PULSE"},
        {"weekly data carry no date", "I~P00045SALES", 52, 2010, 1, -1, 1, "",
         "I~P00045             PULSE"},
        {"interval data carry no date", "I~L00045SALES", 12, 2010, 1, -1, 1, "INTERVAL",
         "I~L00045             LEVEL"},
        {"quarterly seasonal pulse", "I~S00007SALES", 4, 2016, 3, -1, 1, "", "I~S00007 2018/  1    SEASP"},
        {"annual level shift", "I~L00005SALES", 1, 1990, 1, -1, 1, "", "I~L00005     1994    LEVEL"},
        {"year past 9999 gives the observation", "I~P00013SALES", 12, 9999, 1, -1, 1, "",
         "I~P00013       13    PULSE"},
        {"day-based time trend", "I~T00045SALES", 7, 2016, 1, 42555 - 45, 1, "",
         "I~T00045 07/04/16    TIME "},
        {"day-based date after a break", "I~D00045SALES", 7, 2016, 1, 42555 - 47, 3, "",
         "I~D00045 07/04/16    DYN P"},
        {"day-based date in the 1990s", "I~P00001SALES", 7, 1995, 1, 34765 - 1, 1, "",
         "I~P00001 03/07/95    PULSE"},
        {"unknown kind letter", "I~X00045SALES", 12, 2010, 1, -1, 1, "", "I~X00045 2013/  9         "},
        {"no observation number: an ordinary name", "I~PABCDESALES", 12, 2010, 1, -1, 1, "",
         "I~PABCDESALES             "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Naming series 1 INTERVAL gives the "interval data" case. Every other case uses IN1, so
        // only the intervention name differs.
        names({std::string(*c.first_series ? c.first_series : "IN1"), c.name, "SALES"});
        DATSET.IPERD = c.iperd;
        DATSET.IYEAR0 = c.year0;
        DATSET.IPER0 = c.per0;
        IDAY0 = c.iday0;
        CHOWRES.IBREAK = c.ibreak;
        // Prefilling with '#' makes any column that IVLABEL does not write stand out.
        RPTPAGE.LINE = std::string(251, '#');
        IVLABEL(2, 3);
        const std::string line(RPTPAGE.LINE.str());
        EXPECT_EQ(cols(line, 1, 46), std::string(46, '#'));
        EXPECT_EQ(cols(line, 47, 51), "X2   ");
        // Quarterly case: start period 3 plus 6 observations gives index 8, that is 2016 + 2 =
        // 2018, period 1. With IBREAK 3 the date moves by two observations, so 42555 - 47 + 45 + 2
        // prints the same day as the trend case.
        EXPECT_EQ(cols(line, 52, 77), c.text);
        EXPECT_EQ(cols(line, 78, 251), std::string(174, ' '));
    }
}

// Both series here are outside names. Series 2 is the output head (Y) and series 1 is listed as
// X1.
TEST_F(VariableLabelTest, OutsideNamesAreEscapedOnTheHtmlPageOnly) {
    names({"R&D<1>", "\"Q\"&A"});
    int32_t cur = 22;
    PRTVLAB(cur, 2, 2);
    std::vector<std::string> lines = printed();
    ASSERT_EQ(lines.size(), 6u);
    // On the HTML page the characters &, <, > and " become entities, so the name's visible width
    // grows beyond its length.
    EXPECT_EQ(lines[1].substr(46), "Y    &quot;Q&quot;&amp;A");
    EXPECT_EQ(lines[2].substr(46), "X1   R&amp;D&lt;1&gt;");

    // A text file that takes the report unit gets the names as they are.
    ASSERT_EQ(io_open(14, "ROBUST.TXT"), IO_OK);
    cur = 22;
    PRTVLAB(cur, 2, 2);
    lines = printed("ROBUST.TXT");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1].substr(46), "Y    \"Q\"&A");
    EXPECT_EQ(lines[2].substr(46), "X1   R&D<1>");
}

}  // namespace
}  // namespace qbx
