// The intermittent-demand conversion on its own, in a fresh working directory: which output
// series are converted, what the converted files hold, when the unconverted data come back,
// and the quick forecast of demands of one size.
#include "forecast/intermittent_demand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fault_injection.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/data_preparation.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using testing::file_lines;
using testing::read_file;
using testing::write_file;

// "FAST.DAT" of one output series "DEMAND" at periodicity p from the first period of 2020.
std::string data_file(int p, const std::vector<double>& x) {
    std::ostringstream s;
    s << x.size() << " 1 " << p << " 2020 1\n0\nDEMAND\n";
    for (double v : x) s << v << '\n';
    return s.str();
}

// The values of the forecast file's period rows (columns 10-34), and their dates (2-9).
std::vector<double> table_forecasts(const std::string& path) {
    std::vector<double> f;
    const std::vector<std::string> lines = file_lines(path);
    for (std::size_t i = 1; i < lines.size(); ++i) f.push_back(std::stod(lines[i].substr(9, 25)));
    return f;
}

class Conversion : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        KVPOPEN(UNITS.LOGU, "QUORBEX.TXT");
        RUNCTL.IPCON = RUNCTL.IVARCH = RUNCTL.IVARCH2 = RUNCTL.IDEFRUN = 1;
        SIMSET.set_limits(LimitMethod::simulation);
    }
    void load(int p, const std::vector<double>& x, int32_t nf = 6) {
        original = data_file(p, x);
        write_file(file("FAST.DAT"), original);
        RDA2(1);
        ASSERT_EQ(IER, 0);
        PROP0(1) = DATSET.IPERD;
        PROP0(2) = DATSET.IYEAR0;
        PROP0(3) = DATSET.IPER0;
        DATSET.NF = nf;
    }
    // The INTERM value PRESPAR logged after the conversion; -99 when it logged none.
    int32_t logged_interm() {
        io_close(UNITS.LOGU, false);
        const std::vector<std::string> lines = file_lines(file("QUORBEX.TXT"));
        KVPOPEN(UNITS.LOGU, "QUORBEX.TXT");
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i] == " IN PRESPAR AFTER SPARSE ") return std::stoi(lines[i + 1]);
        return -99;
    }
    bool exists(const std::string& name) const { return fs::exists(file(name)); }
    // An empty working directory and fresh records, for the next case of a table.
    void fresh_start() {
        io_close_all();
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        testing_hooks::clear_injected_faults();
        SetUp();
    }
    std::string original;
};

// Series that are not converted: the data read again as they were, "FAST.SPA" gone.
TEST_F(Conversion, SeriesLeftUnconverted) {
    struct Case {
        const char* what;
        std::vector<double> x;
        std::string share;  // "SPARSE.KVP", when given
        int32_t logged;     // INTERM after the test and conversion
        bool tests_off;     // IPCON and IVARCH cleared
    };
    const std::vector<Case> cases = {
        // h = int(0.25 x 12) = 3 zeros needed.
        {"12 values, 2 zeros", {3, 4, 0, 5, 6, 7, 0, 8, 9, 1, 2, 3}, "", 0, false},
        // More than a quarter zeros, but the share asked for is a half.
        {"30 % zeros, share 0.5", {3, 0, 5, 6, 0, 8, 9, 0, 2, 3}, "0.5\n", 0, true},
        {"no positive value", {-3, 0, 0, -2, 0, 0, -4, 0, 0, -1}, "", -1, false},
        // Demands of varying size at one interval.
        {"equal intervals", {2, 0, 3, 0, 5, 0, 4, 0, 6, 0, 1}, "", -1, false},
        // Two events of different sizes: no conversion.
        {"two events", {5, 0, 6, 0, 0, 0, 0, 9}, "", 0, false},
        {"one event", {5, 0, 0, 0, 0, 0, 0, 3}, "", 0, false},
        // Negative values count as zeros of the test, but are demands: no event at all.
        {"negatives", {4, -1, 5, -2, 6, -1, 7, -3, 8, -1, 9, -2}, "", 0, false},
    };
    for (const Case& c : cases) {
        fresh_start();
        if (!c.share.empty()) {
            write_file(file("SPARSE.KVP"), c.share);
            ITRIGGER(SW_SPARSE) = 1;
        }
        load(12, c.x);
        int32_t out = -1;
        PRESPAR(out);
        EXPECT_EQ(out, 0) << c.what;
        EXPECT_EQ(IER, 0) << c.what;
        EXPECT_EQ(logged_interm(), c.logged) << c.what;
        EXPECT_EQ(RUNCTL.INTERM, 0) << c.what;
        EXPECT_EQ(read_file(file("FAST.DAT")), original) << c.what;
        EXPECT_FALSE(exists("FAST.SPA")) << c.what;
        EXPECT_EQ(DATSET.NOB, static_cast<int32_t>(c.x.size())) << c.what;
        EXPECT_EQ(DATSET.NSERIE, 1) << c.what;
        EXPECT_EQ(DATSET.IPERD, 12) << c.what;
        EXPECT_EQ(DATVAL.X(2, 1), c.x[1]) << c.what;
        EXPECT_EQ(RUNCTL.IPCON + RUNCTL.IVARCH, c.tests_off ? 0 : 2) << c.what;
        EXPECT_EQ(RUNCTL.IDEFRUN, 1) << c.what;
    }
}

