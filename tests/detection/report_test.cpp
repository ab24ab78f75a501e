// The detection report on the report page: its text line for line (the event table, the empty
// list, annual dates, dropped leading observations), and the duplicate test that prints
// nothing and tells the pass to add nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detection/detection.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/rptpage.h"
#include "records/runstate.h"
#include "report/report_template.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

struct Event {
    int32_t obs, kind;
    double effect, prob;
    int32_t cycle;
};

class DetectionReportTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 6;  // another unit is current: the report still goes to the page
        DATSET.NSERIE = 1;
        DATSET.SERNAM(1) = "SALES";
        DATSET.IPERD = 12;
        DATSET.IYEAR0 = 1949;
        DATSET.IPER0 = 1;
    }
    int32_t report(const std::vector<Event>& ev, int32_t passkind, double crit, int32_t result) {
        DETECT.PASSKIND = passkind;
        std::vector<int32_t> obs, kind, cycle;
        std::vector<double> effect, prob;
        for (const Event& e : ev) {
            obs.push_back(e.obs), kind.push_back(e.kind), cycle.push_back(e.cycle);
            effect.push_back(e.effect), prob.push_back(e.prob);
        }
        obs.resize(4), kind.resize(4), cycle.resize(4), effect.resize(4), prob.resize(4);
        int32_t dup = 7;
        PRTAID(31, crit, static_cast<int32_t>(ev.size()), FVec<const int32_t>(obs.data(), 4),
               FVec<const int32_t>(kind.data(), 4), FVec<const double>(effect.data(), 4),
               FVec<const double>(prob.data(), 4), result, FVec<const int32_t>(cycle.data(), 4), DATSET.NSERIE, dup);
        EXPECT_EQ(RPTPAGE.IREPU, 6);
        return dup;
    }
    // The page's lines, trailing blanks dropped.
    std::vector<std::string> page() {
        io_close(14);
        std::vector<std::string> lines = testing::file_lines(file("DETAILS.HTM"));
        for (std::string& l : lines) l.erase(l.find_last_not_of(' ') + 1);
        return lines;
    }
};

