// What a call leaves of the host's files and of an earlier call's results: the host's data
// file through every road that writes or deletes the data file, refusals of the data file
// found before anything is touched, a refused settings file, inputs named as the engine's
// tables, files cut by a full disk, a call killed after it wrote its own data file or after
// any write of the kept data file's road, and the counts and directories refused up front.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "input/series_names.h"
#include "quorbex.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::TempDir;
using qbx::testing::write_file;

// A data file in the engine's layout: the header, the types, the names, one value a line.
std::string data_file(int nob, int periodicity, int year, int period, const std::string& name,
                      const std::vector<double>& values) {
    char header[64];
    std::snprintf(header, sizeof header, "%10d%10d%10d%10d%10d\n", nob, 1, periodicity, year, period);
    std::string text = std::string(header) + "0\n" + name + "\n";
    for (double v : values) {
        char line[32];
        std::snprintf(line, sizeof line, "%.1f\n", v);
        text += line;
    }
    return text;
}

std::vector<double> airline(int n) {
    std::vector<double> y = qbx::testing::read_airline();
    y.resize(static_cast<std::size_t>(n));
    return y;
}

// Every regular file of a directory with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().filename().string()] = read_file(e.path().string());
    return files;
}

class HostFilesKept : public qbx::testing::CallTest {
protected:
    // A call that reads its data from the host's "FAST.DAT".
    static HostCall from_data_file(int16_t mode = 1) {
        HostCall h;
        h.mode = mode;
        h.dataprop[0] = 0;
        h.dataprop[4] = 0;
        return h;
    }
};

// The host's quarterly data file through the roads that delete or write the data file: the
// hold-out comparison, which deletes it and never writes it back, and the calendar's inputs
// (the trend and the quarter dummies) written into it, also with the results suppressed.
// The host's file comes back byte for byte, the data set as modelled stands in "FASTDAT.RUN"
// when the call wrote one, and the next call models the host's 60 values again. Then a disk that fills 48 bytes short of the
// host's file of 144 monthly values while a call reads it: the call fails, and the host's
// file is whole for the next call.
TEST_F(HostFilesKept, TheHostsDataFileComesBackByteForByte) {
    const std::string quarterly = data_file(60, 4, 1990, 1, "SALES", airline(60));
    const struct {
        const char* road;
        std::vector<std::pair<const char*, const char*>> switches;
    } roads[] = {
        {"the hold-out comparison", {{"MINUS.KVP", "   2\n"}, {"NOSIM.KVP", ""}}},
        {"the calendar's inputs in the data file", {}},
        {"the calendar's inputs, results suppressed", {{"TWEXO.KVP", ""}}},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        TempDir d;
        qbx::testing_hooks::set_call_directory(d.path());
        write_file(d.file("FAST.DAT"), quarterly);
        for (const auto& [name, text] : r.switches) write_file(d.file(name), text);
        const bool suppressed = !r.switches.empty() && r.switches.front().first == std::string("TWEXO.KVP");
        for (int call = 1; call <= 2; ++call) {
            HostCall h = from_data_file();
            EXPECT_EQ(h.call(), 0) << h.message();
            if (!suppressed) { EXPECT_EQ(h.modelp[4], 60); }  // no model lines under TWEXO.KVP
            EXPECT_EQ(read_file(d.file("FAST.DAT")), quarterly);
            EXPECT_FALSE(fs::exists(d.file("FASTDAT.KEP")));
            EXPECT_FALSE(fs::exists(d.file("FASTDAT.ENG")));
            // The data set as modelled, with the calendar's inputs, whether or not the
            // results are suppressed.
            if (r.switches.empty() || suppressed) {
                EXPECT_TRUE(fs::exists(d.file("FASTDAT.RUN"))) << call;
            }
        }
    }
    TempDir d;
    qbx::testing_hooks::set_call_directory(d.path());
    const std::string monthly = data_file(144, 12, 1949, 1, "SALES", airline(144));
    write_file(d.file("FAST.DAT"), monthly);
    EXPECT_TRUE(qbx::testing::with_file_size_limit(static_cast<rlim_t>(monthly.size() - 48), [&] {
        HostCall h = from_data_file();
        EXPECT_EQ(h.call(), 2415) << h.message();
    }));
    EXPECT_EQ(read_file(d.file("FAST.DAT")), monthly);
    EXPECT_TRUE(fs::exists(d.file("QUORBEX.RUN")));  // what the failed call left is no result
    HostCall next = from_data_file();
    next.objectives[0] = 0;
    EXPECT_EQ(next.call(), 0) << next.message();
    EXPECT_EQ(next.modelp[4], 144);
    EXPECT_EQ(read_file(d.file("FAST.DAT")), monthly);
    EXPECT_FALSE(fs::exists(d.file("QUORBEX.RUN")));
    qbx::testing_hooks::set_call_directory(work.path());
}

