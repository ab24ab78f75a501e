// The partial-residual plots (kind 7 of the second half of the stage): what each kind of
// intervention input and a regular input add back to the residuals, the captions with the date
// of the intervention's period by periodicity and the kind labels, and nothing at all without
// "YESPLOT.KVP".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/expansion.h"
#include "modelling/partial_residuals.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/rptpage.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::count_of;
using testing::file_lines;
using testing::read_file;

class PartialResidualsTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(RPTPAGE.IREPU, "DETAILS.HTM"), IO_OK);
        ITRIGGER(SW_YESPLOT) = 1;
    }
    // The inputs NAMES (first coefficients B) before the output "GOUT", NOB observations of
    // periodicity IPERD from START_YEAR/START_PERIOD; residuals 0.5 t; YWORK marked.
    void data_set(const std::vector<std::string>& names, const std::vector<double>& b, int32_t nob,
                  int32_t iperd = 12, int32_t start_year = 1949, int32_t start_period = 1) {
        DatsetRecord& d = DATSET;
        d.NSERIE = static_cast<int32_t>(names.size()) + 1;
        d.NOB = nob;
        d.IPERD = iperd;
        d.IYEAR0 = start_year;
        d.IPER0 = start_period;
        for (size_t k = 0; k < names.size(); ++k) {
            d.SERNAM(static_cast<int32_t>(k + 1)) = names[k];
            IMMODEL.IM_PAR(1, static_cast<int32_t>(k + 1)) = b[k];
        }
        d.SERNAM(d.NSERIE) = "GOUT";
        for (int32_t t = 1; t <= nob; ++t) YW(t) = 0.5 * t;
        for (int32_t t = 1; t <= MAXROW; ++t) DATVAL.YWORK(t) = -7.0;
    }
    // What the plots added back to the residuals in YWORK (the last input's partial residuals).
    std::vector<double> added(int32_t nob) const {
        std::vector<double> v;
        for (int32_t t = 1; t <= nob; ++t) v.push_back(DATVAL.YWORK(t) - YW(t));
        return v;
    }
    std::string report() {
        io_close(RPTPAGE.IREPU);
        return read_file(file("DETAILS.HTM"));
    }
};

