// Data preparation: the interpolation of zero runs of a single series in the host's history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/data_preparation.h"
#include "records/datset.h"
#include "records/switches.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::read_file;

class PreparationTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);  // the run log
    }
    std::string log() {
        io_close(17);
        return read_file(file("QUORBEX.TXT"));
    }
};

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// ----------------------------------------------------------------------------------------
// INTERP

// The host's arrays of one call: the history (with room behind it, which must stay
// untouched) and the data properties.
struct HostHistory {
    std::vector<double> hist;
    int16_t prop[8] = {1, 12, 2001, 1, 0, 0, 0, 12};

    explicit HostHistory(const std::vector<double>& y) : hist(y) {
        hist.push_back(-77.0);  // beyond NOB
        prop[4] = static_cast<int16_t>(y.size());
    }
    HostVec<double> view() { return {hist.data(), static_cast<long>(hist.size())}; }
    HostVec<int16_t> props() { return {prop, 8}; }
    std::vector<double> series() const { return {hist.begin(), hist.end() - 1}; }
};

struct InterpCase {
    const char* what;
    std::vector<double> in;
    std::vector<double> out;
    int32_t filled;
};

class InterpTable : public PreparationTest, public ::testing::WithParamInterface<InterpCase> {};

TEST_P(InterpTable, FillsZeroRunsByStraightLines) {
    const InterpCase& c = GetParam();
    HostHistory h(c.in);
    ITRIGGER(45) = 1;
    int32_t filled = -5;
    INTERP(h.view(), h.props(), filled);
    EXPECT_EQ(h.series(), c.out);
    EXPECT_EQ(h.hist.back(), -77.0);  // nothing written beyond NOB
    EXPECT_EQ(filled, c.filled);
    EXPECT_EQ(ITRIGGER(45), 0);  // the filling is done once per call
}

// 70 observations 1..64 followed by six zeros: the run at the end is drawn down to the last
// value 0 from 64 in steps of 64/6, and lies beyond observation 60, where zeros are kept.
std::vector<double> long_with_zero_tail(bool filled) {
    std::vector<double> y;
    for (int t = 1; t <= 64; ++t) y.push_back(t);
    for (int k = 1; k <= 6; ++k) y.push_back(filled && k < 6 ? 64.0 + k * ((0.0 - 64.0) / 6) : 0.0);
    return y;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, InterpTable,
    ::testing::Values(
        InterpCase{"interior run", {4, 0, 0, 10, 12}, {4, 6, 8, 10, 12}, 1},
        InterpCase{"two interior runs", {1, 0, 3, 0, 0, 6, 7}, {1, 2, 3, 4, 5, 6, 7}, 1},
        InterpCase{"tiny values count as zeros", {2, 1e-7, -1e-6, 8, 9}, {2, 4, 6, 8, 9}, 1},
        // A run at the end is drawn toward the last value 0; the last rule then gives the
        // remaining zero the value before it.
        InterpCase{"run at the end", {4, 0, 0}, {4, 2, 2}, 1},
        // After an interior run only zeros follow: the scan stops and the last rule carries
        // the value forward.
        InterpCase{"stop after the run", {4, 0, 6, 0, 0}, {4, 5, 6, 6, 6}, 1},
        // An interior run, then a run at the end with positive values between them: the run
        // at the end is drawn down to the last zero from 7 (7 - 3.5 = 3.5), and the last
        // rule gives the final zero 3.5.
        InterpCase{"interior run and a run at the end", {4, 0, 6, 7, 0, 0}, {4, 5, 6, 7, 3.5, 3.5}, 1},
        InterpCase{"run at the end beyond observation 60", long_with_zero_tail(false),
                   long_with_zero_tail(true), 1},
        // A run at the start has no value before it: it is left for the leading-zero rules.
        InterpCase{"run at the start", {0, 0, 5, 6}, {0, 0, 5, 6}, 0},
        InterpCase{"runs at the start and inside", {0, 0, 5, 0, 7, 8}, {0, 0, 5, 6, 7, 8}, 1},
        InterpCase{"only zeros", {0, 0, 0}, {0, 0, 0}, 0},
        InterpCase{"no zeros", {3, 1, 2}, {3, 1, 2}, 0},
        InterpCase{"one value", {0}, {0}, 0}),
    [](const ::testing::TestParamInfo<InterpCase>& i) {
        std::string n = i.param.what;
        for (char& c : n)
            if (c == ' ') c = '_';
        return n;
    });

TEST_F(PreparationTest, InterpSetsTheDataSetCountsFromTheProperties) {
    HostHistory h({4, 0, 8});
    h.prop[1] = 4;
    ITRIGGER(45) = 1;
    int32_t filled = 0;
    INTERP(h.view(), h.props(), filled);
    EXPECT_EQ(DATSET.IPERD, 4);
    EXPECT_EQ(DATSET.NSERIE, 1);
    EXPECT_EQ(DATSET.ITYPE(0), 0);
    EXPECT_EQ(DATSET.NOB, 3);
}

TEST_F(PreparationTest, InterpActsOnlyOnOneSeriesWithTheSwitchOn) {
    struct Case {
        const char* what;
        int32_t sw;
        int16_t nserie;
        int32_t switch_after;
    };
    for (const Case& c : {Case{"switch off", 0, 1, 0}, Case{"two series", 1, 2, 1}}) {
        HostHistory h({4, 0, 8});
        h.prop[0] = c.nserie;
        ITRIGGER(45) = c.sw;
        DATSET.NOB = 99;
        int32_t filled = -5;
        INTERP(h.view(), h.props(), filled);
        EXPECT_EQ(h.series(), (std::vector<double>{4, 0, 8})) << c.what;
        EXPECT_EQ(filled, 0) << c.what;
        EXPECT_EQ(ITRIGGER(45), c.switch_after) << c.what;
        EXPECT_EQ(DATSET.NOB, 99) << c.what;
    }
}

TEST_F(PreparationTest, InterpLogsTheValuesAndEachFillOnce) {
    // A run that starts late (after position m + 1 of its own length m) is filled once and
    // not looked at again position by position.
    HostHistory h({1, 2, 3, 4, 5, 6, 0, 0, 9, 10});
    ITRIGGER(45) = 1;
    int32_t filled = 0;
    INTERP(h.view(), h.props(), filled);
    EXPECT_EQ(h.series(), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const std::string text = log();
    EXPECT_NE(text.find(" 7 0.0 0\n"), std::string::npos);  // t, y(t), good(t)
    EXPECT_NE(text.find(" FIRST ZERO VALUE AND LAST ZERO VALUE \n 7 8\n"), std::string::npos);
    EXPECT_EQ(count_of(text, " RANGE OF BAD TO GOOD \n 7 9 2\n 3 3.0 1.0 6.0\n JUST SHORT MUMBER OF PERIODS\n"
                             " 1 7 7.0\n 2 8 8.0\n"),
              1u);
    EXPECT_EQ(count_of(text, " RANGE OF BAD TO GOOD "), 1u);
}

}  // namespace
}  // namespace qbx
