// Whole calls of the entry point through the public header: the checkpoint trail, the mode
// handling, the simulation-count file, the checks of the host's arguments, the error report
// and the exits, the working directory, the fresh start of every call and the last line of
// defence against anything that escapes the engine.
//
// Every test works in fresh temporary directories. The host's current directory is stood in
// for by a test hook of the engine (the directory a call treats as the host's own), so the
// test process never moves, except in the one test that calls from inside its directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/fault_injection.h"
#include "quorbex.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "run/entry.h"
#include "runtime/clock.h"
#include "runtime/iounit.h"
#include "array_file_writer.h"
#include "input/array_file.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::TempDir;
using qbx::testing::write_file;

std::string padded(std::string s, std::size_t n = 60) {
    s.resize(n, ' ');
    return s;
}

std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

std::set<std::string> checkpoints_in(const std::string& dir) {
    std::set<std::string> names;
    for (const std::string& n : files_in(dir))
        if (n.rfind("MONDAY.", 0) == 0) names.insert(n);
    return names;
}

// Times "hh:mm:ss" and dates "mm/dd/yyyy" with their digits replaced by '#'.
std::string mask_stamps(std::string s) {
    auto fits = [&](std::size_t at, const char* shape) {
        for (std::size_t k = 0; shape[k]; ++k) {
            if (at + k >= s.size()) return false;
            const char c = s[at + k];
            if (shape[k] == '9' ? !std::isdigit(static_cast<unsigned char>(c)) : c != shape[k]) return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < s.size(); ++i)
        for (const char* shape : {"99:99:99", "99/99/9999"})
            if (fits(i, shape))
                for (std::size_t k = 0; shape[k]; ++k)
                    if (shape[k] == '9') s[i + k] = '#';
    return s;
}

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::set<std::string> checkpoint_set(std::initializer_list<const char*> numbers) {
    std::set<std::string> s;
    for (const char* n : numbers) s.insert(std::string("MONDAY.") + n);
    return s;
}

// The message row of a code as the host receives it: the first 60 characters.
std::string row60(const std::string& code_and_text) { return padded(code_and_text); }

// Whatever exit a call takes, the outputs it did not write hold their documented presets;
// once the data checks have run, MODELP(6) shows the observation count (nob).
void expect_presets(const HostCall& h, int16_t nob = 0) {
    for (double f : h.forecasts) ASSERT_EQ(f, -999.999);
    for (double v : h.statistics) ASSERT_EQ(v, 0.0);
    for (int i = 0; i < QBX_MODELP_LEN; ++i) ASSERT_EQ(h.modelp[i], i == 5 ? nob : 0) << i;
}

// A call that got through its results step carries no message in MODLINES: its records hold
// the final model's lines, MODELP(2) of them, the first naming the output series.
void expect_model_lines(const HostCall& h, const std::string& output = "SALES") {
    EXPECT_GT(h.modelp[1], 0);
    EXPECT_EQ(h.message().substr(0, output.size() + 1), output + " ") << h.message();
}

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        qbx::testing_hooks::set_call_directory(work.path());
        qbx::clock_fix({2024, 5, 17, 9, 30, 15});
    }
    void TearDown() override {
        qbx::testing_hooks::clear_injected_faults();
        qbx::testing_hooks::set_call_directory("");
        qbx::clock_release();
    }
    std::string file(const std::string& name) const { return work.file(name); }
    bool exists(const std::string& name) const { return fs::exists(work.file(name)); }
    TempDir work;
};

// Mode 7 is refused with 2189 and the presets of the output arguments before the call's first
// file step: the checkpoints of an earlier call stay and none is written. Called from inside
// the working directory, as a host in mode 0 would be, with a blank PATH.
TEST(EntryFromInsideTheDirectory, ModeOutOfRangeLeavesPresetsAndTouchesNoFile) {
    for (bool with_description : {true, false}) {
        SCOPED_TRACE(with_description ? "with CURRENT.INP" : "without CURRENT.INP");
        TempDir dir;
        write_file(dir.file("MONDAY.050"), "old\n");
        write_file(dir.file("MONDAY.035"), "old\n");
        if (with_description) write_file(dir.file("CURRENT.INP"), "RUN OF TUESDAY\n");
        const fs::path before = fs::current_path();
        fs::current_path(dir.path());
        HostCall h;
        h.mode = 7;
        const int16_t result = h.call();
        fs::current_path(before);

        EXPECT_EQ(result, 2189);
        EXPECT_EQ(h.message(), row60(" 2189 RUN MODE OUT OF RANGE (0 TO 6)"));
        for (double f : h.forecasts) ASSERT_EQ(f, -999.999);
        for (double s : h.statistics) ASSERT_EQ(s, 0.0);
        for (int16_t m : h.modelp) ASSERT_EQ(m, 0);
        EXPECT_EQ(checkpoints_in(dir.path()), checkpoint_set({"035", "050"}));
        EXPECT_EQ(files_in(dir.path()).size(), with_description ? 3u : 2u);
        EXPECT_EQ(fs::current_path(), before);
    }
}

// A normal call runs the whole trail, returns 0 and hands back the model and its forecasts.
TEST_F(EntryTest, CleanCallRunsTheWholeCheckpointTrail) {
    write_file(file("CURRENT.INP"), "RUN\n");
    // "QUILDERN.KVP" keeps the run description, which the results step removes otherwise,
    // so the checkpoints after it are written too.
    write_file(file("QUILDERN.KVP"), "");
    HostCall h;
    EXPECT_EQ(h.call(), 0);
    EXPECT_EQ(checkpoints_in(work.path()),
              checkpoint_set({"001", "010", "020", "021", "025", "028", "030", "035", "040", "050",
                              "080", "090"}));
    expect_model_lines(h);  // no message: the model lines
    EXPECT_EQ(h.modelp[0], 6);
    EXPECT_EQ(h.modelp[7], 18);
    EXPECT_NE(h.forecasts[17], -999.999);
    EXPECT_EQ(h.forecasts[18], -999.999);
    // Every unit is closed again: the run log is complete on disk.
    EXPECT_FALSE(qbx::io_connected(17));
    EXPECT_NE(read_file(file("DETAILS.HTM")).find(" IT IS TIME TO STOP AND ADMIRE THE WORK ! "), std::string::npos);
}