// Five observations are too few to test: nothing is copied or converted.
TEST_F(Conversion, FiveObservationsAreNotTested) {
    load(12, {3, 0, 0, 0, 4});
    int32_t out = -1;
    PRESPAR(out);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(RUNCTL.INTERM, 0);
    EXPECT_EQ(logged_interm(), -99);
    EXPECT_FALSE(exists("FAST.SPA"));
    EXPECT_EQ(DATSET.NOB, 5);
}

// Demands whose sizes and intervals vary become two series: the intervals as the input
// "INTERVAL" and the average sizes per period as the output, at periodicity 1 from 1/1.
TEST_F(Conversion, VaryingDemandsBecomeIntervalData) {
    load(1, {1, 0, 6, 0, 0, 3, 0, 9, 0, 0, 0, 4}, 3);
    int32_t out = -1;
    PRESPAR(out);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.INTERM, 1);
    EXPECT_EQ(logged_interm(), 1);
    EXPECT_EQ(RUNCTL.IDEFRUN + RUNCTL.IVARCH + RUNCTL.IVARCH2, 0);
    EXPECT_FALSE(SIMSET.simulated());
    EXPECT_EQ(read_file(file("FAST.SPA")), original);

    const std::vector<std::string> lines = file_lines(file("FAST.DAT"));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0].substr(0, 24), "   4    2    1    1    1");
    EXPECT_EQ(lines[1], "10");
    EXPECT_EQ(lines[2], "INTERVAL");
    EXPECT_EQ(lines[3].substr(0, 7), "DEMAND ");
    const DatsetRecord& d = DATSET;
    EXPECT_EQ(d.NOB, 4);
    EXPECT_EQ(d.NSERIE, 2);
    EXPECT_EQ(d.IPERD + d.IYEAR0 + d.IPER0, 3);
    EXPECT_EQ(d.SERNAM(1).trim(), "INTERVAL");
    EXPECT_EQ(d.SERNAM(2).trim(), "DEMAND");
    const double intervals[] = {2, 3, 2, 4};
    const double sizes[] = {3, 1, 4.5, 1};
    for (int t = 1; t <= 4; ++t) {
        EXPECT_EQ(DATVAL.X(t, 1), intervals[t - 1]) << t;
        EXPECT_EQ(DATVAL.X(t, 2), sizes[t - 1]) << t;
    }
    // The future intervals: the mean interval 11/4 rounded, once per forecast.
    const std::vector<std::string> future = file_lines(file("DATAYOU.123"));
    ASSERT_EQ(future.size(), 4u);
    EXPECT_EQ(future[0], "INTERVAL");
    for (int h = 1; h <= 3; ++h) EXPECT_EQ(std::stoi(future[h]), 3) << h;
}

// Demands in a row belong to the event their run opened: its volume and its periods grow, so
// the events carry all the demand of the periods they span (30 of 33 here: the run 1, 2 that
// the first observation starts opens no event). Events (3, 8/3), (3, 1), (4, 15/4), (4, 1).
TEST_F(Conversion, DemandRunsJoinTheirEvent) {
    load(1, {1, 2, 0, 6, 2, 0, 0, 3, 0, 9, 5, 1, 0, 0, 0, 4}, 3);
    int32_t out = -1;
    PRESPAR(out);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.INTERM, 1);
    ASSERT_EQ(DATSET.NOB, 4);
    const double intervals[] = {3, 3, 4, 4};
    const double sizes[] = {8.0 / 3.0, 1, 3.75, 1};
    for (int t = 1; t <= 4; ++t) {
        EXPECT_EQ(DATVAL.X(t, 1), intervals[t - 1]) << t;
        EXPECT_DOUBLE_EQ(DATVAL.X(t, 2), sizes[t - 1]) << t;
    }
}

