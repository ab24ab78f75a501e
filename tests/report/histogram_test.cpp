// The histogram of a set of values: eleven classes from the smallest to the largest value
// with cumulative fractions, counts and bars; the statistics below them (the standard
// deviation with divisor N - 1, the median as the lower middle value); the file of each kind;
// and the sets that print nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "records/datset.h"
#include "records/switches.h"
#include "records/units.h"
#include "report/histogram.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::read_file;

constexpr int32_t REPORT = 14;
constexpr std::size_t TITLE = 2, HEADING = 5, FIRST_ROW = 8, FIRST_STAT = 21;

class HistogramTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(REPORT, "DETAILS.HTM"), IO_OK);
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        DATSET.CURNAM = "SALES_EAST";
        DATSET.LCURNM = 5;
    }
    double hist(int32_t mode, const std::vector<double>& x, int32_t unit = REPORT, double mean = -7.0) {
        HIST(mode, FVec<const double>(x.data(), static_cast<long>(x.size())), static_cast<int32_t>(x.size()), unit,
             1, mean);
        return mean;
    }
    std::vector<std::string> text_of(int32_t unit, const std::string& name) {
        io_close(unit);
        std::vector<std::string> l = file_lines(file(name));
        io_remove(name);
        io_open(unit, name);
        return l;
    }
    std::vector<std::string> report() { return text_of(REPORT, "DETAILS.HTM"); }
    std::vector<std::string> lines(const std::string& name) const { return file_lines(file(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    // Columns of the class rows: cumulative fraction, count, bar.
    static std::string cum(const std::string& row) { return row.substr(28, 6); }
    static int count(const std::string& row) { return std::stoi(row.substr(34, 7)); }
    static std::string bar(const std::string& row) { return row.substr(42); }
};

TEST_F(HistogramTest, ThirtyThreeValuesMakeElevenEqualClasses) {
    std::vector<double> x(33);
    std::iota(x.begin(), x.end(), 1.0);
    hist(2, x);
    const std::vector<std::string> f = lines("ENDHIST.TXT");
    ASSERT_EQ(f.size(), FIRST_STAT + 8);
    EXPECT_EQ(f[0], "");
    EXPECT_EQ(f[1], "");
    EXPECT_EQ(f[TITLE], "                     A HISTOGRAM OF THE MODEL RESIDUALS");
    // The earlier build's heading, the same on the report and in the file.
    EXPECT_EQ(f[HEADING], kEarlierBuild ? "     LOWER       UPPER  CUM-PCT #" : "    LOWER          UPPER    CUM-PCT  COUNT ");
    // Class width 3 x 32/33; every class but the first starts 0.001 above the one before.
    EXPECT_EQ(f[FIRST_ROW], "   0.1000E+01     0.3909E+01  0.09     3. " + std::string(46, ' '));
    EXPECT_EQ(f[FIRST_ROW + 1].substr(0, 28), "   0.3910E+01     0.6818E+01");
    EXPECT_EQ(f[FIRST_ROW + 10].substr(0, 28), "   0.3009E+02     0.3300E+02");
    const char* fractions[] = {"  0.09", "  0.18", "  0.27", "  0.36", "  0.45", "  0.55",
                               "  0.64", "  0.73", "  0.82", "  0.91", "  1.00"};
    for (int k = 0; k < 11; ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(cum(f[FIRST_ROW + k]), fractions[k]);
        EXPECT_EQ(count(f[FIRST_ROW + k]), 3);
        EXPECT_EQ(bar(f[FIRST_ROW + k]), std::string(46, ' '));
    }
    // The report shows the same lines, its heading one blank longer.
    const std::vector<std::string> r = report();
    ASSERT_EQ(r.size(), f.size());
    for (std::size_t i = 0; i < r.size(); ++i)
        EXPECT_EQ(r[i], i == HEADING && !kEarlierBuild ? f[i] + " " : f[i]) << i;
}

// The class bounds keep their order on data of any scale: each lower bound lies between the
// upper bound of the class before and its own upper bound (a fixed gap of 0.001 would put the
// lower bound of a class of the values 1..33 x 1e-5 above its upper bound).
TEST_F(HistogramTest, ClassBoundsKeepTheirOrderAtEveryScale) {
    for (const double scale : {1e3, 1.0, 1e-2, 1e-5}) {
        SCOPED_TRACE(scale);
        std::vector<double> x(33);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i + 1) * scale;
        hist(2, x);
        const std::vector<std::string> f = lines("ENDHIST.TXT");
        ASSERT_EQ(f.size(), FIRST_STAT + 8);
        double previous_upper = -std::numeric_limits<double>::infinity();
        for (int k = 0; k < 11; ++k) {
            SCOPED_TRACE(k + 1);
            const std::string& row = f[FIRST_ROW + k];
            const double lower = std::stod(row.substr(0, 13)), upper = std::stod(row.substr(15, 13));
            EXPECT_LE(lower, upper) << row;
            EXPECT_GE(lower, previous_upper) << row;
            previous_upper = upper;
        }
    }
}

// The bounds on the spread (1e-6) and on the variance (1e-11, below which the standard
// deviation shows 0) hold for values near 100 and go with the values' own scale: the same
// set in other units meets the same tests. {100, 100 + 3e-6, 100} has the spread 3e-6 and
// the variance 3e-12 (deviations -1e-6, 2e-6, -1e-6; divisor 2).
TEST_F(HistogramTest, SpreadAndVarianceBoundsGoWithTheValuesScale) {
    const auto std_dev = [&]() {
        for (const std::string& l : lines("ENDHIST.TXT"))
            if (l.starts_with(" THE STD DEV IS = ")) return std::stod(l.substr(18));
        return -1.0;  // no statistics: nothing drawn
    };
    for (const double scale : {1.0, 1e-8, 1e8}) {
        SCOPED_TRACE(scale);
        hist(2, {100.0 * scale, (100.0 + 5e-7) * scale, 100.0 * scale});
        EXPECT_EQ(read_file(file("ENDHIST.TXT")), "");
        hist(2, {100.0 * scale, (100.0 + 3e-6) * scale, 100.0 * scale});
        EXPECT_EQ(std_dev(), 0.0);  // drawn (the file holds the statistics), with no deviation
    }
}

TEST_F(HistogramTest, StatisticsClassesAndBars) {
    // R 4.2: x <- c(3.2, -1.5, 4.8, 0.25, 2.0, -0.75, 6.1)
    //        sprintf("%.6f", c(mean(x), sd(x), median(x), min(x), max(x)))
    //        gives 2.014286 2.856676 2.000000 -1.500000 6.100000.
    const std::vector<double> x = {3.2, -1.5, 4.8, 0.25, 2.0, -0.75, 6.1};
    EXPECT_NEAR(hist(2, x), 2.014286, 1e-6);
    const std::vector<std::string> f = lines("ENDHIST.TXT");
    ASSERT_EQ(f.size(), FIRST_STAT + 8);
    const std::vector<std::string> stats(f.begin() + FIRST_STAT, f.begin() + FIRST_STAT + 6);
    EXPECT_EQ(stats, (std::vector<std::string>{
                         " THE AVERAGE IS =               2.0143",
                         " THE MEDIAN  IS =               2.0000",
                         " THE STD DEV IS =               2.8567",
                         " THE MINIMUM IS =              -1.5000",
                         " THE MAXIMUM IS =               6.1000",
                         " THE # OF VALUES=                7",
                     }));
    // The smallest value in class 1, the largest in class 11; the counts add up to N, and the
    // bars run from none (the smallest count) to 46 (the largest).
    const int expected[] = {1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    int total = 0;
    for (int k = 0; k < 11; ++k) {
        SCOPED_TRACE(k + 1);
        const std::string& row = f[FIRST_ROW + k];
        EXPECT_EQ(count(row), expected[k]);
        EXPECT_EQ(bar(row), expected[k] ? std::string(46, 'I') : std::string(46, ' '));
        total += count(row);
    }
    EXPECT_EQ(total, 7);
    EXPECT_EQ(cum(f[FIRST_ROW + 10]), "  1.00");
}

TEST_F(HistogramTest, MedianIsTheLowerMiddleValue) {
    struct Case {
        std::vector<double> x;
        const char* median;
    } cases[] = {
        {{5, 1, 4, 2, 3}, "3.0000"},
        {{4, 1, 3, 2}, "2.0000"},
        {{2, 1}, "1.0000"},
        {{9, 9, 1, 9}, "9.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.median);
        hist(2, c.x);
        const std::vector<std::string> f = lines("ENDHIST.TXT");
        ASSERT_GT(f.size(), FIRST_STAT + 1);
        EXPECT_EQ(f[FIRST_STAT + 1], std::string(" THE MEDIAN  IS = ") + std::string(14, ' ') + c.median);
    }
}

// The median against a full sort, on sets whose values print exactly (multiples of 1/16):
// spread evenly or piled into a few classes, with many equal values, odd and even counts, and
// the middle at the first class, the last one and a class boundary.
TEST_F(HistogramTest, MedianMatchesAFullSort) {
    uint32_t state = 12345;
    const auto next = [&state](int32_t range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(range));
    };
    std::vector<std::vector<double>> sets;
    for (const int32_t n : {1001, 1000, 131, 2, 3}) {
        std::vector<double> x;
        for (int32_t i = 0; i < n; ++i) x.push_back((next(16000) - 8000) / 16.0);
        sets.push_back(x);
    }
    std::vector<double> piled;  // most values in the first class, a few far above
    for (int32_t i = 0; i < 900; ++i) piled.push_back(next(160) / 16.0);
    for (int32_t i = 0; i < 100; ++i) piled.push_back(1000.0 + next(16) / 16.0);
    sets.push_back(piled);
    for (double& v : piled) v = -v;  // the same, most values in the last class
    sets.push_back(piled);
    sets.push_back({1, 1, 1, 1, 1, 9, 9, 9, 9, 9});
    sets.push_back({1, 1, 1, 1, 9, 9, 9, 9, 9});
    std::vector<double> edges;  // values on the fine classes' lower bounds
    for (int32_t k = 0; k <= 33; ++k) edges.push_back(k * 2.0);
    for (int32_t k = 0; k < 40; ++k) edges.push_back(34.0);
    sets.push_back(edges);
    for (const std::vector<double>& x : sets) {
        std::vector<double> s = x;
        std::sort(s.begin(), s.end());
        char want[32];
        std::snprintf(want, sizeof want, "%20.4f", s[(s.size() + 1) / 2 - 1]);
        hist(2, x);
        const std::vector<std::string> f = lines("ENDHIST.TXT");
        ASSERT_GT(f.size(), FIRST_STAT + 1);
        EXPECT_EQ(f[FIRST_STAT + 1], std::string(" THE MEDIAN  IS = ") + want) << x.size() << " values";
    }
}

// A median of zero where the set holds zeros of both signs: the sign printed is that of the
// zero a selection over all the values gives (as the histogram has always printed it), not
// that of the zero a selection within the median's class gives.
TEST_F(HistogramTest, MedianZeroKeepsItsPrintedSign) {
    struct Case {
        std::vector<double> x;
        const char* median;
    } cases[] = {
        {{1, 0, 3, 2, 0, 0, -0.0}, "-0.0000"},
        {{-0.0, 2, 0, 0, -0.0, 2, -2, 0, 0, -0.0}, " 0.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.x));
        hist(2, c.x);
        const std::vector<std::string> f = lines("ENDHIST.TXT");
        ASSERT_GT(f.size(), FIRST_STAT + 1);
        EXPECT_EQ(f[FIRST_STAT + 1], std::string(" THE MEDIAN  IS = ") + std::string(13, ' ') + c.median);
    }
}

// Each record goes to the report unit and to the file alike (the file's heading may lack one
// trailing blank); a report unit that takes no records leaves the file whole.
TEST_F(HistogramTest, ReportAndFileHoldTheSameRecords) {
    const std::vector<double> x = {3.2, -1.5, 4.8, 0.25, 2.0, -0.75, 6.1, 1e5, -2.5e-3};
    hist(2, x);
    const std::vector<std::string> f = lines("ENDHIST.TXT");
    std::vector<std::string> r = report();
    ASSERT_EQ(r.size(), FIRST_STAT + 8);
    ASSERT_EQ(r.size(), f.size());
    EXPECT_TRUE(r[HEADING].starts_with(f[HEADING])) << r[HEADING];
    r[HEADING] = f[HEADING];
    EXPECT_EQ(r, f);

    io_close(REPORT);
    std::filesystem::remove(file("ENDHIST.TXT"));
    hist(2, x);
    EXPECT_EQ(lines("ENDHIST.TXT"), f);
    EXPECT_EQ(read_file(file("DETAILS.HTM")), "");
}

TEST_F(HistogramTest, KindsUnitsAndSetsThatPrintNothing) {
    // Each kind has its own file and title; unit 1 stands for the run log.
    hist(1, {1.0, 2.0, 3.0});
    EXPECT_EQ(lines("BEGHIST.TXT")[TITLE], "                     A HISTOGRAM OF THE DEPENDENT : SALES");
    hist(3, {1.0, 2.0, 3.0}, 1);
    EXPECT_EQ(lines("SIMHIST.TXT")[TITLE], "                     A HISTOGRAM OF THE SIMULATED VALUES");
    const std::vector<std::string> log = text_of(UNITS.LOGU, "QUORBEX.TXT");
    EXPECT_EQ(std::count(log.begin(), log.end(), "                     A HISTOGRAM OF THE SIMULATED VALUES"), 1);
    EXPECT_EQ(report().size(), lines("BEGHIST.TXT").size());  // the first histogram only

    // A constant set (a spread of at most 1e-6 for values near 100) and a single value: an
    // empty file, nothing printed, the caller's mean and the work array untouched, no scratch
    // file left.
    for (const std::vector<double>& x : {std::vector<double>{100.0, 100.0000005, 100.0}, std::vector<double>{4.0}}) {
        SCOPED_TRACE(x.size());
        testing::write_file(file("ENDHIST.TXT"), "an old histogram\n");
        DATVAL.YWORK(1) = 11.0;
        DATVAL.YWORK(40) = 12.0;
        EXPECT_EQ(hist(2, x), -7.0);
        EXPECT_EQ(read_file(file("ENDHIST.TXT")), "");
        EXPECT_TRUE(report().empty());
        EXPECT_EQ(DATVAL.YWORK(1), 11.0);
        EXPECT_EQ(DATVAL.YWORK(40), 12.0);
        EXPECT_FALSE(exists("TEST.KVP"));
    }

    // Under "ROLLING.KVP", and for kind 0 on unit 14 with the flag 1: nothing at all.
    std::filesystem::remove(file("ENDHIST.TXT"));
    ITRIGGER(SW_ROLLING) = 1;
    hist(2, {1.0, 2.0, 3.0});
    EXPECT_FALSE(exists("ENDHIST.TXT"));
    ITRIGGER(SW_ROLLING) = 0;
    hist(0, {1.0, 2.0, 3.0});
    EXPECT_TRUE(report().empty());
}

// A set holding a value that is not finite (at its start, in its middle or at its end), or
// whose spread is beyond the largest double, draws nothing: the log says why, the file is
// left empty and the caller's mean stands. The same set with the value made finite is drawn.
TEST_F(HistogramTest, SetsWithValuesThatAreNotFiniteAreNotDrawn) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bad[] = {nan, inf, -inf};
    std::vector<std::vector<double>> sets;
    for (const double b : bad)
        for (const std::size_t at : {std::size_t{0}, std::size_t{3}, std::size_t{6}}) {
            std::vector<double> x = {1.0, 2.5, -3.0, 4.0, 0.5, 7.0, 2.0};
            x[at] = b;
            sets.push_back(x);
        }
    sets.push_back({-1e308, 0.0, 1e308});
    for (const std::vector<double>& x : sets) {
        SCOPED_TRACE(::testing::PrintToString(x));
        testing::write_file(file("ENDHIST.TXT"), "an old histogram\n");
        EXPECT_EQ(hist(2, x, 1), -7.0);
        EXPECT_EQ(read_file(file("ENDHIST.TXT")), "");
        const std::vector<std::string> log = text_of(UNITS.LOGU, "QUORBEX.TXT");
        EXPECT_EQ(log, std::vector<std::string>{" HISTOGRAM NOT DRAWN: VALUES THAT ARE NOT FINITE"});
    }
    std::vector<double> x = sets.front();
    x[0] = 1.0;
    EXPECT_NE(hist(2, x, 1), -7.0);
    EXPECT_FALSE(lines("ENDHIST.TXT").empty());
}

}  // namespace
}  // namespace qbx
