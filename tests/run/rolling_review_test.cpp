// The rolling review's origin files and the start of each origin, on prepared records: the
// origins a request gives, what each origin file holds (read back by an independent reader of
// the array-interface layout), the reasons a review does not run, the retained-value run, and
// the files and settings of the next origin.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "run/rolling_review.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "array_file_writer.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::ArrayFile;
using testing::read_array_file;
using testing::read_file;
using testing::write_file;

// ANN60: the first 60 values of the generated AR(1) series U-AR
// (tests/fixtures/detection/uar.txt, see make_series.R there), taken as annual data.
std::vector<double> ann(int n = 60) {
    std::vector<double> y = testing::detection_fixture("uar");
    y.resize(static_cast<size_t>(n));
    return y;
}

struct Series {
    std::string name;
    int type;
    std::vector<double> values;
};

class RollingReview : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        host.bind(HOSTARGS);
        io_open(UNITS.LOGU, "QUORBEX.TXT");
        host.objectives[0] = 0;
        ITRIGGER(SW_ROLLING) = 1;
        RUNCTL.ITFID = 1;
        MODE = 2;
    }
    // The next case of a table: an empty directory and records as loaded.
    void fresh() {
        TearDown();
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(e.path());
        SetUp();
    }
    // The data set of the call, in the records and as "CURRENT.ASC" in the export layout
    // (integers in four columns, the types in columns 11-14, the history "(F20.6)").
    void load(const std::vector<Series>& series, int nf, int iperd = 1, int year = 1901, int period = 1) {
        DatsetRecord& s = DATSET;
        s.NSERIE = static_cast<int32_t>(series.size());
        s.NOB = static_cast<int32_t>(series[0].values.size());
        s.NF = nf;
        s.IPERD = iperd;
        s.IYEAR0 = year;
        s.IPER0 = period;
        std::string text = " 0\n   0\n   0\n";
        auto i4 = [](int v) {
            char b[16];
            std::snprintf(b, sizeof b, "%4d\n", v);
            return std::string(b);
        };
        text += i4(s.NSERIE) + i4(iperd) + i4(year) + i4(period) + i4(s.NOB) + " 0\n 0\n" + i4(nf);
        for (const Series& x : series) text += x.name + "\n";
        for (const Series& x : series) text += "          " + i4(x.type);
        for (const Series& x : series)
            for (double v : x.values) {
                char b[32];
                std::snprintf(b, sizeof b, "%20.6f\n", v);
                text += b;
            }
        write_file(file("CURRENT.ASC"), text);
        for (int32_t k = 1; k <= s.NSERIE; ++k) {
            s.SERNAM(k) = series[static_cast<size_t>(k - 1)].name;
            s.ITYPE(k) = series[static_cast<size_t>(k - 1)].type;
            s.ISERNO(k) = k;
        }
        s.ISERNO(0) = s.NSERIE;
    }
    void request(const std::string& text) { write_file(file("ROLLING.KVP"), text); }
    bool has(const std::string& name) const { return std::filesystem::exists(file(name)); }
    std::string log() {
        io_close(UNITS.LOGU);
        return read_file(file("QUORBEX.TXT"));
    }
    testing::HostCall host;
};

std::vector<double> slice(const std::vector<double>& y, int from, int to) {  // y(from..to), 1-based
    return std::vector<double>(y.begin() + (from - 1), y.begin() + to);
}

