// Data preparation: leading observations dropped in memory and through the data file, the
// interpolation of zero runs of a single series in the host's history, and the constant-input
// check.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fault_injection.h"
#include "foundation/notes.h"
#include "foundation/trace.h"
#include "input/data_preparation.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/work_areas.h"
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

// A table case's description as a test name: letters, digits and underscores.
std::string case_name(const char* what) {
    std::string n = what;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// ----------------------------------------------------------------------------------------
// DROPZERO and DROPA

// A data set of one input (values 101, 102, ...) and the output series, in the records.
void load_pair(int32_t iperd, int32_t iyear0, int32_t iper0, const std::vector<double>& output) {
    DatsetRecord& d = DATSET;
    const int32_t nob = static_cast<int32_t>(output.size());
    d.NSERIE = 2;
    d.NOB = nob;
    d.IPERD = iperd;
    d.IYEAR0 = iyear0;
    d.IPER0 = iper0;
    d.ITYPE(0) = 1;
    d.ITYPE(1) = 1;
    d.ITYPE(2) = 0;
    d.ISERNO(0) = 2;
    d.SERNAM(1) = "PRICE";
    d.SERNAM(2) = "SALES";
    for (int32_t t = 1; t <= nob; ++t) {
        DATVAL.XRAW(t) = DATVAL.X(t, 1) = 100.0 + t;
        DATVAL.XRAW(nob + t) = DATVAL.X(t, 2) = output[static_cast<std::size_t>(t - 1)];
        YW(t) = -1.0;
    }
    for (int32_t t = nob + 1; t <= nob + 3; ++t) {  // future rows
        DATVAL.X(t, 1) = 500.0 + t;
        DATVAL.X(t, 2) = -500.0 - t;
        YW(t) = -1.0;
    }
}

// The data set after d leading observations of the loaded pair are gone: the input's values
// and the output's, closed up in XRAW and moved up in X.
void expect_pair_without(int32_t d, const std::vector<double>& output, const std::string& what) {
    const int32_t nob = static_cast<int32_t>(output.size()) - d;
    ASSERT_EQ(DATSET.NOB, nob) << what;
    for (int32_t t = 1; t <= nob; ++t) {
        const double out = output[static_cast<std::size_t>(d + t - 1)];
        EXPECT_EQ(DATVAL.XRAW(t), 100.0 + d + t) << what << " input " << t;
        EXPECT_EQ(DATVAL.XRAW(nob + t), out) << what << " output " << t;
        EXPECT_EQ(DATVAL.X(t, 1), 100.0 + d + t) << what << " input " << t;
        EXPECT_EQ(DATVAL.X(t, 2), out) << what << " output " << t;
    }
}

struct DropCase {
    const char* what;
    int32_t iperd, iyear0, iper0;
    std::vector<double> output;
    int32_t in_memory;      // observations DROPZERO removes
    int32_t through_file;   // observations DROPA(0) removes
    int32_t year, period;   // the new start
};

std::vector<double> leading_zeros(int32_t zeros, int32_t n) {
    std::vector<double> y;
    for (int32_t t = 1; t <= n; ++t) y.push_back(t <= zeros ? 0.0 : 10.0 + t);
    return y;
}

const DropCase kDropCases[] = {
    {"monthly from January", 12, 2001, 1, {0, 0, 0, 5, 6}, 3, 3, 2001, 4},
    {"monthly into the next year", 12, 1949, 11, {0, 0, 0, 0, 0, 7, 8}, 5, 5, 1950, 4},
    {"quarterly into the next year", 4, 2000, 3, {0, 0, 0, 1, 2}, 3, 3, 2001, 2},
    {"over two years", 4, 2000, 4, leading_zeros(9, 12), 9, 9, 2003, 1},
    {"five of 144 monthly", 12, 1949, 1, leading_zeros(5, 144), 5, 5, 1949, 6},
    // 1e-11 is a zero in memory (at most 1e-10 of the largest value, 4); the file rule drops
    // exact zeros only.
    {"first value 1e-11", 12, 2001, 1, {1e-11, 0, 3, 4}, 2, 0, 2001, 3},
    {"tiny but above 1e-10 of the largest", 12, 2001, 1, {5e-10, 0, 3, 4}, 0, 0, 2001, 1},
    // Daily data: the file rule drops five or more, the memory rule never drops.
    {"daily with four zeros", 7, 2001, 1, {0, 0, 0, 0, 5, 6, 7}, 0, 0, 2001, 1},
    {"daily with five zeros", 5, 2001, 1, leading_zeros(5, 8), 0, 5, 2002, 1},
    {"daily with six zeros", 7, 2001, 1, leading_zeros(6, 9), 0, 6, 2001, 7},
    {"annual", 1, 1990, 1, {0, 0, 4, 5}, 2, 2, 1992, 0},
    {"no leading zero", 12, 2001, 1, {3, 0, 4}, 0, 0, 2001, 1},
};

class DropTable : public PreparationTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropTable, DropzeroRemovesLeadingZerosInMemory) {
    const DropCase& c = GetParam();
    load_pair(c.iperd, c.iyear0, c.iper0, c.output);
    const int32_t nob = static_cast<int32_t>(c.output.size());
    DATSET.NZDROP = 77;
    DROPZERO();
    const int32_t d = c.in_memory;
    expect_pair_without(d, c.output, c.what);
    EXPECT_EQ(DATSET.NZDROP, d);
    EXPECT_EQ(ITRIGGER(SW_ZEROS_DROPPED), d);
    if (d > 0) {
        EXPECT_EQ(DATSET.IYEAR0, c.year);
        EXPECT_EQ(DATSET.IPER0, c.period);
    } else {
        EXPECT_EQ(DATSET.IYEAR0, c.iyear0);
        EXPECT_EQ(DATSET.IPER0, c.iper0);
    }
    // The residuals of the remaining observations are cleared; the rows after the new NOB
    // keep what they held (in X the future rows do not move).
    for (int32_t t = 1; t <= nob + 3; ++t) EXPECT_EQ(YW(t), d > 0 && t <= nob - d ? 0.0 : -1.0) << t;
    EXPECT_EQ(DATVAL.X(nob + 1, 1), 500.0 + nob + 1);
    if (d > 0) {
        EXPECT_EQ(DATVAL.X(nob, 2), c.output.back());
    }
    EXPECT_FALSE(std::filesystem::exists(file("FAST.DAT")));  // the caller rewrites the file
}