// Demands of one size per period: forecasts int(m x K + 0.5) every K-th period, m the mean of
// every observation and K the mean interval rounded; 5, 0, 0, 6, 0, 2, 4, 0, 0, 0, 8 has
// events (3, 2), (3, 2), (4, 2) (the demands 2 and 4 in a row are one event of 6 over three
// periods), K = 3 and m = 27/11. The unconverted data come back and the
// report says what was done.
TEST_F(Conversion, EqualDemandsGetTheQuickForecast) {
    load(12, {5, 0, 0, 6, 0, 2, 4, 0, 0, 0, 8});
    write_file(file("DETAILS.HTM"), "an earlier page\n");
    int32_t out = -1;
    PRESPAR(out);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(read_file(file("FAST.DAT")), original);
    EXPECT_EQ(DATSET.NOB, 11);
    for (int h = 1; h <= 6; ++h) EXPECT_EQ(DATVAL.X(11 + h, 1), h % 3 == 0 ? 7.0 : 0.0) << h;
    EXPECT_EQ(table_forecasts(file("QB50PRO.123")), (std::vector<double>{0, 0, 7, 0, 0, 7}));
    // No limits: the limit columns stay blank.
    EXPECT_EQ(file_lines(file("QB50PRO.123"))[1].substr(34, 50), std::string(50, ' '));
    EXPECT_EQ(read_file(file("DETAILS.HTM")), " SPARSE SELECTED AND ACCOMPLISHED \n");
    io_close(UNITS.LOGU, false);
    EXPECT_NE(read_file(file("QUORBEX.TXT")).find(" LVG PRESPAR "), std::string::npos);
}

// Leading zeros the set-up dropped in memory only: the data file catches up before the
// copy, so the forecasts follow the last observation and the data read back are the ones
// the set-up dated (11 observations from March 2020).
TEST_F(Conversion, ZerosDroppedInMemoryReachTheFile) {
    load(12, {0, 0, 5, 0, 0, 6, 0, 2, 4, 0, 0, 0, 8});
    DROPZERO();
    PROP0(2) = DATSET.IYEAR0;
    PROP0(3) = DATSET.IPER0;
    int32_t out = -1;
    PRESPAR(out);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(DATSET.NOB, 11);
    EXPECT_EQ(DATSET.IPER0, 3);
    const std::vector<std::string> table = file_lines(file("QB50PRO.123"));
    ASSERT_EQ(table.size(), 7u);
    EXPECT_EQ(table[1].substr(1, 8), "2021/  2");
    EXPECT_EQ(table_forecasts(file("QB50PRO.123")), (std::vector<double>{0, 0, 7, 0, 0, 7}));
}

// The debug record of the test counts the values at or below 0 as zeros (four zeros and two
// negative values here, of eleven) against h = int(0.25 x 11) = 2.
TEST_F(Conversion, DebugRecordOfTheTest) {
    IDEBUG = 1;
    load(12, {5, 0, -1, 6, 0, 4, 4, 0, -2, 0, 8});
    int32_t out = -1;
    PRESPAR(out);
    const std::vector<std::string> lines = file_lines(file("SPARSE.TXT"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], " IN SPARSE ");
    std::istringstream counts(lines[1]);
    int z = 0, h = 0, nob = 0;
    counts >> z >> h >> nob;
    EXPECT_EQ(z, 6);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(nob, 11);
}

// A failure of the conversion is the caller's error; the data file holds the unconverted
// data and the copy is gone. The quick forecast's own signal is cleared.
TEST_F(Conversion, FailuresStopTheConversion) {
    struct Case {
        const char* what;
        int32_t code;
        int32_t out, ier;
    };
    const std::vector<Case> cases = {
        {"error", 2300, 2, 2300},
        {"forecast made", 2149, 1, 0},
    };
    for (const Case& c : cases) {
        fresh_start();
        load(1, {1, 0, 6, 0, 0, 3, 0, 9, 0, 0, 0, 4});
        testing_hooks::set_injected_error("SPARSE", c.code);
        int32_t out = -1;
        PRESPAR(out);
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_EQ(IER, c.ier) << c.what;
        EXPECT_EQ(read_file(file("FAST.DAT")), original) << c.what;
        if (c.out == 2) {
            EXPECT_FALSE(exists("FAST.SPA")) << c.what;
        }
    }

    // A converted file that cannot be written whole (a full disk stood in for by a size
    // limit the copy of the small data file stays below): the unconverted data come back.
    // A copy that cannot be made whole is never put back over the data file.
    for (const long limit : {64L, 30L}) {
        fresh_start();
        load(1, {1, 0, 6, 0, 0, 3, 0, 9, 0, 0, 0, 4});
        ASSERT_LT(original.size(), 64u);
        ASSERT_GT(original.size(), 30u);
        EXPECT_TRUE(testing::with_file_size_limit(limit, [&] {
            int32_t out = -1;
            PRESPAR(out);
            EXPECT_EQ(out, 2) << limit;
            EXPECT_EQ(IER, limit == 64 ? 2157 : ERR_FILE_COPY) << limit;
            EXPECT_EQ(read_file(file("FAST.DAT")), original) << limit;
            EXPECT_FALSE(exists("FAST.SPA")) << limit;
        })) << limit;
    }
}

}  // namespace
}  // namespace qbx