// The origins a request gives for NOB 60 and NF 12: "ROLLING.KVP" holds the origins and the
// step on two records; a count below 1 (or none at all) runs one origin, and a step below 1
// is taken as 1 instead of dividing by it. Origin i holds observations 1..H(i) as its history
// and the next twelve as its retained values, H(i) = 48 - (i - 1) x step.
TEST_F(RollingReview, OriginFilesOfARequest) {
    struct Case {
        const char* request;
        std::vector<int> histories;
        int step;
        bool step_note;
    } cases[] = {
        {"10\n12\n", {48, 36, 24, 12}, 12, false},  // cut to 48 / 12 origins
        {"10\n10\n", {48, 38, 28, 18, 8}, 10, false},  // 48 / 10 rounded up
        {"2\n", {48, 47}, 1, false},
        {"0\n", {48}, 1, false},
        {"-3\n", {48}, 1, false},
        {"", {48}, 1, false},
        {"3\n0\n", {48, 47, 46}, 1, true},
        {"3\n-5\n", {48, 47, 46}, 1, true},
        {"3\n2147483647\n", {48}, 2147483647, false},  // a step past the history: one origin
    };
    const std::vector<double> y = ann();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        fresh();
        load({{"ANN60", 0, y}}, 12);
        request(c.request);
        MAKESCA(0);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(ITRIGGER(SW_ROLLING), 1);
        const int n = static_cast<int>(c.histories.size());
        EXPECT_EQ(ROLLSET.NORIG, n);
        EXPECT_EQ(ROLLSET.NORIG1, n);
        EXPECT_EQ(ROLLSET.ROLLSTEP, c.step);
        for (int i = 1; i <= n; ++i) {
            SCOPED_TRACE(i);
            const ArrayFile a = read_array_file(file(origin_file_name(i, ".SCA")));
            ASSERT_TRUE(a.ok);
            const int H = c.histories[static_cast<size_t>(i - 1)];
            EXPECT_EQ(a.prop[1], 1);
            EXPECT_EQ(a.prop[2], 1);
            EXPECT_EQ(a.prop[3], 1901);
            EXPECT_EQ(a.prop[5], H);
            EXPECT_EQ(a.prop[6], 0);
            EXPECT_EQ(a.prop[7], 12);
            EXPECT_EQ(a.prop[8], 12);
            EXPECT_EQ(a.names, std::vector<std::string>{"ANN60"});
            EXPECT_EQ(a.history[0], slice(y, 1, H));
            EXPECT_EQ(a.retained[0], slice(y, H + 1, H + 12));
        }
        EXPECT_FALSE(has(origin_file_name(n + 1, ".SCA")));
        EXPECT_EQ(read_file(file("CURRENT.000")), read_file(file("CURRENT.ASC")));
        const std::string text = log();
        EXPECT_EQ(testing::count_of(text, " ROLLING.KVP STEP BELOW 1 TAKEN AS 1"), c.step_note ? 1 : 0);
    }
}

// A fixed window ("FINDWIND.KVP") with one forecast: origin i holds the window's values ending
// at observation NOB - i and the value after them. The origins stop where the window would
// reach before the first observation; a window as long as the history allows none, and the
// origins never pass 999, whose saved outputs are the last with names of their own.
TEST_F(RollingReview, WindowAndTheLimitsOfTheOrigins) {
    const std::vector<double> y = ann();
    load({{"ANN60", 0, y}}, 1);
    request("40\n");
    MAKESCA(50);
    ASSERT_EQ(ROLLSET.NORIG, 10);
    for (int i : {1, 10}) {
        const ArrayFile a = read_array_file(file(origin_file_name(i, ".SCA")));
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.prop[5], 50);
        // The window of origin i starts at observation 11 - i.
        EXPECT_EQ(a.prop[3], 1901 + 10 - i);
        EXPECT_EQ(a.prop[4], 1);
        EXPECT_EQ(a.history[0], slice(y, 60 - i - 49, 60 - i));
        EXPECT_EQ(a.retained[0], std::vector<double>{y[static_cast<size_t>(60 - i)]});
    }
    EXPECT_FALSE(has("ROLL0011.SCA"));

    // Monthly data from July 1901: origin 1's window starts at observation 10 (April 1902),
    // origin 10's at the first (July 1901).
    fresh();
    load({{"ANN60", 0, y}}, 1, 12, 1901, 7);
    request("40\n");
    MAKESCA(50);
    ASSERT_EQ(ROLLSET.NORIG, 10);
    const int starts[][3] = {{1, 1902, 4}, {4, 1902, 1}, {10, 1901, 7}};
    for (const auto& c : starts) {
        SCOPED_TRACE(c[0]);
        const ArrayFile a = read_array_file(file(origin_file_name(c[0], ".SCA")));
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.prop[2], 12);
        EXPECT_EQ(a.prop[3], c[1]);
        EXPECT_EQ(a.prop[4], c[2]);
    }

    fresh();
    load({{"ANN60", 0, y}}, 1);
    request("5\n");
    MAKESCA(60);
    EXPECT_EQ(ITRIGGER(SW_ROLLING), 0);
    EXPECT_EQ(ROLLSET.NORIG, 0);
    EXPECT_FALSE(has("ROLL0001.SCA"));

    fresh();
    std::vector<double> long_series(1100);
    for (size_t t = 0; t < long_series.size(); ++t) long_series[t] = 100.0 + static_cast<double>(t % 7);
    load({{"LONG", 0, long_series}}, 1);
    request("5000\n");
    MAKESCA(5);
    EXPECT_EQ(ITRIGGER(SW_ROLLING), 1);
    EXPECT_EQ(ROLLSET.NORIG, 999);
    EXPECT_EQ(ROLLSET.NORIG1, 999);
    EXPECT_TRUE(has("ROLL0999.SCA"));
    EXPECT_FALSE(has("ROLL1000.SCA"));
    EXPECT_NE(log().find(" ROLLING ORIGINS LIMITED TO 999"), std::string::npos);
}

