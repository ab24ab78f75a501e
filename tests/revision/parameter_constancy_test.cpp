// The parameter-constancy test's pieces: the F statistic of a candidate (and the candidates
// that cannot be tested: no degrees of freedom on either side), the spacing of the candidates
// and a spacing file that asks for less than 1, the break date text of a date too wide for
// it, and the table printer that picks the most recent significant break point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/units.h"
#include "report/report_template.h"
#include "revision/parameter_constancy.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::write_file;

// F = (ADIF/k) / ((SS1 + SS2)/d) and its upper-tail probability; p values from R:
//   pf(c(2.5, 12.25), c(2, 3), c(130, 20), lower.tail = FALSE)
//   = 0.08602465662, 0.00009013496781
// A candidate without numerator or denominator degrees of freedom (d = NOBFULL - 2(k +
// IAAPTR - 1) can reach 0 or less for a short series with many parameters), or with a
// vanishing denominator, leaves no record and no error. "Vanishing" is judged in the output's
// units (units2, the square of their ratio to data near 100): the first case in units of 1e-8
// is tested alike, and a denominator that vanishes for data near 100 vanishes in any units.
TEST(ChowStatistic, FValueOrNoRecord) {
    struct Case {
        double adif, ss1, ss2;
        int32_t k, d;
        bool tested;
        double F, p;
        double units2 = 1.0;
    };
    const Case cases[] = {
        {5.0, 60.0, 70.0, 2, 130, true, 2.5, 0.08602465662},
        {49.0, 10.0 / 3.0, 70.0 / 3.0, 3, 20, true, 12.25, 0.00009013496781},
        {5.0, 60.0, 70.0, 0, 130, false, 0, 0},
        {5.0, 60.0, 70.0, 2, 0, false, 0, 0},
        {5.0, 60.0, 70.0, 2, -4, false, 0, 0},
        {5.0, 1e-10, 1e-10, 2, 130, false, 0, 0},
        {5e-16, 60e-16, 70e-16, 2, 130, true, 2.5, 0.08602465662, 1e-16},
        {5e16, 1e6, 1e6, 2, 130, false, 0, 0, 1e16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "k " << c.k << " d " << c.d);
        IER = 0;
        double F = -1.0, p = -1.0;
        EXPECT_EQ(chow_statistic(c.adif, c.ss1, c.ss2, c.k, c.d, F, p, c.units2), c.tested);
        EXPECT_EQ(IER, 0);
        if (c.tested) {
            EXPECT_NEAR(F, c.F, 1e-12 * c.F);
            EXPECT_NEAR(p, c.p, 1e-7 * c.p);  // the beta ratio is good to about 1e-8
        } else {
            EXPECT_EQ(F, -1.0);
        }
    }
}

// A fifth of the range, at least 1 (a range of 1 gives 1, not 0); a spacing file whose value
// is below 1 or not a number keeps the computed spacing and says so.
TEST(ChowSpacing, ComputedAndFromFile) {
    EXPECT_EQ(constancy_spacing(40, 60), 4);
    EXPECT_EQ(constancy_spacing(57, 87), 6);
    EXPECT_EQ(constancy_spacing(10, 11), 1);
    struct Case {
        double value;
        bool read;
        bool taken;
        int32_t G;
    };
    for (const Case& c : {Case{3.0, true, true, 3}, Case{1.0, true, true, 1}, Case{0.5, true, false, 6},
                          Case{0.0, true, false, 6}, Case{-2.0, true, false, 6}, Case{7.0, false, false, 6},
                          Case{std::nan(""), true, false, 6}}) {
        SCOPED_TRACE(c.value);
        int32_t G = 6;
        EXPECT_EQ(pargroup_spacing(c.value, c.read, G), c.taken);
        EXPECT_EQ(G, c.G);
    }
}

// The break date text: year and period, the year alone for annual data, and for a date
// beyond 9999 the observation number itself (not a number read from the series name).
TEST(ChowBreakDate, Text) {
    struct Case {
        int32_t ibreak, iperd, y0, p0;
        const char* text;
    };
    for (const Case& c : {Case{88, 12, 1949, 1, "1956/  4"}, Case{13, 4, 2000, 3, "2003/  3"},
                          Case{5, 1, 1990, 0, "1994    "}, Case{13, 12, 9999, 1, "      13"},
                          Case{3, 1, 9998, 0, "       3"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::string(break_date_text(c.ibreak, c.iperd, c.y0, c.p0).str()), c.text);
    }
}

class PrtconTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        DATSET.IPERD = 12;
        DATSET.IYEAR0 = 1949;
        DATSET.IPER0 = 1;
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
    }
    // Writes the records (b, F, p) to "TESTCON.TXT" and runs the printer on it.
    void print(const std::vector<std::vector<double>>& recs, int32_t level) {
        RUNCTL.ICLCON = level;
        ASSERT_EQ(io_open(70, "TESTCON.TXT"), IO_OK);
        for (const auto& r : recs)
            uwrite(70, "(I10,2F20.10,2I10)", {static_cast<int32_t>(r[0]), r[1], r[2], 2, 130});
        io_rewind(70);
        PRTCON(70, best, alpha);
        io_close(70);
        io_close(14);
        lines = file_lines(file("DETAILS.HTM"));
    }
    int32_t best = -1;
    double alpha = 0.0;
    std::vector<std::string> lines;
};

// The last record with F > 1e-5 and p < alpha wins: a later significant point beats an earlier
// one; a p value above alpha, an F of 1e-5 and a reduction at or below 0 (F = 0, listed with
// "NA") never win.
TEST_F(PrtconTest, MostRecentSignificantPoint) {
    print({{58, 9.0, 0.001}, {64, 8.0, 0.002}, {70, 0.0, 0.0}, {76, 5.0, 0.02}, {82, 0.00001, 0.0}}, 99);
    EXPECT_EQ(best, 64);
    EXPECT_NEAR(alpha, static_cast<double>(1.0f - 99.0f * 0.01f), 0.0);
    int marked = 0, na = 0;
    for (const std::string& l : lines) {
        if (l.size() >= 70 && l[69] == '*') {
            ++marked;
            EXPECT_EQ(l.substr(14, 4), "  64");
            EXPECT_EQ(l.substr(19, 8), "1954/  4");
        }
        if (l.size() >= 59 && l.substr(41, 2) == "NA" && l.substr(57, 2) == "NA") {
            ++na;
            EXPECT_EQ(l.substr(14, 4), "  70");
        }
    }
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(na, 1);
    bool closing = false;
    for (const std::string& l : lines)
        if (l.rfind("* INDICATES THE MOST RECENT SIGNIFICANT  BREAK POINT:", 0) == 0) {
            closing = true;
            EXPECT_EQ(l.substr(54, 4), "   1");
        }
    EXPECT_TRUE(closing);
}

TEST_F(PrtconTest, NoSignificantPoint) {
    print({{58, 1.0, 0.4}, {64, 0.0, 0.0}}, 95);
    EXPECT_EQ(best, 0);
    bool closing = false;
    for (const std::string& l : lines)
        if (l.rfind("          NO SIGNIFICANT BREAK POINTS AT THE:", 0) == 0) {
            closing = true;
            EXPECT_EQ(l.substr(46, 4), "   5");
        }
    EXPECT_TRUE(closing);
}

}  // namespace
}  // namespace qbx
