// The report page frame: the page header with its title line, the stage section headers and
// the closing banner with the elapsed time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/dates.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/run_tables.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "report/page.h"
#include "runtime/clock.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

// S blank-padded or cut to n columns.
std::string padded(const std::string& s, std::size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

// The report open on unit 14 as a modelling run has it, with the clock at 09:30:15 on
// 17 May 2024 and the output series "SALES".
class PageTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        clock_fix({2024, 5, 17, 9, 30, 15});
        VERSTAMP = "     VERSION: 10/30/2017 12:10";
        MODE = 4;
        DATSET.CURNAM = "SALES";
        DATSET.LCURNM = 5;
        RPTPAGE.IREPU = 14;
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
    }
    void TearDown() override {
        clock_release();
        EngineTest::TearDown();
    }
    // The lines written on the report so far; the report starts again empty.
    std::vector<std::string> printed() {
        io_close(14);
        std::vector<std::string> lines = testing::file_lines(file("DETAILS.HTM"));
        io_remove("DETAILS.HTM");
        EXPECT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        return lines;
    }
};

TEST_F(PageTest, HeaderWritesThePageFrame) {
    RPTPAGE.NHEAD = 2;
    RPTPAGE.NSECT = 7;
    HEAD(0);
    const std::vector<std::string> p = printed();
    const std::string blank80(80, ' ');
    // " " + version stamp + 18 blanks, with the settings source in 32-43 and 70 + mode in 45-47;
    // then the series, the run title "Z" and the launcher label "A".
    const std::string title = padded(" " + std::string("     VERSION: 10/30/2017 12:10") + " KVP RULES  " +
                                         " 074  " + "SALES Z " + padded("A", 29),
                                     96);
    const std::vector<std::string> want = {
        "<html>", "<body>", "<pre>", title, "", "", "", "", "", "", blank80,
        padded(std::string(46, ' ') + "          Time=09:30:15   ", 80),
        padded(std::string(46, ' ') + "          Date=05/17/2024 ", 80),
        padded("</pre>", 80), "", "",
        "<h2><a name=section  >Section 3             </a></h2>",
        blank80, padded("<pre>", 80), padded("</pre>", 80), blank80, blank80, blank80, blank80,
        "", "", "", "", "", "", "<pre>",
    };
    EXPECT_EQ(p, want);
    EXPECT_EQ(RPTPAGE.NHEAD, 3);
    EXPECT_EQ(RPTPAGE.NSECT, 1);
}