// A fixed window with several forecasts, an input with future values and a step between the
// origins: each origin's window ends at its own origin H(i) = NOB - NF - (i - 1) x step, and
// the input's future values and every series' retained values are the NF observations after
// it. The origins stop where the window would reach before the first observation.
TEST_F(RollingReview, WindowOriginsForecastTheRowsAfterTheirHistory) {
    const std::vector<double> y = ann();
    std::vector<double> x(60);
    for (int t = 0; t < 60; ++t) x[static_cast<size_t>(t)] = 1000.0 + t;
    const int window = 30, nf = 4;
    struct Case {
        const char* request;
        int step;
        int origins;  // (60 - 4 - 30) / step + 1
    } cases[] = {{"40\n", 1, 27}, {"40\n3\n", 3, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        fresh();
        load({{"PRICE", 1, x}, {"ANN60", 0, y}}, nf);
        request(c.request);
        MAKESCA(window);
        ASSERT_EQ(ITRIGGER(SW_ROLLING), 1);
        ASSERT_EQ(ROLLSET.NORIG, c.origins);
        EXPECT_FALSE(has(origin_file_name(c.origins + 1, ".SCA")));
        for (int i : {1, 2, c.origins}) {
            SCOPED_TRACE(i);
            const int H = 60 - nf - (i - 1) * c.step;
            const ArrayFile a = read_array_file(file(origin_file_name(i, ".SCA")));
            ASSERT_TRUE(a.ok);
            EXPECT_EQ(a.prop[3], 1901 + H - window);
            EXPECT_EQ(a.prop[5], window);
            EXPECT_EQ(a.prop[6], nf);
            EXPECT_EQ(a.prop[7], nf);
            EXPECT_EQ(a.history[0], slice(x, H - window + 1, H));
            EXPECT_EQ(a.history[1], slice(y, H - window + 1, H));
            EXPECT_EQ(a.future[0], slice(x, H + 1, H + nf));
            EXPECT_EQ(a.retained[0], slice(x, H + 1, H + nf));
            EXPECT_EQ(a.retained[1], slice(y, H + 1, H + nf));
        }
    }
}

// What stops a review before any origin file is written: retained values given, more than 52
// forecasts (also from "NUMBFORE.KVP"), the regression methods, and the kitchen-sink case.
// The run log names the reason and its number, and the call then models the problem once.
TEST_F(RollingReview, ReasonsNotToRoll) {
    struct Case {
        const char* name;
        int reason;
        const char* text;
    } cases[] = {
        {"retained values", 2, " # RETAINED OR # FUTURE VALUES > 0  SUPRESSES ROLLING"},
        {"53 forecasts", 3, " # FORECASTS > MAXIMUM RETAINED  SUPRESSES ROLLING"},
        {"53 forecasts from NUMBFORE.KVP", 3, " # FORECASTS > MAXIMUM RETAINED  SUPRESSES ROLLING"},
        {"regression", 7, "REGRESSION/REGRESSION+AR1 SUPRESSES ROLLING DUE TO NO FORECASTING"},
        {"kitchen sink", 6, " KITCHEN SINK OPTION  SUPRESSES ROLLING"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const std::string name = c.name;
        if (name == "kitchen sink") {
            // Five inputs on five observations: at least int(0.8 x 5 + 1) = 5 inputs.
            std::vector<Series> s;
            for (int k = 1; k <= 5; ++k) s.push_back({"X" + std::to_string(k), 0, {1, 2, 3, 4, 5.0 + k}});
            s.push_back({"Y", 0, {3, 1, 4, 1, 5}});
            load(s, 1);
        } else {
            load({{"ANN60", 0, ann()}}, name == "53 forecasts" ? 53 : 12);
        }
        if (name == "retained values") DATSET.ISNU = 12;
        if (name == "regression") host.objectives[0] = 51;
        if (name == "53 forecasts from NUMBFORE.KVP") {
            ITRIGGER(SW_NUMBFORE) = 1;
            write_file(file("NUMBFORE.KVP"), "53\n");
        }
        request("3\n");
        MAKESCA(0);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(ITRIGGER(SW_ROLLING), 0);
        EXPECT_EQ(ROLLSET.NORIG1, 0);  // the single run is not the first pass of a review
        EXPECT_FALSE(has("ROLL0001.SCA"));
        const std::string text = log();
        const std::string expected = std::string(" THE REASON IS \n") + c.text + "\n " + std::to_string(c.reason);
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
}

// Inputs: one with future values (type 1) gets its values over the origin's horizon as future
// values; under "USEACT.KVP" every input is written as type 2 with them; an input of type 0
// has none. A method code other than 0 with inputs turns the review off with two notes and the
// code becomes 0, yet the origin files are written.
TEST_F(RollingReview, InputsOfTheOrigins) {
    const std::vector<double> y = ann();
    std::vector<double> x(60);
    for (int t = 0; t < 60; ++t) x[static_cast<size_t>(t)] = 1000.0 + t;
    struct Case {
        const char* name;
        int type;
        bool useact;
        int objective;
        int written_type;
        bool future;
    } cases[] = {
        {"type 1", 1, false, 0, 1, true},
        {"type 0 under USEACT.KVP", 0, true, 0, 2, true},
        {"type 0", 0, false, 0, 0, false},
        {"method code 5", 1, false, 5, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        load({{"PRICE", c.type, x}, {"ANN60", 0, y}}, 12);
        ITRIGGER(SW_USEACT) = c.useact ? 1 : 0;
        host.objectives[0] = static_cast<int16_t>(c.objective);
        request("2\n12\n");
        MAKESCA(0);
        EXPECT_EQ(ITRIGGER(SW_ROLLING), c.objective == 0 ? 1 : 0);
        EXPECT_EQ(ROLLSET.NORIG1, c.objective == 0 ? 2 : 0);
        EXPECT_EQ(host.objectives[0], 0);
        const ArrayFile a = read_array_file(file("ROLL0002.SCA"));
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.prop[1], 2);
        EXPECT_EQ(a.prop[5], 36);
        EXPECT_EQ(a.prop[6], c.future ? 12 : 0);
        EXPECT_EQ(a.types, (std::vector<int>{c.written_type, 0}));
        EXPECT_EQ(a.history[0], slice(x, 1, 36));
        EXPECT_EQ(a.future[0], c.future ? slice(x, 37, 48) : std::vector<double>{});
        EXPECT_EQ(a.retained[0], slice(x, 37, 48));
        EXPECT_EQ(a.retained[1], slice(y, 37, 48));
        const std::string text = log();
        EXPECT_EQ(text.find(" MODIFIED OBJECTIVE TO BE AUTOMATIC ID\n NO ROLLING WHEN ASKING FOR INCONSISTENT MODEL") !=
                      std::string::npos,
                  c.objective != 0);
    }
}

// The forecast count of the origins: "NUMBFORE.KVP" when its switch is on; with "ZANTHORP.KVP"
// the call's count is written there and the switch set.
TEST_F(RollingReview, ForecastCountOfTheOrigins) {
    load({{"ANN60", 0, ann()}}, 12);
    ITRIGGER(SW_NUMBFORE) = 1;
    write_file(file("NUMBFORE.KVP"), "6\n");
    request("1\n");
    MAKESCA(0);
    EXPECT_EQ(DATSET.NF, 6);
    EXPECT_EQ(read_array_file(file("ROLL0001.SCA")).prop[7], 6);
    EXPECT_EQ(read_array_file(file("ROLL0001.SCA")).prop[5], 54);

    fresh();
    load({{"ANN60", 0, ann()}}, 12);
    ITRIGGER(SW_ZANTHORP) = 1;
    request("1\n");
    MAKESCA(0);
    EXPECT_EQ(ITRIGGER(SW_NUMBFORE), 1);
    EXPECT_EQ(read_file(file("NUMBFORE.KVP")).find("12"), 1u);
}

// The retained-value run: "RETAINED.KVP" with "SUBTRACT.KVP" and "CURRENT.INP" holds back the
// last NF observations as one origin. Its file is written under the data file's name (the
// run description's first record less its extension) and as "ROLL0001.SCA", which the next
// pass reads. Without a count in "SUBTRACT.KVP" there is no such run; a run description
// with no name left after its extension gives the ROLL name alone.
TEST_F(RollingReview, RetainedValueRun) {
    struct Case {
        const char* name;
        const char* title;
        const char* subtract;
        bool runs;
        const char* second;
    } cases[] = {
        {"named data file", "SALES.INP", "12\n", true, "SALES.SCA"},
        {"no count", "SALES.INP", nullptr, false, nullptr},
        {"short name", "RUN", "12\n", true, nullptr},
    };
    const std::vector<double> y = ann();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        load({{"ANN60", 0, y}}, 0);
        ITRIGGER(SW_ROLLING) = 0;
        ITRIGGER(SW_RETAINED) = 1;
        ITRIGGER(SW_NUMBFORE) = 1;
        write_file(file("CURRENT.INP"), std::string(c.title) + "\n");
        if (c.subtract) write_file(file("SUBTRACT.KVP"), c.subtract);
        MAKESCA(0);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(ITRIGGER(SW_ROLLING), c.runs ? 1 : 0);
        EXPECT_EQ(has("ROLL0001.SCA"), c.runs);
        EXPECT_FALSE(has("CURRENT.000"));
        if (!c.runs) continue;
        EXPECT_EQ(ITRIGGER(SW_NUMBFORE), 0);
        EXPECT_EQ(read_file(file("ROLLING.KVP")), " 1\n");
        EXPECT_EQ(ROLLSET.NORIG, 1);
        const ArrayFile a = read_array_file(file("ROLL0001.SCA"));
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.prop[5], 48);
        EXPECT_EQ(a.retained[0], slice(y, 49, 60));
        if (c.second) {
            EXPECT_EQ(read_file(file(c.second)), read_file(file("ROLL0001.SCA")));
        } else {
            EXPECT_NE(log().find(" CURRENT.INP NAMES NO DATA FILE"), std::string::npos);
        }
    }
}

// The next origin after a pass: its file becomes "ARRAY.API"; the pass's forecast table,
// equation, intervention page, run log, report and (while it was open) trace are saved under
// the finished origin's number; the next origin starts with estimation, revision and
// detection on, the intervention limit one lower, no variance-change weights, and without the
// identification files of series it forecasts itself. Past the last origin only the outputs
// are saved.
TEST_F(RollingReview, NextOrigin) {
    for (const char* n : {"ROLL0002.SCA", "ROLL0003.SCA"}) write_file(file(n), std::string(n) + "\n");
    const char* outputs[][2] = {{"QB50PRO.123", ".PRO"}, {"EQUATION.TXT", ".EQU"}, {"INTRVENT.HTM", ".INT"},
                                {"DETAILS.HTM", ".DET"}};
    for (auto& o : outputs) write_file(file(o[0]), std::string(o[0]) + " OF ORIGIN 1\n");
    write_file(file("ARRAY.API"), "OLD\n");
    write_file(file("PRICE.ARI"), "");
    write_file(file("SALES.ARI"), "");
    DATSET.NSERIE = 2;
    DATSET.SERNAM(1) = "PRICE";
    DATSET.ITYPE(1) = 1;
    DATSET.SERNAM(2) = "SALES";
    ROLLSET.NORIG = 3;
    ROLLSET.IPASS = 2;
    RUNCTL.MAXOUT = 9;
    RUNCTL.INEC = 0;
    RUNCTL.IDSUF = 0;
    TSAYRES.GLSFLAG = 1;
    TSAYRES.WEIGHT(5) = 3.0;
    io_open(18, "SNOOPOUT.TXT");
    io_write_record(18, "TRACE OF ORIGIN 1");
    UNITS.ISNOOP = 18;
    IDEBUG = 1;
    io_write_record(UNITS.LOGU, "LOG OF ORIGIN 1");

    next_origin(2);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(read_file(file("ARRAY.API")), "ROLL0002.SCA\n");
    for (auto& o : outputs) EXPECT_EQ(read_file(file(std::string("ROLL0001") + o[1])), std::string(o[0]) + " OF ORIGIN 1\n");
    // (The trace line of this step follows while the trace is open.)
    EXPECT_EQ(read_file(file("ROLL0001.TXT")).rfind("LOG OF ORIGIN 1\n", 0), 0u);
    EXPECT_EQ(read_file(file("ROLL0001.SNP")).rfind("TRACE OF ORIGIN 1\n", 0), 0u);
    EXPECT_FALSE(io_connected(UNITS.LOGU));
    EXPECT_EQ(UNITS.ISNOOP, 0);
    EXPECT_EQ(IDEBUG, 0);
    EXPECT_EQ(RUNCTL.MAXOUT, 8);
    EXPECT_EQ(RUNCTL.INEC, 1);
    EXPECT_EQ(RUNCTL.IDSUF, 1);
    EXPECT_EQ(RUNCTL.IEST, 1);
    EXPECT_EQ(RUNCTL.ISSUF, 1);
    EXPECT_EQ(RUNCTL.IDEFRUN, 1);
    EXPECT_EQ(TSAYRES.GLSFLAG, 0);
    EXPECT_EQ(TSAYRES.WEIGHT(5), 1.0);
    EXPECT_EQ(ROLLSET.IARRAY, 1);
    EXPECT_TRUE(has("PRICE.ARI"));
    EXPECT_FALSE(has("SALES.ARI"));

    // After the last origin: its outputs saved, no data file, the settings left alone.
    io_open(UNITS.LOGU, "QUORBEX.TXT");
    io_write_record(UNITS.LOGU, "LOG OF ORIGIN 3");
    ROLLSET.IPASS = 4;
    next_origin(4);
    EXPECT_FALSE(has("ARRAY.API"));
    EXPECT_EQ(read_file(file("ROLL0003.TXT")), "LOG OF ORIGIN 3\n");
    EXPECT_TRUE(has("ROLL0003.PRO"));
    EXPECT_FALSE(has("ROLL0003.SNP"));
    EXPECT_EQ(RUNCTL.MAXOUT, 8);
}

}  // namespace
}  // namespace qbx