// Each kind adds its effect b = 2 where it acts: a pulse at its period only, a level shift from
// its period on (at the last observation only the last row), a seasonal pulse at 3 with
// periodicity 12 and 30 observations at 3, 15 and 27, a local trend (t - p + 1) b from p on;
// a level shift beyond the sample and other letters add nothing.
TEST_F(PartialResidualsTest, InterventionEffectsAddedBack) {
    struct Case {
        const char* name;
        int32_t nob;
        std::vector<int32_t> rows;      // rows that receive a multiple of b
        std::vector<double> multiples;  // the multiples, in the order of ROWS
    };
    const std::vector<Case> cases = {
        {"I~P00004GOUT", 10, {4}, {1}},
        {"I~L00010GOUT", 10, {10}, {1}},
        {"I~L00005GOUT", 10, {5, 6, 7, 8, 9, 10}, {1, 1, 1, 1, 1, 1}},
        {"I~S00003GOUT", 30, {3, 15, 27}, {1, 1, 1}},
        {"I~T00004GOUT", 10, {4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7}},
        {"I~L00011GOUT", 10, {}, {}},
        {"I~D00004GOUT", 10, {}, {}},
        {"I~Q00004GOUT", 10, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data_set({c.name}, {2.0}, c.nob);
        partial_residual_plots();
        std::vector<double> want(static_cast<size_t>(c.nob), 0.0);
        for (size_t r = 0; r < c.rows.size(); ++r) want[static_cast<size_t>(c.rows[r] - 1)] = 2.0 * c.multiples[r];
        EXPECT_EQ(added(c.nob), want);
        EXPECT_EQ(DATVAL.YWORK(c.nob + 1), -7.0);  // rows after the sample are left alone
    }
}

// A regular input adds its expanded polynomial applied to its column, from the row where the
// polynomial fits on; the rows before keep the bare residual, and a polynomial longer than the
// sample leaves every row bare. A regular input's plot has no caption.
TEST_F(PartialResidualsTest, RegularInputAddsItsFilteredColumn) {
    data_set({"PRICE"}, {9.0}, 10);
    for (int32_t t = 1; t <= 10; ++t) DATVAL.X(t, 1) = t;
    MSEXOUT.LS(1) = 2;
    MSEXOUT.P(1, 1) = 0.5;
    MSEXOUT.P(2, 1) = 0.25;
    partial_residual_plots();
    std::vector<double> want = {0.0};
    for (int32_t t = 2; t <= 10; ++t) want.push_back(0.5 * t + 0.25 * (t - 1));
    EXPECT_EQ(added(10), want);
    EXPECT_EQ(count_of(report(), "PLOT OF PARTIAL RESIDUALS"), 0);

    SetUp();
    data_set({"PRICE"}, {9.0}, 10);
    MSEXOUT.LS(1) = 12;
    for (int32_t j = 1; j <= 12; ++j) MSEXOUT.P(j, 1) = 1.0;
    partial_residual_plots();
    EXPECT_EQ(added(10), std::vector<double>(10, 0.0));
}

// The heading once, then per intervention input a caption of 60 characters: columns 1-8 of its
// name, from column 9 a blank and the date of its period (year "/" period; blank for weekly
// data; the period number itself for annual data), then the kind label.
TEST_F(PartialResidualsTest, CaptionsByPeriodicityAndKind) {
    struct Case {
        const char* name;
        int32_t nob, iperd, start_year, start_period;
        const char* caption;
    };
    const std::vector<Case> cases = {
        {"I~P00100GOUT", 144, 12, 1949, 1, " PLOT OF PARTIAL RESIDUALS: I~P00100 1957/  4    PULSE"},
        {"I~S00003GOUT", 20, 4, 2000, 2, " PLOT OF PARTIAL RESIDUALS: I~S00003 2000/  4    SEASP"},
        {"I~L00010GOUT", 104, 52, 2001, 1, " PLOT OF PARTIAL RESIDUALS: I~L00010             LEVEL"},
        {"I~T00007GOUT", 30, 1, 1871, 0, " PLOT OF PARTIAL RESIDUALS: I~T00007        7    TIME "},
        {"I~D00005GOUT", 30, 12, 1990, 1, " PLOT OF PARTIAL RESIDUALS: I~D00005 1990/  5    DYN P"},
        {"I~Q00005GOUT", 30, 12, 1990, 1, " PLOT OF PARTIAL RESIDUALS: I~Q00005 1990/  5         "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        data_set({"PRICE", c.name}, {1.0, 3.0}, c.nob, c.iperd, c.start_year, c.start_period);
        partial_residual_plots();
        const std::string text = report();
        EXPECT_EQ(count_of(text, " EVALUATING PARTIAL RESIDUALS "), 1);
        std::vector<std::string> captions;
        for (const std::string& l : file_lines(file("DETAILS.HTM")))
            if (l.rfind(" PLOT OF PARTIAL RESIDUALS: ", 0) == 0) captions.push_back(l);
        ASSERT_EQ(captions.size(), 1u);
        EXPECT_EQ(captions[0], std::string(c.caption) + std::string(6, ' '));
    }
}

// Without "YESPLOT.KVP" nothing is written and the work copy is untouched.
TEST_F(PartialResidualsTest, NothingWithoutTheSwitch) {
    ITRIGGER(SW_YESPLOT) = 0;
    data_set({"I~P00004GOUT"}, {2.0}, 10);
    partial_residual_plots();
    EXPECT_EQ(report(), "");
    EXPECT_EQ(DATVAL.YWORK(4), -7.0);
}

}  // namespace
}  // namespace qbx