TEST_P(DropTable, DropaRewritesTheDataFileWithoutTheLeadingZeros) {
    const DropCase& c = GetParam();
    load_pair(c.iperd, c.iyear0, c.iper0, c.output);
    const int32_t nob = static_cast<int32_t>(c.output.size());
    DROPA(0);
    EXPECT_EQ(IER, 0);
    const int32_t d = c.through_file;
    expect_pair_without(d, c.output, c.what);
    EXPECT_EQ(NDROPD, d);
    if (d == 0) {
        EXPECT_EQ(DATSET.IYEAR0, c.iyear0);
        EXPECT_EQ(PROP0(1), 0);  // untouched
        EXPECT_FALSE(std::filesystem::exists(file("FAST.DAT")));
        return;
    }
    EXPECT_EQ(DATSET.IYEAR0, c.year);
    EXPECT_EQ(DATSET.IPER0, c.period);
    EXPECT_EQ(PROP0(1), c.iperd);
    EXPECT_EQ(PROP0(2), c.year);
    EXPECT_EQ(PROP0(3), c.period);
    // The file in the data-file layout, read here line by line.
    std::istringstream in(read_file(file("FAST.DAT")));
    std::string line;
    std::getline(in, line);
    char head[64];
    std::snprintf(head, sizeof head, "%10d%10d%10d%10d%10d", nob - d, 2, c.iperd, c.year, c.period);
    EXPECT_EQ(line, head);
    std::getline(in, line);
    EXPECT_EQ(line, "10");
    std::getline(in, line);
    EXPECT_EQ(line, "PRICE");
    std::getline(in, line);
    EXPECT_EQ(line, "SALES");
    std::vector<double> values;
    while (std::getline(in, line)) values.push_back(std::stod(line));
    ASSERT_EQ(values.size(), static_cast<std::size_t>(2 * (nob - d)));
    for (int32_t t = 1; t <= nob - d; ++t) {
        EXPECT_EQ(values[static_cast<std::size_t>(t - 1)], 100.0 + d + t);
        EXPECT_EQ(values[static_cast<std::size_t>(nob - d + t - 1)], c.output[static_cast<std::size_t>(d + t - 1)]);
    }
}