// Argument 1 of 99 comes back as 4 and keeps "SUMMAPE.CSV"; modes up to 3 delete it, modes
// from 1 delete "ARRAY.API".
TEST_F(EntryTest, ModeHandlingOfTheCallStart) {
    struct Case {
        int16_t mode, mode_after;
        bool summape_kept, array_kept;
    } cases[] = {{99, 4, true, false}, {0, 0, false, true}, {3, 3, false, false}, {4, 4, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        write_file(file("SUMMAPE.CSV"), "x\n");
        write_file(file("ARRAY.API"), "x\n");
        HostCall h;
        h.mode = c.mode;
        h.call();
        EXPECT_EQ(h.mode, c.mode_after);
        EXPECT_EQ(exists("SUMMAPE.CSV"), c.summape_kept);
        EXPECT_EQ(exists("ARRAY.API"), c.array_kept);
    }
}

// "KVP2SIP.KVP": two list-directed values in two reads (two records).
TEST_F(EntryTest, SimulationCountFile) {
    struct Case {
        const char* name;
        int16_t mode;
        const char* content;  // nullptr: no file
        const char* nosim;    // a switch file present before the call, or nullptr
        // nosim_switch: switch 80 after the call. A count of 0 turns it on before the switch
        // report scan, which sets every switch from its file again: only "NOSIM.KVP" keeps
        // it on; simulation stays off through SIMCAST.
        int32_t nsim, pulsefut, simcast, nosim_switch;
    } cases[] = {
        {"single value", 2, "700\n", nullptr, 0, 0, 0, 0},
        {"two records, mode 0", 0, "800\n1\n", nullptr, 500, 1, 1, 0},
        {"two records, mode 2", 2, "800\n1\n", nullptr, 800, 1, 1, 0},
        {"two values on one record", 2, "800 1\n", nullptr, 0, 0, 0, 0},
        {"out of range", 2, "5000\n0\n", nullptr, 1000, 0, 1, 0},
        {"not a number", 2, "many\n1\n", nullptr, 0, 0, 0, 0},
        {"absent, mode 0", 0, nullptr, nullptr, 500, 1, 1, 0},
        {"absent, mode 2", 2, nullptr, nullptr, 1000, 1, 1, 0},
        {"absent with NOSIM.KVP", 2, nullptr, "NOSIM.KVP", 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        if (c.content) write_file(dir.file("KVP2SIP.KVP"), c.content);
        if (c.nosim) write_file(dir.file(c.nosim), "");
        HostCall h;
        h.mode = c.mode;
        // Not a straight line: the perfect fit of the line's shortcut model turns simulation off.
        h.histdata[4] = 110.0;
        EXPECT_EQ(h.call(), 0);
        EXPECT_EQ(qbx::SIMSET.NSIM, c.nsim);
        EXPECT_EQ(qbx::SIMSET.PULSEFUT, c.pulsefut);
        EXPECT_EQ(qbx::SIMSET.simulated(), c.simcast == 1);
        EXPECT_EQ(qbx::ITRIGGER(qbx::SW_NOSIM), c.nosim_switch);
        if (c.content) {
            EXPECT_EQ(read_file(dir.file("KVP2SIP.KVP")), c.content);  // read, never rewritten
        } else if (!c.nosim) {
            // Created with the count and the pulse flag, one value per record.
            qbx::io_set_workdir(dir.path());
            ASSERT_EQ(qbx::io_open(1, "KVP2SIP.KVP"), qbx::IO_OK);
            int32_t nsim = -1, pulsefut = -1, extra = -1;
            EXPECT_EQ(qbx::uread_list(1, {nsim}), qbx::IO_OK);
            EXPECT_EQ(qbx::uread_list(1, {pulsefut}), qbx::IO_OK);
            EXPECT_EQ(qbx::uread_list(1, {extra}), qbx::IO_END);
            qbx::io_close(1);
            qbx::io_set_workdir("");
            EXPECT_EQ(nsim, c.nsim);
            EXPECT_EQ(pulsefut, 1);
            EXPECT_EQ(qbx::ITRIGGER(qbx::SW_KVP2SIP), 1);
        } else {
            EXPECT_FALSE(fs::exists(dir.file("KVP2SIP.KVP")));
        }
    }
}

// FIT, RESIDUALS and ADJUSTED may be passed as null pointers: their counts, MODELP(5) to (7),
// then say 0, since nothing was written, while the other counts stay as with the buffers. The
// series has a pulse at observation 10, so that the adjusted series is returned too.
TEST_F(EntryTest, OutputsNotPassedAreCountedAsEmpty) {
    std::vector<std::vector<int16_t>> counts;
    for (bool passed : {true, false}) {
        SCOPED_TRACE(passed ? "buffers passed" : "null pointers");
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        HostCall h;
        h.histdata[9] += 60.0;
        double* none = nullptr;
        QUORBEX(&h.mode, h.path.data(), h.objectives, h.dataprop, h.dataname.data(), h.datatype.data(),
                h.histdata.data(), h.futdata.data(), h.retdata.data(), h.modelp, h.modlines.data(),
                h.equlines.data(), h.forecasts.data(), passed ? h.fit.data() : none,
                passed ? h.residuals.data() : none, passed ? h.adjusted.data() : none, h.xinterv.data(),
                h.statistics.data(), &h.iresult);
        ASSERT_EQ(h.iresult, 0) << h.message();
        counts.emplace_back(h.modelp, h.modelp + QBX_MODELP_LEN);
    }
    for (int i : {5, 6, 7}) {
        EXPECT_GT(counts[0][i - 1], 0) << "MODELP(" << i << ") with the buffer";
        EXPECT_EQ(counts[1][i - 1], 0) << "MODELP(" << i << ") without it";
    }
    for (int i : {1, 2, 3, 4, 8}) EXPECT_EQ(counts[1][i - 1], counts[0][i - 1]) << "MODELP(" << i << ")";
}

// The rewrites of the host's arguments that the checks make in the host's memory.
TEST_F(EntryTest, ChecksRewriteTheHostsArguments) {
    {
        SCOPED_TRACE("method code 91");
        HostCall h;
        h.objectives[0] = 91;
        EXPECT_EQ(h.call(), 0);
        EXPECT_EQ(h.objectives[0], 0);
    }
    {
        SCOPED_TRACE("first period 0, one series with future values");
        HostCall h;
        h.dataprop[3] = 0;
        h.dataprop[5] = 5;
        EXPECT_EQ(h.call(), 0);
        EXPECT_EQ(h.dataprop[3], 1);
        EXPECT_EQ(h.dataprop[5], 0);
    }
    // A type-3 input is an event series (retyped to 1) when two of its values of 1 lie at
    // most six observations apart. The host's DATATYPE comes back for the data set as
    // modelled, which drops an input that explains nothing, so the type the checks gave is
    // read from the data file the import wrote (its second record: one type digit per series).
    struct Events {
        std::vector<int> ones;  // observations holding 1
        int16_t type_after;
    } events[] = {{{5, 8}, 1}, {{3, 9}, 1}, {{3, 10}, 3}, {{4}, 3}};
    for (const Events& e : events) {
        SCOPED_TRACE(::testing::PrintToString(e.ones));
        HostCall h;
        h.dataprop[0] = 2;
        h.dataprop[4] = 12;
        h.dataprop[5] = 6;  // future values for the typed input
        h.set_name(1, "PROMO");
        h.set_name(2, "SALES");
        h.datatype[0] = 3;
        for (int t = 1; t <= 12; ++t) h.histdata[t - 1] = 0.0;
        for (int t : e.ones) h.histdata[t - 1] = 1.0;
        for (int t = 1; t <= 12; ++t) h.histdata[12 + t - 1] = 50.0 + t;
        EXPECT_EQ(h.call(), 0);
        const std::vector<std::string> data = qbx::testing::file_lines(file("FAST.DAT"));
        ASSERT_GE(data.size(), 2u);
        EXPECT_EQ(data[1].substr(0, 1), std::to_string(e.type_after));
    }
}

// Checks of the series' types that stop the call, each with its code and its message in
// MODLINES. They are made before the call's first file step: no error file, no checkpoint.
TEST_F(EntryTest, ChecksThatStopTheCall) {
    struct Case {
        const char* name;
        int n_series;
        int16_t type_in, type_out, iwnu;
        int32_t code;
        const char* message;
    } cases[] = {
        {"output series of type 1", 1, 0, 1, 0, 2219, " 2219 OUTPUT SERIES MUST BE TYPE 0"},
        {"typed input without future values", 2, 1, 0, 0, 2191,
         " 2191 DATAPROP (6) IS NOT CORRECT. FUTURE VALUES FOR INPUT S"},
        // An input type out of 0..3 is named as the host's argument (it was 2191 without
        // future values and the data file's 1070 "FAST.DAT IS MALFORMED" with them).
        {"input of type 4 without future values", 2, 4, 0, 0, 1070, " 1070 DATATYPE(1) 4 NOT IN 0..3"},
        {"input of type 4 with future values", 2, 4, 0, 6, 1070, " 1070 DATATYPE(1) 4 NOT IN 0..3"},
        {"input of type -1", 2, -1, 0, 6, 1070, " 1070 DATATYPE(1) -1 NOT IN 0..3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        write_file(dir.file("CURRENT.INP"), "RUN\n");
        HostCall h;
        h.dataprop[0] = static_cast<int16_t>(c.n_series);
        h.dataprop[5] = c.iwnu;
        if (c.n_series == 2) {
            h.set_name(1, "PRICE");
            h.set_name(2, "SALES");
        }
        h.datatype[0] = c.n_series == 2 ? c.type_in : c.type_out;
        h.datatype[c.n_series - 1] = c.type_out;
        EXPECT_EQ(h.call(), c.code);
        EXPECT_EQ(h.message(), row60(c.message));
        EXPECT_EQ(files_in(dir.path()), std::set<std::string>{"CURRENT.INP"});
    }
}

// Counts the engine cannot hold are refused before any host array is read (the arrays are
// null pointers here, so a read would crash the test) and before any file is written.
TEST_F(EntryTest, CountsOutOfRangeAreRefusedBeforeAnyArrayIsRead) {
    struct Case {
        const char* name;
        int16_t series, nob, iwnu, isnu, nf;
        int32_t code;
        const char* message;
    } cases[] = {
        {"151 series", 151, 24, 0, 0, 6, 1051, " 1051 NUMBER OF SERIES EXCEEDS MAXIMUM ALLOWED"},
        {"10001 observations", 1, 10001, 0, 0, 6, 1010,
         " 1010 NUMBER OF OBSERVATIONS EXCEEDS MAXIMUM ALLOWED"},
        {"601 forecasts with an input", 2, 24, 601, 0, 601, 2238,
         " 2238 MAXIMUM NUMBER OF FORECASTS HAS BEEN EXCEEDED (600)"},
        {"53 retained values", 1, 24, 0, 53, 6, 2232,
         " 2232 # RETAINED VALUES EXCEEDS MAXIMUM  OF 52 THUS SET # FO"},
        {"negative observations", 1, -1, 0, 0, 6, 2404, " 2404 A COUNT IN DATAPROP IS NEGATIVE"},
        {"negative forecasts", 1, 24, 0, 0, -3, 2404, " 2404 A COUNT IN DATAPROP IS NEGATIVE"},
        {"observations without series", 0, 24, 0, 0, 6, 2403,
         " 2403 DATAPROP(1) IS 0 BUT DATAPROP(5) GIVES OBSERVATIONS"},
        {"653 future values", 2, 24, 653, 0, 6, 2405,
         " 2405 DATAPROP(6) FUTURE VALUES PER INPUT OUT OF RANGE"},
        {"future rows beyond 10600", 2, 10000, 601, 0, 6, 2405,
         " 2405 DATAPROP(6) FUTURE VALUES PER INPUT OUT OF RANGE"},
        // One series reads no future values, but a count out of range is refused all the same.
        {"653 future values, one series", 1, 24, 653, 0, 6, 2405,
         " 2405 DATAPROP(6) FUTURE VALUES PER INPUT OUT OF RANGE"},
        {"names missing", 1, 24, 0, 0, 6, 2406, " 2406 A REQUIRED ARGUMENT OF QUORBEX IS MISSING (NULL)"},
        // Without inputs as well: the engine makes at most 600 forecasts.
        {"601 forecasts, one series", 1, 24, 0, 0, 601, 2238,
         " 2238 MAXIMUM NUMBER OF FORECASTS HAS BEEN EXCEEDED (600)"},
        {"9800 forecasts, one series", 1, 144, 0, 0, 9800, 2238,
         " 2238 MAXIMUM NUMBER OF FORECASTS HAS BEEN EXCEEDED (600)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        HostCall h;
        h.no_arrays = true;
        const int16_t props[8] = {c.series, 12, 2020, 1, c.nob, c.iwnu, c.isnu, c.nf};
        std::copy(props, props + 8, h.dataprop);
        EXPECT_EQ(h.call(), c.code);
        EXPECT_EQ(h.statistics[19], 0.0);
        EXPECT_EQ(h.message(), row60(c.message));
        EXPECT_EQ(h.forecasts[599], -999.999);
        EXPECT_TRUE(files_in(dir.path()).empty());
    }
}

// Every file of a directory with its bytes.
std::map<std::string, std::string> contents_of(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : files_in(dir)) files[name] = read_file(dir + "/" + name);
    return files;
}

// Two series: the input "PRICE" and the output "SALES", 24 monthly observations each.
void two_series(HostCall& h) {
    h.dataprop[0] = 2;
    h.set_name(1, "PRICE");
    h.set_name(2, "SALES");
    for (int t = 1; t <= 24; ++t) h.histdata[23 + t] = 100.0 + t;
}

// A refused argument ends the call before its first file step: the working directory that
// PATH names, with the host's data file and equation and an earlier call's results in it, and
// the host's own directory stay byte for byte as they were, and PATH comes back as passed.
// A negative run mode does not make the call work in the host's directory, nor does a
// "SPATH.TXT" that names no directory. The refusals of the series (types, names, calendar,
// rows, a daily name's year) are made there too, though the later steps check the same again: nothing of the
// earlier call is deleted and no error file is written for them. A PATH naming the root
// of the file system is refused, and nothing lands there.
TEST(RefusedArguments, TouchNoFileInEitherDirectory) {
    struct Case {
        const char* name;
        std::function<void(HostCall&)> prepare;
        std::optional<std::string> spath;  // the host's "SPATH.TXT"
        int16_t result;
        const char* message;
    };
    const Case cases[] = {
        {"NaN in the history", [](HostCall& h) { h.histdata[4] = std::nan(""); }, std::nullopt, 2424,
         " 2424 HISTDATA(5) SERIES 1 ROW 5 IS NAN"},
        {"run mode 7", [](HostCall& h) { h.mode = 7; }, std::nullopt, 2189, " 2189 RUN MODE OUT OF RANGE (0 TO 6)"},
        {"run mode -1", [](HostCall& h) { h.mode = -1; }, std::nullopt, 2189, " 2189 RUN MODE OUT OF RANGE (0 TO 6)"},
        // Method code 199 (the stored model as it stands) without "USEMOD.KVP": it was cleared
        // and the series modelled afresh under result 0.
        {"method code 199 without the model-reuse switch", [](HostCall& h) { h.objectives[0] = 199; }, std::nullopt,
         2479, " 2479 METHOD CODE 199 NEEDS USEMOD.KVP AND A STORED MODEL"},
        {"method code 199 in run mode 4", [](HostCall& h) { h.objectives[0] = 199; h.mode = 4; }, std::nullopt, 2479,
         " 2479 METHOD CODE 199 NEEDS USEMOD.KVP AND A STORED MODEL"},
        {"negative forecast count", [](HostCall& h) { h.dataprop[7] = -3; }, std::nullopt, 2404,
         " 2404 A COUNT IN DATAPROP IS NEGATIVE"},
        {"151 series", [](HostCall& h) { h.dataprop[0] = 151; }, std::nullopt, 1051,
         " 1051 NUMBER OF SERIES EXCEEDS MAXIMUM ALLOWED"},
        {"empty SPATH.TXT", [](HostCall&) {}, "", 2401, " 2401 SPATH.TXT NAMES NO DIRECTORY"},
        {"blank SPATH.TXT", [](HostCall&) {}, "        \n", 2401, " 2401 SPATH.TXT NAMES NO DIRECTORY"},
        {"binary SPATH.TXT", [](HostCall&) {}, std::string("\x00\x01\xff\xfe\x7f\n\x02\n", 8), 2401, " 2401 SPATH.TXT NAMES NO DIRECTORY"},
        {"an input of type 4", [](HostCall& h) { two_series(h); h.datatype[0] = 4; }, std::nullopt, 1070,
         " 1070 DATATYPE(1) 4 NOT IN 0..3"},
        {"an output of type 1", [](HostCall& h) { h.datatype[0] = 1; }, std::nullopt, 2219,
         " 2219 OUTPUT SERIES MUST BE TYPE 0"},
        {"a typed input without future values", [](HostCall& h) { two_series(h); h.datatype[0] = 1; },
         std::nullopt, 2191, " 2191 DATAPROP (6) IS NOT CORRECT. FUTURE VALUES FOR INPUT SE"},
        {"a name holding a backslash", [](HostCall& h) { h.set_name(1, "SA\\LES"); }, std::nullopt, 2217,
         " 2217 DATANAME(1) CANNOT NAME A SERIES"},
        {"a blank name", [](HostCall& h) { h.set_name(1, ""); }, std::nullopt, 2217,
         " 2217 DATANAME(1) CANNOT NAME A SERIES"},
        {"two series of one name", [](HostCall& h) { two_series(h); h.set_name(1, "SALES"); }, std::nullopt, 2217,
         " 2217 DATANAME(2) CANNOT NAME A SERIES"},
        {"periodicity 0", [](HostCall& h) { h.dataprop[1] = 0; }, std::nullopt, 1007,
         " 1007 DATAPROP(2) PERIODICITY 0 NOT IN 1..200"},
        {"first year 0", [](HostCall& h) { h.dataprop[2] = 0; }, std::nullopt, 1008,
         " 1008 DATAPROP(3) FIRST YEAR 0 BELOW 1"},
        {"first period 13 of 12", [](HostCall& h) { h.dataprop[3] = 13; }, std::nullopt, 1009,
         " 1009 DATAPROP(4) FIRST PERIOD 13 NOT IN 0..12"},
        {"observations and forecasts beyond 10000 rows", [](HostCall& h) { h.dataprop[4] = 9999; }, std::nullopt, 16,
         "   16 # OF OBSERVATIONS + NUMBER OF FORECASTS EXCEEDS MAXNOB"},
        {"an output named as the fitted-value table", [](HostCall& h) { h.set_name(1, "FITTED"); }, std::nullopt,
         2434, " 2434 DATANAME(1) FITTED NAMES AN ENGINE TABLE"},
        {"an output named as the early-signal table", [](HostCall& h) { two_series(h); h.set_name(2, "EARLYSIG"); },
         std::nullopt, 2434, " 2434 DATANAME(2) EARLYSIG NAMES AN ENGINE TABLE"},
        {"PATH the root directory", [](HostCall& h) { h.set_path("/"); }, std::nullopt, 2401,
         " 2401 PATH NAMES THE ROOT DIRECTORY"},
        {"a daily output dated by its name in 2035",
         [](HostCall& h) {
             h.dataprop[1] = 7;
             h.dataprop[3] = 1;
             h.set_name(1, "__010135SALES");
         },
         std::nullopt, 2355, " 2355 DAILY DATA MUST START IN 2001-2030"},
    };
    const std::set<std::string> root_before = files_in("/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir host, work;
        for (const TempDir* d : {&host, &work}) {
            write_file(d->file("FAST.DAT"), "3 1 12 2020 1\n0\nMINE\n1\n2\n3\n");
            write_file(d->file("EQUATION.TXT"), "the host's own equation\n");
            write_file(d->file("DETAILS.HTM"), "an earlier call's report\n");
            write_file(d->file("QUORBEX.TXT"), "an earlier call's run log\n");
            write_file(d->file("SALES.CSV"), "an earlier call's forecasts\n");
            write_file(d->file("FITTED.CSV"), "an earlier call's fit\n");
        }
        if (c.spath) write_file(host.file("SPATH.TXT"), *c.spath);
        const auto host_before = contents_of(host.path()), work_before = contents_of(work.path());
        qbx::testing_hooks::set_call_directory(host.path());
        HostCall h;
        h.set_path(work.path());
        c.prepare(h);
        const std::string path_passed = h.path;
        EXPECT_EQ(h.call(), c.result);
        qbx::testing_hooks::set_call_directory("");
        EXPECT_EQ(h.message(), row60(c.message));
        expect_presets(h);
        EXPECT_EQ(h.path, path_passed);
        EXPECT_EQ(contents_of(host.path()), host_before);
        EXPECT_EQ(contents_of(work.path()), work_before);
        EXPECT_EQ(files_in("/"), root_before);
    }
}

// A required argument passed as a null pointer: the call returns 2406 and touches nothing.
TEST_F(EntryTest, MissingRequiredArgument) {
    HostCall h;
    int16_t result = -1;
    QUORBEX(&h.mode, h.path.data(), h.objectives, nullptr, h.dataname.data(), h.datatype.data(),
            h.histdata.data(), nullptr, nullptr, h.modelp, h.modlines.data(), nullptr,
            h.forecasts.data(), nullptr, nullptr, nullptr, nullptr, h.statistics.data(), &result);
    EXPECT_EQ(result, 2406);
    EXPECT_EQ(h.message(), row60(" 2406 A REQUIRED ARGUMENT OF QUORBEX IS MISSING (NULL)"));
    EXPECT_TRUE(files_in(work.path()).empty());
    // Without IRESULT there is nowhere to report: the call returns at once.
    QUORBEX(&h.mode, h.path.data(), h.objectives, h.dataprop, h.dataname.data(), h.datatype.data(),
            h.histdata.data(), h.futdata.data(), h.retdata.data(), h.modelp, h.modlines.data(),
            h.equlines.data(), h.forecasts.data(), h.fit.data(), h.residuals.data(),
            h.adjusted.data(), h.xinterv.data(), h.statistics.data(), nullptr);
    EXPECT_TRUE(files_in(work.path()).empty());
}

// A step made to fail through the test hook (the first-pass initialisation by a settings file
// "ENGINE.GO" of 44 records): the exit it takes, what the host receives and the files left
// behind. The error report's files carry the output series' name once the data import has
// named it, and the import has removed the report page of an earlier call by then; a failure
// at the end of the modelling run finds the run's own page, which the report keeps.
TEST_F(EntryTest, FailingStepsTakeTheirExits) {
    struct Case {
        const char* name;
        const char* step;  // nullptr: a short "ENGINE.GO", or the summary file below
        int32_t code;
        int16_t mode;
        int32_t result;
        const char* message;
        std::set<std::string> present, absent;
        std::set<std::string> checkpoints;
        // A directory (holding a file) in the place of the R-squared summary "SUMMARY.RSQ",
        // which the results step of modes 4 and above cannot then open.
        bool summary_blocked = false;
    } cases[] = {
        // Modelling steps fail in the forecast stage's re-forming of the calendar inputs, where
        // the test injects the fault.
        {"user stop in modelling", "RECONB", 21, 2, 0, "   21 USER TERMINATED PROCESS",
         {"SALES.ERR", "SALES.B03", "SALES.B01", "DETAILS.NEW", "SALES.B02", "DETAILS.BAD"},
         {"SALES.BAD"},
         checkpoint_set({"001", "010", "020", "021", "025", "028", "030", "035", "070", "080", "090"})},
        {"modelling failure in mode 4", "RECONB", 2219, 4, 2219, " 2219 OUTPUT SERIES MUST BE TYPE 0",
         {"SALES.ERR", "SALES.B03", "SALES.BAD", "SALES.B02"},
         {"DETAILS.BAD", "DETAILS.NEW"},
         checkpoint_set({"001", "010", "020", "021", "025", "028", "030", "035", "070", "080", "090"})},
        // The host's series 101..124 is a straight line, whose shortcut model the stored-model
        // check of the set-up then reconciles with the data.
        {"set-up failure", "NAMECHEK", 16, 2, 16, "   16 # OF OBSERVATIONS + NUMBER OF FORECASTS EXCEEDS MAXNOB",
         {"SALES.ERR", "DETAILS.NEW"},
         {"DETAILS.BAD"},
         checkpoint_set({"001", "010", "020", "021", "025", "028", "030", "070", "080", "090"})},
        {"initialisation failure in mode 2", nullptr, 2202, 2, 2202, " 2202 ENGINE.GO HOLDS 44 OF THE 45 LINES",
         {"INITI.ERR", "INITI.B02", "INITI.B03", "INITI.B01", "DETAILS.BAD", "DETAILS.NEW"},
         {"INITI.BAD"},
         checkpoint_set({"001", "010", "020", "021", "025", "080", "090"})},
        {"initialisation failure in mode 4", nullptr, 2202, 4, 2202, " 2202 ENGINE.GO HOLDS 44 OF THE 45 LINES",
         {"INITI.ERR", "INITI.BAD"},
         {"DETAILS.BAD"},
         checkpoint_set({"001", "010", "020", "021", "025", "080", "090"})},
        // A failure at the end of the results step, where the R-squared summary cannot be
        // created: the message takes the place of the model lines the step had returned. The
        // step has removed the run description "CURRENT.INP" by then, so no later checkpoint
        // is written.
        {"results step failure", nullptr, 2415, 4, 2415, " 2415 FILE NOT WRITTEN: SUMMARY.RSQ",
         {},
         {"SALES.ERR", "DETAILS.BAD", "CURRENT.INP"},
         checkpoint_set({"001", "010", "020", "021", "025", "028", "030", "035"}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::testing_hooks::clear_injected_faults();
        if (c.step) {
            qbx::testing_hooks::set_injected_error(c.step, c.code);
        } else if (c.summary_blocked) {
            fs::create_directory(dir.file("SUMMARY.RSQ"));
            write_file(dir.file("SUMMARY.RSQ") + "/KEEP", "");
        } else {
            write_file(dir.file("ENGINE.GO"), std::string(44, '\n'));
        }
        write_file(dir.file("CURRENT.INP"), "RUN OF TUESDAY\n");
        write_file(dir.file("DETAILS.HTM"), "<html>report so far</html>\n");
        HostCall h;
        h.mode = c.mode;
        std::fill(std::begin(h.modelp), std::end(h.modelp), int16_t{5});
        EXPECT_EQ(h.call(), c.result);
        EXPECT_EQ(h.message(), row60(c.message));
        // A failed call returns no counts, not even those the data checks or the results step
        // had put there, and the host's data properties as it passed them. A stop the user
        // asked for returns 0, with the observation count that the data checks show.
        expect_presets(h, c.result == 0 ? 24 : 0);
        EXPECT_EQ(h.dataprop[4], 24);
        for (const std::string& f : c.present) EXPECT_TRUE(fs::exists(dir.file(f))) << f;
        for (const std::string& f : c.absent) EXPECT_FALSE(fs::exists(dir.file(f))) << f;
        EXPECT_EQ(checkpoints_in(dir.path()), c.checkpoints);
    }
}

// The error report of a refused data set in mode 2, file by file: an input that needs
// future values the host did not pass. The check runs before the data import, so the report
// page of an earlier call is still there; the files carry the check's tag "REUSE-VIOL".
TEST_F(EntryTest, ErrorReportFiles) {
    write_file(file("CURRENT.INP"), "RUN OF TUESDAY\n");
    const std::string report = "<html>report so far</html>\n";
    write_file(file("DETAILS.HTM"), report);
    HostCall h;
    h.dataprop[0] = 2;
    h.dataprop[7] = 0;
    h.set_name(1, "PRICE");
    h.set_name(2, "SALES");
    h.datatype[0] = 1;
    for (int t = 1; t <= 24; ++t) h.histdata[23 + t] = 200.0 + t;
    const std::string row = " 2367 YOU MUST INCLUDE FUTURE VALUES FOR TYPE 1 AND TYPE 2 SERIES";
    EXPECT_EQ(h.call(), 2367);
    EXPECT_EQ(h.message(), row60(row.substr(0, 60)));
    // The report as it stood, kept twice; the report itself now holds the two error lines.
    EXPECT_EQ(read_file(file("DETAILS.BAD")), report);
    EXPECT_EQ(read_file(file("REUSE-VIOL.B02")), report);
    const auto page = file_lines(file("DETAILS.HTM"));
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0], " DEPARTING DETWRITE WITH A DEFICIENT OUTPUT");
    EXPECT_EQ(rtrim(page[1]), row);
    // Copies are made record by record without trailing blanks.
    const auto copied = file_lines(file("DETAILS.NEW"));
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[0], page[0]);
    EXPECT_EQ(copied[1], rtrim(page[1]));
    // The failure record: the name, the message row, the code; and its copy.
    const auto err = file_lines(file("REUSE-VIOL.ERR"));
    ASSERT_EQ(err.size(), 3u);
    EXPECT_EQ(err[0], "REUSE-VIOL");
    EXPECT_EQ(rtrim(err[1]), row);
    EXPECT_EQ(err[2], " 2367");
    EXPECT_EQ(file_lines(file("REUSE-VIOL.B03")), (std::vector<std::string>{"REUSE-VIOL", rtrim(err[1]), " 2367"}));
    EXPECT_EQ(read_file(file("REUSE-VIOL.B01")), "RUN OF TUESDAY\n");
    EXPECT_FALSE(exists("RUN OF TUESDAY"));  // the title is not taken for a file to create
}

// A failure before any report page exists still leaves a report: the two lines of the error
// report, and no copies of a page that never was.
TEST_F(EntryTest, ErrorReportWithoutAnEarlierPage) {
    // The stored-model check of the set-up, which the straight line 101..124 reaches.
    qbx::testing_hooks::set_injected_error("NAMECHEK", 2219);
    HostCall h;
    EXPECT_EQ(h.call(), 2219);
    const auto page = file_lines(file("DETAILS.HTM"));
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0], " DEPARTING DETWRITE WITH A DEFICIENT OUTPUT");
    EXPECT_EQ(rtrim(page[1]), " 2219 OUTPUT SERIES MUST BE TYPE 0");
    EXPECT_FALSE(exists("DETAILS.BAD"));
    EXPECT_FALSE(exists("SALES.B02"));
}

