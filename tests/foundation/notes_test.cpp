// The note table: exact rows as the reports print them, the rows that join at column 41, the
// blank rows, and the printer's switches.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "foundation/notes.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using qbx::testing::EngineTest;
using qbx::testing::read_file;

std::string pad80(const std::string& s) {
    return s + std::string(80 - s.size(), ' ');
}

class NoteTable : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1B();
        ASSERT_EQ(io_open(kUnit, "REPORT.TXT"), IO_OK);
        RPTPAGE.IREPU = kUnit;
    }
    // The records PRTNOTE wrote, each with its full length.
    std::vector<std::string> printed() {
        io_close(kUnit);
        std::vector<std::string> lines;
        std::string text = read_file(file("REPORT.TXT")), line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        EXPECT_TRUE(line.empty()) << "unterminated last record";
        return lines;
    }
    static constexpr int32_t kUnit = 14;
};

struct RowText {
    int32_t row;
    const char* text;  // the row as printed, trailing blanks dropped
};

// Rows across the groups, the words split between the pieces read whole once joined.
const RowText kRows[] = {
    {1, "NOTE ->  If a time series has negative numbers,then a xform."},
    {4, "WARNING -> After differencing the series, the # of eff n."},
    {5, "           is less than 1.  The program is stopping."},
    {16, "NOTE -> NOT ENOUGH SPACE. PLEASE REDUCE # OF RETAINED OBS"},
    {19, "*CHOW TEST (PARAMETER CONSTANCY) VOID WITH A DETERMINISTIC TREND IN THE MODEL.*"},
    {22, "setwd(\"~/quorbexR\")"},
    {34, "dimnames=list(c(1:length(dblHistoricalValues_Z)),c(\"Z\")))"},
    {48, "NOTE ->  AT LEAST TWO AVAILABLE SLOTS EXIST THUS WE CAN EVALUATE LOCAL TRENDS"},
    {55, "        MA(2).  (A)"},
    {63, "                             A D V I S O R Y !"},
    {65, " CONSTANCY TEST FOR PARAMETERS WAS PERFORMED AND IMPLEMENTED."},
    {68, " CONSTANCY TEST FOR PARAMETERS           WAS PERFORMED BUT NO"},
    {76, "NOTE ->  The total number of parameters in the model exceeds MAXTNP."},
    {83, "     D-W STATISTIC SUGGESTS SIGNIFICANT POSITIVE AUTOCORRELATION for lag1."},
    {111, "----------"},
    {126, "reading) came from the distribution represented by all the previous data points?"},
    {146, "SINCE 1234567890 IS NOT BETWEEN -1 AND 0 THE ECM APPROACH IS REJECTED"},
    {148, "Y WILL RESPOND BY INCREASING A TOTAL OF 1234567890 ,SPREAD OVER THE FUTURE"},
    {157, "Y WILL INCREASE BY 1234567890 POINTS AT t+7"},
    {163, "                        iObjective=c(0,0,0),"},
    {166, "                        cPath=\".\\\\Output\")"},
    {198, "*CHOW TEST (PARAMETER CONSTANCY) VOID BY TRIGGER FILE ... NOPARCON.KVP   .*"},
    {207, " Yt = a + B1*(DELXt) - f0(Yt-1 - f1Xt-1) + et"},
};

TEST_F(NoteTable, RowsPrintExactly) {
    RUNCTL.IPRTA = 1;
    for (const RowText& r : kRows) PRTNOTE(r.row, 1, 1);
    const auto lines = printed();
    ASSERT_EQ(lines.size(), std::size(kRows));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(kRows[i].row);
        EXPECT_EQ(lines[i], pad80(kRows[i].text));
    }
}