INSTANTIATE_TEST_SUITE_P(Series, DropTable, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<DropCase>& i) { return case_name(i.param.what); });

TEST_F(PreparationTest, ZerosOnlyLeaveNoObservationsThroughTheFileAndAllInMemory) {
    load_pair(12, 2001, 1, {0, 0, 0});
    DROPZERO();
    EXPECT_EQ(DATSET.NOB, 3);
    EXPECT_EQ(DATSET.NZDROP, 0);
    DROPA(0);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NOB, 0);  // the set-up ends the call for too few observations
    EXPECT_EQ(DATSET.IYEAR0, 2001);
    EXPECT_EQ(NDROPD, 0);
    EXPECT_FALSE(std::filesystem::exists(file("FAST.DAT")));
}

TEST_F(PreparationTest, TooShortAfterTheLeadingZeros) {
    // 142 of 144 monthly values are zeros: two observations remain, dated December 1960.
    load_pair(12, 1949, 1, leading_zeros(142, 144));
    DROPA(0);
    EXPECT_EQ(IER, 0);
    expect_pair_without(142, leading_zeros(142, 144), "142 zeros");
    EXPECT_EQ(DATSET.IYEAR0, 1960);
    EXPECT_EQ(DATSET.IPER0, 11);
    EXPECT_EQ(NDROPD, 142);
}

TEST_F(PreparationTest, DropaWithACountRemovesThatManyObservations) {
    struct Case {
        int32_t n, nob, dropped;
    };
    for (const Case& c : {Case{2, 5, 2}, Case{4, 5, 4}, Case{3, 3, 0}, Case{5, 3, 0}, Case{-1, 5, 0}}) {
        reset_all_records();
        io_set_workdir(dir.path());
        std::vector<double> y;
        for (int32_t t = 1; t <= c.nob; ++t) y.push_back(t == 2 ? 0.0 : 7.0 * t);  // zeros do not matter
        load_pair(4, 2010, 2, y);
        DROPA(c.n);
        EXPECT_EQ(IER, 0);
        expect_pair_without(c.dropped, y, "DROPA(" + std::to_string(c.n) + ")");
        EXPECT_EQ(NDROPD, c.dropped) << c.n;
    }
}

TEST_F(PreparationTest, DropaIsTracedWithItsArgument) {
    load_pair(12, 2001, 1, {0, 0, 5, 6});
    TRACESTK.CNAME = "CALLER";
    TRACEIN();
    DROPA(0);
    ASSERT_EQ(IER, 0);
    // The audit of the open names the routine that opened the file (columns 25-36).
    const std::string audit = read_file(file("SESAME.TXT"));
    ASSERT_GE(audit.size(), 36u);
    EXPECT_EQ(audit.substr(24, 12), "DROPA0      ");
}