// The error report deletes the work files of the series named in the run's data file; the
// data file is the one the first record of "CURRENT.INP" names, when that is a plain name of
// an existing file.
TEST_F(EntryTest, ErrorReportDeletesTheSeriesWorkFilesOfTheDataFile) {
    const std::string api =
        "0\n0\n0\n2\n12\n2020\n1\n24\n0\n0\n6\nPRICE\nVEZEDI_SIM\n";
    struct Case {
        const char* description;  // first record of CURRENT.INP
        bool deleted;
    } cases[] = {{"RUN.API", true}, {"NOSUCH.API", false}, {"../RUN.API", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::testing_hooks::set_injected_error("RECONB", 2219);  // a failure in modelling
        write_file(dir.file("CURRENT.INP"), std::string(c.description) + "\n");
        write_file(dir.file("RUN.API"), api);
        for (const char* f : {"PRICE.FUM", "PRICE.ORP", "PRICE.ARI", "VEZEDI_SIM.FUM"}) write_file(dir.file(f), "x\n");
        HostCall h;
        EXPECT_EQ(h.call(), 2219);
        for (const char* f : {"PRICE.FUM", "PRICE.ORP", "PRICE.ARI"}) EXPECT_NE(fs::exists(dir.file(f)), c.deleted) << f;
        EXPECT_TRUE(fs::exists(dir.file("VEZEDI_SIM.FUM")));
        EXPECT_FALSE(fs::exists(dir.file("NOSUCH.API")));
    }
}

// In mode 0 a file "ARRAY.API" the host left in the working directory is read in place of
// the host's arrays when the host passes no observations: that road joins the set-up without
// the checkpoint "MONDAY.030", and a failed read of the file is reported under the tag
// "RDATA3". A file the host leaves while passing observations, and a copy an earlier call
// wrote, are not read.
TEST_F(EntryTest, ArrayInterfaceRoad) {
    const std::string series = "SALES";
    qbx::testing::ArrayFileContent content;
    {
        HostCall h;  // the host's own series, as a file
        content = qbx::testing::one_series_file(series, std::vector<double>(h.histdata.begin(), h.histdata.begin() + 24),
                                                12, 2020, 1, 6);
    }
    qbx::testing::ArrayFileContent short_history = content;
    short_history.history.pop_back();
    const auto with_file = checkpoint_set({"001", "010", "020", "021", "025", "028", "035", "040", "050", "080", "090"});
    const auto with_arrays =
        checkpoint_set({"001", "010", "020", "021", "025", "028", "030", "035", "040", "050", "080", "090"});
    struct Case {
        const char* what;
        const qbx::testing::ArrayFileContent* file;
        bool host_passes_observations;
        bool engine_copy;  // the file is stamped as the copy an earlier call wrote
        int32_t result;
        int32_t array_mode;
        std::set<std::string> checkpoints;
        const char* logged;
    } cases[] = {
        {"the host's file", &content, false, false, 0, 1, with_file, nullptr},
        {"a short history", &short_history, false, false, 2180, 1,
         checkpoint_set({"001", "010", "020", "021", "025", "028", "080", "090"}), nullptr},
        // The import of the arrays puts the call in array mode.
        {"observations passed", &short_history, true, false, 0, 1, with_arrays,
         " ARRAY.API NOT READ: THE HOST PASSES OBSERVATIONS"},
        {"an earlier call's copy", &short_history, false, true, 1005, 0,
         checkpoint_set({"001", "010", "020", "021", "025", "028", "030", "070", "080", "090"}),
         " ARRAY.API WAS WRITTEN BY AN EARLIER CALL: NOT READ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::testing::write_array_file(dir.file("ARRAY.API"), *c.file);
        if (c.engine_copy) {
            qbx::io_set_workdir(dir.path());
            qbx::mark_engine_array_file();
            qbx::io_set_workdir("");
        }
        write_file(dir.file("CURRENT.INP"), "RUN\n");
        write_file(dir.file("QUILDERN.KVP"), "");  // the run description stays for every checkpoint
        HostCall h;
        h.mode = 0;
        if (!c.host_passes_observations) h.dataprop[4] = 0;
        EXPECT_EQ(h.call(), c.result);
        if (c.result == 0) {
            expect_model_lines(h);
        } else if (c.result == 1005) {  // the message says which data are missing
            EXPECT_EQ(h.message(), row60(" 1005 DATAPROP(5) IS 0 AND THERE IS NO FAST.DAT TO READ"));
        } else {
            EXPECT_EQ(h.message(), qbx::testing::message_row(c.result).substr(0, 60));
        }
        EXPECT_EQ(qbx::ROLLSET.IARRAY, c.array_mode);
        EXPECT_EQ(checkpoints_in(dir.path()), c.checkpoints);
        EXPECT_EQ(fs::exists(dir.file("RDATA3.ERR")), c.result == 2180);
        EXPECT_TRUE(fs::exists(dir.file("ARRAY.API")));
        const std::string log = read_file(dir.file("QUORBEX.TXT"));
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos);
        }
    }
}