// A call killed just after it wrote its own data file in place of the host's, which it had
// kept aside: after the leading zeros were left out of the series, and after an intermittent
// series was converted to its events. The file it leaves carries the engine's stamp, so the
// next call puts the host's file back, models it, and leaves it byte for byte; nothing of the
// host's is moved aside as an older file.
TEST_F(HostFilesKept, ACallKilledAfterWritingTheDataFileLeavesTheHostsFileToTheNext) {
    std::vector<double> zeros(3, 0.0);
    for (double v : airline(20)) zeros.push_back(v);
    const struct {
        const char* step;  // the step that writes the data file, killed just after
        std::string file;
    } roads[] = {
        {"DROPA-FILE", data_file(23, 1, 1990, 1, "SALES", zeros)},
        {"SPARSE-FILE", data_file(12, 1, 2000, 1, "DEMAND", {1, 0, 6, 0, 0, 3, 0, 9, 0, 0, 0, 4})},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.step);
        TempDir d;
        qbx::testing_hooks::set_call_directory(d.path());
        write_file(d.file("FAST.DAT"), r.file);
        const pid_t pid = ::fork();
        if (pid == 0) {
            qbx::testing_hooks::set_injected_kill(r.step, true);
            HostCall killed = from_data_file();
            killed.call();
            ::_exit(0);  // not killed: the step wrote no data file
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 137) << "the call was not killed at its data file";
        ASSERT_TRUE(fs::exists(d.file("FASTDAT.KEP")));
        HostCall next = from_data_file();
        EXPECT_EQ(next.call(), 0) << next.message();
        EXPECT_EQ(read_file(d.file("FAST.DAT")), r.file);
        EXPECT_FALSE(fs::exists(d.file("FASTDAT.KEP")));
        EXPECT_FALSE(fs::exists(d.file("FASTDAT.K01")));
        EXPECT_NE(read_file(d.file("QUORBEX.TXT")).find("IN FASTDAT.KEP: PUT BACK"), std::string::npos);
    }
    qbx::testing_hooks::set_call_directory(work.path());
}

