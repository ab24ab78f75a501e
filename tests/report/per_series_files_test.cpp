// The per-series output set of "SWISS.KVP": the delivered values with the dropped observations
// as leading zeros, the copies of the equation and intervention files, the per-kind lists
// counted in the delivered data, the adjusted series of each road (no input, inputs without
// interventions, interventions with and without the adjusted-values table), the model sizes,
// the variance-change count, R-squared and the delivered start date.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/fit.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "report/per_series_files.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::read_file;
using testing::write_file;

// The numbers of a free-format record.
std::vector<double> numbers(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line);
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// "(1F25.10)" of v.
std::string f25(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%25.10f", v);
    return buf;
}

class PerSeriesFilesTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        h.bind(A);
        std::fill(h.adjusted.begin(), h.adjusted.end(), -1.0);
        for (int16_t& m : h.modelp) m = -1;
        CHOWRES.IBREAK = 1;
    }
    // Monthly data from START_YEAR/START_PERIOD as delivered (the data set itself starting
    // Z observations later), the INPUTS before the output series "GOUT" whose NOB values are Y.
    void data_set(const std::vector<std::string>& inputs, const std::vector<double>& y, int32_t iperd = 12,
                  int32_t start_year = 1999, int32_t start_period = 7) {
        DatsetRecord& d = DATSET;
        const int32_t ns = static_cast<int32_t>(inputs.size()) + 1;
        const int32_t nob = static_cast<int32_t>(y.size());
        d.NSERIE = ns;
        d.NOB = nob;
        d.IPERD = iperd;
        d.IYEAR0 = start_year;
        d.IPER0 = start_period;
        PROP0(1) = iperd;
        PROP0(2) = start_year;
        PROP0(3) = start_period;
        ITRIGGER(SW_START_YEAR) = start_year;
        ITRIGGER(SW_START_PERIOD) = start_period;
        d.ISERNO(0) = ns;
        for (int32_t k = 1; k < ns; ++k) {
            d.SERNAM(k) = inputs[static_cast<size_t>(k - 1)];
            d.ISERNO(k) = inputs[static_cast<size_t>(k - 1)].rfind("I~", 0) == 0 ? 0 : k;
            for (int32_t t = 1; t <= nob; ++t) DATVAL.XRAW((k - 1) * nob + t) = 1000.0 + t;
        }
        d.SERNAM(ns) = "GOUT";
        d.ISERNO(ns) = ns;
        d.CURNAM = "GOUT";
        d.LCURNM = 4;
        for (int32_t t = 1; t <= nob; ++t) DATVAL.XRAW((ns - 1) * nob + t) = y[static_cast<size_t>(t - 1)];
    }
    std::vector<std::string> lines(const std::string& name) const { return file_lines(file(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    std::string log() {
        io_close(UNITS.LOGU);
        return read_file(file("QUORBEX.TXT"));
    }

    testing::HostCall h;
    HostArgsRecord A;
};

// Three leading observations dropped from 13 delivered, no input: ".A" holds 13 records, three
// zeros and then the values, the negative one unchanged; no ".M" is written for a series
// without inputs and the drop count is left as it was; ".002" counts the output's factors
// (two denominators and one numerator) and its differencing factors, ".007" the variance
// changes, ".008" R-squared; ".DA" holds the delivered start 1999/7 in "(I4,2I2)".
TEST_F(PerSeriesFilesTest, ValuesModelSizesAndStartOfASeriesWithoutInputs) {
    const std::vector<double> y = {5.25, -2.5, 7.0, 8.125, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0};
    data_set({}, y);
    ITRIGGER(SW_ZEROS_DROPPED) = 7;
    IMMODEL.IM_NF(1, 1) = 2;
    IMMODEL.IM_NF(2, 1) = 1;
    IMMODEL.IM_ND(1) = 2;
    TSAYRES.NVCHG = 3;
    RSQOUT.R = 0.8125;
    SWISS(13, A);

    const std::vector<std::string> a = lines("GOUT.A");
    ASSERT_EQ(a.size(), 13u);
    for (size_t j = 0; j < 13; ++j) {
        const std::vector<double> v = numbers(a[j]);
        ASSERT_EQ(v.size(), 1u) << a[j];
        EXPECT_EQ(v[0], j < 3 ? 0.0 : y[j - 3]) << j;
    }
    EXPECT_FALSE(exists("GOUT.M"));
    EXPECT_EQ(ITRIGGER(SW_ZEROS_DROPPED), 7);
    const std::vector<std::string> sizes = lines("GOUT.002");
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(numbers(sizes[0]), std::vector<double>{3});
    EXPECT_EQ(numbers(sizes[1]), std::vector<double>{2});
    ASSERT_EQ(lines("GOUT.007").size(), 1u);
    EXPECT_EQ(numbers(lines("GOUT.007")[0]), std::vector<double>{3});
    ASSERT_EQ(lines("GOUT.008").size(), 1u);
    EXPECT_EQ(numbers(lines("GOUT.008")[0]), std::vector<double>{0.8125});
    EXPECT_EQ(lines("GOUT.DA"), std::vector<std::string>{"1999 7"});
    // Nothing of the intervention files without interventions.
    for (const char* f : {"GOUT.000", "GOUT.003", "GOUT.004", "GOUT.005", "INTRVENT.HTM"}) EXPECT_FALSE(exists(f)) << f;
    EXPECT_EQ(h.modelp[6], -1);
}

// Annual data: ".DA" holds the year alone.
TEST_F(PerSeriesFilesTest, AnnualStartIsTheYearAlone) {
    data_set({}, {1.0, 2.0, 3.0}, 1, 1871, 1);
    SWISS(3, A);
    EXPECT_EQ(lines("GOUT.DA"), std::vector<std::string>{"1871"});
}

// An input that is not an intervention: ".M" holds the dropped observations as zeros and then
// the values floored at 0 in "(1F25.10)", while ".A" keeps the negative value; the drop count
// the per-kind lists read is the results step's to keep and stays as it was; the host's
// adjusted values and MODELP are not touched.
TEST_F(PerSeriesFilesTest, AdjustedSeriesWithoutInterventionsIsFlooredAtZero) {
    data_set({"PRICE"}, {4.5, -3.25, 6.0});
    ITRIGGER(SW_ZEROS_DROPPED) = 7;
    EXPECT_FALSE(SWISS(5, A)) << "nothing dated without interventions";
    EXPECT_EQ(lines("GOUT.M"), (std::vector<std::string>{f25(0), f25(0), f25(4.5), f25(0), f25(6)}));
    EXPECT_EQ(numbers(lines("GOUT.A")[3]), std::vector<double>{-3.25});
    EXPECT_EQ(ITRIGGER(SW_ZEROS_DROPPED), 7);
    EXPECT_EQ(h.adjusted[0], -1.0);
    EXPECT_EQ(h.modelp[6], -1);
}

// ".M" holds a series in every unit: where "(1F25.10)" does not show a value (asterisks beyond
// about 1e14, 0.0000000000 in small units) the exponent form of the same 25 columns.
TEST_F(PerSeriesFilesTest, AdjustedSeriesInEveryUnit) {
    data_set({"PRICE"}, {4.32e16, 4.32e-12, 6.0});
    SWISS(3, A);
    EXPECT_EQ(lines("GOUT.M"), (std::vector<std::string>{std::string(12, ' ') + "0.4320000E+17",
                                                         std::string(12, ' ') + "0.4320000E-11", f25(6)}));
}

// Interventions and no "ADJUSTED.TXT": ".M" and the host's adjusted values hold the zeros of
// the dropped observations, then the values as delivered (floored only under CROSSCOR);
// MODELP(7) is the delivered count. The copies ".001" and ".000" hold the equation and the
// intervention lines; ".003" counts the detected pulse (a user input named like a pulse is
// listed but not counted) and gives each pulse's effect with its observation counted in the
// delivered data (the two dropped observations, as the results step keeps them, added);
// ".004" lists the level shift, ".005" no seasonal pulse. The lists dated the interventions.
TEST_F(PerSeriesFilesTest, InterventionRoadWithoutAdjustedTable) {
    for (int crosscor : {0, 1}) {
        SCOPED_TRACE(crosscor);
        SetUp();
        data_set({"I~P00002GOUT", "I~L00003GOUT", "I~P00001USER"}, {4.5, -3.25, 6.0});
        DATSET.ISERNO(3) = 9;  // supplied by the host
        IMMODEL.IM_PAR(1, 1) = 2.5;
        IMMODEL.IM_PAR(1, 2) = -1.75;
        IMMODEL.IM_PAR(1, 3) = 0.5;
        ITRIGGER(SW_CROSSCOR) = crosscor;
        write_file(file("EQUATION.TXT"), "  GOUT = 1.0 + A(T)\n\n  WHERE A(T) IS NOISE   \n");
        ITRIGGER(SW_ZEROS_DROPPED) = 2;
        EXPECT_TRUE(SWISS(5, A));

        const double v2 = crosscor ? 0.0 : -3.25;
        EXPECT_EQ(lines("GOUT.M"), (std::vector<std::string>{f25(0), f25(0), f25(4.5), f25(v2), f25(6)}));
        EXPECT_EQ(std::vector<double>(h.adjusted.begin(), h.adjusted.begin() + 6),
                  (std::vector<double>{0, 0, 4.5, v2, 6, -1}));
        EXPECT_EQ(h.modelp[6], 5);
        EXPECT_EQ(lines("GOUT.001"), (std::vector<std::string>{"  GOUT = 1.0 + A(T)", "", "  WHERE A(T) IS NOISE"}));
        const std::vector<std::string> report = lines("INTRVENT.HTM");
        ASSERT_EQ(report.size(), 3u);
        const std::vector<std::string> copy = lines("GOUT.000");
        ASSERT_EQ(copy.size(), 3u);
        for (size_t r = 0; r < 3; ++r) EXPECT_EQ(copy[r], report[r].substr(0, report[r].find_last_not_of(' ') + 1));
        const std::vector<std::string> pulses = lines("GOUT.003");
        ASSERT_EQ(pulses.size(), 3u);
        EXPECT_EQ(numbers(pulses[0]), std::vector<double>{1});
        EXPECT_EQ(numbers(pulses[1]), (std::vector<double>{2.5, 4}));
        EXPECT_EQ(numbers(pulses[2]), (std::vector<double>{0.5, 3}));
        const std::vector<std::string> levels = lines("GOUT.004");
        ASSERT_EQ(levels.size(), 2u);
        EXPECT_EQ(numbers(levels[1]), (std::vector<double>{-1.75, 5}));
        const std::vector<std::string> seasonal = lines("GOUT.005");
        ASSERT_EQ(seasonal.size(), 1u);
        EXPECT_EQ(numbers(seasonal[0]), std::vector<double>{0});
        TearDown();
    }
}

// Interventions with the adjusted-values table of the final model: ".M" holds the zeros of
// the dropped observations, then the table's adjusted values (columns 9-33 of the lines after
// its header), which the host's adjusted values and MODELP(7) receive as well; a table that
// does not hold every observation is not read past its end: the delivered values are used and
// the run log says so.
TEST_F(PerSeriesFilesTest, InterventionRoadReadsTheAdjustedTable) {
    const auto table = [](const std::vector<double>& v) {
        std::string text = "12/14/2026  10:00:00     GOUT                        TABLE OF    3 ADJUSTED VALUES\n";
        int month = 7;
        for (double x : v) {
            char buf[128];
            std::snprintf(buf, sizeof buf, "1999/%3d%25.10f%52s%-22s\n", month++, x, "", "GOUT");
            text += buf;
        }
        return text;
    };
    data_set({"I~P00002GOUT"}, {4.5, -3.25, 6.0});
    IMMODEL.IM_PAR(1, 1) = -5.0;
    write_file(file("ADJUSTED.TXT"), table({4.5, 1.75, 6.0}));
    SWISS(4, A);
    EXPECT_EQ(lines("GOUT.M"), (std::vector<std::string>{f25(0), f25(4.5), f25(1.75), f25(6)}));
    EXPECT_EQ(std::vector<double>(h.adjusted.begin(), h.adjusted.begin() + 5), (std::vector<double>{0, 4.5, 1.75, 6, -1}));
    EXPECT_EQ(h.modelp[6], 4);

    SetUp();
    data_set({"I~P00002GOUT"}, {4.5, -3.25, 6.0});
    write_file(file("ADJUSTED.TXT"), table({4.5, 1.75}));
    SWISS(4, A);
    EXPECT_EQ(lines("GOUT.M"), (std::vector<std::string>{f25(0), f25(4.5), f25(-3.25), f25(6)}));
    EXPECT_EQ(h.modelp[6], 4);
    EXPECT_NE(log().find(" SWISS: ADJUSTED.TXT DOES NOT HOLD EVERY OBSERVATION"), std::string::npos);
}

}  // namespace
}  // namespace qbx
