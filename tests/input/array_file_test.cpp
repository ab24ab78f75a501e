// The array-interface file reader RDA3 on files written by the independent writer of
// tests/array_file_writer.h: the record rules of the history, the latest-first form, name
// cleaning, every refusal of the counts (made before the host's arrays are touched), the
// short-file codes with the one retry, the input type rules, the dated daily names, and the
// stamp that tells the engine's own "ARRAY.API" from a host's.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "array_file_writer.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/array_file.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/units.h"
#include "run/records.h"
#include "runtime/clock.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::ArrayFileContent;
using testing::count_of;
using testing::number_records;
using testing::read_file;
using testing::write_array_file;
using testing::write_file;

// Two monthly series of 12 observations: an input "PROMO" of type 3 and the output "SALES".
ArrayFileContent two_series() {
    ArrayFileContent f;
    const int props[8] = {2, 12, 2015, 1, 12, 0, 0, 6};
    for (int i = 0; i < 8; ++i) f.props[i] = props[i];
    f.names = {"PROMO", "SALES"};
    f.types = {3, 0};
    f.history = number_records({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (double v : {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}) f.history.push_back(testing::number_record(v));
    return f;
}

ArrayFileContent one_series(const std::vector<std::string>& history) {
    ArrayFileContent f;
    const int props[8] = {1, 12, 2015, 1, static_cast<int>(history.size()), 0, 0, 6};
    for (int i = 0; i < 8; ++i) f.props[i] = props[i];
    f.names = {"SALES"};
    f.types = {0};
    f.history = history;
    return f;
}

// The host's arrays at their documented capacities, filled with values the reader never
// writes, so that a test sees what it wrote.
struct Host {
    int16_t objectives[QBX_OBJECTIVES_LEN] = {-7, -7, -7};
    int16_t dataprop[QBX_DATAPROP_LEN] = {-7, -7, -7, -7, -7, -7, -7, -7};
    std::string dataname = std::string(QBX_DATANAME_LEN, '~');
    std::vector<int16_t> datatype = std::vector<int16_t>(QBX_DATATYPE_LEN, -7);
    std::vector<double> hist = std::vector<double>(QBX_HISTDATA_LEN, -7.0);
    std::vector<double> fut = std::vector<double>(QBX_FUTDATA_LEN, -7.0);
    std::vector<double> ret = std::vector<double>(QBX_RETDATA_LEN, -7.0);
    int16_t iresult = -1;

    void bind() {
        HOSTARGS.OBJECTIVES = objectives;
        HOSTARGS.DATAPROP = dataprop;
        HOSTARGS.DATANAME = dataname.data();
        HOSTARGS.DATATYPE = datatype.data();
        HOSTARGS.HISTDATA = hist.data();
        HOSTARGS.FUTDATA = fut.data();
        HOSTARGS.RETDATA = ret.data();
        HOSTARGS.IRESULT = &iresult;
    }
    std::string name(int k) const { return dataname.substr(static_cast<std::size_t>(k - 1) * 22, 22); }
    bool untouched() const {
        for (int16_t v : dataprop)
            if (v != -7) return false;
        return dataname == std::string(QBX_DATANAME_LEN, '~') && datatype[0] == -7 && hist[0] == -7.0 &&
               objectives[0] == -7;
    }
};

std::string pad22(const std::string& s) { return s + std::string(22 - s.size(), ' '); }

class ArrayFileTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        clock_fix(ClockTime{2017, 10, 30, 12, 0, 0});
        fresh();
    }
    void TearDown() override {
        clock_release();
        EngineTest::TearDown();
    }
    // Fresh records and host arrays, the run log open, the files of an earlier row removed.
    void fresh() {
        io_close_all();
        reset_all_records();
        io_set_workdir(dir.path());
        MODE = 1;
        for (const char* f : {"ARRAY.API", "array.api", "SESAME.TXT", "QUORBEX.TXT", "ARRAYAPI.ENG"})
            std::filesystem::remove(file(f));
        ASSERT_EQ(io_open(17, "QUORBEX.TXT", IoAccess::Sequential), IO_OK);
        UNITS.LOGU = 17;
        host = Host{};
        host.bind();
        location = 0;
    }
    int32_t read(const ArrayFileContent& f) {
        write_array_file(file("ARRAY.API"), f);
        return read_file_as_is();
    }
    int32_t read_file_as_is() {
        IER = 0;
        RDA3(HOSTARGS, location, 22);
        return IER;
    }
    std::string log() {
        io_close(17);
        return read_file(file("QUORBEX.TXT"));
    }
    Host host;
    int32_t location = 0;
};