TEST_F(PreparationTest, DropaLeavesTheDataAlone) {
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"switch NODROP", [] { ITRIGGER(SW_NODROP) = 1; }},
        {"output series dated by its name", [] { DATSET.SERNAM(2) = "__010117"; }},
        {"AGGPARAMS.RWF", [this] { testing::write_file(file("AGGPARAMS.RWF"), "1\n"); }},
        {"POOLPARAMS.RWF", [this] { testing::write_file(file("POOLPARAMS.RWF"), "1\n"); }},
    };
    for (const Case& c : cases) {
        reset_all_records();
        io_set_workdir(dir.path());
        load_pair(12, 2001, 1, {0, 0, 5, 6});
        c.set();
        DROPA(0);
        EXPECT_EQ(IER, 0) << c.what;
        EXPECT_EQ(DATSET.NOB, 4) << c.what;
        EXPECT_EQ(DATSET.IPER0, 1) << c.what;
        EXPECT_EQ(NDROPD, 0) << c.what;
        EXPECT_FALSE(std::filesystem::exists(file("FAST.DAT"))) << c.what;
        std::filesystem::remove(file("AGGPARAMS.RWF"));
        std::filesystem::remove(file("POOLPARAMS.RWF"));
    }
}

TEST_F(PreparationTest, DropaThatCannotWriteTheFileLeavesTheDataSet) {
    struct Case {
        const char* what;
        int32_t iyear0, iper0;
        int32_t code;
    };
    // A directory in the place of the data file can be neither deleted nor opened; a first year that would
    // pass 999999999 cannot be written in the header.
    for (const Case& c : {Case{"no file", 2001, 1, 2415}, Case{"year too large", 999999999, 12, 2407}}) {
        reset_all_records();
        io_set_workdir(dir.path());
        std::filesystem::remove_all(file("FAST.DAT"));
        if (c.code == 2415) {
            std::filesystem::create_directory(file("FAST.DAT"));
            testing::write_file(file("FAST.DAT") + "/inside", "x");
        }
        else testing::write_file(file("FAST.DAT"), "kept\n");
        load_pair(12, c.iyear0, c.iper0, {0, 0, 5, 6});
        DROPA(0);
        EXPECT_EQ(IER, c.code) << c.what;
        expect_pair_without(0, {0, 0, 5, 6}, c.what);
        EXPECT_EQ(DATSET.IYEAR0, c.iyear0) << c.what;
        EXPECT_EQ(DATSET.IPER0, c.iper0) << c.what;
        EXPECT_EQ(NDROPD, 0) << c.what;
        EXPECT_EQ(PROP0(2), 0) << c.what;
        if (c.code == 2407) {
            EXPECT_EQ(read_file(file("FAST.DAT")), "kept\n");
        }
    }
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
    ITRIGGER(SW_INTERP) = 1;
    int32_t filled = -5;
    INTERP(h.view(), h.props(), filled);
    EXPECT_EQ(h.series(), c.out);
    EXPECT_EQ(h.hist.back(), -77.0);  // nothing written beyond NOB
    EXPECT_EQ(filled, c.filled);
    EXPECT_EQ(ITRIGGER(SW_INTERP), 0);  // the filling is done once per call
}

// 70 observations 1..64 followed by six zeros: the run at the end is drawn down to the last
// value 0 from 64 in steps of 64/6, and lies beyond observation 60, where zeros are kept.
std::vector<double> long_with_zero_tail(bool filled) {
    std::vector<double> y;
    for (int t = 1; t <= 64; ++t) y.push_back(t);
    for (int k = 1; k <= 6; ++k) y.push_back(filled && k < 6 ? 64.0 + k * ((0.0 - 64.0) / 6) : 0.0);
    return y;
}

