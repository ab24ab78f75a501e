// The character line plot: its legend, scale line, borders, date labels, marks and values;
// the range it forms (and the flat and zero cases); the cell a value falls into; the width
// limit of the line buffer; the plots that draw nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/revision.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "report/line_plot.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

constexpr int32_t REPORT = 14;
const std::string BAND(56, '+');

class LinePlotTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(REPORT, "DETAILS.HTM"), IO_OK);
        DATSET.IPERD = 12;
        DATSET.IYEAR0 = 2020;
        DATSET.IPER0 = 1;
        CHOWRES.IBREAK = 1;
        IDAY0 = -1;
        names[0] = "SALES";
        names[1] = "PRICE";
    }
    // Plots NSER series of the values y (LDY = NPTS) with forecasts fc from row nfc.
    int32_t plot(int32_t kind, const std::vector<double>& y, int32_t npts, int32_t nser, const std::vector<double>& fc = {},
              int32_t nfc = 0, int32_t ifix = 0) {
        unit = REPORT;
        int32_t istat = 9;
        PLTLINA({.KPLOT = kind, .Y = FVec<const double>(y.data(), static_cast<long>(y.size())), .LDY = npts,
                 .NPTS = npts, .NSER = nser, .IFIX = ifix, .YMIN = ymin, .YMAX = ymax,
                 .NAMES = FVec<const FChar<22>>(names.data(), static_cast<long>(names.size())), .LNAME = 22,
                 .IUNIT = unit, .LBUF = LINBUF, .LMAX = 600, .ISTAT = istat, .NFC = nfc,
                 .NF = static_cast<int32_t>(fc.size()),
                 .FC = FVec<const double>(fc.data(), static_cast<long>(fc.size())), .ISYMB = 0, .IOFF = 0});
        return istat;
    }
    std::vector<std::string> report() {
        io_close(REPORT);
        std::vector<std::string> l = testing::file_lines(file("DETAILS.HTM"));
        io_remove("DETAILS.HTM");
        io_open(REPORT, "DETAILS.HTM");
        return l;
    }
    // A plot row of one series: label, the mark in column col, the value's text in columns
    // 67-78.
    static std::string row(const std::string& label, int col, char mark, const std::string& value) {
        std::string s(79, ' ');
        s.replace(0, label.size(), label);
        s[col - 1] = mark;
        s.replace(66, 12, " " + value);
        return s;
    }
    static std::string padded(std::string s, std::size_t n = 79) {
        s.resize(n, ' ');
        return s;
    }
    std::vector<FChar<22>> names = std::vector<FChar<22>>(42);
    double ymin = -99.0, ymax = -99.0;
    int32_t unit = 0;
};

TEST_F(LinePlotTest, HistoryAndForecastsWithLegendScaleAndBorders) {
    EXPECT_EQ(plot(1, {1.0, 2.0, 3.0}, 3, 1, {4.0, 5.0}, 4), 0);
    EXPECT_EQ(ymin, 1.0);
    EXPECT_EQ(ymax, 5.0);
    const std::vector<std::string> l = report();
    const std::vector<std::string> expected = {
        padded("         A = SALES"),
        padded("         F = FORECASTS"),
        padded(""),
        padded("      1.0000" + std::string(42, ' ') + " 5.0000"),
        padded("  DATE   " + BAND),
        // Cells are a fifty-fifth of the range wide, centred on 1, 1.0727, ...; 3 lies just
        // above the upper edge of cell 28 and goes to cell 29.
        row("2020/  1", 10, 'A', " 1.0000    "),
        row("2020/  2", 24, 'A', " 2.0000    "),
        row("2020/  3", 38, 'A', " 3.0000    "),
        row("2020/  4", 51, 'F', " 4.0000    "),
        row("2020/  5", 65, 'F', " 5.0000    "),
        padded("         " + BAND),
    };
    ASSERT_EQ(l.size(), expected.size() + 7);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(l[i], expected[i]) << i;
    for (std::size_t i = expected.size(); i < l.size(); ++i) EXPECT_EQ(l[i], std::string(81, ' ')) << i;
}

