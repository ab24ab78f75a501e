// The command-line host program quorbex-run, run as a subprocess the way a user runs it: its
// command line, its checks of the CSV data before the engine is called, and the result it
// reports after a call.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace {

using qbx::testing::TempDir;
using qbx::testing::write_file;

const std::string kProgram = QBX_RUN_PROGRAM;
const std::string kAirline = QBX_SOURCE_DIR "/examples/airline.csv";

struct Outcome {
    bool exited = false;   // false: killed by a signal
    int status = -1;
    std::string output;    // stdout and stderr together
};

Outcome run_program(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) ADD_FAILURE() << "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);

    std::vector<std::string> all{kProgram};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    Outcome out;
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (rc != 0) {
        ::close(pipe_fds[0]);
        ADD_FAILURE() << "cannot start " << kProgram;
        return out;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.output.append(buffer, n);
    ::close(pipe_fds[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    out.exited = WIFEXITED(wstatus);
    out.status = out.exited ? WEXITSTATUS(wstatus) : -1;
    return out;
}

// A clean refusal: a normal exit with status 2, no sanitizer report, the expected text.
void expect_refused(const Outcome& out, const std::string& message) {
    EXPECT_TRUE(out.exited) << out.output;
    EXPECT_EQ(out.status, 2) << out.output;
    EXPECT_NE(out.output.find(message), std::string::npos) << "expected \"" << message << "\" in:\n" << out.output;
    EXPECT_EQ(out.output.find("Sanitizer"), std::string::npos) << out.output;
    EXPECT_EQ(out.output.find("runtime error"), std::string::npos) << out.output;
}

bool is_empty_dir(const std::string& dir) { return std::filesystem::is_empty(dir); }

// The text after `label` on the first line that starts with it, or nullopt.
std::optional<std::string> line_after(const std::string& output, const std::string& label) {
    for (std::size_t at = 0; at < output.size();) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        if (output.compare(at, label.size(), label) == 0) return output.substr(at + label.size(), end - at - label.size());
        at = end + 1;
    }
    return std::nullopt;
}

// The code of the "result N" line, or -1 when there is none.
int result_code(const std::string& output) {
    const auto text = line_after(output, "result ");
    if (!text || text->empty() || text->find_first_not_of("-0123456789") != std::string::npos) return -1;
    return std::stoi(*text);
}

std::string repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

TEST(QuorbexRun, HelpExplainsTheCommandAndExitsZero) {
    for (const char* flag : {"--help", "-h"}) {
        const Outcome out = run_program({flag});
        EXPECT_TRUE(out.exited);
        EXPECT_EQ(out.status, 0) << out.output;
        for (const char* text : {"usage: quorbex-run [options] WORKDIR [DATA.csv]", "FAST.DAT", "--mode N",
                                 "--method N", "--forecasts N", "--periodicity N", "--start YEAR:PERIOD",
                                 "Exit status"})
            EXPECT_NE(out.output.find(text), std::string::npos) << flag << " lacks \"" << text << "\"";
    }
}

TEST(QuorbexRun, BadCommandLinesAreRefusedBeforeTheCall) {
    TempDir work;
    TempDir base;
    // A directory whose absolute name does not fit the 64 characters of PATH.
    const std::string deep = base.path() + "/" + std::string(64, 'd');
    std::filesystem::create_directories(deep);

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, "WORKDIR is missing"},
        {{"--bogus", work.path()}, "unknown option --bogus"},
        {{work.path(), "--mode"}, "--mode needs a value"},
        {{"--mode", "40000", work.path()}, "--mode: \"40000\" is not an integer from -32768 to 32767"},
        {{"--forecasts=601", work.path()}, "--forecasts: \"601\" is not an integer from 0 to 600"},
        {{"--periodicity", "0", work.path()}, "--periodicity: \"0\" is not an integer from 1 to 200"},
        {{"--periodicity", "201", work.path()}, "--periodicity: \"201\" is not an integer from 1 to 200"},
        {{"--start", "1949-1", work.path()}, "--start YEAR: \"1949-1\" is not an integer"},
        {{work.path(), kAirline, "extra"}, "too many arguments: \"extra\""},
        {{work.path() + "/absent"}, "is not an existing directory"},
        {{deep}, "at most 64 fit the engine's PATH argument"},
        {{work.path(), work.path() + "/absent.csv"}, "absent.csv: cannot be opened for reading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        expect_refused(run_program(c.args), c.message);
    }
    EXPECT_TRUE(is_empty_dir(work.path())) << "the engine must not have been called";
    EXPECT_TRUE(is_empty_dir(deep));
}