// A rolling review of three origins (24 observations, six forecasts: histories of 18, 17 and
// 16) ends through the rolling exit with the review line, 2350 in mode 2 and 0 in modes 4 and
// 0; in mode 0 the call's data set is left as "ARRAY.API".
TEST_F(EntryTest, RollingReviewEnd) {
    struct Case {
        int16_t mode;
        int32_t result;
    } cases[] = {{2, 2350}, {4, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        write_file(dir.file("ROLLING.KVP"), "3\n");
        write_file(dir.file("CURRENT.INP"), "RUN\n");
        write_file(dir.file("QUILDERN.KVP"), "");  // the run description stays for every checkpoint
        HostCall h;
        h.mode = c.mode;
        EXPECT_EQ(h.call(), c.result);
        EXPECT_EQ(h.message(), row60("FINISHED   3 ROLLING HORIZONS REVIEW SUMMAPE.CSV"));
        EXPECT_TRUE(fs::exists(dir.file("MONDAY.060")));
        EXPECT_FALSE(fs::exists(dir.file("MONDAY.080")));
        for (const char* saved : {"ROLL0001.PRO", "ROLL0002.PRO", "ROLL0003.PRO"}) EXPECT_TRUE(fs::exists(dir.file(saved)));
        EXPECT_EQ(fs::exists(dir.file("ARRAY.API")), c.mode == 0);
        if (c.mode == 0) {
            EXPECT_EQ(read_file(dir.file("ARRAY.API")), read_file(dir.file("CURRENT.000")));
        }
    }
}

// Every call starts as a freshly loaded library would: two identical calls in one process,
// each in a fresh copy of the same working directory, leave identical arguments and files.
TEST_F(EntryTest, IdenticalCallsGiveIdenticalResults) {
    TempDir original;
    write_file(original.file("CURRENT.INP"), "RUN\n");
    std::string settings;
    for (int line = 1; line <= 45; ++line) settings += "settings line " + std::to_string(line) + "\n";
    write_file(original.file("ENGINE.GO"), settings);
    write_file(original.file("DETAILS.NEW"), "last report\n");
    write_file(original.file("SNOOP.KVP"), "");
    write_file(original.file("ROLLING.KVP"), "2\n");
    // The call fails at the end of its results step: the R-squared summary cannot be created.
    fs::create_directory(original.file("SUMMARY.RSQ"));
    write_file(original.file("SUMMARY.RSQ") + "/KEEP", "");
    struct Outcome {
        HostCall host;
        std::map<std::string, std::string> files;
    };
    std::vector<std::unique_ptr<Outcome>> outcomes;
    for (int run = 0; run < 2; ++run) {
        TempDir copy;
        fs::copy(original.path(), copy.path(), fs::copy_options::recursive);
        qbx::testing_hooks::set_call_directory(copy.path());
        auto o = std::make_unique<Outcome>();
        o->host.mode = 99;
        o->host.call();
        // Stamps of the clock are masked, though the clock is fixed as well; the stamps of the
        // data files hold times of the file system, so only that they are there counts.
        for (const std::string& f : files_in(copy.path()))
            o->files[f] = f == "FASTDAT.ENG" || f == "ARRAYAPI.ENG" ? "stamp" : mask_stamps(read_file(copy.file(f)));
        outcomes.push_back(std::move(o));
    }
    const HostCall& a = outcomes[0]->host;
    const HostCall& b = outcomes[1]->host;
    EXPECT_EQ(a.iresult, 2415);
    EXPECT_EQ(a.iresult, b.iresult);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.path, b.path);
    EXPECT_TRUE(std::equal(a.objectives, a.objectives + 3, b.objectives));
    EXPECT_TRUE(std::equal(a.dataprop, a.dataprop + 8, b.dataprop));
    EXPECT_TRUE(std::equal(a.modelp, a.modelp + 20, b.modelp));
    EXPECT_EQ(a.dataname, b.dataname);
    EXPECT_EQ(a.datatype, b.datatype);
    EXPECT_EQ(a.histdata, b.histdata);
    EXPECT_EQ(a.modlines, b.modlines);
    EXPECT_EQ(a.equlines, b.equlines);
    EXPECT_EQ(a.forecasts, b.forecasts);
    EXPECT_EQ(a.statistics, b.statistics);
    EXPECT_EQ(a.xinterv, b.xinterv);
    EXPECT_EQ(outcomes[0]->files, outcomes[1]->files);
    EXPECT_TRUE(outcomes[0]->files.count("SNOOPOUT.TXT"));
    EXPECT_TRUE(outcomes[0]->files.count("SESAME.TXT"));
}