TEST_F(LinePlotTest, RangeOfFlatAndZeroSeries) {
    struct Case {
        const char* what;
        std::vector<double> y, fc;
        double lo, hi;
        int cell;  // of the first value
    } cases[] = {
        // Zero lies exactly halfway between cells 28 and 29 only in exact arithmetic; the
        // single-precision cell width leaves it 3e-8 above cell 28, so it goes to cell 29.
        {"zeros", {0.0, 0.0, 0.0}, {}, -1.0, 1.0, 29},
        {"fours with a forecast of 4", {4.0, 4.0, 4.0}, {4.0}, 2.0, 6.0, 29},
        {"fours without forecasts", {4.0, 4.0, 4.0}, {}, 2.0, 6.0, 29},
        {"minus fours", {-4.0, -4.0}, {}, -6.0, -2.0, 29},
        {"tiny values", {1e-27, 1e-27}, {}, -1.0, 1.0, 29},
        {"a rising series", {10.0, 20.0, 65.0}, {}, 10.0, 65.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plot(6, c.y, static_cast<int32_t>(c.y.size()), 1, c.fc, c.fc.empty() ? 0 : static_cast<int32_t>(c.y.size()) + 1);
        EXPECT_DOUBLE_EQ(ymin, c.lo);
        EXPECT_DOUBLE_EQ(ymax, c.hi);
        EXPECT_EQ(plot_cell(c.y[0], ymin, ymax), c.cell);
        const std::vector<std::string> l = report();
        ASSERT_GE(l.size(), 3u);
        EXPECT_EQ(l[2][9 + c.cell - 1], 'A');  // kind 6: no legend; the scale line, the border
    }
    // A given range is kept.
    ymin = 0.0;
    ymax = 55.0;
    plot(6, {1.0, 2.0}, 2, 1, {}, 0, 1);
    EXPECT_EQ(ymin, 0.0);
    EXPECT_EQ(ymax, 55.0);
}

TEST_F(LinePlotTest, CellOfAValue) {
    // On 0..55 the cells are (almost) one wide and centred on 0, 1, 2, ...
    const double half = 0.5 * (55.0 * 0.0181818176060915);
    EXPECT_EQ(plot_cell(0.0, 0.0, 55.0), 1);
    EXPECT_EQ(plot_cell(half, 0.0, 55.0), 1);         // halfway: the lower cell
    EXPECT_EQ(plot_cell(half + 5e-9, 0.0, 55.0), 1);  // within the upper edge's slack
    EXPECT_EQ(plot_cell(half + 2e-8, 0.0, 55.0), 2);
    EXPECT_EQ(plot_cell(55.0, 0.0, 55.0), 56);
    EXPECT_EQ(plot_cell(-0.6, 0.0, 55.0), 0);  // outside every cell: no mark
    EXPECT_EQ(plot_cell(56.0, 0.0, 55.0), 0);
    // The slack goes with the range's magnitude (1e-8 for 100): on 0..100 x s a value 5e-9 s
    // above cell 1's upper edge stays in cell 1, one 2e-8 s above goes to cell 2, in any units.
    const double edge = 0.5 * (100.0 * 0.0181818176060915);
    for (const double s : {1.0, 1e-8, 1e8}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(plot_cell((edge + 5e-9) * s, 0.0, 100.0 * s), 1);
        EXPECT_EQ(plot_cell((edge + 2e-8) * s, 0.0, 100.0 * s), 2);
    }
}

TEST_F(LinePlotTest, EqualSeriesShareACellAndTheLaterLetterWins) {
    plot(1, {1.0, 3.0, 1.0, 3.0}, 2, 2);
    const std::vector<std::string> l = report();
    ASSERT_EQ(l.size(), 5u + 2u + 1u + 7u);  // legend, blank, scale, border; rows; border; blanks
    EXPECT_EQ(l[0].substr(0, 18), "         A = SALES");
    EXPECT_EQ(l[1].substr(0, 18), "         B = PRICE");
    EXPECT_EQ(l[5].substr(9, 56), "B" + std::string(55, ' '));
    EXPECT_EQ(l[5].size(), 92u);  // 13 columns per series and 66
}

TEST_F(LinePlotTest, WidthOfTheLineBuffer) {
    for (int32_t nser : {41, 42}) {
        SCOPED_TRACE(nser);
        std::vector<double> y(static_cast<std::size_t>(nser) * 2, 1.0);
        y[1] = 2.0;
        plot(6, y, 2, nser);
        EXPECT_EQ(ymax, 2.0);  // the range is formed either way
        const std::vector<std::string> l = report();
        if (nser == 41) {
            ASSERT_EQ(l.size(), 4u + 1u + 7u);
            EXPECT_EQ(l[2].size(), 599u);
        } else {
            EXPECT_TRUE(l.empty());
        }
    }
}

TEST_F(LinePlotTest, LabelsOfDailyAnnualAndBrokenSeries) {
    struct Case {
        const char* what;
        int32_t kind, perd, iday0, ibreak, ndropd;
        const char* first;  // label of row 1
    } cases[] = {
        // Day serial 42736 is 1 January 2017 (serial 2 is 1 January 1900).
        {"daily from 1 January 2017", 6, 7, 42735, 1, 0, "01/01/17"},
        {"daily after two dropped days", 6, 7, 42735, 1, 2, "01/03/17"},
        {"annual", 6, 1, -1, 1, 0, "2020    "},
        {"kind 1 after a break at observation 4", 1, 12, -1, 4, 0, "2020/  4"},
        {"kind 6 ignores the break", 6, 12, -1, 4, 0, "2020/  1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DATSET.IPERD = c.perd;
        IDAY0 = c.iday0;
        CHOWRES.IBREAK = c.ibreak;
        NDROPD = c.ndropd;
        NOPLTSCL = 1;  // no scale line
        plot(c.kind, {1.0, 2.0}, 2, 1);
        const std::vector<std::string> l = report();
        const std::size_t border = c.kind == 6 ? 0 : 2;
        ASSERT_GT(l.size(), border + 1);
        EXPECT_EQ(l[border].substr(0, 9), "  DATE   ");
        EXPECT_EQ(l[border + 1].substr(0, 8), c.first);
    }
}

TEST_F(LinePlotTest, PlotsThatDrawNothingAndThePreDetectionPlot) {
    // Under "ROLLING.KVP" nothing is drawn and the range is left alone.
    ITRIGGER(SW_ROLLING) = 1;
    plot(6, {1.0, 2.0}, 2, 1);
    EXPECT_EQ(ymin, -99.0);
    EXPECT_TRUE(report().empty());
    ITRIGGER(SW_ROLLING) = 0;
    // A single point: no plot.
    plot(6, {1.0}, 1, 1);
    EXPECT_TRUE(report().empty());
    // The plot before intervention detection goes to the report unit with its title.
    NOPLTSCL = 1;
    ASSERT_EQ(io_open(33, "OTHER.TXT"), IO_OK);
    int32_t u = 33, istat = 0;
    const std::vector<double> y = {1.0, 2.0};
    PLTLINA({.KPLOT = PLOT_PRE_DETECTION, .Y = FVec<const double>(y.data(), 2), .LDY = 2, .NPTS = 2, .NSER = 1,
             .IFIX = 0, .YMIN = ymin, .YMAX = ymax, .NAMES = FVec<const FChar<22>>(names.data(), 1), .LNAME = 22,
             .IUNIT = u, .LBUF = LINBUF, .LMAX = 100, .ISTAT = istat, .NFC = 0, .NF = 0, .FC = FVec<const double>(),
             .ISYMB = 0, .IOFF = 0});
    EXPECT_EQ(u, REPORT);
    const std::vector<std::string> l = report();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0], "  DATE   ++++ PRIOR TO INTERVENTION DETECTION" + std::string(20, '+') + std::string(14, ' '));
}