TEST(QuorbexRun, MalformedDataIsRefusedWithTheLineAndReason) {
    const std::string many_names = repeat(",S", 151);
    const std::string many_values = repeat(",1", 151);
    std::string many_rows = "year,period,Y\n";
    for (int t = 1; t <= 10001; ++t) many_rows += std::to_string(t) + ",1,5\n";
    // 9995 annual rows leave room for 5 forecasts, not for the default 12.
    const std::string crowded = many_rows.substr(0, many_rows.find("\n9996,"));

    struct Case {
        const char* label;
        std::string csv;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"ragged row", "year,period,A,B\n2000,1,1,2\n2000,2,3\n", "line 3: 3 fields, the header has 4"},
        {"non-numeric value", "year,period,A\n2000,1,1\n2000,2,abc\n", "line 3: the value \"abc\" of A is not a number"},
        {"not a number", "year,period,A\n2000,1,nan\n", "line 2: the value \"nan\" of A is not a number"},
        {"out of range", "year,period,A\n2000,1,1e999\n", "line 2: the value \"1e999\" of A is out of range"},
        {"missing value", "year,period,A,B\n2000,1,1,\n", "line 2: missing value of B"},
        {"year not an integer", "year,period,A\n1.5,1,1\n", "line 2: year \"1.5\" is not an integer"},
        {"empty file", "", "the file is empty"},
        {"blank file", "\n  \n", "the file is empty"},
        {"header only", "year,period,A\n", "no rows of data after the header"},
        {"no series", "year,period\n2000,1\n", "line 1: the header needs a year column"},
        {"no header", "1949,1,112\n1949,2,118\n", "line 1: expected the header line"},
        {"too many series", "year,period" + many_names + "\n2000,1" + many_values + "\n",
         "line 1: 151 series, at most 150 are allowed"},
        {"too many rows", many_rows, "line 10002: more than 10000 rows of data"},
        {"rows and forecasts beyond the engine's limit", crowded,
         "9995 observations and 12 forecasts exceed the engine's 10000 observations plus forecasts (give "
         "--forecasts 5 or less, or fewer rows)"},
        // 10000 rows leave room for no forecast: only fewer rows help.
        {"rows that leave no room for a forecast", many_rows.substr(0, many_rows.find("\n10001,") + 1),
         "10000 observations and 12 forecasts exceed the engine's 10000 observations plus forecasts (give "
         "fewer rows)"},
        {"periodicity above 200", "year,period,A\n2000,200,1\n2000,201,2\n",
         "periodicity 201 is outside 1..200, the observations per year the engine models"},
        {"name too long", "year,period,ABCDEFGHIJKLMNOPQRSTUVW\n1,1,1\n",
         "the name \"ABCDEFGHIJKLMNOPQRSTUVW\" of series 1 has 23 characters, at most 22"},
        {"empty name", "year,period,A,\n1,1,1,2\n", "line 1: series 2 has an empty name"},
        // Names become parts of the engine's file names.
        {"slash in a name", "year,period,A/B,Y\n1,1,1,2\n", "line 1: the name \"A/B\" of series 1 holds '/'"},
        {"backslash in a name", "year,period,X,C:\\TMP\n1,1,1,2\n",
         "line 1: the name \"C:\\TMP\" of series 2 holds '\\'"},
        {"name of a dot", "year,period,.\n1,1,1\n", "line 1: the name \".\" of series 1 is made only of dots"},
        {"name of dots", "year,period,...,Y\n1,1,1,2\n", "line 1: the name \"...\" of series 1 is made only of dots"},
        {"control character in a name", "year,period,A\x01" "B\n1,1,1\n",
         "line 1: the name \"A?B\" of series 1 holds a control character"},
        {"gap in the calendar", "year,period,A\n2000,11,1\n2000,12,1\n2001,2,1\n",
         "line 4: 2001:2 does not follow 2000:12 at periodicity 12"},
        {"repeated year", "year,period,A\n1990,1,1\n1991,1,1\n1991,1,1\n", "line 4: 1991 does not follow 1991"},
        {"blank line inside", "year,period,A\n1,1,1\n\n2,1,2\n", "line 3: empty line between rows"},
        {"first year 0", "year,period,A\n0,1,1\n1,1,1\n", "line 2: the first year 0 is outside 1..9999"},
    };
    TempDir data;
    TempDir work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string csv = data.file("data.csv");
        write_file(csv, c.csv);
        const Outcome out = run_program({work.path(), csv});
        expect_refused(out, c.message);
        EXPECT_EQ(out.output.rfind("quorbex-run: " + csv, 0), 0u) << "the message names the file:\n" << out.output;
    }
    EXPECT_TRUE(is_empty_dir(work.path())) << "the engine must not have been called";
}