// The working directory: the engine changes its own directory setting, never the process's.
// It is resolved before the call's first file step, so every file of the call (run log,
// checkpoints, the call start's deletions and copies) is in the directory of PATH; the host's
// directory is only read for "SPATH.TXT".
TEST_F(EntryTest, PathNamesTheWorkingDirectory) {
    struct Case {
        const char* name;
        std::string path;       // relative to the host directory when not absolute
        bool absolute;
        bool through_spath;
    } cases[] = {
        {"absolute", "work", true, false},
        {"absolute with trailing slash", "work/", true, false},
        {"absolute through a dot", "./work/.", true, false},
        {"relative to the host's directory", "work", false, false},
        {"given by SPATH.TXT", "work", true, true},
    };
    const fs::path process_dir = fs::current_path();
    // Files of earlier calls that the call start deletes or copies, in both directories.
    const std::vector<std::string> stale = {"ARRAY.API", "SUMMAPE.CSV", "LIMITVAL.KVP", "MONDAY.070",
                                            "DETAILS.NEW", "CURRENT.INP"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir host;
        const std::string target = host.file("work");
        fs::create_directory(target);
        for (const std::string& f : stale) {
            write_file(host.file(f), "host\n");
            write_file(target + "/" + f, "work\n");
        }
        write_file(target + "/QUILDERN.KVP", "");  // the run description stays for every checkpoint
        qbx::testing_hooks::set_call_directory(host.path());
        const std::string path = c.absolute ? host.path() + "/" + c.path : c.path;
        HostCall h;
        h.mode = 1;
        if (c.through_spath) {
            write_file(host.file("SPATH.TXT"), path + "\n");
        } else {
            h.set_path(path);
        }
        EXPECT_EQ(h.call(), 0);
        EXPECT_EQ(qbx::ICHG, 1);
        if (c.through_spath) {
            EXPECT_EQ(rtrim(h.path), path);  // SPATH.TXT replaces PATH
        }
        // The host's directory is as it was.
        std::set<std::string> in_host = files_in(host.path());
        in_host.erase("work");
        in_host.erase("SPATH.TXT");
        EXPECT_EQ(in_host, std::set<std::string>(stale.begin(), stale.end()));
        for (const std::string& f : stale) EXPECT_EQ(read_file(host.file(f)), "host\n") << f;
        // The call's files, and the effects of its start, are in the working directory.
        for (const char* f : {"QUORBEX.TXT", "KVP2SIP.KVP", "SESAME.TXT", "MONDAY.001", "MONDAY.021",
                              "MONDAY.050", "MONDAY.090", "DETAILS.OLD"})
            EXPECT_TRUE(fs::exists(target + "/" + f)) << f;
        for (const char* f : {"ARRAY.API", "SUMMAPE.CSV", "MONDAY.070"})
            EXPECT_FALSE(fs::exists(target + "/" + f)) << f;
        // The critical-value request: the current build's call start deletes it; the earlier
        // build keeps it and its first pass (mode 1) copies it to "LIMITVAL.XXX".
        for (const char* f : {"LIMITVAL.KVP", "LIMITVAL.XXX"})
            EXPECT_EQ(fs::exists(target + "/" + f), qbx::kEarlierBuild) << f;
        EXPECT_EQ(read_file(target + "/DETAILS.OLD"), "work\n");
        EXPECT_EQ(fs::current_path(), process_dir);
        EXPECT_EQ(qbx::io_workdir(), host.path());  // the engine is back in the host's directory
    }
}