// A call stopped after each write of the road of the host's kept data file in turn: the keep,
// every write of the engine's data file in its place (on either side of the rename that puts
// it there) and each step of the put back. The roads: the leading zeros left out of the
// series, the calendar's inputs written into a quarterly file, and the hold-out comparison.
// After every stop the directory marks an unfinished call ("QUORBEX.RUN"). The next call puts
// the host's file back, models the host's data (the forecasts of a call on a fresh directory),
// leaves "FAST.DAT" byte for byte, moves nothing aside as an older file of the host's, and
// clears the mark.
TEST_F(HostFilesKept, ACallStoppedAfterAnyWriteOfTheDataFileLeavesTheHostsFileToTheNext) {
    std::vector<double> zeros(3, 0.0);
    for (double v : airline(20)) zeros.push_back(v);
    const struct {
        const char* road;
        std::string file;
        std::vector<std::pair<const char*, const char*>> switches;
        bool writes;  // the call writes a data file of its own in place of the host's
    } roads[] = {
        {"leading zeros", data_file(23, 1, 1990, 1, "SALES", zeros), {}, true},
        {"the calendar's inputs", data_file(24, 4, 1990, 1, "SALES", airline(24)), {}, true},
        {"the hold-out comparison", data_file(24, 4, 1990, 1, "SALES", airline(24)), {{"MINUS.KVP", "   2\n"}}, false},
    };
    const auto lay = [](const TempDir& d, const auto& road) {
        qbx::testing::write_first_forecast_profile(d.path(), "STOPPED CALLS", false);
        write_file(d.file("FAST.DAT"), road.file);
        for (const auto& [name, text] : road.switches) write_file(d.file(name), text);
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        TempDir fresh;
        qbx::testing_hooks::set_call_directory(fresh.path());
        lay(fresh, r);
        HostCall lone = from_data_file();
        ASSERT_EQ(lone.call(), 0) << lone.message();
        ASSERT_EQ(fs::exists(fresh.file("FASTDAT.RUN")), r.writes);
        int stops = 0;
        for (int stop = 1;; ++stop) {
            SCOPED_TRACE(stop);
            TempDir d;
            qbx::testing_hooks::set_call_directory(d.path());
            lay(d, r);
            const pid_t pid = ::fork();
            if (pid == 0) {
                qbx::testing_hooks::set_injected_kill_at("DATA-FILE-WRITE", stop);
                HostCall stopped = from_data_file();
                stopped.call();
                ::_exit(0);  // the road has fewer writes than that
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 0) break;
            ASSERT_EQ(WEXITSTATUS(status), 137);
            ++stops;
            EXPECT_TRUE(fs::exists(d.file("QUORBEX.RUN")));
            HostCall next = from_data_file();
            EXPECT_EQ(next.call(), 0) << next.message();
            EXPECT_EQ(read_file(d.file("FAST.DAT")), r.file);
            EXPECT_EQ(next.modelp[0], lone.modelp[0]);
            EXPECT_EQ(next.forecasts, lone.forecasts);
            EXPECT_FALSE(fs::exists(d.file("FASTDAT.KEP")));
            EXPECT_FALSE(fs::exists(d.file("FASTDAT.K01")));
            EXPECT_FALSE(fs::exists(d.file("QUORBEX.RUN")));
        }
        // The keep and the two steps of the put back; each write of the engine's data file
        // adds a stop on either side of its rename.
        EXPECT_GE(stops, r.writes ? 5 : 3);
    }
    qbx::testing_hooks::set_call_directory(work.path());
}