// A run of rows prints as one record per row, through the report line.
TEST_F(NoteTable, RunOfRows) {
    RUNCTL.IPRTA = 1;
    PRTNOTE(36, 4, 1);
    const auto lines = printed();
    const std::vector<std::string> expected = {
        pad80("NOTE -> THE PROGRAM HAS ENCOUNTERED:"),
        pad80("        ESTIMATED PARAMETERS EXCEEDS MAX"),
        pad80("        ESTIMATION IS BEING DISABLED."),
        pad80("        A STATISTICIAN AT YOUR SIDE.(B)"),
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(RPTPAGE.LINE.sub(1, 81), NOTETAB(39).str());
}

// The pieces sit in columns 1-40 and 41-81 exactly; a second piece that fills its 40
// columns ends in column 80, the last one printed.
TEST_F(NoteTable, PiecesAndColumns) {
    EXPECT_EQ(NOTETAB(148).sub(1, 40), "Y WILL RESPOND BY INCREASING A TOTAL OF ");
    EXPECT_EQ(NOTETAB(148).sub(41, 50), "1234567890");
    EXPECT_EQ(NOTETAB(63).sub(30, 40), "A D V I S O");
    EXPECT_EQ(NOTETAB(63).sub(41, 46), " R Y !");
    EXPECT_EQ(NOTETAB(144)(40), 'I');
    EXPECT_EQ(NOTETAB(144)(80), 'I');
    EXPECT_EQ(NOTETAB(144).sub(41, 42), "S ");

    RUNCTL.IPRTA = 1;
    PRTNOTE(144, 1, 1);
    const auto lines = printed();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "THE LONG RUN MULTIPLIER T TEST         IS" + std::string(38, ' ') + "I");
}

// Exactly these rows are blank and print as blank lines; every other row has text. The
// number placeholder appears in rows 146 and 148-157 only.
TEST_F(NoteTable, BlankRowsAndPlaceholders) {
    const std::set<int32_t> blank = {20, 27, 28, 67, 72, 73, 74, 75, 106, 107, 129, 208, 209, 210};
    for (int32_t i = 1; i <= MAXNOTE; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(NOTETAB(i).len_trim() == 0, blank.count(i) == 1);
        const bool holder = NOTETAB(i).str().find("1234567890") != std::string::npos;
        EXPECT_EQ(holder, i == 146 || (i >= 148 && i <= 157));
    }
    // The quotation and the maxim of the motto block fit the printed 80 columns.
    for (int32_t i : {119, 120, 121, 122, 123, 127}) EXPECT_EQ(NOTETAB(i)(81), ' ') << i;

    RUNCTL.IPRFOR = 1;
    for (int32_t r : {20, 67, 106, 107, 129, 208, 209, 210}) PRTNOTE(r, 1, 1);
    PRTNOTE(208, 3, 1);
    const auto lines = printed();
    ASSERT_EQ(lines.size(), 11u);
    for (const std::string& l : lines) EXPECT_EQ(l, std::string(80, ' '));
}

// The printer writes only while a report group flag is set, or when forced with mode 2.
TEST_F(NoteTable, PrintSwitches) {
    struct Case {
        int32_t iprta, iprest, iprfor, mode, rows;
        bool prints;
    } cases[] = {
        {0, 0, 0, 1, 1, false}, {0, 0, 0, 0, 1, false}, {0, 0, 0, 2, 1, true},
        {1, 0, 0, 1, 1, true},  {0, 1, 0, 1, 1, true},  {0, 0, 1, 1, 1, true},
        {2, 0, 0, 1, 1, true},  {0, 0, -1, 1, 1, true}, {1, 1, 1, 2, 0, false},
    };
    io_close(kUnit);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.iprta << " " << c.iprest << " " << c.iprfor
                                          << " mode " << c.mode << " rows " << c.rows);
        const std::string name = "CASE" + std::to_string(&c - cases) + ".TXT";
        ASSERT_EQ(io_open(kUnit, name), IO_OK);
        RUNCTL.IPRTA = c.iprta;
        RUNCTL.IPREST = c.iprest;
        RUNCTL.IPRFOR = c.iprfor;
        PRTNOTE(16, c.rows, c.mode);
        ASSERT_EQ(io_close(kUnit), IO_OK);
        EXPECT_EQ(read_file(file(name)),
                  c.prints ? pad80("NOTE -> NOT ENOUGH SPACE. PLEASE REDUCE # OF RETAINED OBS") + "\n" : "");
    }
}

// The builder blanks every row first, so nothing survives from earlier contents.
TEST(NoteTableBuild, OverwritesEarlierContents) {
    for (auto& r : NOTETAB) r = std::string(81, 'X');
    MAKEBJ1B();
    EXPECT_EQ(NOTETAB(20).len_trim(), 0u);
    EXPECT_EQ(NOTETAB(210).len_trim(), 0u);
    EXPECT_EQ(NOTETAB(36).string(), "NOTE -> THE PROGRAM HAS ENCOUNTERED:" + std::string(45, ' '));
    EXPECT_EQ(NOTETAB(2).string(), "         can not be applied.  If the out" "put/univ series." + std::string(25, ' '));
}

}  // namespace
}  // namespace qbx