// Input files the host made read-only are read as any other: the simulation count comes from
// "KVP2SIP.KVP", the checkpoints copy "CURRENT.INP".
TEST_F(EntryTest, ReadOnlyInputFilesAreRead) {
    qbx::testing::open_to_all(work.path());
    write_file(file("KVP2SIP.KVP"), "800\n1\n");
    write_file(file("CURRENT.INP"), "RUN\n");
    write_file(file("QUILDERN.KVP"), "");  // the run description stays for every checkpoint
    for (const char* f : {"KVP2SIP.KVP", "CURRENT.INP"})
        fs::permissions(file(f), fs::perms::owner_read | fs::perms::others_read);
    const auto body = [&] {
        HostCall h;
        h.histdata[4] = 110.0;  // not a straight line, whose perfect fit turns simulation off
        EXPECT_EQ(h.call(), 0);
        EXPECT_EQ(qbx::SIMSET.NSIM, 800);
        EXPECT_TRUE(qbx::SIMSET.simulated());
        for (const char* f : {"MONDAY.001", "MONDAY.050", "MONDAY.090"})
            EXPECT_EQ(read_file(file(f)), "RUN\n") << f;
    };
    EXPECT_TRUE(qbx::testing::run_unprivileged(body));
}

// The audit trail "SESAME.TXT" lives in the working directory, never the host's. Each call's
// first pass deletes the audit of earlier calls with their other work files, so after a call
// it holds the records of that call's later opens alone: from record 1, one per open, none
// blank and none left from before; two like calls leave the same trail.
TEST_F(EntryTest, OneAuditTrailPerWorkingDirectory) {
    TempDir target;
    const std::string record(84, 'x');
    write_file(file("SESAME.TXT"), [&] {
        std::string twenty;
        for (int i = 0; i < 20; ++i) twenty += record + "\n";
        return twenty;
    }());
    write_file(target.file("SESAME.TXT"), record + "\n" + record + "\n");
    // With a run description in both directories every checkpoint copy opens files.
    write_file(file("CURRENT.INP"), "RUN\n");
    write_file(target.file("CURRENT.INP"), "RUN\n");
    write_file(target.file("QUILDERN.KVP"), "");  // and it stays for the second call
    const std::string host_audit = read_file(file("SESAME.TXT"));
    std::vector<std::string> trails;
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        HostCall h;
        h.mode = 1;
        h.set_path(target.path());
        EXPECT_EQ(h.call(), 0);
        const std::vector<std::string> lines = file_lines(target.file("SESAME.TXT"));
        ASSERT_FALSE(lines.empty());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].size(), 84u) << i;
            EXPECT_NE(lines[i], record) << "a record of an earlier call: " << i + 1;
            EXPECT_NE(rtrim(lines[i]), "") << "blank record " << i + 1;
        }
        trails.push_back(read_file(target.file("SESAME.TXT")));
    }
    EXPECT_EQ(trails[0], trails[1]);
    EXPECT_EQ(read_file(file("SESAME.TXT")), host_audit);
}