// An earlier call's results, then a data file the reader refuses: a calendar the header gives
// out of range, a file cut short (whole lines missing, or cut inside a number, one series),
// a daily output dated in a year the daily calendars lack. The call ends with the reader's
// code before anything is touched: every file of the directory keeps its bytes and none is
// added. A call whose series leaves two observations after its leading zeros fails with 2425
// and leaves no forecast table.
TEST_F(HostFilesKept, DataFileRefusalsLeaveAnEarlierRunAsItWas) {
    const std::vector<double> y = airline(144);
    const std::string whole = data_file(144, 12, 1949, 1, "SALES", y);
    std::string lines104;
    {
        std::size_t at = 0;
        for (int n = 0; n < 104; ++n) at = whole.find('\n', at) + 1;
        lines104 = whole.substr(0, at);
    }
    const struct {
        const char* what;
        std::string file;
        int code;
        const char* message;
    } cases[] = {
        {"periodicity 250", data_file(24, 250, 2020, 1, "SALES", airline(24)), 1007,
         " 1007 FAST.DAT HEADER PERIODICITY 250 NOT IN 1..200"},
        {"first year 0", data_file(24, 12, 0, 1, "SALES", airline(24)), 1008, " 1008 FAST.DAT HEADER FIRST YEAR 0 BELOW 1"},
        {"first period 7 of 4", data_file(24, 4, 2020, 7, "SALES", airline(24)), 1009,
         " 1009 FAST.DAT HEADER FIRST PERIOD 7 NOT IN 0..4"},
        {"one series, 104 lines of 147", lines104, 1015, nullptr},
        {"one series, cut inside the 137th value (472)", whole.substr(0, whole.find("\n472.0\n") + 2), 1015, nullptr},
        {"daily, named in 2035", data_file(60, 7, 2035, 1, "__010135SALES", airline(60)), 2355, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        qbx::testing_hooks::set_call_directory(d.path());
        HostCall earlier = qbx::testing::monthly_host(y);
        earlier.mode = 1;
        ASSERT_EQ(earlier.call(), 0) << earlier.message();
        write_file(d.file("FAST.DAT"), c.file);
        const auto before = snapshot(d.path());
        HostCall h = from_data_file();
        EXPECT_EQ(h.call(), c.code) << h.message();
        if (c.message) { EXPECT_EQ(h.message().substr(0, std::string(c.message).size()), c.message); }
        EXPECT_TRUE(snapshot(d.path()) == before);
    }
    TempDir d;
    qbx::testing_hooks::set_call_directory(d.path());
    std::vector<double> zeros(24, 0.0);
    zeros[22] = 5.0;
    zeros[23] = 6.0;
    HostCall h = qbx::testing::monthly_host(zeros);
    h.mode = 1;
    EXPECT_EQ(h.call(), 2425) << h.message();
    EXPECT_FALSE(fs::exists(d.file("SALES.CSV")));
    EXPECT_FALSE(fs::exists(d.file("QB50PRO.123")));
    qbx::testing_hooks::set_call_directory(work.path());
}

// A settings file with one value the reader refuses, given as "ENGINE.GO" in run mode 1: the
// call fails with the reader's code and leaves no "ENGINE.KVP", so that once the host has
// taken "ENGINE.GO" away the next call runs.
TEST_F(HostFilesKept, ARefusedSettingsFileDoesNotOutliveTheCall) {
    for (const auto& [line, value, code] : {std::tuple<int, const char*, int>{16, "  ab", 2026}}) {
        SCOPED_TRACE(line);
        const std::string go = qbx::testing::settings_file("  90", {{line, value}});
        write_file(work.file("ENGINE.GO"), go);
        HostCall h;
        h.mode = 1;
        EXPECT_EQ(h.call(), code) << h.message();
        EXPECT_FALSE(exists("ENGINE.KVP"));
        EXPECT_EQ(read_file(work.file("ENGINE.GO")), go);
        std::remove(work.file("ENGINE.GO").c_str());
        HostCall next;
        next.mode = 1;
        EXPECT_EQ(next.call(), 0) << next.message();
    }
}

// The settings file "ENGINE.KVP" (forecast confidence 90) is a request of one call: every call
// that took the working directory removes it, whichever way it ends: a stored model refused
// (an input the engine cannot make, a file that is no model), data refused in the set-up, the
// intermittent-demand road's early end, and the normal end. The refusals and the early end
// once left it, and the next call without settings forecast with its 90 % limits where a
// fresh directory gives 95 %. A call refused before it takes the directory (a run mode out of
// range) touches no file and leaves it.
TEST_F(HostFilesKept, TheSettingsFileGoesWithEveryCallThatTookTheDirectory) {
    std::string month_effect_model =
        "SALES                 1949    1   12    2\n     1\n  0.2800D+03\n  0.1000D+01  0.0000D+00\n"
        "     0     0     0     0\nMONTH_EFF03\n  0.1000D+01  0.0000D+00\n     0     0     1     0\n"
        "     1\n     0\n  5.0000D+00\n";
    std::vector<double> zeros(24, 0.0);
    zeros[22] = 5.0;
    zeros[23] = 6.0;
    const std::vector<double> demands = {5, 0, 0, 6, 0, 2, 4, 0, 0, 0, 8, 0, 0, 6};
    const struct {
        const char* road;
        std::vector<double> y;
        int16_t periodicity, mode;
        std::vector<std::pair<const char*, std::string>> files;
        int16_t result;
        bool kept = false;
    } roads[] = {
        {"stored model with an input it cannot make", airline(48), 12, 1,
         {{"SALES.MOD", month_effect_model}, {"USEMOD.KVP", ""}}, 2458},
        {"stored model that is no model", airline(48), 12, 1, {{"SALES.MOD", "SALES\n"}, {"USEMOD.KVP", ""}}, 2190},
        {"data refused in the set-up", zeros, 12, 1, {}, 2425},
        {"intermittent demand", demands, 1, 1, {}, 0},
        {"normal end", airline(48), 12, 2, {}, 0},
        {"run mode out of range", airline(48), 12, 7, {}, 2189, true},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        TempDir d;
        qbx::testing_hooks::set_call_directory(d.path());
        write_file(d.file("ENGINE.KVP"), qbx::testing::settings_file("  90"));
        for (const auto& [name, text] : r.files) write_file(d.file(name), text);
        HostCall h = qbx::testing::monthly_host(r.y);
        h.mode = r.mode;
        h.dataprop[1] = r.periodicity;
        h.dataprop[7] = 3;
        EXPECT_EQ(h.call(), r.result) << h.message();
        EXPECT_EQ(fs::exists(d.file("ENGINE.KVP")), r.kept);
        if (r.result != 2458) continue;
        // The next call, without the switch and the model: the engine's own 95 % limits.
        fs::remove(d.file("USEMOD.KVP"));
        fs::remove(d.file("SALES.MOD"));
        HostCall next = qbx::testing::monthly_host(airline(48));
        next.mode = 1;
        EXPECT_EQ(next.call(), 0) << next.message();
        EXPECT_EQ(next.statistics[7], 95.0);
    }
    qbx::testing_hooks::set_call_directory(work.path());
}

// An input of type 0 named as one of the engine's tables would have its own forecast table
// written over that table (or lose it to the table): refused as such an output is, before
// any file is touched when the names come from the arrays, in the set-up when they come from
// the data file.
TEST_F(HostFilesKept, AnInputNamedAsAnEngineTableIsRefused) {
    for (const char* name : {"EARLYSIG", "SUMMAPE", "FITTED", "LEVELRPT"}) {
        SCOPED_TRACE(name);
        HostCall h = qbx::testing::monthly_host(airline(48));
        h.mode = 1;
        h.dataprop[0] = 2;
        h.set_name(1, name);
        h.set_name(2, "SALES");
        for (int t = 0; t < 48; ++t) h.histdata[48 + t] = h.histdata[t] * 2.0 + t;
        EXPECT_EQ(h.call(), 2434) << h.message();
        EXPECT_EQ(h.message().substr(0, 40), (" 2434 DATANAME(1) " + std::string(name) + " NAMES AN ENGINE TABLE").substr(0, 40));
        EXPECT_TRUE(fs::is_empty(work.path()));
    }
    char header[64];
    std::snprintf(header, sizeof header, "%10d%10d%10d%10d%10d\n", 36, 2, 12, 2020, 1);
    std::string file = std::string(header) + "00\nEARLYSIG\nSALES\n";
    for (int k = 0; k < 2; ++k)
        for (double v : airline(36)) file += std::to_string(v * (k + 1)) + "\n";
    write_file(work.file("FAST.DAT"), file);
    HostCall h;
    h.mode = 1;
    h.dataprop[0] = 0;
    h.dataprop[4] = 0;
    EXPECT_EQ(h.call(), 2434) << h.message();
    EXPECT_FALSE(exists("EARLYSIG.CSV"));
}

// An output whose own files would take the name of a file the engine keeps: "MEM" (the call
// history "MEM.TXT", which the series' clean-up of "<name>.TXT" deleted), "QUORBEX" (the run
// log), "PARAMIN" (the argument echo), "ZANTHORP" ("ZANTHORP.000", kept across calls, and the
// series' "<name>.000"), "QBEXLITE" (the lite model's work files, which the series' copies
// "<name>.QBL" ... would be) and "ROLL0002" (a rolling review's files of its second origin).
// Refused with 2434 before any file is touched when the names come from the arrays, in the
// set-up when they come from the data file: an earlier call's history is there afterwards, as
// it was plus the refused call's record. Names next to them ("MEMO", "ROLL002", "TIME", whose
// "TIME.TXT" the engine only ever deletes as an old work file) are series names like any.
TEST_F(HostFilesKept, AnOutputWhoseFilesWouldTakeAnEngineFilesNameIsRefused) {
    for (const char* name : {"MEM", "QUORBEX", "PARAMIN", "ZANTHORP", "QBEXLITE", "ROLL0002"}) {
        SCOPED_TRACE(name);
        HostCall h = qbx::testing::monthly_host(airline(48));
        h.mode = 1;
        h.set_name(1, name);
        EXPECT_EQ(h.call(), 2434) << h.message();
        std::string message = " 2434 DATANAME(1) " + std::string(name) + " NAMES AN ENGINE FILE";
        message.resize(60, ' ');
        EXPECT_EQ(h.message(), message);
        EXPECT_TRUE(fs::is_empty(work.path()));
    }
    for (const char* name : {"MEMO", "ROLL002", "TIME", "TEMPO"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(qbx::names_an_engine_file(name));
    }
    // From the data file, also under the MUTE switch, whose deletions by the series' name
    // would meet the history at the refused call's exit: the history of an earlier call is
    // kept, with the refused call's record after it.
    for (bool mute : {false, true}) {
        SCOPED_TRACE(mute ? "MUTE" : "plain");
        for (const auto& e : fs::directory_iterator(work.path())) fs::remove_all(e.path());
        if (mute) write_file(work.file("MUTE.KVP"), "");
        write_file(work.file("MEM.TXT"), "           1       36000\n");
        write_file(work.file("FAST.DAT"), data_file(48, 12, 2020, 1, "MEM", airline(48)));
        HostCall h = from_data_file();
        EXPECT_EQ(h.call(), 2434) << h.message();
        EXPECT_EQ(h.message().substr(0, 30), " 2434 MEM NAMES AN ENGINE FILE");
        ASSERT_TRUE(exists("MEM.TXT"));
        const std::string history = read_file(work.file("MEM.TXT"));
        EXPECT_EQ(history.substr(0, history.find('\n')), " 1 36000");
        EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 2) << history;
        EXPECT_TRUE(exists("QUORBEX.TXT"));
    }
}

// A disk that fills at 150 KiB while a call writes its results: the call ends with 2415, and
// no file it leaves stops at the limit as if it were complete.
TEST_F(HostFilesKept, FilesCutByAFullDiskAreNotLeft) {
    constexpr rlim_t kLimit = 150 * 1024;
    EXPECT_TRUE(qbx::testing::with_file_size_limit(kLimit, [&] {
        HostCall h = qbx::testing::monthly_host();
        h.mode = 1;
        EXPECT_EQ(h.call(), 2415) << h.message();
    }));
    for (const auto& e : fs::directory_iterator(work.path()))
        if (e.is_regular_file()) { EXPECT_LT(e.file_size(), kLimit) << e.path().filename(); }
}

// Refused before any file step: a negative count of model lines with method code 99, and the
// system's device directory as the working directory.
TEST_F(HostFilesKept, CountsAndDirectoriesRefusedUpFront) {
    HostCall lines;
    lines.mode = 1;
    lines.objectives[0] = 99;
    lines.modelp[1] = -1;
    EXPECT_EQ(lines.call(), 2404) << lines.message();
    EXPECT_TRUE(fs::is_empty(work.path()));
    HostCall dev;
    dev.mode = 1;
    dev.set_path("/dev");
    EXPECT_EQ(dev.call(), 2401);
    EXPECT_EQ(dev.message().substr(0, 41), " 2401 PATH NAMES THE DEVICE DIRECTORY /de");
}

}  // namespace