// 70 observations 1..64 with observation 10 missing (0), then six zeros: observation 10 is
// filled with 10, and the zeros at the end stay.
std::vector<double> interior_gap_and_zero_tail(bool filled) {
    std::vector<double> y;
    for (int t = 1; t <= 64; ++t) y.push_back(t == 10 && !filled ? 0.0 : t);
    for (int k = 1; k <= 6; ++k) y.push_back(0.0);
    return y;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, InterpTable,
    ::testing::Values(
        InterpCase{"interior run", {4, 0, 0, 10, 12}, {4, 6, 8, 10, 12}, 1},
        InterpCase{"two interior runs", {1, 0, 3, 0, 0, 6, 7}, {1, 2, 3, 4, 5, 6, 7}, 1},
        InterpCase{"tiny values count as zeros", {200, 1e-7, -1e-6, 800, 900}, {200, 400, 600, 800, 900}, 1},
        // A run at the end is drawn toward the last value 0; the last rule then gives the
        // remaining zero the value before it.
        InterpCase{"run at the end", {4, 0, 0}, {4, 2, 2}, 1},
        // After an interior run only zeros follow: the scan stops and the last rule carries
        // the value forward.
        InterpCase{"stop after the run", {4, 0, 6, 0, 0}, {4, 5, 6, 6, 6}, 1},
        // An interior run, then a run at the end with positive values between them: the
        // interior run's right end stays the anchor, so the run at the end is not drawn down;
        // the last rule carries 7 forward.
        InterpCase{"interior run and a run at the end", {4, 0, 6, 7, 0, 0}, {4, 5, 6, 7, 7, 7}, 1},
        // The same after a run at the start, which is not filled but sets the anchor.
        InterpCase{"runs at the start and at the end", {0, 0, 5, 6, 0, 0}, {0, 0, 5, 6, 6, 6}, 0},
        InterpCase{"run at the end beyond observation 60", long_with_zero_tail(false),
                   long_with_zero_tail(true), 1},
        // After an interior run, a run at the end beyond observation 60 keeps its zeros.
        InterpCase{"interior run and a run at the end beyond observation 60",
                   interior_gap_and_zero_tail(false), interior_gap_and_zero_tail(true), 1},
        // A run at the start has no value before it: it is left for the leading-zero rules.
        InterpCase{"run at the start", {0, 0, 5, 6}, {0, 0, 5, 6}, 0},
        InterpCase{"runs at the start and inside", {0, 0, 5, 0, 7, 8}, {0, 0, 5, 6, 7, 8}, 1},
        InterpCase{"only zeros", {0, 0, 0}, {0, 0, 0}, 0},
        InterpCase{"no zeros", {3, 1, 2}, {3, 1, 2}, 0},
        InterpCase{"one value", {0}, {0}, 0}),
    [](const ::testing::TestParamInfo<InterpCase>& i) { return case_name(i.param.what); });

// The bound of a zero (1e-6) holds for data near 100 and goes with the series' scale: the same
// series in other units is filled the same way.
TEST_F(PreparationTest, InterpFillsTheSameInOtherUnits) {
    const std::vector<double> in = {200, 1e-7, -1e-6, 800, 900}, out = {200, 400, 600, 800, 900};
    for (const double s : {1e-8, 1e8}) {
        SCOPED_TRACE(s);
        std::vector<double> y = in;
        for (double& v : y) v *= s;
        HostHistory h(y);
        ITRIGGER(SW_INTERP) = 1;
        int32_t filled = 0;
        INTERP(h.view(), h.props(), filled);
        EXPECT_EQ(filled, 1);
        const std::vector<double> got = h.series();
        ASSERT_EQ(got.size(), out.size());
        for (std::size_t t = 0; t < out.size(); ++t) EXPECT_NEAR(got[t], out[t] * s, 1e-12 * s) << t;
    }
}