// A PATH that names the host's own directory, or nothing, changes nothing.
TEST_F(EntryTest, PathOfTheSameDirectoryChangesNothing) {
    for (const std::string& path : {work.path(), work.path() + "/.", std::string(), std::string("\0junk", 5)}) {
        SCOPED_TRACE(path);
        HostCall h;
        h.mode = 1;
        h.set_path(path);
        EXPECT_EQ(h.call(), 0);
        EXPECT_EQ(qbx::ICHG, 0);
        EXPECT_TRUE(exists("KVP2SIP.KVP"));
    }
}

// A PATH the engine cannot enter ends the call with 2401 before any file is touched.
TEST_F(EntryTest, PathThatCannotBeEntered) {
    write_file(file("A_FILE"), "x\n");
    std::vector<std::string> paths = {work.file("missing"), work.file("missing/deeper"), work.file("A_FILE"),
                                      "relative/missing"};
    if (::geteuid() != 0) {  // permissions do not hold back the superuser
        fs::create_directory(file("locked"));
        fs::permissions(file("locked"), fs::perms::none);
        paths.push_back(file("locked"));
    }
    const fs::path process_dir = fs::current_path();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        TempDir host;
        qbx::testing_hooks::set_call_directory(host.path());
        write_file(host.file("CURRENT.INP"), "RUN\n");
        HostCall h;
        h.mode = 2;
        h.set_path(path);
        EXPECT_EQ(h.call(), 2401);
        EXPECT_EQ(h.message(), row60(" 2401 WORKING DIRECTORY IN PATH CANNOT BE ENTERED"));
        EXPECT_EQ(h.forecasts[0], -999.999);
        EXPECT_FALSE(fs::exists(work.file("missing")));
        EXPECT_EQ(files_in(host.path()), std::set<std::string>{"CURRENT.INP"});
        EXPECT_EQ(fs::current_path(), process_dir);
        EXPECT_EQ(qbx::io_workdir(), host.path());
    }
    if (::geteuid() != 0) fs::permissions(file("locked"), fs::perms::owner_all);
}

// Anything that escapes the engine comes back as a failed call: result 2402, units closed,
// the directory setting restored; the next call runs normally.
TEST_F(EntryTest, EscapingExceptionIsAFailedCall) {
    TempDir target;
    // SWISS runs in the results stage after modelling, when "SWISS.KVP" asks for it.
    for (const char* step : {"RECONB", "SWISS"}) {
        SCOPED_TRACE(step);
        qbx::testing_hooks::clear_injected_faults();
        qbx::testing_hooks::set_injected_throw(step, true);
        const bool end_of_pass = std::string(step) == "SWISS";
        if (end_of_pass) write_file(target.file("SWISS.KVP"), "");
        HostCall h;
        h.set_path(target.path());
        EXPECT_EQ(h.call(), 2402);
        EXPECT_EQ(h.message(), row60(" 2402 INTERNAL FAILURE OF THE ENGINE. CALL ABANDONED"));
        expect_presets(h);
        EXPECT_FALSE(qbx::io_connected(17));
        EXPECT_EQ(qbx::io_workdir(), work.path());
        if (end_of_pass) fs::remove(target.file("SWISS.KVP"));
    }
    qbx::testing_hooks::clear_injected_faults();
    HostCall h;
    h.set_path(target.path());
    EXPECT_EQ(h.call(), 0);
}

// Whether another holder could take the lock of directory DIR now (and gives it back).
bool lock_is_free(const std::string& dir) {
    const int fd = ::open((dir + "/QUORBEX.LCK").c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) ::close(fd);
    return free;
}

// Every file of a directory: its content and its modification time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> directory_state(const std::string& dir) {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> state;
    for (const std::string& name : files_in(dir))
        state[name] = {read_file(dir + "/" + name), fs::last_write_time(dir + "/" + name)};
    return state;
}