// Dots inside a name are no path: such names reach the engine as they are.
TEST(QuorbexRun, NamesWithInnerDotsAreAccepted) {
    TempDir data;
    TempDir work;
    const std::string csv = data.file("data.csv");
    write_file(csv, "year,period,SALES..Q1,.LEAD,A.B\n1,1,1,2,3\n2,1,4,5,6\n");
    const Outcome out = run_program({"--dry-run", work.path(), csv});
    EXPECT_TRUE(out.exited);
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_NE(out.output.find("output series A.B, inputs SALES..Q1 .LEAD\n"), std::string::npos) << out.output;
}

// The calendar and the forecast count that reach the engine, shown by a dry run: in words and
// as the DATAPROP values passed (series, periodicity, first year, first period, observations,
// future values, retained values, forecasts).
TEST(QuorbexRun, CalendarAndForecastsComeFromTheDataUnlessGiven) {
    struct Case {
        const char* label;
        std::string csv;   // empty: the airline example
        std::vector<std::string> options;
        std::string summary;
        std::string dataprop;
    };
    const std::string numbered = "year,period,LEAD,SALES\n1,1,10,200\n2,1,11,201\n3,1,12,202\n";
    std::string every_row = "year,period,Y\n";
    for (int t = 1; t <= 10000; ++t) every_row += std::to_string(t) + ",1," + std::to_string(t % 7) + "\n";
    const std::vector<Case> cases = {
        {"monthly", "", {}, "1 series, 144 observations, periodicity 12 from 1949:1 to 1960:12, 12 forecasts",
         "1 12 1949 1 144 0 0 12"},
        {"monthly, forecasts given", "", {"--forecasts", "30"}, "periodicity 12 from 1949:1 to 1960:12, 30 forecasts",
         "1 12 1949 1 144 0 0 30"},
        {"annual", "year,period,FLOW\n1871,1,1120\n1872,1,1160\n1873,1,963\n", {},
         "1 series, 3 observations, periodicity 1 from 1871 to 1873, 12 forecasts", "1 1 1871 1 3 0 0 12"},
        {"annual, dated in period 12", "year,period,A\n2000,12,1\n2001,12,2\n2002,12,3\n", {},
         "periodicity 1 from 2000 to 2002, 12 forecasts", "1 1 2000 1 3 0 0 12"},
        {"no calendar", numbered, {}, "2 series, 3 observations, periodicity 1 from 1 to 3, 12 forecasts",
         "2 1 1 1 3 0 0 12"},
        {"quarterly, partial first year", "year,period,Q\n2001,3,1\n2001,4,2\n2002,1,3\n2002,2,4\n", {},
         "periodicity 4 from 2001:3 to 2002:2, 12 forecasts", "1 4 2001 3 4 0 0 12"},
        {"weekly", "year,period,W\n2000,51,1\n2000,52,2\n2001,1,3\n", {},
         "periodicity 52 from 2000:51 to 2001:1, 52 forecasts", "1 52 2000 51 3 0 0 52"},
        {"calendar given", numbered, {"--periodicity", "4", "--start", "1990:2"},
         "periodicity 4 from 1990:2 to 1990:4, 12 forecasts", "2 4 1990 2 3 0 0 12"},
        {"periodicity given", numbered, {"--periodicity=12"}, "periodicity 12 from 1:1 to 1:3, 12 forecasts",
         "2 12 1 1 3 0 0 12"},
        {"start given", numbered, {"--start", "1950"}, "periodicity 1 from 1950 to 1952, 12 forecasts",
         "2 1 1950 1 3 0 0 12"},
        {"as many rows as the engine takes, no forecast", every_row, {"--forecasts", "0"},
         "1 series, 10000 observations, periodicity 1 from 1 to 10000, 0 forecasts", "1 1 1 1 10000 0 0 0"},
    };
    TempDir data;
    TempDir work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string csv = kAirline;
        if (!c.csv.empty()) {
            csv = data.file("data.csv");
            write_file(csv, c.csv);
        }
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--dry-run", work.path(), csv});
        const Outcome out = run_program(args);
        EXPECT_TRUE(out.exited);
        EXPECT_EQ(out.status, 0) << out.output;
        const auto summary = line_after(out.output, "data: ");
        ASSERT_TRUE(summary.has_value()) << out.output;
        EXPECT_TRUE(summary->ends_with(c.summary)) << "expected \"" << c.summary << "\" in:\n" << out.output;
        EXPECT_NE(out.output.find("DATAPROP " + c.dataprop + "\n"), std::string::npos) << out.output;
        EXPECT_EQ(result_code(out.output), -1) << "a dry run must not call the engine";
    }
    EXPECT_TRUE(is_empty_dir(work.path()));
}