// A plot drawn through the repeatable entry is written again from its kept records only when
// every input it reads is the same; whatever input differs, the plot drawn is, record for
// record and in every result, the one PLTLINA draws.
TEST_F(LinePlotTest, RepeatablePlotIsThePlainPlotWhateverInputChanges) {
    struct Case {
        const char* name;
        std::function<void()> before;  // applied before both plots
        std::function<void()> change;  // applied between the kept plot and the compared one
    };
    std::vector<double> y = {1.0, 2.5, -3.0, 4.0, 0.25, 6.0, 7.0, 8.0};
    std::vector<double> fc = {9.0, 10.0};
    int32_t kind = 1, nser = 2, ifix = 0, ioff = 0;
    const auto none = [] {};
    const std::vector<Case> cases = {
        {"nothing", none, none},
        {"last bit of a value", none, [&] { y[3] = std::nextafter(y[3], 10.0); }},
        {"a value of the second series", none, [&] { y[7] = 7.5; }},
        {"a forecast", none, [&] { fc[1] = 10.5; }},
        {"year offset", [&] { DATSET.IPERD = 1; }, [&] { ioff = 3; }},
        {"first year", none, [] { DATSET.IYEAR0 = 2021; }},
        {"first period", none, [] { DATSET.IPER0 = 4; }},
        {"periodicity", none, [] { DATSET.IPERD = 4; }},
        {"break", none, [] { CHOWRES.IBREAK = 3; }},
        {"daily start", [] { IDAY0 = 42735; }, [] { IDAY0 = 42745; }},
        {"dropped observations", [] { IDAY0 = 42735; }, [] { NDROPD = 2; }},
        {"scale line", none, [] { NOPLTSCL = 1; }},
        {"name", none, [&] { names[1] = "COST"; }},
        {"fixed range", [&] { ifix = 1; }, [&] { ymax = 20.0; }},
        {"kind", none, [&] { kind = 6; }},
        {"series", none, [&] { nser = 1; }},
    };
    for (const Case& c : cases) {
        y = {1.0, 2.5, -3.0, 4.0, 0.25, 6.0, 7.0, 8.0};
        fc = {9.0, 10.0};
        kind = 1, nser = 2, ifix = 0, ioff = 0;
        DATSET.IPERD = 12, DATSET.IYEAR0 = 2020, DATSET.IPER0 = 1;
        CHOWRES.IBREAK = 1, IDAY0 = -1, NDROPD = 0, NOPLTSCL = 0;
        names[0] = "SALES", names[1] = "PRICE";
        ymin = -10.0, ymax = 10.0;
        c.before();
        forget_kept_plot();
        const auto draw = [&](bool repeatable, double& lo, double& hi, int32_t& istat, int32_t& u) {
            lo = ymin, hi = ymax, istat = 9, u = REPORT;
            const auto f = repeatable ? repeatable_line_plot : PLTLINA;
            f({.KPLOT = kind, .Y = FVec<const double>(y.data(), static_cast<long>(y.size())), .LDY = 4, .NPTS = 4,
               .NSER = nser, .IFIX = ifix, .YMIN = lo, .YMAX = hi,
               .NAMES = FVec<const FChar<22>>(names.data(), static_cast<long>(names.size())), .LNAME = 22, .IUNIT = u,
               .LBUF = LINBUF, .LMAX = 600, .ISTAT = istat, .NFC = 5, .NF = static_cast<int32_t>(fc.size()),
               .FC = FVec<const double>(fc.data(), static_cast<long>(fc.size())), .ISYMB = 0, .IOFF = ioff});
            return report();
        };
        double lo = 0.0, hi = 0.0;
        int32_t istat = 0, u = 0;
        draw(true, lo, hi, istat, u);
        c.change();
        double lo1 = 0.0, hi1 = 0.0, lo2 = 0.0, hi2 = 0.0;
        int32_t istat1 = 0, istat2 = 0, u1 = 0, u2 = 0;
        const std::vector<std::string> kept = draw(true, lo1, hi1, istat1, u1);
        const std::string kept_buffer(LINBUF.str());
        const std::vector<std::string> plain = draw(false, lo2, hi2, istat2, u2);
        ASSERT_FALSE(plain.empty()) << c.name;
        EXPECT_EQ(kept, plain) << c.name;
        EXPECT_EQ(kept_buffer, std::string(LINBUF.str())) << c.name;
        EXPECT_EQ(lo1, lo2) << c.name;
        EXPECT_EQ(hi1, hi2) << c.name;
        EXPECT_EQ(istat1, istat2) << c.name;
        EXPECT_EQ(u1, u2) << c.name;
    }
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// A plot that draws nothing (a single point, or lines wider than the buffer) leaves the range
// it was given and the line buffer as the trace left it: the repeatable entry leaves the same,
// whatever the range passed in or the trace depth of the call.
TEST_F(LinePlotTest, RepeatablePlotThatDrawsNothingLeavesWhatThePlainPlotLeaves) {
    struct Case {
        const char* name;
        int32_t npts, lmax;
        double lo_in;     // the range passed to the second plot
        int32_t depth;    // extra trace depth of the second plot
    };
    const Case cases[] = {
        {"single point, other range passed", 1, 600, 5.0, 0},
        {"single point, deeper call", 1, 600, -99.0, 2},
        {"too wide, deeper call", 8, 40, -99.0, 2},
    };
    const std::vector<double> y = {1.0, 2.5, -3.0, 4.0, 0.25, 6.0, 7.0, 8.0};
    for (const Case& c : cases) {
        forget_kept_plot();
        const auto draw = [&](bool repeatable, double lo_in, double& lo, double& hi) {
            lo = lo_in, hi = -lo_in;
            int32_t u = REPORT, istat = 9;
            const auto f = repeatable ? repeatable_line_plot : PLTLINA;
            f({.KPLOT = PLOT_DETECTION_PASS, .Y = FVec<const double>(y.data(), static_cast<long>(y.size())),
               .LDY = c.npts, .NPTS = c.npts, .NSER = 1, .IFIX = 0, .YMIN = lo, .YMAX = hi,
               .NAMES = FVec<const FChar<22>>(names.data(), 1), .LNAME = 22, .IUNIT = u, .LBUF = LINBUF,
               .LMAX = c.lmax, .ISTAT = istat, .NFC = 0, .NF = 0, .FC = FVec<const double>(), .ISYMB = 0, .IOFF = 0});
        };
        double lo = 0.0, hi = 0.0;
        draw(true, -99.0, lo, hi);
        std::vector<std::unique_ptr<Trace>> deeper;
        for (int32_t k = 0; k < c.depth; ++k) deeper.push_back(std::make_unique<Trace>("CALLER"));
        double lo1 = 0.0, hi1 = 0.0, lo2 = 0.0, hi2 = 0.0;
        draw(true, c.lo_in, lo1, hi1);
        const std::string kept_buffer(LINBUF.str());
        draw(false, c.lo_in, lo2, hi2);
        EXPECT_EQ(kept_buffer, std::string(LINBUF.str())) << c.name;
        EXPECT_EQ(lo1, lo2) << c.name;
        EXPECT_EQ(hi1, hi2) << c.name;
    }
}

}  // namespace
}  // namespace qbx