// One call at a time in a working directory. While another holder has the directory's lock
// (another process's call; here the test's own open of the lock file), a call ends at once
// with 2416 and its message, the outputs at their presets and every file of the directory as
// it was. Whatever exit a call takes (result 0, an error exit, an internal failure), it
// leaves the lock free for the next call.
TEST_F(EntryTest, OneCallAtATimeInAWorkingDirectory) {
    TempDir target;
    HostCall first;
    first.set_path(target.path());
    ASSERT_EQ(first.call(), 0);
    EXPECT_TRUE(lock_is_free(target.path()));

    const int fd = ::open(target.file("QUORBEX.LCK").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const auto before = directory_state(target.path());
    HostCall h;
    h.set_path(target.path());
    EXPECT_EQ(h.call(), 2416);
    EXPECT_EQ(h.message(), row60(" 2416 WORKING DIRECTORY IN USE BY ANOTHER CALL; NOTHING DONE"));
    expect_presets(h);
    EXPECT_EQ(directory_state(target.path()), before);
    ::close(fd);

    struct Exit {
        const char* what;
        int16_t mode;
        const char* thrower;  // a step made to throw, or none
        int16_t result;
    } exits[] = {{"result 0", 2, nullptr, 0}, {"an error exit", 7, nullptr, 2189}, {"an internal failure", 2, "RECONB", 2402}};
    for (const Exit& e : exits) {
        SCOPED_TRACE(e.what);
        qbx::testing_hooks::clear_injected_faults();
        if (e.thrower) qbx::testing_hooks::set_injected_throw(e.thrower, true);
        HostCall c;
        c.mode = e.mode;
        c.set_path(target.path());
        EXPECT_EQ(c.call(), e.result);
        EXPECT_TRUE(lock_is_free(target.path()));
    }
}

// Calls that overlap in one process, each on a directory of its own (from two threads): the
// engine's records and its file table serve one call at a time, so a call made while another
// runs ends at once with 2416, its outputs at their presets and its directory untouched, as a
// call that finds its directory's lock held does. The call that runs gives the result a lone
// call gives. First the second call starts while the first is seen running (its directory
// marks an unfinished call), then both start at once.
TEST_F(EntryTest, CallsThatOverlapInOneProcessAreRefused) {
    const auto problem = [](HostCall& h, const TempDir& d) {
        h.mode = 1;
        h.set_path(d.path());
    };
    TempDir alone;
    HostCall lone;
    problem(lone, alone);
    ASSERT_EQ(lone.call(), 0) << lone.message();
    // A call's result: the lone call's, or the refusal with nothing written.
    const auto lone_or_refused = [&](const HostCall& h, const TempDir& d) {
        if (h.iresult == 2416) {
            EXPECT_EQ(h.message(), row60(" 2416 WORKING DIRECTORY IN USE BY ANOTHER CALL; NOTHING DONE"));
            expect_presets(h);
            EXPECT_TRUE(files_in(d.path()).empty());
            return;
        }
        EXPECT_EQ(h.iresult, 0) << h.message();
        EXPECT_EQ(h.forecasts, lone.forecasts);
        EXPECT_EQ(h.statistics, lone.statistics);
    };
    for (bool at_once : {false, true}) {
        SCOPED_TRACE(at_once ? "both at once" : "the second while the first runs");
        TempDir a, b;
        HostCall first, second;
        problem(first, a);
        problem(second, b);
        std::atomic<bool> first_ended{false};
        std::atomic<bool> overlapped{false};  // the first had not ended when the second returned
        std::thread one([&] {
            first.call();
            first_ended = true;
        });
        if (!at_once)
            while (!first_ended && !fs::exists(a.file("QUORBEX.RUN"))) std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::thread two([&] {
            second.call();
            overlapped = !first_ended.load();
        });
        one.join();
        two.join();
        lone_or_refused(first, a);
        lone_or_refused(second, b);
        EXPECT_TRUE(first.iresult == 0 || second.iresult == 0);
        // The second call began while the first one ran and returned before it ended: it was
        // refused.
        if (!at_once && overlapped) { EXPECT_EQ(second.iresult, 2416); }
    }
}

// A child forked while a call runs in another thread of its parent holds that call halfway
// (its records and the engine's kept work areas as the fork found them), so every call of the
// child is refused with 2416 and touches no file, never run from that state to another model
// than a lone call's; the parent's call ends as a lone call does, and the parent's next call
// on its directory is not refused while the child, which inherited the call's lock
// descriptor, still lives.
TEST_F(EntryTest, AChildForkedDuringACallIsRefused) {
    const auto problem = [](HostCall& h, const TempDir& d) {
        h.mode = 1;
        h.set_path(d.path());
    };
    TempDir parent_dir, child_dir;
    HostCall first;
    problem(first, parent_dir);
    std::atomic<bool> first_ended{false};
    std::thread one([&] {
        first.call();
        first_ended = true;
    });
    while (!first_ended && !fs::exists(parent_dir.file("QUORBEX.RUN")))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    int results[2], release[2];
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(results[0]);
        ::close(release[1]);
        int16_t codes[2];
        for (int16_t& code : codes) {
            HostCall h;
            problem(h, child_dir);
            code = h.call();
        }
        [[maybe_unused]] const ssize_t w = ::write(results[1], codes, sizeof codes);
        char c;
        while (::read(release[0], &c, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(results[1]);
    ::close(release[0]);
    // A child of a process with several threads may only call async-signal-safe functions
    // until it execs; the sanitizers' runtime of the test build can hold one of its own locks
    // at the fork and then never return in the child. Such a child says nothing of the engine:
    // it is ended and the test skipped, rather than waited for.
    pollfd answer{results[0], POLLIN, 0};
    if (::poll(&answer, 1, 60000) != 1) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        one.join();
        ::close(release[1]);
        ::close(results[0]);
        GTEST_SKIP() << "the forked child did not answer within 60 s (a runtime lock held at the fork)";
    }
    int16_t codes[2] = {-1, -1};
    EXPECT_EQ(::read(results[0], codes, sizeof codes), static_cast<ssize_t>(sizeof codes));
    EXPECT_EQ(codes[0], 2416);
    EXPECT_EQ(codes[1], 2416);
    EXPECT_TRUE(fs::is_empty(child_dir.path())) << "a refused call touches no file";
    one.join();
    EXPECT_EQ(first.iresult, 0) << first.message();
    HostCall again;
    problem(again, parent_dir);
    EXPECT_EQ(again.call(), 0) << again.message();
    EXPECT_EQ(again.forecasts, first.forecasts);
    ::close(release[1]);
    ::close(results[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A file the call must write and cannot ends the call with 2415 and a message that names the
// first such file, never with result 0 and results that are not this call's, nor with the
// code of a later step that read the unwritten file back (a data file read back empty after
// a full disk). The outputs stay at their presets and the host's inputs come back as they
// went in. A link in a file's place is not written through (its target is never made) and
// stays a link; a directory in a file's place, empty or not, stays a directory; a forecast
// file that refuses writing keeps another call's forecasts, which are not read back as this
// call's. The call runs as a user whom file permissions hold back.
TEST_F(EntryTest, FilesThatCannotBeWrittenEndTheCall) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> prepare;
        rlim_t file_limit;       // bytes a file may grow to (a full disk), 0 for no limit
        const char* named;       // the file the message names, or null when any may be first
        const char* kept = nullptr;  // a link or directory in a file's place that must stay
        bool needs_superuser = false;
        std::vector<std::string> links = {};  // names given links to `outside`, which must stay
        const char* unchanged = nullptr;  // a file of the host that must keep its bytes
    };
    const std::string outside = work.path() + "-outside";
    const std::string stale = " STALE\n        1               555555.000               555555.000               555555.000\n";
    const auto directory = [](const char* name, bool empty) {
        return [=](const TempDir& d) {
            fs::create_directory(d.file(name));
            if (!empty) write_file(d.file(name) + "/KEEP", "");
        };
    };
    const auto nothing = [](const TempDir&) {};
    const Case cases[] = {
        {"a link in place of the run log",
         [&](const TempDir& d) { fs::create_symlink(outside, d.file("QUORBEX.TXT")); }, 0, "QUORBEX.TXT", "QUORBEX.TXT"},
        {"a link in place of the series' forecast table",
         [&](const TempDir& d) { fs::create_symlink(outside, d.file("SALES.CSV")); }, 0, "SALES.CSV", "SALES.CSV"},
        {"a directory in place of the call history", directory("MEM.TXT", true), 0, "MEM.TXT", "MEM.TXT"},
        {"a directory in place of the forecast file", directory("QB50PRO.123", false), 0, "QB50PRO.123", "QB50PRO.123"},
        {"an empty directory in place of the forecast file", directory("QB50PRO.123", true), 0, "QB50PRO.123",
         "QB50PRO.123"},
        {"a directory in place of the data file", directory("FAST.DAT", false), 0, "FAST.DAT", "FAST.DAT"},
        {"a directory in place of the equation", directory("EQUATION.TXT", false), 0, "EQUATION.TXT", "EQUATION.TXT"},
        {"a directory in place of the fitted values", directory("FITTED.CSV", false), 0, "FITTED.CSV", "FITTED.CSV"},
        // Files the call writes anew (a link in their place was once removed and replaced).
        {"links in place of the files written anew", nothing, 0, nullptr, nullptr, false,
         {"QB50PRO.123", "FITTED.CSV", "EQUATION.TXT", "DETAILS.HTM", "FAST.DAT"}},
        // A file the host made read-only is neither deleted nor written (also by the superuser).
        {"a read-only equation file",
         [&](const TempDir& d) {
             write_file(d.file("EQUATION.TXT"), stale);
             fs::permissions(d.file("EQUATION.TXT"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         0, "EQUATION.TXT", nullptr, false, {}, "EQUATION.TXT"},
        // A file of another owner in a directory whose sticky bit keeps it from being deleted.
        {"a forecast file that refuses writing",
         [&](const TempDir& d) {
             write_file(d.file("QB50PRO.123"), stale);
             fs::permissions(d.path(), fs::perms::all | fs::perms::sticky_bit);
         },
         0, "QB50PRO.123", nullptr, true},
        // The earlier call's files stay writable; the files this call adds cannot be made.
        {"a working directory closed after an earlier call",
         [](const TempDir& d) {
             EXPECT_TRUE(qbx::testing::run_unprivileged([&] {
                 HostCall earlier;
                 earlier.set_path(d.path());
                 EXPECT_EQ(earlier.call(), 0);
             }));
             fs::permissions(d.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
         },
         0, nullptr},
        {"a disk full at once", nothing, 1, nullptr},
        {"a disk full after a few records", nothing, 60, nullptr},
        {"a disk full in the run", nothing, 3000, nullptr},
    };
    qbx::testing::open_to_all(work.path());
    const HostCall as_passed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_superuser && ::geteuid() != 0) continue;
        TempDir target;
        qbx::testing::open_to_all(target.path());
        c.prepare(target);
        for (const std::string& name : c.links) fs::create_symlink(outside, target.file(name));
        const auto body = [&] {
            HostCall h;
            h.mode = 99;  // the call rewrites it to 4
            h.set_path(target.path());
            EXPECT_EQ(h.call(), 2415);
            const std::string prefix = " 2415 FILE NOT WRITTEN: ";
            if (c.named)
                EXPECT_EQ(h.message(), row60(prefix + c.named));
            else
                EXPECT_EQ(h.message().substr(0, prefix.size()), prefix) << h.message();
            expect_presets(h);
            EXPECT_EQ(h.mode, 99);
            EXPECT_EQ(h.path.substr(0, target.path().size()), target.path());
            EXPECT_TRUE(std::equal(std::begin(h.dataprop), std::end(h.dataprop), std::begin(as_passed.dataprop)));
            EXPECT_TRUE(std::equal(std::begin(h.objectives), std::end(h.objectives), std::begin(as_passed.objectives)));
            EXPECT_EQ(h.dataname, as_passed.dataname);
            EXPECT_EQ(h.datatype, as_passed.datatype);
            EXPECT_EQ(h.histdata, as_passed.histdata);
        };
        EXPECT_TRUE(c.file_limit > 0 ? qbx::testing::with_file_size_limit(c.file_limit, body)
                                     : qbx::testing::run_unprivileged(body));
        EXPECT_FALSE(fs::exists(outside));
        if (c.needs_superuser) {
            EXPECT_EQ(read_file(target.file("QB50PRO.123")), stale);
        }
        if (c.kept) {
            const fs::file_status st = fs::symlink_status(target.file(c.kept));
            EXPECT_TRUE(fs::is_symlink(st) || fs::is_directory(st));
        }
        for (const std::string& name : c.links) EXPECT_TRUE(fs::is_symlink(target.file(name))) << name;
        if (c.unchanged) { EXPECT_EQ(read_file(target.file(c.unchanged)), stale); }
        fs::permissions(target.path(), fs::perms::owner_all);
    }
}

}  // namespace