// A call of the engine: the result line is printed and the exit status follows the result.
TEST(QuorbexRun, ExitStatusFollowsTheResultOfTheCall) {
    struct Case {
        const char* label;
        std::vector<std::string> options;
        int result;
        const char* shown;  // a line the output holds, or nullptr
    };
    const std::vector<Case> cases = {
        {"airline example", {}, 0, nullptr},
        // FORECASTS holds 200 periods with their limits: the output says where the rest are.
        {"more forecasts than the arrays hold", {"--forecasts", "600"}, 0,
         "\n  (200 of 600 periods shown; all 600 are in \"PASSENGERS.CSV\" and \"QB50PRO.123\" in the "
         "working directory)\n"},
        {"mode out of range", {"--mode", "7"}, 2189, "\nmessage: 2189 RUN MODE OUT OF RANGE (0 TO 6)\n"},
        // No forecasts asked for: the engine identifies the model only, and says so.
        {"identification only", {"--forecasts", "0"}, 0,
         "\nnot modelled: 2426 IDENTIFICATION ONLY: NO FORECASTS WERE ASKED FOR\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir work;
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {work.path(), kAirline});
        const Outcome out = run_program(args);
        ASSERT_TRUE(out.exited) << out.output;
        EXPECT_EQ(out.output.find("Sanitizer"), std::string::npos) << out.output;
        ASSERT_EQ(result_code(out.output), c.result) << out.output;
        EXPECT_EQ(out.status, c.result == 0 ? 0 : 1) << out.output;
        if (c.shown) {
            EXPECT_NE(out.output.find(c.shown), std::string::npos) << out.output;
        }
        if (c.result == 0) {
            EXPECT_NE(out.output.find("\nstatistics:\n"), std::string::npos) << out.output;
            EXPECT_EQ(out.output.find("message:"), std::string::npos) << out.output;
            // A result 0 without a model or forecasts says so instead of passing for success.
            const bool modelled = out.output.find("\nmodel (") != std::string::npos ||
                                  out.output.find("\nforecasts (") != std::string::npos;
            EXPECT_EQ(out.output.find("\nnot modelled: ") == std::string::npos, modelled) << out.output;
        } else {
            // The engine's message for the code, on a line of its own.
            const auto message = line_after(out.output, "message: ");
            ASSERT_TRUE(message.has_value()) << out.output;
            EXPECT_FALSE(message->empty() || message->front() == ' ') << out.output;
        }
        EXPECT_FALSE(is_empty_dir(work.path())) << "the engine works in WORKDIR";
    }
}

}  // namespace