// Columns 32-47 and the text from column 50 (series, title, launcher label) of the title line.
TEST_F(PageTest, TitleLineShowsSettingsModeTitleAndLauncher) {
    struct Case {
        const char* what;
        int32_t mode, iengin;
        std::vector<std::string> files;
        const char* current_inp;  // nullptr: no "CURRENT.INP"
        bool rolling;
        std::string cols32to47;
        std::string title, label;
    };
    const std::string kvp = " KVP RULES  ";
    const std::string user = " USER RULES ";
    const Case cases[] = {
        {"no launcher file", 4, 0, {}, nullptr, false, kvp + " 074", "Z", "A"},
        {"user settings, mode 0", 0, 1, {}, nullptr, false, user + " 070", "Z", "A"},
        {"QBEXB.EXE ignored in mode 2", 2, 0, {"QBEXB.EXE"}, nullptr, false, kvp + " 072", "Z", "A"},
        {"QBEXB.EXE ignored in mode 3", 3, 0, {"QBEXB.EXE"}, nullptr, false, kvp + " 073", "Z", "A"},
        {"QBEXB.EXE counts in mode 4", 4, 0, {"QBEXB.EXE"}, nullptr, false, kvp + " 074", "Z", "QBEXB.EXE"},
        {"last found wins", 4, 0, {"QUORBEX.EXE", "runplatform.sh"}, nullptr, false, kvp + " 074", "Z",
         "runplatform.sh -linux/solaris"},
        {"last in order, not in making", 4, 0, {"ENGINE.EXE", "QBEXDN.EXE", "platform"}, nullptr, false,
         kvp + " 074", "Z", "ENGINE.EXE"},
        {"title from CURRENT.INP", 4, 0, {"plrun.sh"}, "MONTHLY SALES REVIEW  ", false, kvp + " 074",
         "MONTHLY SALES REVIEW", "plrun.sh - aix"},
        // The rolling switch puts "ROLLING" in the title's length; the earlier build keeps the title.
        {"rolling without CURRENT.INP", 4, 0, {}, nullptr, true, kvp + " 074", kEarlierBuild ? "Z" : "R", "A"},
        {"rolling in the title's length", 4, 0, {}, "Q3", true, kvp + " 074", kEarlierBuild ? "Q3" : "RO", "A"},
        {"rolling with a long title", 4, 0, {}, "QUARTERLY", true, kvp + " 074",
         kEarlierBuild ? "QUARTERLY" : "ROLLING  ", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir d;
        io_set_workdir(d.path());
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        for (const std::string& f : c.files) testing::write_file(d.file(f), "x\n");
        ITRIGGER(SW_CURRENT_INP) = 0;
        if (c.current_inp) {
            testing::write_file(d.file("CURRENT.INP"), std::string(c.current_inp) + "\nSECOND RECORD\n");
            ITRIGGER(SW_CURRENT_INP) = 1;
        }
        ITRIGGER(SW_ROLLING) = c.rolling ? 1 : 0;
        MODE = c.mode;
        IENGIN = c.iengin;
        HEAD(0);
        io_close(14, false);
        const std::vector<std::string> p = testing::file_lines(d.file("DETAILS.HTM"));
        ASSERT_GE(p.size(), 4u);
        const std::string& line = p[3];
        ASSERT_EQ(line.size(), 96u);
        EXPECT_EQ(line.substr(31, 16), c.cols32to47);
        EXPECT_EQ(line.substr(49), padded("SALES " + c.title + " " + padded(c.label, 29), 96 - 49));
        EXPECT_TRUE(io_exists("CURRENT.INP") == (c.current_inp != nullptr));  // kept
    }
}

// The series name and the run title come from outside: the markup characters they hold are
// escaped in the page, and the engine's own text around them stands as it is.
TEST_F(PageTest, TitleLineEscapesSeriesNameAndRunTitle) {
    DATSET.CURNAM = "A<B&C";
    DATSET.LCURNM = 5;
    testing::write_file(file("CURRENT.INP"), "<script>\"x\" & y</script>\n");
    ITRIGGER(SW_CURRENT_INP) = 1;
    HEAD(0);
    const std::vector<std::string> p = printed();
    ASSERT_GE(p.size(), 4u);
    const std::string& line = p[3];
    EXPECT_EQ(line.substr(0, 49), " " + std::string("     VERSION: 10/30/2017 12:10") + " KVP RULES   074  ");
    // Series in 50-54, title in 56-79, label cut at column 96.
    EXPECT_EQ(line.substr(49),
              "A&lt;B&amp;C &lt;script&gt;&quot;x&quot; &amp; y&lt;/script&gt; A" + std::string(15, ' '));
    EXPECT_EQ(p[0], "<html>");
}

// A section header per stage: the stage digit in column 21 (the anchor "SECTION4"), the title
// in columns 24-51 for stages 2 to 7 and otherwise the digit in column 32.
TEST_F(PageTest, SectionHeaderShowsStageTitle) {
    struct Case {
        int32_t stage;
        std::string cols24to53;
    };
    const Case cases[] = {
        {1, "        1                     "},
        {2, padded("ITERATIVELY REVISING MODEL", 30)},
        {3, padded("ITERATIVELY REVISING MODEL", 30)},
        {4, padded("TESTING PARAMETERS", 30)},
        {5, padded("VALIDATING ASSUMPTIONS", 30)},
        {6, padded("ESTIMATING SUFFICIENT MODEL", 30)},
        {7, "FORECASTING WITH FINAL MODEL  "},
        {0, "        0                     "},
        {12, "        *                     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stage " + std::to_string(c.stage));
        RPTPAGE.NSECT = 1;
        ISTAGE = c.stage;
        HTMSECT(1);
        const std::vector<std::string> p = printed();
        const std::string digit = c.stage > 9 ? "*" : std::to_string(c.stage);
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[0], "<h1><a name=\"SECTION" + digit + "\">" + c.cols24to53 + "</a></h1>");
        EXPECT_EQ(p[1], "<pre>");
        EXPECT_EQ(p[2], std::string(62, ' '));
        EXPECT_EQ(RPTPAGE.NSECT, 2);
    }
}