TEST_F(PreparationTest, InterpSetsTheDataSetCountsFromTheProperties) {
    HostHistory h({4, 0, 8});
    h.prop[1] = 4;
    ITRIGGER(SW_INTERP) = 1;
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
        ITRIGGER(SW_INTERP) = c.sw;
        DATSET.NOB = 99;
        int32_t filled = -5;
        INTERP(h.view(), h.props(), filled);
        EXPECT_EQ(h.series(), (std::vector<double>{4, 0, 8})) << c.what;
        EXPECT_EQ(filled, 0) << c.what;
        EXPECT_EQ(ITRIGGER(SW_INTERP), c.switch_after) << c.what;
        EXPECT_EQ(DATSET.NOB, 99) << c.what;
    }
}

TEST_F(PreparationTest, InterpLogsTheValuesAndEachFillOnce) {
    // A run that starts late (after position m + 1 of its own length m) is filled once and
    // not looked at again position by position.
    HostHistory h({1, 2, 3, 4, 5, 6, 0, 0, 9, 10});
    ITRIGGER(SW_INTERP) = 1;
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

// ----------------------------------------------------------------------------------------
// DETCHK

// A data set of named series with their histories (the output series last).
struct Series {
    std::string name;
    std::vector<double> y;
    int32_t type = 0;
};

void load_series(const std::vector<Series>& all) {
    DatsetRecord& d = DATSET;
    d.NSERIE = static_cast<int32_t>(all.size());
    d.NOB = static_cast<int32_t>(all[0].y.size());
    d.IPERD = 12;
    d.IYEAR0 = 2001;
    d.IPER0 = 1;
    d.ITYPE(0) = d.NSERIE - 1;
    d.ISERNO(0) = d.NSERIE;
    long j = 0;
    for (int32_t k = 1; k <= d.NSERIE; ++k) {
        const Series& s = all[static_cast<std::size_t>(k - 1)];
        d.SERNAM(k) = s.name;
        d.ITYPE(k) = s.type;
        d.ISERNO(k) = k;
        for (int32_t t = 1; t <= d.NOB; ++t) DATVAL.XRAW(++j) = DATVAL.X(t, k) = s.y[static_cast<std::size_t>(t - 1)];
    }
}

std::vector<std::string> names_now() {
    std::vector<std::string> n;
    for (int32_t k = 1; k <= DATSET.NSERIE; ++k) n.emplace_back(DATSET.SERNAM(k).trim());
    return n;
}

const std::vector<double> kFlat = {3, 3, 3, 3, 3};
const std::vector<double> kVarying = {1, 2, 3, 4, 5};
const std::vector<double> kOutput = {10, 12, 11, 13, 15};

struct DetchkCase {
    const char* what;
    std::vector<Series> data;
    int32_t n, isnu;
    std::vector<int32_t> flags;         // FLAGS(1..NSERIE) on return
    std::vector<std::string> remaining; // the series left, in order
};

const DetchkCase kDetchkCases[] = {
    {"first and last input constant",
     {{"A", kFlat}, {"B", kVarying}, {"C", kFlat}, {"OUT", kOutput}}, 5, 0, {1, 0, 1, 0}, {"B", "OUT"}},
    // Adjacent constant inputs: each removal moves the next input into the slot just tested.
    {"adjacent constant inputs",
     {{"A", kFlat}, {"B", {7, 7, 7, 7, 7}}, {"C", kVarying}, {"D", kFlat}, {"OUT", kOutput}}, 5, 0,
     {1, 1, 0, 1, 0}, {"C", "OUT"}},
    {"every input constant", {{"A", kFlat}, {"B", kFlat}, {"OUT", kOutput}}, 5, 0, {1, 1, 0}, {"OUT"}},
    {"fixed effects and interventions are not tested",
     {{"FIXED_EFF_N10112", kFlat}, {"I~P00003OUT", kFlat}, {"X~", kFlat}, {"FIXED_EFFX", kFlat}, {"OUT", kOutput}},
     5, 0, {0, 0, 0, 1, 0}, {"FIXED_EFF_N10112", "I~P00003OUT", "X~", "OUT"}},
    {"retained values requested", {{"A", kFlat}, {"OUT", kOutput}}, 5, 3, {0, 0}, {"A", "OUT"}},
    {"fewer than two values", {{"A", kFlat}, {"OUT", kOutput}}, 1, 0, {0, 0}, {"A", "OUT"}},
    // Only the first N values count.
    {"constant in the first values", {{"A", {3, 3, 3, 9, 9}}, {"OUT", kOutput}}, 3, 0, {1, 0}, {"OUT"}},
    {"varying in the first values", {{"A", {3, 3, 3, 9, 9}}, {"OUT", kOutput}}, 4, 0, {0, 0}, {"A", "OUT"}},
    // Equal values whose sums of squares do not cancel exactly (the variance from the sums is
    // 1.7e-18 for 0.1 and 2.2e-16 for 1.1, far above 1e-30).
    {"constant 0.1 and 1.1", {{"A", {0.1, 0.1, 0.1, 0.1, 0.1}}, {"B", {1.1, 1.1, 1.1, 1.1, 1.1}}, {"OUT", kOutput}}, 5, 0,
     {1, 1, 0}, {"OUT"}},
    {"differing in the 15th digit", {{"A", {1, 1 + 1e-14, 1, 1, 1}}, {"OUT", kOutput}}, 2, 0, {0, 0}, {"A", "OUT"}},
    // Values too large for the sums of squares are compared as they are.
    {"huge constant input", {{"A", {1e200, 1e200, 1e200, 1e200, 1e200}}, {"OUT", kOutput}}, 5, 0, {1, 0}, {"OUT"}},
    {"huge varying input", {{"A", {1e200, 1e200, 2e200, 1e200, 1e200}}, {"OUT", kOutput}}, 5, 0, {0, 0}, {"A", "OUT"}},
    // The output series alone is flagged, never removed.
    {"constant output alone", {{"OUT", kFlat}}, 5, 0, {1}, {"OUT"}},
    {"constant output with retained values", {{"OUT", kFlat}}, 5, 2, {0}, {"OUT"}},
    {"varying output alone", {{"OUT", kOutput}}, 5, 0, {0}, {"OUT"}},
    {"constant output with an input", {{"A", kVarying}, {"OUT", kFlat}}, 5, 0, {0, 0}, {"A", "OUT"}},
};

class DetchkTable : public PreparationTest, public ::testing::WithParamInterface<DetchkCase> {};

TEST_P(DetchkTable, FindsAndRemovesConstantInputs) {
    const DetchkCase& c = GetParam();
    load_series(c.data);
    DATSET.ISNU = c.isnu;
    int32_t flags[MAXSER];
    for (int32_t& f : flags) f = 9;
    int32_t any = 9;
    IER = 55;  // cleared
    DETCHK(c.n, FVec<int32_t>(flags, MAXSER), any);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(std::vector<int32_t>(flags, flags + c.flags.size()), c.flags);
    int32_t expected_any = 0;
    for (int32_t f : c.flags) expected_any |= f;
    EXPECT_EQ(any, expected_any);
    EXPECT_EQ(names_now(), c.remaining);
    EXPECT_EQ(DATSET.ITYPE(0), DATSET.NSERIE - 1);
    // Every series kept has its own values, in XRAW and in X.
    for (int32_t k = 1; k <= DATSET.NSERIE; ++k) {
        const std::string name(DATSET.SERNAM(k).trim());
        const std::vector<double>* y = nullptr;
        for (const Series& s : c.data)
            if (s.name == name) y = &s.y;
        ASSERT_NE(y, nullptr) << name;
        for (int32_t t = 1; t <= DATSET.NOB; ++t) {
            EXPECT_EQ(DATVAL.XRAW((k - 1) * DATSET.NOB + t), (*y)[static_cast<std::size_t>(t - 1)]) << name;
            EXPECT_EQ(DATVAL.X(t, k), (*y)[static_cast<std::size_t>(t - 1)]) << name;
        }
    }
    // One run-log record per removed input.
    std::size_t removed = 0;
    for (std::size_t k = 0; k + 1 < c.flags.size(); ++k) removed += static_cast<std::size_t>(c.flags[k]);
    const std::string text = log();
    EXPECT_EQ(count_of(text, " DELETING A SERIES DUE TO INTRINSIC STRUCTURE (VARIANCE=0.0) : "), removed);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DetchkTable, ::testing::ValuesIn(kDetchkCases),
                         [](const ::testing::TestParamInfo<DetchkCase>& i) { return case_name(i.param.what); });

// A constant input whose removal is refused ("CONSTRAN.KVP" lists A and C, one coefficient each): an
// input of a type other than 0 stays with its flag cleared; one of type 0 is tried once more
// and, still refused, stops the check with 2224.
TEST_F(PreparationTest, DetchkWhenTheRemovalIsRefused) {
    struct Case {
        int32_t type;                // of input A (input C is type 1)
        int32_t ier;
        std::vector<int32_t> flags;  // FLAGS(1..4) on return
        bool second_try;             // the run log shows a second attempt for A
    } cases[] = {
        {1, 0, {0, 0, 0, 0}, false},
        // From the last input down: C's flag is cleared before A stops the check.
        {0, 2224, {1, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        io_close_all();
        reset_all_records();
        io_set_workdir(dir.path());
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        load_series({{"A", kFlat, c.type}, {"B", kVarying}, {"C", kFlat, 1}, {"OUT", kOutput}});
        testing::write_file(dir.file("CONSTRAN.KVP"), "A\nC\n");
        ITRIGGER(SW_CONSTRAN) = 1;
        for (int32_t k = 1; k <= 4; ++k) SERNAM2(k) = DATSET.SERNAM(k);  // the list the protection reads
        for (int32_t k : {1, 3}) {
            IMMODEL.IM_NF(2, k) = 1;
            IMMODEL.IM_NPF(1, k) = 1;
        }
        int32_t flags[MAXSER] = {};
        int32_t any = 0;
        DETCHK(5, FVec<int32_t>(flags, MAXSER), any);
        EXPECT_EQ(IER, c.ier);
        EXPECT_EQ(any, 1);
        EXPECT_EQ(std::vector<int32_t>(flags, flags + 4), c.flags);
        EXPECT_EQ(names_now(), (std::vector<std::string>{"A", "B", "C", "OUT"}));
        const std::string text = log();
        EXPECT_EQ(count_of(text, " DELETING 3 A"), c.second_try ? 1u : 0u) << text;
        EXPECT_EQ(count_of(text, " DELETING 3 C"), 0u) << text;
    }
}

TEST_F(PreparationTest, DetchkExplainsEachRemovalInTheRunLog) {
    MAKEBJ1B();
    RUNCTL.IPRTA = 1;  // the notes print while a report group is on
    RPTPAGE.IREPU = 14;
    load_series({{"FLAT", kFlat}, {"OUT", kOutput}});
    int32_t flags[MAXSER] = {};
    int32_t any = 0;
    DETCHK(5, FVec<int32_t>(flags, MAXSER), any);
    EXPECT_EQ(RPTPAGE.IREPU, 14);  // the report unit is given back
    const std::string text = log();
    const std::string note = std::string(NOTETAB(56).str().substr(0, 80)) + "\n" +
                             std::string(NOTETAB(57).str().substr(0, 80)) + "\n";
    ASSERT_EQ(note.substr(0, 37), "NOTE -> The program is SIMPLIFYING th");
    const std::string record = " DELETING A SERIES DUE TO INTRINSIC STRUCTURE (VARIANCE=0.0) : FLAT" +
                               std::string(18, ' ') + "\n";
    ASSERT_EQ(record.size(), 86u);  // 85 characters
    EXPECT_NE(text.find(note + record), std::string::npos) << text;
}

}  // namespace
}  // namespace qbx