// The default road on the airline example (no switch file but the seed of the simulated
// limits, which would otherwise come from the clock: the candidate tournament with
// intervention detection) returns a model and 12 forecasts, and two runs in fresh processes
// leave the same bytes: the same output and the same files, but for the lines that carry the
// clock (the report's time, the echo files' time, date and elapsed seconds, the adjusted
// table's header, the early-signal summary's seconds)
// and the data file's stamp of file-system times.
TEST(QuorbexRun, DefaultRoadIsRepeatableAcrossProcesses) {
    TempDir a, b;
    for (const TempDir* d : {&a, &b}) qbx::testing::write_file(d->file("SEED.KVP"), "12345\n");
    const Outcome first = run_program({a.path(), kAirline});
    const Outcome second = run_program({b.path(), kAirline});
    ASSERT_EQ(result_code(first.output), 0) << first.output;
    EXPECT_NE(first.output.find("\nforecasts (12, limits at 95%):\n"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("\nmodel ("), std::string::npos) << first.output;
    const auto body = [](const std::string& out, const std::string& dir) {
        std::string s = out.substr(out.find('\n') + 1);  // the first line names the directory
        for (std::size_t at; (at = s.find(dir)) != std::string::npos;) s.replace(at, dir.size(), "WORKDIR");
        return s;
    };
    EXPECT_EQ(body(first.output, a.path()), body(second.output, b.path()));
    const auto clocked = [](const std::string& line) {
        return line.find("Time=") != std::string::npos || line.find("Date=") != std::string::npos ||
               line.find("SEED") != std::string::npos ||
               line.find("ADJUSTED VALUES") != std::string::npos;  // the adjusted table's date and time
    };
    int compared = 0;
    for (const auto& e : std::filesystem::directory_iterator(a.path())) {
        const std::string name = e.path().filename().string();
        if (name == "FASTDAT.ENG" || name == "MEM.TXT" || name == "SEED.SFA") continue;
        SCOPED_TRACE(name);
        std::vector<std::string> x = qbx::testing::file_lines(e.path().string());
        std::vector<std::string> y = qbx::testing::file_lines(b.path() + "/" + name);
        ASSERT_EQ(x.size(), y.size());
        // The early-signal line's columns 15-26 hold the run's elapsed seconds.
        if (name == "EARLYSIG.TXT")
            for (std::vector<std::string>* f : {&x, &y})
                for (std::size_t i = 1; i < f->size(); ++i)
                    if ((*f)[i].size() >= 26) (*f)[i].replace(14, 12, 12, '#');
        // The echo of the returned statistics holds the run's elapsed seconds as statistic 6.
        if (name == "PARAMOUT.TXT")
            for (std::vector<std::string>* f : {&x, &y}) {
                bool statistics = false;
                for (std::string& line : *f) {
                    if (!line.empty() && line[0] == '[') statistics = line.find("STATISTICS") != std::string::npos;
                    if (statistics && line.rfind(" 6 ", 0) == 0) line = " 6 #";
                }
            }
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!clocked(x[i])) {
                EXPECT_EQ(x[i], y[i]) << "line " << i + 1;
            }
        }
        ++compared;
    }
    EXPECT_GT(compared, 10);
}