// TEXT placed at columns FIRST.. of LINE (blank-extended).
std::string& at(std::string& line, std::size_t first, const std::string& text) {
    if (line.size() < first - 1 + text.size()) line.resize(first - 1 + text.size(), ' ');
    line.replace(first - 1, text.size(), text);
    return line;
}
std::string placed(std::string line, std::vector<std::pair<std::size_t, std::string>> fields) {
    for (const auto& [c, t] : fields) at(line, c, t);
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

const std::string HEADING = " DIAGNOSTIC CHECK #3: THE TIAO TEST FOR CONSTANCY OF THE MEAN OF THE RESIDUALS";
const std::string ARMAX = "   (ASSUMING THAT THE ORIGINAL SERIES FOLLOWS AN ARMAX PROCESS)";
const std::string WHITE = "   (ASSUMING THAT THE ORIGINAL SERIES FOLLOWS A WHITE NOISE PROCESS)";
const std::string CRITICAL = "        The Critical Value used for this test :";

TEST_F(DetectionReportTest, EventTableOfTheResidualPass) {
    // A level shift at 73 (January 1955) and a seasonal pulse at 10 of cycle 10 (October 1949).
    EXPECT_EQ(report({{73, KIND_LEVEL, -12.5, 0.0123, 0}, {10, KIND_SEASONAL, 3.25, 0.0456, 10}}, 1, 0.06, 1), 0);
    EXPECT_EQ(DETECT.IVSWITCH, 1);
    const std::vector<std::string> want = {
        HEADING, "", "", ARMAX, "", "", "", "",
        placed(CRITICAL, {{50, "   0.06"}}), "", "",
        "     TYPE OF      PATTERN   CYCLE  TIME    DATE    REGRESSION  P VALUE",
        "   INTERVENTION                    (T)               WEIGHT",
        "    (OUTLIER)", "",
        placed("   Additive       Level      NA", {{35, "   73"}, {42, "1955/  1"}, {51, "-12.5000"}, {64, " 0.0123"}}),
        placed("   Additive      SeasPulse", {{28, "   10"}, {35, "   10"}, {42, "1949/ 10"}, {51, " 3.25000"}, {64, " 0.0456"}}),
        "", "",
        "Since the automatic model fixup option for the Outlier Test is enabled, the",
        "program will add variables to the model for the identified outliers, subject",
        "to the USER_S maximum. The program will  then start the iterative process",
        "of transfer function model identification, estimation and diagnostic checking.",
        "The forecasts will include the  known  future values of the intervention",
        "variables in the computation of the output series forecast values.",
        "", "", "",
    };
    EXPECT_EQ(page(), want);
}

// The raw-series pass with nothing found: the white-noise assumption, one blank line fewer
// before the critical value, the line for an empty list and never the explanation.
TEST_F(DetectionReportTest, EmptyListOfTheRawSeriesPass) {
    EXPECT_EQ(report({}, 2, 0.12, 1), 0);
    const std::vector<std::string> want = {
        HEADING, "", "", WHITE, "", "", "",
        placed(CRITICAL, {{50, "   0.12"}}), "", "",
        "       There are 0 outliers (interventions) at this critical level.", "", "", "",
    };
    EXPECT_EQ(page(), want);
    EXPECT_EQ(DETECT.IVSWITCH, 1);
}

// Annual data show the year alone; with two leading observations of a series delivered from
// 1871 dropped (the data set then starts in 1873) an event at observation 29 shows time 31,
// as the equation numbers it, and the date of delivered observation 31, 1901. Other kinds
// show "NA" as their cycle; no explanation without a result.
TEST_F(DetectionReportTest, AnnualDateAndDroppedObservations) {
    DATSET.IPERD = 1;
    DATSET.IYEAR0 = 1873;
    DATSET.IPER0 = 0;
    NDROPD = 2;
    report({{29, KIND_PULSE, 250.0, 0.0001, 5}, {40, KIND_TREND, 0.5, 0.2, 0}}, 2, 0.06, 0);
    const std::vector<std::string> lines = page();
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[14], placed("   Additive       Pulse      NA", {{35, "   31"}, {42, "    1901"}, {51, " 250.000"}, {64, " 0.0001"}}));
    EXPECT_EQ(lines[15], placed("   Additive       Trend      NA", {{35, "   42"}, {42, "    1912"}, {51, "0.500000"}, {64, " 0.2000"}}));
    EXPECT_EQ(lines[16], "");
}

// One event that repeats an intervention input of the model (same kind, same observation):
// nothing printed, the duplicate flag set, the intervention switch left. Another kind at the
// same observation, or two events, are printed.
TEST_F(DetectionReportTest, DuplicateOfAnExistingInput) {
    struct Case {
        const char* what;
        std::vector<Event> ev;
        int32_t dup;
    };
    const std::vector<Case> cases = {
        {"the same pulse", {{37, KIND_PULSE, 1.0, 0.01, 0}}, 1},
        {"a level shift where a pulse is", {{37, KIND_LEVEL, 1.0, 0.01, 0}}, 0},
        {"two events, one repeating", {{37, KIND_PULSE, 1.0, 0.01, 0}, {50, KIND_PULSE, 1.0, 0.01, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DATSET.NSERIE = 3;
        DATSET.SERNAM(1) = "I~X00037SALES";  // not a kind letter: never a repeat
        DATSET.SERNAM(2) = "I~P00037SALES";
        DATSET.SERNAM(3) = "SALES";
        EXPECT_EQ(report(c.ev, 1, 0.06, 1), c.dup);
        EXPECT_EQ(DETECT.IVSWITCH, c.dup == 1 ? 0 : 1);
        EXPECT_EQ(page().empty(), c.dup == 1);
        DETECT.IVSWITCH = 0;
    }
}

}  // namespace
}  // namespace qbx