// The history records by the file's own rules, and the latest-first form without them.
TEST_F(ArrayFileTest, HistoryRecordRules) {
    const std::string blank60(60, ' ');
    struct Case {
        const char* what;
        std::vector<std::string> records;
        int nob;  // as the file gives it
        std::vector<double> expected;
    } cases[] = {
        // The first comma is the decimal point and every further comma is dropped, as the
        // layout states: "1,234,567" is 1.234567, not a thousands-separated 1234567.
        {"comma rule", {"12,5", "1,234,567", "  7.25 and a remark", "3e2"}, 4, {12.5, 1.234567, 7.25, 300.0}},
        {"blank in the first 60 columns is 0", {"", blank60, blank60 + "99", "4"}, 4, {0.0, 0.0, 0.0, 4.0}},
        {"latest first", {"4", "3", "2", "1"}, -4, {1.0, 2.0, 3.0, 4.0}},
        // Read as plain numbers: no comma rule (the comma separates values) and no blank
        // rule (a blank record is passed over).
        {"latest first, plain numbers", {"12,5", "", "3", "2", "1"}, -4, {1.0, 2.0, 3.0, 12.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        ArrayFileContent f = one_series(c.records);
        f.props[4] = c.nob;
        ASSERT_EQ(read(f), 0);
        EXPECT_EQ(host.dataprop[4], 4);
        EXPECT_EQ(DATSET.NOB, 4);
        for (int t = 0; t < 4; ++t) EXPECT_EQ(host.hist[static_cast<std::size_t>(t)], c.expected[t]) << t + 1;
        EXPECT_EQ(host.hist[4], -7.0);  // nothing beyond the history
    }
}

// Everything the file gives reaches the host's arrays and the data set.
TEST_F(ArrayFileTest, FillsTheHostArraysAndTheDataSet) {
    ArrayFileContent f = two_series();
    f.objectives[0] = 5;
    f.objectives[1] = 2;
    f.objectives[2] = 9;
    f.props[3] = 0;  // a first period of 0 is stored as 1
    f.props[5] = 18;
    f.props[6] = 12;
    f.props[7] = 6;
    f.types = {2, 0};
    for (int i = 1; i <= 18; ++i) f.future.push_back(100 + i);
    for (int i = 1; i <= 24; ++i) f.retained.push_back(200 + i);
    DATSET.ISNU = 3;  // NF is taken from the file when retained values are in force
    ASSERT_EQ(read(f), 0);
    EXPECT_EQ(std::vector<int16_t>(host.objectives, host.objectives + 3), (std::vector<int16_t>{5, 2, 9}));
    EXPECT_EQ(std::vector<int16_t>(host.dataprop, host.dataprop + 8),
              (std::vector<int16_t>{2, 12, 2015, 1, 12, 18, 12, 6}));
    EXPECT_EQ(host.name(1), pad22("PROMO"));
    EXPECT_EQ(host.name(2), pad22("SALES"));
    EXPECT_EQ(host.datatype[0], 2);
    EXPECT_EQ(host.datatype[1], 0);
    EXPECT_EQ(host.hist[12], 10.0);
    EXPECT_EQ(host.hist[23], 21.0);
    EXPECT_EQ(host.fut[0], 101.0);
    EXPECT_EQ(host.fut[17], 118.0);
    EXPECT_EQ(host.fut[18], -7.0);
    EXPECT_EQ(host.ret[0], 201.0);
    EXPECT_EQ(host.ret[23], 224.0);
    EXPECT_EQ(host.ret[24], -7.0);
    EXPECT_EQ(DATSET.NSERIE, 2);
    EXPECT_EQ(DATSET.NOB, 12);
    EXPECT_EQ(DATSET.IPERD, 12);
    EXPECT_EQ(DATSET.ITYPE(1), 2);
    EXPECT_EQ(DATSET.ISERNO(0), 2);
    EXPECT_EQ(DATSET.ISERNO(2), 2);
    EXPECT_EQ(DATSET.NF, 6);
    EXPECT_EQ(RUNCTL.IFORE, 1);
    EXPECT_EQ(HOSTNAME.str(), pad22("SALES"));

    // Without retained values in force the data set keeps its forecast count.
    fresh();
    DATSET.NF = 0;
    ASSERT_EQ(read(two_series()), 0);
    EXPECT_EQ(DATSET.NF, 0);
    EXPECT_EQ(RUNCTL.IFORE, 0);
}

TEST_F(ArrayFileTest, NameCleaning) {
    struct Case {
        std::string input, output;           // as the file gives them
        std::string input_kept, output_kept;  // in DATANAME
    } cases[] = {
        {"PROMO", "CON", "PROMO", "CONN"},
        {"CON", "con", "CON", "con"},  // only the output series, only upper case
        {"A B.C#D,E*F/G?H+I", "OUT", "A_B_C_D_E_F_G_H+I", "OUT"},
        {"ABCDEFGHIJKLMNOPQRST", "  LEAD", "ABCDEFGHIJKLMNOPQR", "__LEAD"},
        {"ABCDEFGHIJKLMNOPQ RSTUVWXYZ", "X", "ABCDEFGHIJKLMNOPQ_", "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " / " + c.output);
        fresh();
        ArrayFileContent f = two_series();
        f.names = {c.input, c.output};
        ASSERT_EQ(read(f), 0);
        EXPECT_EQ(host.name(1), pad22(c.input_kept));
        EXPECT_EQ(host.name(2), pad22(c.output_kept));
        EXPECT_EQ(HOSTNAME.str(), pad22(c.output.substr(0, 22)));
    }
}

// Refusals of the counts: the host's arrays are not touched. The first five are the reader's
// own tests in their order; the next hold the file to the capacities of the host's arrays;
// the last hold its calendar and types to the data file's rules (the later failing calendar
// test gives the code, as there).
TEST_F(ArrayFileTest, CountRefusalsComeBeforeAnyWrite) {
    struct Case {
        const char* what;
        std::function<void(ArrayFileContent&)> change;
        int32_t code;
    } cases[] = {
        // Observations plus forecasts above 10000: the code of the same limit on the host's
        // road, tested first, so 10001 observations give it too.
        {"10001 observations", [](ArrayFileContent& f) { f.props[4] = 10001; }, 16},
        {"9995 observations and 6 forecasts", [](ArrayFileContent& f) { f.props[4] = 9995; }, 16},
        {"10001 observations latest first", [](ArrayFileContent& f) { f.props[4] = -10001; }, 16},
        // Reached only with a count of forecasts below 0, which the capacity tests refuse later.
        {"10001 observations, -1 forecasts", [](ArrayFileContent& f) { f.props[4] = 10001, f.props[7] = -1; }, 1010},
        {"53 retained values", [](ArrayFileContent& f) { f.props[6] = 53; }, 2232},
        {"151 series", [](ArrayFileContent& f) { f.props[0] = 151; }, 1051},
        {"retained = forecasts = 12, 20 future values",
         [](ArrayFileContent& f) { f.props[5] = 20, f.props[6] = 12, f.props[7] = 12; }, 2220},
        {"negative retained values", [](ArrayFileContent& f) { f.props[6] = -1; }, 2404},
        {"negative future values", [](ArrayFileContent& f) { f.props[5] = -3; }, 2404},
        {"no series", [](ArrayFileContent& f) { f.props[0] = 0; }, ERR_ARRAY_FILE_NO_SERIES},
        {"653 future values per input", [](ArrayFileContent& f) { f.props[5] = 653; }, 2405},
        {"observations and future values above 10600",
         [](ArrayFileContent& f) { f.props[4] = 9990, f.props[5] = 611; }, 2405},
        {"a count beyond 16 bits", [](ArrayFileContent& f) { f.props[1] = 40000; }, ERR_ARRAY_FILE_VALUE},
        // A periodicity out of range is refused with its own code: the first-period test has
        // no periodicity to go by.
        {"periodicity 0", [](ArrayFileContent& f) { f.props[1] = 0; }, 1007},
        {"periodicity -12", [](ArrayFileContent& f) { f.props[1] = -12; }, 1007},
        {"periodicity 201", [](ArrayFileContent& f) { f.props[1] = 201, f.props[3] = 1; }, 1007},
        {"periodicity 30000", [](ArrayFileContent& f) { f.props[1] = 30000; }, 1007},
        {"first year 0", [](ArrayFileContent& f) { f.props[2] = 0; }, 1008},
        {"first year -5", [](ArrayFileContent& f) { f.props[2] = -5; }, 1008},
        {"first period 40 of 12", [](ArrayFileContent& f) { f.props[3] = 40; }, 1009},
        {"first year 0 and first period 13 of 12", [](ArrayFileContent& f) { f.props[2] = 0, f.props[3] = 13; }, 1009},
        {"input of type 7", [](ArrayFileContent& f) { f.types = {7, 0}; }, 1070},
        {"input of type -1", [](ArrayFileContent& f) { f.types = {-1, 0}; }, 1070},
        {"an input's type missing", [](ArrayFileContent& f) { f.types.clear(), f.history.clear(); },
         ERR_ARRAY_FILE_SHORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        ArrayFileContent f = two_series();
        c.change(f);
        EXPECT_EQ(read(f), c.code);
        EXPECT_TRUE(host.untouched());
    }
    // A host that passes no history array is refused before anything is written.
    fresh();
    HOSTARGS.HISTDATA = nullptr;
    EXPECT_EQ(read(two_series()), 2406);
    EXPECT_TRUE(host.untouched());
    // With one series the future values do not count: the count is stored as read.
    fresh();
    ArrayFileContent f = one_series(number_records({1, 2, 3}));
    f.props[5] = 3;
    f.props[6] = 6;
    f.props[7] = 6;
    for (int i = 0; i < 6; ++i) f.retained.push_back(i);
    EXPECT_EQ(read(f), 0);
    EXPECT_EQ(host.dataprop[5], 3);
    // The calendar's edges: periodicity 1 with any first period, periodicity 200, the first
    // period equal to the periodicity, first year 1.
    struct Calendar {
        int iperd, year, period;
    } accepted[] = {{1, 2015, 40}, {200, 2015, 200}, {12, 2015, 12}, {12, 1, 1}};
    for (const Calendar& c : accepted) {
        SCOPED_TRACE(std::to_string(c.iperd) + " " + std::to_string(c.year) + " " + std::to_string(c.period));
        fresh();
        ArrayFileContent g = two_series();
        g.props[1] = c.iperd, g.props[2] = c.year, g.props[3] = c.period;
        EXPECT_EQ(read(g), 0);
        EXPECT_EQ(host.dataprop[1], c.iperd);
    }
}

// Files that end early or hold what is not a number.
TEST_F(ArrayFileTest, ShortAndMalformedFiles) {
    struct Case {
        const char* what;
        std::function<void(ArrayFileContent&)> change;
        int32_t code;
        int16_t result;    // IRESULT
        int32_t location;  // IERLOC
    } cases[] = {
        {"history one record short", [](ArrayFileContent& f) { f.history.pop_back(); }, 2180, 2180, 0},
        {"future values short",
         [](ArrayFileContent& f) {
             f.types = {1, 0};
             f.props[5] = 6;
             f.future = {1, 2, 3, 4, 5};
         },
         2181, 2181, 102},
        {"retained values short",
         [](ArrayFileContent& f) {
             f.props[6] = 3;
             f.retained = {1, 2, 3, 4, 5};
         },
         2182, 2182, 103},
        {"a history record with two decimal points", [](ArrayFileContent& f) { f.history[3] = "1.2.3"; },
         ERR_ARRAY_FILE_VALUE, -1, 0},
        {"a history record of words", [](ArrayFileContent& f) { f.history[20] = "N/A"; }, ERR_ARRAY_FILE_VALUE, -1, 0},
        {"a history record that is not finite", [](ArrayFileContent& f) { f.history[20] = "NaN"; },
         ERR_ARRAY_FILE_VALUE, -1, 0},
        {"a type that is not a number",
         [](ArrayFileContent& f) {
             f.types = {3};
             f.history.insert(f.history.begin(), "x");  // the second type's record
         },
         ERR_ARRAY_FILE_VALUE, -1, 0},
        {"a retained value that is not a number",
         [](ArrayFileContent& f) {
             f.props[6] = 1;
             f.history.push_back("x");  // the record after the history: the first retained value
         },
         ERR_ARRAY_FILE_VALUE, -1, 0},
        {"ends in the names", [](ArrayFileContent& f) { f.names = {"PROMO"}, f.types.clear(), f.history.clear(); },
         ERR_ARRAY_FILE_SHORT, -1, 0},
        {"a blank name", [](ArrayFileContent& f) { f.names = {"PROMO", "   "}; }, 2217, -1, 0},
        {"output series typed", [](ArrayFileContent& f) { f.types = {0, 1}; }, 2219, -1, 0},
        // The output's type has its own code, also outside the input types.
        {"output series of type 7", [](ArrayFileContent& f) { f.types = {0, 7}; }, 2219, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        ArrayFileContent f = two_series();
        c.change(f);
        EXPECT_EQ(read(f), c.code);
        EXPECT_EQ(host.iresult, c.result);
        EXPECT_EQ(location, c.location);
    }
}

// A file that ends in its codes and counts.
TEST_F(ArrayFileTest, EndsInTheCounts) {
    write_file(file("ARRAY.API"), "0\n0\n0\n1\n12\n2015\n");
    EXPECT_EQ(read_file_as_is(), ERR_ARRAY_FILE_SHORT);
    EXPECT_TRUE(host.untouched());
}

// A history that ends early is read once more from the start before 2180 is given; the
// codes of a short file name the output series.
TEST_F(ArrayFileTest, ShortHistoryIsReadTwice) {
    ArrayFileContent f = two_series();
    f.history.pop_back();
    EXPECT_EQ(read(f), 2180);
    EXPECT_EQ(DATSET.CURNAM.str(), pad22("SALES"));
    EXPECT_EQ(DATSET.LCURNM, 5);
    // Each read opens the file twice (counts, then the whole file).
    EXPECT_EQ(count_of(read_file(file("SESAME.TXT")), "ARRAY.API"), 4);
    // The output series being typed does not hide what the file lacks.
    fresh();
    f.types = {3, 1};
    EXPECT_EQ(read(f), 2180);
}

// The input type rules run also after the retained values ended early.
TEST_F(ArrayFileTest, InputTypeRules) {
    const auto ones_at = [](std::initializer_list<int> at) {
        std::vector<double> v(12, 0.0);
        for (int t : at) v[static_cast<std::size_t>(t - 1)] = 1.0;
        return v;
    };
    struct Case {
        const char* what;
        std::string name;
        int type;
        std::vector<double> input;
        bool retained_short;
        int32_t code;
        int16_t type_after;
    } cases[] = {
        {"ones at 7 and 10", "PROMO", 3, ones_at({7, 10}), false, 0, 1},
        {"ones at 1 and 7", "PROMO", 3, ones_at({1, 7}), false, 0, 1},
        {"ones at 2 and 5", "PROMO", 3, ones_at({2, 5}), false, 0, 3},
        {"ones at 3 and 10", "PROMO", 3, ones_at({3, 10}), false, 0, 3},
        {"ones at 7 and 10, retained short", "PROMO", 3, ones_at({7, 10}), true, 2182, 1},
        {"type-0 DYN input", "DYNPROMO", 0, ones_at({}), false, 1075, 0},
        {"type-0 M_DYN input", "M_DYNX", 0, ones_at({}), false, 1075, 0},
        {"typed DYN input", "DYNPROMO", 2, ones_at({}), false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        ArrayFileContent f = two_series();
        f.names[0] = c.name;
        f.types[0] = c.type;
        for (int t = 0; t < 12; ++t) f.history[static_cast<std::size_t>(t)] = testing::number_record(c.input[t]);
        if (c.retained_short) {
            f.props[6] = 2;
            f.retained = {1, 2, 3};
        }
        EXPECT_EQ(read(f), c.code);
        if (c.code == 1075) continue;
        EXPECT_EQ(host.datatype[0], c.type_after);
        EXPECT_EQ(DATSET.ITYPE(1), c.type_after);
    }
}

// Daily data: a short daily event input read as type 3 is type 1 unless it is a "DYN" input
// (which the type rules then make type 1); a dated output name is checked against today
// (the clock stands at 30 October 2017).
TEST_F(ArrayFileTest, DailyRules) {
    ArrayFileContent f = two_series();
    f.props[1] = 7;
    ASSERT_EQ(read(f), 0);
    EXPECT_EQ(host.datatype[0], 1);

    struct Case {
        std::string output;
        int32_t code;
        const char* logged;
    } cases[] = {
        {"__010131SALES", 2355, " BAD LEAVE IN RDATA3 "},
        {"__010100SALES", 2355, " BAD LEAVE IN RDATA3 "},
        {"__103117SALES", 1009, " SET 1009 SWITCH AT A3 IN RDATA3"},
        {"__103017SALES", 0, " AFTER VALID 1 "},
        {"__AB0117SALES", 0, nullptr},  // not a date: no test
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        fresh();
        f.names[1] = c.output;
        EXPECT_EQ(read(f), c.code);
        const std::string text = log();
        EXPECT_EQ(text.find(" IN RDATA3 ") != std::string::npos, c.logged != nullptr);
        if (c.logged) {
            EXPECT_NE(text.find(c.logged), std::string::npos);
        }
    }
}

// The file's name: "ARRAY.API", else "array.api"; neither gives the open's error.
TEST_F(ArrayFileTest, WhichFileIsRead) {
    EXPECT_EQ(read_file_as_is(), 2300);
    EXPECT_TRUE(host.untouched());

    fresh();
    write_array_file(file("array.api"), one_series(number_records({5, 6})));
    ASSERT_EQ(read_file_as_is(), 0);
    EXPECT_EQ(host.hist[1], 6.0);

    // Both: the upper-case file.
    fresh();
    write_array_file(file("array.api"), one_series(number_records({5, 6})));
    write_array_file(file("ARRAY.API"), one_series(number_records({7, 8})));
    ASSERT_EQ(read_file_as_is(), 0);
    EXPECT_EQ(host.hist[1], 8.0);

    // On a call's first pass an "ARRAY.API" that is still the engine's copy gives way to the
    // host's "array.api"; on the passes of a review it is the origin to read.
    mark_engine_array_file();
    EXPECT_TRUE(engine_array_file_left());
    ASSERT_EQ(read_file_as_is(), 0);
    EXPECT_EQ(host.hist[1], 6.0);
    ROLLSET.IPASS = 2;
    ASSERT_EQ(read_file_as_is(), 0);
    EXPECT_EQ(host.hist[1], 8.0);
}

// The stamp names one write of "ARRAY.API": the same content written again is the host's.
TEST_F(ArrayFileTest, EngineStamp) {
    EXPECT_FALSE(engine_array_file_left());
    mark_engine_array_file();  // no file: no stamp
    EXPECT_FALSE(engine_array_file_left());
    write_file(file("ARRAY.API"), "0\n");
    EXPECT_FALSE(engine_array_file_left());
    mark_engine_array_file();
    EXPECT_TRUE(engine_array_file_left());
    // The host writes the same content again a moment later.
    const auto written = std::filesystem::last_write_time(file("ARRAY.API"));
    write_file(file("ARRAY.API"), "0\n");
    std::filesystem::last_write_time(file("ARRAY.API"), written + std::chrono::milliseconds(1));
    EXPECT_FALSE(engine_array_file_left());
}

}  // namespace
}  // namespace qbx