// The first section of a page opens inside the header's "<pre>"; every later one closes the
// section before it. A call with another flag only clears the line's first 62 columns.
TEST_F(PageTest, LaterSectionsCloseThePreviousOne) {
    HEAD(0);
    printed();
    RPTPAGE.LINE = std::string(70, 'x');
    HTMSECT(2);
    EXPECT_EQ(std::string(RPTPAGE.LINE.sub(1, 71)), std::string(62, ' ') + std::string(8, 'x') + " ");
    EXPECT_TRUE(printed().empty());
    EXPECT_EQ(RPTPAGE.NSECT, 1);

    ISTAGE = 3;
    HTMSECT(1);
    std::vector<std::string> p = printed();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].substr(0, 23), "<h1><a name=\"SECTION3\">");
    ISTAGE = 4;
    HTMSECT(1);
    p = printed();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], padded("</pre>", 62));
    EXPECT_EQ(p[1], "<h1><a name=\"SECTION4\">" + padded("TESTING PARAMETERS", 30) + "</a></h1>");
    EXPECT_EQ(RPTPAGE.NSECT, 3);
}

// In mode 1 and with "MUTE.KVP" every call writes one blank line and counts nothing.
TEST_F(PageTest, MutedSectionsWriteOneBlankLine) {
    struct Case {
        const char* what;
        int32_t mode, mute;
    };
    const Case cases[] = {{"mode 1", 1, 0}, {"MUTE.KVP", 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MODE = c.mode;
        ITRIGGER(SW_MUTE) = c.mute;
        RPTPAGE.NSECT = 2;
        ISTAGE = 4;
        HTMSECT(1);
        HTMSECT(2);
        EXPECT_EQ(printed(), (std::vector<std::string>{" ", " "}));
        EXPECT_EQ(RPTPAGE.NSECT, 2);
    }
}

// The closing banner and the elapsed seconds; a call that crosses midnight counts the day.
TEST_F(PageTest, ClosingBannerCountsElapsedSeconds) {
    struct Case {
        ClockTime start, end;
        int32_t elapsed;
    };
    const Case cases[] = {
        {{2024, 5, 17, 9, 30, 15}, {2024, 5, 17, 10, 31, 20}, 3665},
        {{2024, 5, 17, 23, 59, 50}, {2024, 5, 18, 0, 0, 10}, 20},
        {{2024, 5, 17, 22, 59, 50}, {2024, 5, 18, 0, 0, 10}, 3620},
        {{2024, 5, 17, 12, 0, 0}, {2024, 5, 17, 12, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        clock_fix(c.start);
        int32_t kind = 1;
        DATESTMP(kind);
        STARTTIME = DTSTAMP;
        const std::string start(DTSTAMP.str());
        clock_fix(c.end);
        TELL(4);
        DATESTMP(kind);
        EXPECT_EQ(IELAPS, c.elapsed);
        const std::vector<std::string> p = printed();
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0], padded(padded(" THE WORK WAS STARTED AT:", 50) + start, 80));
        const std::string now(DTSTAMP.str());
        EXPECT_EQ(p[1], padded(padded(" IT IS TIME TO STOP AND ADMIRE THE WORK ! ", 50) + now, 80));
    }
}

// A whole call keeps its start time for the banner that closes the report.
class PageCallTest : public testing::CallTest {};

TEST_F(PageCallTest, ReportOfACallIsFramedAndTimed) {
    testing::HostCall h = testing::monthly_host();
    h.mode = 4;
    h.call();
    const std::vector<std::string> p = testing::file_lines(work.file("DETAILS.HTM"));
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(p[0], "<html>");
    EXPECT_EQ(p[3].substr(44, 3), "074");
    bool banner = false;
    for (const std::string& line : p)
        if (line.rfind(" THE WORK WAS STARTED AT:", 0) == 0) {
            banner = true;
            EXPECT_EQ(line.substr(50, 26), "          Time=09:30:15   ");
        }
    EXPECT_TRUE(banner);
}

}  // namespace
}  // namespace qbx
