// The command-line host program quorbex-run, run as a subprocess the way a user runs it: its
// command line, its checks of the CSV data before the engine is called, and the result it
// reports after a call.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "records/switch_table.h"
#include "records/switches.h"
#include "host_process.h"
#include "test_support.h"

namespace {

using qbx::testing::Outcome;
using qbx::testing::run_argv;
using qbx::testing::TempDir;
using qbx::testing::write_file;

const std::string kProgram = QBX_RUN_PROGRAM;
const std::string kAirline = QBX_SOURCE_DIR "/examples/airline.csv";

Outcome run_program(const std::vector<std::string>& args) {
    std::vector<std::string> all{kProgram};
    all.insert(all.end(), args.begin(), args.end());
    return run_argv(all);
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

// The words of the host's coefficient row that starts with LABEL (series and component).
std::vector<std::string> row_words(const std::string& output, const std::string& label) {
    const std::optional<std::string> rest = line_after(output, label);
    std::vector<std::string> words;
    if (!rest) return words;
    std::istringstream in(label + *rest);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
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

// Runs the Python 3 SCRIPT on the files ARGS; what it prints (stdout and stderr together).
std::string run_python(const std::string& script, const std::vector<std::string>& args) {
    TempDir dir;
    write_file(dir.file("check.py"), script);
    std::vector<std::string> all{"/bin/sh", "-c", "exec python3 \"$@\"", "sh", dir.file("check.py")};
    all.insert(all.end(), args.begin(), args.end());
    const Outcome out = run_argv(all);
    EXPECT_TRUE(out.exited && out.status == 0) << "python3 failed:\n" << out.output;
    return out.output;
}

// Reads "FITTED.CSV" with Python's csv module and takes each FIT and RESIDUAL cell as R's
// read.csv and pandas.read_csv do by default: "NA" or an empty cell is missing (a blank cell
// is missing to R alone, a padded "  NA" to neither), a number may stand between blanks,
// anything else makes the column text. Prints every cell that is neither, and every record
// whose field count differs from the header's (the earlier build's header has no last field
// "SERIES NAME", its records have).
const char* const kFittedCsvCheck = R"(import csv, re, sys
number = re.compile(r"\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\s*$")
for path in sys.argv[1:]:
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    header = [h.strip() for h in rows[0]]
    if len(rows) < 2:
        print(path, "holds no records")
    for line, row in enumerate(rows[1:], 2):
        if len(row) != len(header) + ("SERIES NAME" not in header):
            print(path, "line", line, "has", len(row), "fields, the header", len(header))
            continue
        for name in ("FIT", "RESIDUAL"):
            cell = row[header.index(name)]
            if cell not in ("NA", "") and not number.match(cell):
                print(path, "line", line, name, repr(cell), "is neither a number nor a missing value")
)";

// Parses HTML pages with Python's HTML parser: prints each page whose text does not show
// NAME as it stands, each page holding NAME as raw markup, and each link "#x" to an anchor
// the page does not have.
const char* const kHtmlPageCheck = R"(import html.parser, sys
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text, self.anchors, self.links = [], set(), []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.anchors.update(v for k, v in attrs if k in ("id", "name") and v)
        if tag == "a" and (a.get("href") or "").startswith("#"):
            self.links.append(a["href"][1:])
    def handle_data(self, data):
        self.text.append(data)
name = sys.argv[1]
for path in sys.argv[2:]:
    raw = open(path, encoding="latin-1").read()
    page = Page()
    page.feed(raw)
    page.close()
    if name not in "".join(page.text):
        print(path, "does not show", repr(name), "as text")
    if name in raw:
        print(path, "holds", repr(name), "as markup")
    for link in page.links:
        if link not in page.anchors:
            print(path, "links to #" + link, "which it does not hold")
)";

TEST(QuorbexRun, HelpExplainsTheCommandAndExitsZero) {
    for (const char* flag : {"--help", "-h"}) {
        const Outcome out = run_program({flag});
        EXPECT_TRUE(out.exited);
        EXPECT_EQ(out.status, 0) << out.output;
        for (const char* text : {"usage: quorbex-run [options] WORKDIR [DATA.csv]", "FAST.DAT", "--mode N",
                                 "--method N", "--forecasts N", "--periodicity N", "--start YEAR:PERIOD",
                                 "--input-type NAME=T", "result 0 the model as the equation of EQUATION.TXT and the "
                                 "coefficient table of\nEQUATION.CSV", "the name itself has at most 6",
                                 "weeks across one go as values alone, with --periodicity 52", "Exit status"})
            EXPECT_NE(out.output.find(text), std::string::npos) << flag << " lacks \"" << text << "\"";
    }
    // The switches listed are those of the engine's table of user switches, each on a line of its
    // own with its value and the start of its description; no other switch is listed.
    const Outcome out = run_program({"--help"});
    const std::size_t list = out.output.find("\nSwitches (--switch NAME[=VALUE]");
    ASSERT_NE(list, std::string::npos) << out.output;
    const std::string listed = out.output.substr(list, out.output.find("\n\n", list + 1) - list);
    std::size_t entries = 0;
    for (std::size_t at = 0; (at = listed.find("\n  ", at)) != std::string::npos; ++at)
        if (listed[at + 3] != ' ') ++entries;
    EXPECT_EQ(entries, std::size(qbx::USER_SWITCHES)) << listed;
    for (const qbx::UserSwitch& sw : qbx::USER_SWITCHES) {
        const std::string head = std::string("\n  ") + sw.name + (*sw.value ? std::string("=") + sw.value : "") + " ";
        const std::string does(sw.does);
        EXPECT_NE(listed.find(head), std::string::npos) << sw.name << " in:\n" << listed;
        EXPECT_NE(listed.find(does.substr(0, does.find(' ', 20))), std::string::npos) << sw.name << " in:\n" << listed;
    }
}

// A parameter break cuts the data the model is fitted to, and the host says so: an AR(1) whose
// coefficient changes from 0.1 to 0.85 at observation 73 (tests/fixtures/detection/ubrk.txt),
// its break found at 88 (1956/4).
TEST(QuorbexRun, AParameterBreakIsNamedWithTheFirstObservationUsed) {
    TempDir work;
    const std::string data = work.file("ubrk.csv");
    qbx::testing::write_file(data, "y\n" + qbx::testing::read_file(QBX_SOURCE_DIR "/tests/fixtures/detection/ubrk.txt"));
    const Outcome out = run_program({"--seed", "7", "--switch", "NOSIM", "--switch", "STEPUPDE=0", "--switch",
                                     "NOVARCON", "--periodicity", "12", "--start", "1949:1", work.path(), data});
    EXPECT_EQ(result_code(out.output), 0) << out.output;
    EXPECT_NE(out.output.find("\nnote: a parameter break: the model was fitted to the 57 observations from 1956:4 on"),
              std::string::npos)
        << out.output;
    // The test's table is kept; outside run mode 0 the report shows the check's heading, while
    // the line that starts the test goes to a work file the call removes.
    EXPECT_TRUE(std::filesystem::exists(work.file("TESTCON.TXT")));
    const std::string report = qbx::testing::read_file(work.file("DETAILS.HTM"));
    EXPECT_NE(report.find("DIAGNOSTIC CHECK #4: THE CHOW PARAMETER CONSTANCY TEST"), std::string::npos);
    EXPECT_EQ(report.find(" STARTING CONSTANCY OF PARAMETERS"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(work.file("STORE.PCH")));
}

// 120 days from 2012-01-04 of a slow wave (a period of about 31 days, which no calendar input
// of the daily road follows) with a little uniform noise: errors that carry over from day to
// day.
std::string daily_wave_csv() {
    std::string csv = "date,SALES\n";
    const std::chrono::sys_days start = std::chrono::year{2012} / 1 / 4;
    unsigned long long x = 12345;
    for (int t = 0; t < 120; ++t) {
        x = (1103515245ULL * x + 12345ULL) % 2147483648ULL;
        const std::chrono::year_month_day day{start + std::chrono::days(t)};
        char row[64];
        std::snprintf(row, sizeof row, "%04d-%02u-%02u,%.3f\n", static_cast<int>(day.year()),
                      static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                      100.0 + 3.0 * std::sin(t / 5.0) + (static_cast<double>(x) / 2147483648.0 - 0.5));
        csv += row;
    }
    return csv;
}

// Every switch that --help lists does what its line says: a call per switch on the airline
// passengers (whole numbers), or for the daily road's switch on a daily series, against a call
// with none on the same data. The calls take the psi-weight limits (NOSIM) but for the one
// that shows the simulated limits.
TEST(QuorbexRun, EachListedSwitchDoesWhatItsLineSays) {
    struct Run {
        std::string output, equation, report;
        bool simulated = false;   // the simulation's limits file was written
    };
    const auto interventions = [](const Run& r) { return qbx::testing::count_of(r.equation, " I~"); };
    // The point forecasts, lower and upper limits of the forecast rows.
    const auto rows = [](const Run& r) {
        std::vector<std::array<double, 3>> v;
        std::istringstream in(r.output);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            long step = 0;
            std::string period;
            std::array<double, 3> x{};
            if (fields >> step >> period && period.rfind("1961:", 0) == 0 && fields >> x[0] >> x[1] >> x[2])
                v.push_back(x);
        }
        return v;
    };
    const auto whole = [&](const Run& r) {
        for (const auto& x : rows(r))
            if (x[0] != std::round(x[0])) return false;
        return !rows(r).empty();
    };
    struct Case {
        std::string name;                     // the switch whose line the case checks
        std::vector<std::string> switches;    // --switch arguments
        std::function<void(const Run&, const Run& plain)> check;
        bool daily = false;                   // on the daily series, against its plain call
    };
    // The equation's noise model holds an autoregressive factor.
    const auto arima_noise = [](const Run& r) { return r.equation.find("]**-1  [A(T)]") != std::string::npos; };
    const std::vector<Case> cases = {
        {"NOSIM", {"NOSIM"},
         [&](const Run& r, const Run& plain) {
             EXPECT_TRUE(plain.simulated);
             EXPECT_FALSE(r.simulated);
             EXPECT_EQ(r.report.find(" PROCEEDING WITH SIMULATION"), std::string::npos);
             for (const auto& x : rows(r)) EXPECT_NEAR(x[2] - x[0], x[0] - x[1], 1.0) << "psi limits are symmetric";
         }},
        {"FORECONF", {"NOSIM", "FORECONF=80"},
         [&](const Run& r, const Run&) { EXPECT_NE(r.output.find("\nforecasts (12, limits at 80%):"), std::string::npos) << r.output; }},
        // Without the constancy test the detection cap of STEPUPDE holds for the whole call; with
        // it, the refit after a break detects up to its own cap (below).
        {"STEPUPDE", {"NOSIM", "NOPARCON", "STEPUPDE=0"},
         [&](const Run& r, const Run& plain) {
             EXPECT_GT(interventions(plain), 2) << plain.equation;
             EXPECT_EQ(interventions(r), 0) << r.equation;
         }},
        {"STEPUPDE", {"NOSIM", "NOPARCON", "STEPUPDE=2"},
         [&](const Run& r, const Run&) { EXPECT_LE(interventions(r), 2) << r.equation; }},
        // Without detection the airline call reaches the constancy test (it finds no break there);
        // the switch leaves it out.
        {"NOPARCON", {"NOSIM", "STEPUPDE=0", "NOPARCON"},
         [&](const Run& r, const Run&) {
             EXPECT_EQ(r.report.find("DIAGNOSTIC CHECK #4: THE CHOW PARAMETER CONSTANCY TEST"), std::string::npos);
         }},
        {"PVALHT", {"NOSIM", "PVALHT=99"},
         [&](const Run& r, const Run& plain) { EXPECT_LT(interventions(r), interventions(plain)) << r.equation; }},
        {"NOINT", {"NOSIM", "NOINT"},
         [&](const Run& r, const Run& plain) {
             EXPECT_TRUE(whole(plain)) << plain.output;
             EXPECT_FALSE(whole(r)) << r.output;
             EXPECT_EQ(interventions(r), interventions(plain)) << "NOINT leaves the detection alone";
         }},
        {"USEARIMA", {"NOSIM", "USEARIMA"},
         [&](const Run& r, const Run& plain) {
             EXPECT_FALSE(arima_noise(plain)) << plain.equation;
             EXPECT_TRUE(arima_noise(r)) << r.equation;
         },
         true},
    };
    TempDir fixture;
    const std::string daily = fixture.file("wave.csv");
    write_file(daily, daily_wave_csv());
    const auto call = [&](const std::vector<std::string>& switches, bool on_daily = false) {
        TempDir work;
        std::vector<std::string> args = {"--seed", "7"};
        for (const std::string& sw : switches) args.insert(args.end(), {"--switch", sw});
        args.insert(args.end(), {work.path(), on_daily ? daily : kAirline});
        const Outcome out = run_program(args);
        EXPECT_EQ(result_code(out.output), 0) << out.output;
        Run r;
        r.output = out.output;
        r.equation = qbx::testing::read_file(work.file("EQUATION.TXT"));
        r.report = qbx::testing::read_file(work.file("DETAILS.HTM"));
        r.simulated = std::filesystem::exists(work.file("SIPLIM.TXT"));
        return r;
    };
    const Run plain = call({});
    const Run plain_daily = call({"NOSIM"}, true);
    for (const qbx::UserSwitch& sw : qbx::USER_SWITCHES)
        EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [&](const Case& c) { return c.name == sw.name; }))
            << sw.name << " is listed by --help without a case here";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ::testing::PrintToString(c.switches));
        c.check(call(c.switches, c.daily), c.daily ? plain_daily : plain);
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
        {{"--mode", "7", work.path()}, "--mode: \"7\" is not a run mode (0 to 6, or 99 for 4)"},
        {{"--mode=-1", work.path()}, "--mode: \"-1\" is not a run mode (0 to 6, or 99 for 4)"},
        {{"--forecasts=601", work.path()}, "--forecasts: \"601\" is not an integer from 0 to 600"},
        {{"--periodicity", "0", work.path()}, "--periodicity: \"0\" is not an integer from 1 to 200"},
        {{"--periodicity", "201", work.path()}, "--periodicity: \"201\" is not an integer from 1 to 200"},
        {{"--start", "1949-1", work.path()}, "--start YEAR: \"1949-1\" is not an integer"},
        {{work.path(), kAirline, "extra"}, "too many arguments: \"extra\""},
        {{work.path() + "/absent"}, "absent is not an existing directory: create it first (mkdir -p " + work.path() + "/absent)"},
        // The data file given without WORKDIR (once advised to "mkdir -p" it).
        {{kAirline}, "WORKDIR " + kAirline + " is a file, not a directory: the first argument is the working "
                     "directory, and the data file comes second (quorbex-run [options] WORKDIR DATA.csv)"},
        {{work.path() + "/data.csv"}, "data.csv is not an existing directory, and its name is a data file's: the "
                                      "first argument is the working directory"},
        {{deep}, "at most 64 fit the engine's PATH argument: use a directory with a shorter absolute name"},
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
        {"too many rows", many_rows,
         "line 10002: more than 10000 rows of data, at most 10000 are allowed, and the forecasts count with them"},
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
        // Without future values the engine keeps every input's type 0, zeros or not: 14
        // characters of each name.
        {"names alike once cut, no future values",
         "year,period,REGIONAL_PROMO_A,REGIONAL_PROMO_B,Y\n2000,1,1,0,5\n2000,2,2,1,6\n2000,3,3,0,7\n",
         "series 1 \"REGIONAL_PROMO_A\" and series 2 \"REGIONAL_PROMO_B\" both become \"REGIONAL_PROMO\""},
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
        {"semicolons", "year;period;LEAD;SALES\n1;1;10;200\n2;1;11.5;201\n", {},
         "2 series, 2 observations, periodicity 1 from 1 to 2, 12 forecasts", "2 1 1 1 2 0 0 12"},
        {"tabs", "year\tperiod\tLEAD\tSALES\n1990\t1\t10\t200\n1990\t2\t 11\t201\n", {},
         "2 series, 2 observations, periodicity 2 from 1990:1 to 1990:2, 12 forecasts", "2 2 1990 1 2 0 0 12"},
        // A separator inside a quoted name belongs to the name: the file stays comma-separated.
        {"a quoted ';' in a comma header", "year,period,\"A;B\",\"R&D; costs\"\n1949,1,1,112\n1950,1,2,118\n", {},
         "2 series, 2 observations, periodicity 1 from 1949 to 1950, 12 forecasts", "2 1 1949 1 2 0 0 12"},
        // Quarters as pandas labels them.
        {"quarters written 1960Q1", "date,Q\n1960Q3,1\n1960Q4,2\n1961Q1,3\n", {},
         "periodicity 4 from 1960-Q3 to 1961-Q1, 12 forecasts", "1 4 1960 3 3 0 0 12"},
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

// Year/period rows within one year give their largest period as the periodicity, which a year
// the file does not complete may not reach: the output says so and names --periodicity.
TEST(QuorbexRun, APeriodicityReadFromOneYearIsNamed) {
    const auto rows = [](long year, int periods) {
        std::string csv = "year,period,Y\n";
        for (int t = 1; t <= periods; ++t)
            csv += std::to_string(year) + "," + std::to_string(t) + "," + std::to_string(100 + t % 4) + "\n";
        return csv;
    };
    struct Case {
        std::string csv;
        std::vector<std::string> options;
        std::string note;   // empty: no note
    };
    const std::string note = "note: the rows all lie in ";
    const std::vector<Case> cases = {
        {rows(2020, 10), {}, note + "2020, so the periodicity 10 is their largest period; if a year has\n"
                                    "  more periods (12 months, 4 quarters), give --periodicity N\n"},
        {rows(1980, 3), {}, note + "1980, so the periodicity 3 is their largest period"},
        {rows(2020, 10), {"--periodicity", "12"}, ""},
        {"year,period,Q\n2001,3,1\n2001,4,2\n2002,1,3\n", {}, ""},
        {"year,period,A\n2000,1,1\n2001,1,2\n", {}, ""},
    };
    TempDir data, work;
    const std::string csv = data.file("data.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv);
        write_file(csv, c.csv);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--dry-run", work.path(), csv});
        const Outcome out = run_program(args);
        EXPECT_EQ(out.status, 0) << out.output;
        if (c.note.empty())
            EXPECT_EQ(out.output.find(note), std::string::npos) << out.output;
        else
            EXPECT_NE(out.output.find(c.note), std::string::npos) << out.output;
    }
}

// A call of the engine: the result line is printed and the exit status follows the result: 0
// for the engine's normal returns (0, and 2350 at the end of a rolling review), 1 for an error.
TEST(QuorbexRun, ExitStatusFollowsTheResultOfTheCall) {
    struct Case {
        const char* label;
        std::vector<std::string> options;
        int result;
        const char* shown;  // a line the output holds, or nullptr
        bool review = false;  // a one-origin rolling review under the first-forecast profile
        const char* seed_file = nullptr;  // "SEED.KVP" placed in WORKDIR by the user
    };
    const std::vector<Case> cases = {
        {"airline example", {}, 0, nullptr},
        // FORECASTS holds 200 periods with their limits: the output says where the rest are.
        {"more forecasts than the arrays hold", {"--forecasts", "600"}, 0,
         "\n  (200 of 600 periods shown; all 600 are in \"PASSENGERS.CSV\" and \"QB50PRO.123\" in the "
         "working directory)\n"},
        {"rolling review finished", {}, 2350, "\nmessage: FINISHED", true},
        // The model lines as returned, in place of the equation.
        {"raw model lines", {"--raw"}, 0, "\nmodel (72 lines):\n  PASSENGERS            1949    1   12   10\n"},
        // (--switch SEED=abc is refused by the host; a file of the user's own reaches the engine.)
        {"error of the engine", {}, 2408, "\nmessage: 2408 SEED.KVP DOES NOT HOLD A WHOLE-NUMBER SEED", false, "abc\n"},
        // No forecasts asked for: the engine identifies the model only, and says so.
        {"identification only", {"--forecasts", "0"}, 0,
         "\nnot modelled: 2426 IDENTIFICATION ONLY: NO FORECASTS WERE ASKED FOR\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir work;
        if (c.review) {
            qbx::testing::write_first_forecast_profile(work.path(), "REVIEW", false);
            qbx::testing::write_file(work.path() + "/ROLLING.KVP", "1\n1\n");
        }
        if (c.seed_file) qbx::testing::write_file(work.file("SEED.KVP"), c.seed_file);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {work.path(), kAirline});
        const Outcome out = run_program(args);
        ASSERT_TRUE(out.exited) << out.output;
        EXPECT_EQ(out.output.find("Sanitizer"), std::string::npos) << out.output;
        ASSERT_EQ(result_code(out.output), c.result) << out.output;
        EXPECT_EQ(out.status, c.result == 0 || c.result == 2350 ? 0 : 1) << out.output;
        if (c.shown) {
            EXPECT_NE(out.output.find(c.shown), std::string::npos) << out.output;
        }
        if (c.result == 0) {
            EXPECT_NE(out.output.find("\nstatistics:\n"), std::string::npos) << out.output;
            if (c.options.empty()) {
                EXPECT_EQ(run_python(kFittedCsvCheck, {work.file("FITTED.CSV")}), "");
            }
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

// The first-forecast profile through --switch: the plain model alone, cheap to run. The limits
// stay simulated (no NOSIM), so the seed decides them.
const std::vector<std::string> kCheapProfile = {"--switch", "STEPUPDE=0", "--switch", "NOPARCON", "--switch",
                                                "NOVARCON"};

// The airline passengers times 1e-4, a monthly series of small values.
std::string small_airline() {
    const std::vector<std::string> lines = qbx::testing::file_lines(kAirline);
    std::string csv = lines.front() + "\n";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t comma = lines[i].rfind(',');
        char value[32];
        std::snprintf(value, sizeof value, "%.6g", std::stod(lines[i].substr(comma + 1)) * 1e-4);
        csv += lines[i].substr(0, comma + 1) + value + "\n";
    }
    return csv;
}

TEST(QuorbexRun, SwitchOptionsAreCheckedAndNeverTouchTheUsersFiles) {
    TempDir data;
    TempDir work;
    const std::string csv = data.file("small.csv");
    write_file(csv, small_airline());
    write_file(work.file("NOSIM.KVP"), "mine\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--switch", "../X"}, "--switch: \"../X\" is not a plain switch name"},
        {{"--switch", "A/B"}, "--switch: \"A/B\" is not a plain switch name"},
        {{"--switch="}, "--switch: \"\" is not a plain switch name"},
        {{"--switch", "nosim.kvp", "--switch", "NOSIM"}, "--switch NOSIM is given twice"},
        {{"--seed", "x"}, "--seed: \"x\" is not an integer"},
        {{"--seed", "7", "--switch", "SEED=8"}, "--switch SEED is given twice"},
        // A switch file the user placed is neither overwritten nor removed.
        {{"--switch", "NOSIM"}, "NOSIM.KVP is there already; it is left as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {work.path(), csv});
        expect_refused(run_program(args), c.message);
    }
    EXPECT_EQ(qbx::testing::read_file(work.file("NOSIM.KVP")), "mine\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.path()), {}), 1);

    // A call of another program working in the directory holds its lock and wrote its own
    // SEED.KVP there: a run with --seed, and a plain run, are told that the directory is in use
    // (the first was told to remove that file), and touch nothing.
    TempDir busy;
    write_file(busy.file("SEED.KVP"), "1\n");
    const int lock = ::open(busy.file("QUORBEX.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--seed", "1", busy.path(), csv},
                                                  std::vector<std::string>{busy.path(), csv}})
        expect_refused(run_program(args), "WORKDIR " + busy.path() + " is in use: another call is working there (it "
                                          "holds QUORBEX.LCK); nothing was touched");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(busy.path()), {}), 2);
    ::close(lock);
    expect_refused(run_program({"--seed", "1", busy.path(), csv}), "SEED.KVP is there already; it is left as it is");
    EXPECT_EQ(qbx::testing::read_file(busy.file("SEED.KVP")), "1\n");

    const Outcome dry = run_program({"--dry-run", "--switch", "pvalht=90", "--seed", "7", data.path(), csv});
    EXPECT_EQ(dry.status, 0) << dry.output;
    EXPECT_NE(dry.output.find("\nswitches PVALHT.KVP (90) SEED.KVP (7)\n"), std::string::npos) << dry.output;
    EXPECT_FALSE(std::filesystem::exists(data.file("PVALHT.KVP")));
}

// "SAVEMOD.KVP" with method code 10 (the Fourier terms), in run modes 1 and 4: the engine
// clears the switch and stores no model, and the program says so; with a code that stores one
// (15) the model file is there and no such note.
TEST(QuorbexRun, AMethodThatStoresNoModelSaysSo) {
    TempDir data;
    const std::string csv = data.file("small.csv");
    write_file(csv, small_airline());
    for (const auto& [method, mode] : {std::pair<const char*, const char*>{"10", "1"}, {"10", "4"}, {"15", "1"}}) {
        SCOPED_TRACE(std::string(method) + " in mode " + mode);
        TempDir work;
        std::vector<std::string> args = kCheapProfile;
        args.insert(args.end(), {"--switch", "NOSIM", "--switch", "SAVEMOD", "--method", method, "--mode", mode,
                                 work.path(), csv});
        const Outcome out = run_program(args);
        ASSERT_EQ(result_code(out.output), 0) << out.output;
        const bool stores = std::string(method) == "15";
        EXPECT_EQ(std::filesystem::exists(work.file("PASSENGERS.MOD")), stores);
        const std::string note = "note: SAVEMOD.KVP is on, but method code " + std::string(method) +
                                 " stores no model: the call wrote no \"PASSENGERS.MOD\"\n";
        EXPECT_EQ(out.output.find(note) != std::string::npos, !stores) << out.output;
    }
}

// Starts the program ALL[0] (a path) with the arguments ALL[1...], its output going to the file
// OUTPUT, in a process group of its own when asked; the process id, or -1.
pid_t start_argv(std::vector<std::string> all, const std::string& output, bool own_group = false) {
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (own_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, all[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return rc == 0 ? pid : -1;
}

// Starts quorbex-run with ARGS, its output going to the file OUTPUT; the process id.
pid_t start_program(const std::vector<std::string>& args, const std::string& output) {
    std::vector<std::string> all{kProgram};
    all.insert(all.end(), args.begin(), args.end());
    return start_argv(all, output);
}

// Starts the host with ARGS and kills it (SIGKILL) once its call has marked WORKDIR as
// unfinished, the host's switch files written; false when the host ended first.
bool kill_host_during_call(const std::vector<std::string>& args, const std::string& workdir) {
    const pid_t pid = start_program(args, "/dev/null");
    if (pid < 0) return false;
    int wstatus = 0;
    while (!std::filesystem::exists(workdir + "/QUORBEX.RUN")) {
        if (::waitpid(pid, &wstatus, WNOHANG) == pid) return false;
        ::usleep(1000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &wstatus, 0);
    return WIFSIGNALED(wstatus);
}

// A host killed during a call leaves its switch files ("SEED.KVP" of --seed, "NOSIM.KVP"):
// the next host takes them away as its own, so the same command is not refused as if they were
// the user's and a plain call does not run under them. A switch file the user wrote after the
// kill (in place of the killed host's), and one the user had there all along, stay.
TEST(QuorbexRun, AKilledHostsSwitchFilesGoWithTheNextHost) {
    // A blank in the working directory's path, as users' directories often have.
    TempDir top;
    struct Dir {
        std::string path_;
        const std::string& path() const { return path_; }
        std::string file(const std::string& name) const { return path_ + "/" + name; }
    } work{top.file("my data")};
    ASSERT_TRUE(std::filesystem::create_directory(work.path()));
    const std::vector<std::string> seeded = {"--seed", "12345", "--switch", "NOSIM", work.path(), kAirline};
    std::vector<std::string> dry = seeded;
    dry.insert(dry.begin(), "--dry-run");
    ASSERT_TRUE(kill_host_during_call(seeded, work.path()));
    ASSERT_TRUE(std::filesystem::exists(work.file("SEED.KVP")));
    ASSERT_TRUE(std::filesystem::exists(work.file("NOSIM.KVP")));
    const Outcome again = run_program(dry);
    EXPECT_EQ(again.status, 0) << again.output;
    for (const char* file : {"SEED.KVP", "NOSIM.KVP", ".quorbex-run.switches"})
        EXPECT_FALSE(std::filesystem::exists(work.file(file))) << file;

    // The user's own files: "PVALHT.KVP" there before the call, "NOSIM.KVP" written anew after
    // the kill with the killed host's bytes.
    write_file(work.file("PVALHT.KVP"), "90\n");
    ASSERT_TRUE(kill_host_during_call({"--seed", "12345", "--switch", "NOSIM", work.path(), kAirline}, work.path()));
    std::filesystem::remove(work.file("NOSIM.KVP"));
    write_file(work.file("NOSIM.KVP"), "");
    const Outcome plain = run_program({"--dry-run", work.path(), kAirline});
    EXPECT_EQ(plain.status, 0) << plain.output;
    EXPECT_FALSE(std::filesystem::exists(work.file("SEED.KVP")));
    EXPECT_EQ(qbx::testing::read_file(work.file("NOSIM.KVP")), "");
    EXPECT_EQ(qbx::testing::read_file(work.file("PVALHT.KVP")), "90\n");
    expect_refused(run_program(dry), "NOSIM.KVP is there already; it is left as it is");
}

// What the host writes, reads back and removes stays in WORKDIR and follows no link. A record
// written by anyone who can write to WORKDIR names a file outside it with that file's stamp (by
// its path, by a path out of the directory, through a link in it): none is touched. What a host
// killed before its switch file took its name leaves (the name alone in the record, the file
// under the host's own name) goes, and a user's file of that switch name stays. A link at each
// name the host writes (the record, a switch file under the host's name or its own, the old
// probe ".quorbex-run.time") is never followed: the run is refused, or goes on beside it, and
// the link's target keeps its bytes.
TEST(QuorbexRun, TheHostTouchesNothingOutsideItsWorkingDirectory) {
    namespace fs = std::filesystem;
    TempDir work, elsewhere, data;
    const std::string thesis = elsewhere.file("thesis.tex");
    const std::string text = "\\chapter{Results}\n";
    write_file(thesis, text);
    struct stat st;
    ASSERT_EQ(::stat(thesis.c_str(), &st), 0);
    const std::string stamp = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
                              std::to_string(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec) + " " +
                              std::to_string(st.st_size);
    fs::create_symlink(thesis, work.file("NOSIM.KVP"));
    write_file(work.file("SEED.KVP"), "7\n");
    write_file(work.file(".quorbex-run.SEED.KVP"), "12345\n");
    write_file(work.file(".quorbex-run.switches"),
               thesis + "\t" + stamp + " -\n" + "../" + fs::path(elsewhere.path()).filename().string() +
                   "/thesis.tex\t" + stamp + "\n" + "NOSIM.KVP\t" + stamp + "\n" + "SEED.KVP\n");
    const Outcome dry = run_program({"--dry-run", work.path(), kAirline});
    EXPECT_EQ(dry.status, 0) << dry.output;
    EXPECT_EQ(qbx::testing::read_file(thesis), text);
    EXPECT_TRUE(fs::is_symlink(work.file("NOSIM.KVP")));
    EXPECT_EQ(qbx::testing::read_file(work.file("SEED.KVP")), "7\n");
    for (const char* left : {".quorbex-run.SEED.KVP", ".quorbex-run.switches"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(work.file(left)))) << left;
    fs::remove(work.file("NOSIM.KVP"));
    fs::remove(work.file("SEED.KVP"));

    // SPATH.TXT sends the engine to another directory, where a file of the name and bytes of a
    // switch file the record claims stands: the record cannot tell a killed call's copy there
    // from another's file, so the file stays and the host names it; the one in WORKDIR goes.
    {
        TempDir other;
        write_file(work.file("SPATH.TXT"), other.path() + "\n");
        write_file(work.file("X.KVP"), "1\n");
        write_file(other.file("X.KVP"), "1\n");
        struct stat xs;
        ASSERT_EQ(::stat(work.file("X.KVP").c_str(), &xs), 0);
        write_file(work.file(".quorbex-run.switches"),
                   "X.KVP\t" + std::to_string(xs.st_dev) + " " + std::to_string(xs.st_ino) + " " +
                       std::to_string(xs.st_mtim.tv_sec * 1000000000LL + xs.st_mtim.tv_nsec) + " " +
                       std::to_string(xs.st_size) + "\n");
        const Outcome out = run_program({"--dry-run", work.path(), kAirline});
        EXPECT_EQ(out.status, 0) << out.output;
        EXPECT_EQ(qbx::testing::read_file(other.file("X.KVP")), "1\n");
        EXPECT_FALSE(fs::exists(work.file("X.KVP")));
        EXPECT_NE(out.output.find("note: " + other.path() + "/X.KVP may be the engine's copy of a switch file that a "
                                  "killed quorbex-run left in\n  WORKDIR"),
                  std::string::npos)
            << out.output;
        fs::remove(work.file("SPATH.TXT"));
    }

    const std::string csv = data.file("small.csv");
    write_file(csv, small_airline());
    struct Case {
        const char* link;
        std::string refusal;   // empty: the call runs
    };
    const std::vector<Case> cases = {
        {".quorbex-run.switches", work.path() + "/.quorbex-run.switches is not the plain file this program keeps there"},
        {".quorbex-run.SEED.KVP", "--switch SEED: cannot write " + work.path() + "/SEED.KVP: .quorbex-run.SEED.KVP"},
        {"SEED.KVP", "--switch SEED: " + work.path() + "/SEED.KVP is there already; it is left as it is"},
        {".quorbex-run.time", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        fs::create_symlink(thesis, work.file(c.link));
        std::vector<std::string> args = kCheapProfile;
        args.insert(args.end(), {"--switch", "NOSIM", "--seed", "3", work.path(), csv});
        const Outcome out = run_program(args);
        if (c.refusal.empty())
            EXPECT_EQ(result_code(out.output), 0) << out.output;
        else
            expect_refused(out, c.refusal);
        EXPECT_EQ(qbx::testing::read_file(thesis), text);
        EXPECT_TRUE(fs::is_symlink(work.file(c.link)));
        for (const char* file : {"NOSIM.KVP", "SEED.KVP", ".quorbex-run.NOSIM.KVP"})
            EXPECT_EQ(fs::exists(fs::symlink_status(work.file(file))), file == std::string(c.link)) << file;
        fs::remove(work.file(c.link));
    }
}

const std::string kStrace = "/usr/bin/strace";

// Whether strace can trace a program here; a sanitized build's leak check, which cannot run
// under a tracer, is turned off for the programs started after.
bool strace_works() {
    if (!std::filesystem::exists(kStrace) || run_argv({kStrace, "-qq", "-o", "/dev/null", "/bin/true"}).status != 0)
        return false;
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0").c_str(), 1);
    return true;
}

// A host killed at any write before its call (its record's lines, a switch file's bytes, the
// lines it shows): the next run in the directory takes away what the killed host made, so the
// same command runs and a plain call is not steered; the user's switch file stays. The kill is
// strace's fault injection at the host's K-th write, K = 1, 2, ... until the host runs to its end
// (the kills after its switch files are written come in the output it shows).
TEST(QuorbexRun, AHostKilledAtAnyWriteBeforeItsCallLeavesNothingBehind) {
    namespace fs = std::filesystem;
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace a program here";
    TempDir work, data;
    write_file(work.file("PVALHT.KVP"), "90\n");
    const std::string csv = data.file("small.csv");
    write_file(csv, small_airline());
    std::vector<std::string> command = kCheapProfile;
    command.insert(command.end(), {"--seed", "12345", "--switch", "NOSIM", work.path(), csv});
    std::vector<std::string> dry = command;
    dry.insert(dry.begin(), "--dry-run");
    int points = 0;
    bool ended = false;
    for (int k = 1; k <= 200 && !ended; ++k) {
        SCOPED_TRACE("killed at write " + std::to_string(k));
        std::vector<std::string> all = {kStrace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=write",
                                        "-e", "inject=write:signal=KILL:when=" + std::to_string(k), kProgram};
        all.insert(all.end(), command.begin(), command.end());
        ended = run_argv(all).exited;
        points += ended ? 0 : 1;
        const Outcome next = run_program(dry);
        EXPECT_EQ(next.status, 0) << next.output;
        for (const char* file : {"SEED.KVP", "NOSIM.KVP"}) EXPECT_FALSE(fs::exists(work.file(file))) << file;
        for (const auto& entry : fs::directory_iterator(work.path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".quorbex-run")) << entry.path();
        EXPECT_EQ(qbx::testing::read_file(work.file("PVALHT.KVP")), "90\n");
    }
    // Three writes a switch file (its name, its bytes, its stamp), five files.
    EXPECT_TRUE(ended);
    EXPECT_GE(points, 15);
}

// What a run reports from its result on.
std::string from_result(const std::string& output) {
    const std::size_t at = output.find("\nresult ");
    return at == std::string::npos ? output : output.substr(at);
}

// What each of two commands, COMMAND(WORKDIR, false) and COMMAND(WORKDIR, true), reports from
// its result on when it runs alone in a fresh WORKDIR (a call that returns 0).
std::array<std::string, 2> lone_results(
    const std::function<std::vector<std::string>(const std::string&, bool)>& command) {
    std::array<std::string, 2> lone;
    for (bool which : {false, true}) {
        TempDir alone;
        const Outcome out = run_program(command(alone.path(), which));
        EXPECT_EQ(result_code(out.output), 0) << out.output;
        lone[which] = from_result(out.output);
    }
    return lone;
}

// Two runs of the program in one working directory, started together, in both orders: each
// run's call equals a lone call, or the run is told that the directory is in use and touches
// nothing; neither run's switch files (a confidence and a seed, a seed) steer the other's call.
// A run that finds the record held is refused however far the holder has come.
TEST(QuorbexRun, TwoRunsInOneDirectoryNeverSteerEachOther) {
    namespace fs = std::filesystem;
    TempDir data, held;
    const std::string csv = data.file("small.csv");
    write_file(csv, small_airline());
    const auto command = [&](const std::string& dir, bool confident) {
        std::vector<std::string> args = kCheapProfile;
        if (confident) args.insert(args.end(), {"--switch", "FORECONF=80", "--seed", "12345"});
        else args.insert(args.end(), {"--seed", "99"});
        args.insert(args.end(), {dir, csv});
        return args;
    };
    const std::string in_use = " is in use: another quorbex-run is working there";
    const int record = ::open(held.file(".quorbex-run.switches").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(record, 0);
    ASSERT_EQ(::flock(record, LOCK_EX | LOCK_NB), 0);
    expect_refused(run_program(command(held.path(), true)), "WORKDIR " + held.path() + in_use);
    EXPECT_EQ(std::distance(fs::directory_iterator(held.path()), {}), 1);
    ::close(record);

    const std::array<std::string, 2> lone = lone_results(command);
    ASSERT_NE(lone[0], lone[1]);
    for (bool first_confident : {true, false}) {
        SCOPED_TRACE(first_confident ? "the run with FORECONF first" : "the plain run first");
        TempDir work;
        const pid_t first = start_program(command(work.path(), first_confident), data.file("first.txt"));
        ASSERT_GT(first, 0);
        const Outcome second = run_program(command(work.path(), !first_confident));
        int wstatus = 0;
        ::waitpid(first, &wstatus, 0);
        ASSERT_TRUE(WIFEXITED(wstatus));
        const Outcome outcomes[2] = {{true, WEXITSTATUS(wstatus), qbx::testing::read_file(data.file("first.txt"))},
                                     second};
        for (int k = 0; k < 2; ++k) {
            const bool confident = k == 0 ? first_confident : !first_confident;
            if (outcomes[k].status == 2)
                expect_refused(outcomes[k], "WORKDIR " + work.path() + in_use);
            else
                EXPECT_EQ(from_result(outcomes[k].output), lone[confident]) << k;
        }
        EXPECT_FALSE(outcomes[0].status == 2 && outcomes[1].status == 2);
        for (const auto& entry : fs::directory_iterator(work.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name != "SEED.KVP" && name != "FORECONF.KVP" && !name.starts_with(".quorbex-run")) << name;
        }
    }
}

// quorbex-run ARGS under strace, in a process group of its own, its output in OUTPUT, stopped
// (SIGSTOP) just after its K-th unlinkat: the host's removals of its switch files and of its
// record, each a point where it lets go of something it held in the working directory.
class StoppedHost {
public:
    StoppedHost(const std::vector<std::string>& args, int k, const std::string& output) {
        const std::string log = output + ".strace";
        std::filesystem::remove(log);   // an earlier host's stop is not this one's
        std::vector<std::string> all = {kStrace, "-f", "-qq", "-o", log, "-e", "trace=unlinkat",
                                        "-e", "inject=unlinkat:signal=STOP:when=" + std::to_string(k), kProgram};
        all.insert(all.end(), args.begin(), args.end());
        tracer_ = start_argv(all, output, true);
        if (tracer_ < 0) {
            ADD_FAILURE() << "cannot start strace";
            return;
        }
        // The tracer logs the stop; a host with fewer removals runs to its end.
        for (int waited = 0; waited < 300000; ++waited) {
            if (reap(WNOHANG)) return;
            if (qbx::testing::read_file(log).find("--- stopped by SIGSTOP ---") != std::string::npos) {
                stopped_ = true;
                return;
            }
            ::usleep(1000);
        }
        ADD_FAILURE() << "the host neither stopped at unlinkat " << k << " nor ended";
    }
    StoppedHost(const StoppedHost&) = delete;
    StoppedHost& operator=(const StoppedHost&) = delete;
    ~StoppedHost() {
        if (tracer_ <= 0) return;
        ::kill(-tracer_, SIGKILL);
        reap(0);
    }
    bool stopped() const { return stopped_; }
    // Lets the host go on to its end; its exit status (-1: ended by a signal).
    int finish() {
        if (tracer_ > 0) {
            ::kill(-tracer_, SIGCONT);
            reap(0);
        }
        return status_;
    }

private:
    bool reap(int flags) {
        int wstatus = 0;
        if (::waitpid(tracer_, &wstatus, flags) != tracer_) return false;
        status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        tracer_ = -1;
        return true;
    }
    pid_t tracer_ = -1;
    bool stopped_ = false;
    int status_ = -1;
};

// A second run started in the directory the moment the first lets go of anything it holds there
// (its switch files one by one, then its record): it is told that the directory is in use, or,
// once the first has given up its record, its call runs; either way the first run prints its
// own call (the equation and coefficients it reads from EQUATION.TXT and EQUATION.CSV, the
// result files it names) exactly as a lone run does, and nothing of either is left behind. So
// too when the first run's SPATH.TXT sends its engine to the second run's WORKDIR (the first
// reads its results there). The second series has another name, so that its files read as the
// first's would show.
TEST(QuorbexRun, ARunStartedAsAnotherLetsGoOfTheDirectoryLeavesItsOutputAlone) {
    namespace fs = std::filesystem;
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace a program here";
    TempDir data;
    const std::string first_csv = data.file("small.csv"), second_csv = data.file("other.csv");
    write_file(first_csv, small_airline());
    std::string other = small_airline();
    other.replace(other.find("PASSENGERS"), 10, "TRAVELLERS");
    write_file(second_csv, other);
    const auto command = [&](const std::string& dir, bool first) {
        std::vector<std::string> args = kCheapProfile;
        args.insert(args.end(), {"--seed", first ? "3" : "5", dir, first ? first_csv : second_csv});
        return args;
    };
    const std::array<std::string, 2> lone = lone_results(command);
    ASSERT_NE(lone[0], lone[1]);
    const std::string in_use = " is in use: another quorbex-run is working there";
    for (bool spath : {false, true}) {
        SCOPED_TRACE(spath ? "the first run's SPATH.TXT names the second's WORKDIR" : "one WORKDIR");
        int refused = 0, ran = 0;
        bool ended = false;
        for (int k = 1; k <= 30 && !ended; ++k) {
            SCOPED_TRACE("the first run stopped after its unlinkat " + std::to_string(k));
            TempDir work, engine;
            const std::string second_dir = spath ? engine.path() : work.path();
            if (spath) write_file(work.file("SPATH.TXT"), engine.path() + "\n");
            const std::string output = data.file("first.txt");
            StoppedHost first(command(work.path(), true), k, output);
            ended = !first.stopped();
            if (!ended) {
                const Outcome second = run_program(command(second_dir, false));
                if (second.status == 2) {
                    expect_refused(second, "WORKDIR " + second_dir + in_use);
                    ++refused;
                } else {
                    EXPECT_EQ(from_result(second.output), lone[0]);
                    ++ran;
                }
            }
            EXPECT_EQ(first.finish(), 0);
            EXPECT_EQ(from_result(qbx::testing::read_file(output)), lone[1]);
            for (const std::string& dir : {work.path(), engine.path()})
                for (const auto& entry : fs::directory_iterator(dir)) {
                    const std::string name = entry.path().filename().string();
                    for (const char* switch_file : {"STEPUPDE.KVP", "NOPARCON.KVP", "NOVARCON.KVP", "SEED.KVP"})
                        EXPECT_NE(name, switch_file);
                    EXPECT_FALSE(name.starts_with(".quorbex-run")) << name;
                }
        }
        // Four switch files (and their copies in the directory SPATH.TXT names), then the
        // records: the second run is refused while the first holds its directory.
        EXPECT_TRUE(ended);
        EXPECT_EQ(refused, spath ? 8 : 4);
        EXPECT_EQ(ran, spath ? 2 : 1);
    }
}

// A fifo, a symbolic link, a directory or a file far larger than any such file at SPATH.TXT or
// at the host's record: a run (--dry-run too, and the earlier library's host) is refused at once
// with a message that names the file and what stands there, touches nothing and leaves it as it
// is; a fifo is never opened to wait for a writer. A fifo or a link put in place of the result
// files the host reads after the call is named and passed over: the run still ends.
TEST(QuorbexRun, WhatIsNoPlainFileAtTheFilesTheHostReadsIsRefused) {
    namespace fs = std::filesystem;
    TempDir data, target;
    const std::string csv = data.file("small.csv");
    write_file(csv, small_airline());
    write_file(target.file("spath"), target.path() + "\n");
    constexpr off_t kHuge = 600LL << 20;   // sparse: no disk taken
    const auto plant = [&](const std::string& path, const std::string& kind) {
        if (kind == "a fifo") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        } else if (kind == "a symbolic link") {
            fs::create_symlink(target.file("spath"), path);
        } else if (kind == "a directory") {
            fs::create_directory(path);
        } else {
            write_file(path, target.path() + "\n");
            ASSERT_EQ(::truncate(path.c_str(), kHuge), 0);
        }
    };
    const std::string spath_tail = ", not the plain file of one line naming a directory that the engine reads there";
    const std::string record_tail = " is not the plain file this program keeps there";
    struct Case {
        const char* file;
        const char* kind;
        std::string message;   // after WORKDIR/FILE
    };
    const std::vector<Case> cases = {
        {"SPATH.TXT", "a fifo", " is a fifo" + spath_tail},
        {"SPATH.TXT", "a symbolic link", " is a symbolic link" + spath_tail},
        {"SPATH.TXT", "a directory", " is a directory" + spath_tail},
        {"SPATH.TXT", "huge", " is a file of 629145600 bytes" + spath_tail},
        {".quorbex-run.switches", "a fifo", record_tail},
        {".quorbex-run.switches", "a symbolic link", record_tail},
        {".quorbex-run.switches", "a directory", record_tail},
        {".quorbex-run.switches", "huge", " holds 629145600 bytes, more than any record of switch files this program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " at " + c.file);
        TempDir work;
        const std::string planted = work.file(c.file);
        plant(planted, c.kind);
        const auto type = fs::symlink_status(planted).type();
        for (bool dry : {true, false}) {
            std::vector<std::string> args = {"/usr/bin/timeout", "60", kProgram};
            if (dry) args.push_back("--dry-run");
            args.insert(args.end(), kCheapProfile.begin(), kCheapProfile.end());
            args.insert(args.end(), {"--seed", "3", work.path(), csv});
            expect_refused(run_argv(args), planted + c.message);
            EXPECT_EQ(fs::symlink_status(planted).type(), type);
            if (type == fs::file_type::regular) {
                EXPECT_EQ(fs::file_size(planted), static_cast<std::uintmax_t>(kHuge));
            }
            EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), {}), 1);
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(target.path()), {}), 1);

    // The host stopped after the call, as it removes its first switch file: EQUATION.TXT is then
    // made a fifo, EQUATION.CSV a link to a copy of itself.
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace a program here";
    TempDir work;
    std::vector<std::string> args = kCheapProfile;
    args.insert(args.end(), {"--seed", "3", work.path(), csv});
    StoppedHost host(args, 1, data.file("out.txt"));
    ASSERT_TRUE(host.stopped());
    fs::rename(work.file("EQUATION.CSV"), target.file("EQUATION.CSV"));
    fs::create_symlink(target.file("EQUATION.CSV"), work.file("EQUATION.CSV"));
    fs::remove(work.file("EQUATION.TXT"));
    ASSERT_EQ(::mkfifo(work.file("EQUATION.TXT").c_str(), 0644), 0);
    EXPECT_EQ(host.finish(), 0);
    const std::string out = qbx::testing::read_file(data.file("out.txt"));
    EXPECT_EQ(result_code(out), 0) << out;
    for (const char* note : {"quorbex-run: EQUATION.TXT is a fifo: it is not read\n",
                             "quorbex-run: EQUATION.CSV is a symbolic link: it is not read\n",
                             "equation: the call wrote no EQUATION.TXT or EQUATION.CSV; the model lines follow\n"})
        EXPECT_NE(out.find(note), std::string::npos) << note << "\n" << out;
}

// An output named as the engine names files of its own or its tables (TEMP, FORECAST, FITTED,
// PI, ROLL2020; in run mode 0 the first 8 characters count) is passed to the engine with its
// letters after the first in lower case: the series' files carry that name, the output shows the
// user's, and the model and forecasts are those of the same data under another name.
TEST(QuorbexRun, AnOutputNamedAsAnEngineFileGoesToTheEngineUnderANameOfItsOwn) {
    TempDir data, dry;
    const std::string airline = small_airline();
    const auto named = [&](const std::string& name) {
        std::string csv = airline;
        csv.replace(csv.find("PASSENGERS"), 10, name);
        const std::string file = data.file(name + ".csv");
        write_file(file, csv);
        return file;
    };
    struct Case {
        std::string name, mode, engine, kept;
    };
    const std::vector<Case> cases = {{"TEMP", "1", "Temp", "TEMP"},         {"FORECAST", "1", "Forecast", "FORECAST"},
                                     {"FITTED", "4", "Fitted", "FITTED"},   {"PI", "1", "Pi", "PI"},
                                     {"ROLL2020", "1", "Roll2020", "ROLL2020"}, {"FORECASTS", "0", "Forecasts", "FORECAST"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = run_program({"--dry-run", "--mode", c.mode, dry.path(), named(c.name)});
        EXPECT_EQ(out.status, 0) << out.output;
        EXPECT_NE(out.output.find("\noutput series " + c.name + "\nnote: \"" + c.kept + "\" "), std::string::npos)
            << out.output;
        EXPECT_NE(out.output.find("so the engine gets the output series as \"" + c.engine + "\""), std::string::npos)
            << out.output;
    }
    const Outcome plain = run_program({"--dry-run", dry.path(), named("TEMPS")});
    EXPECT_EQ(plain.output.find("note:"), std::string::npos) << plain.output;

    TempDir work, other;
    std::vector<std::string> args = kCheapProfile;
    args.insert(args.end(), {"--switch", "NOSIM", work.path(), named("TEMP")});
    const Outcome out = run_program(args);
    ASSERT_EQ(result_code(out.output), 0) << out.output;
    EXPECT_NE(out.output.find("\n  MODELLING OUTPUT SERIES:TEMP\n"), std::string::npos) << out.output;
    EXPECT_NE(out.output.find("\n  TEMP                         CONSTANT"), std::string::npos) << out.output;
    EXPECT_NE(out.output.find("(these periods are in \"Temp.CSV\" and \"QB50PRO.123\""), std::string::npos)
        << out.output;
    EXPECT_TRUE(std::filesystem::exists(work.file("Temp.CSV")));
    EXPECT_FALSE(std::filesystem::exists(work.file("TEMP.CSV")));
    args.end()[-2] = other.path();
    args.back() = named("NOTTEMP");
    const Outcome same = run_program(args);
    ASSERT_EQ(result_code(same.output), 0) << same.output;
    const auto forecasts = [](const std::string& text) { return text.substr(text.find("\nforecasts (")); };
    std::string expected = forecasts(same.output);
    expected.replace(expected.find("NOTTEMP.CSV"), 11, "Temp.CSV");
    EXPECT_EQ(forecasts(out.output), expected);
}

// "SPATH.TXT" in WORKDIR sends the engine to another directory: the host reads the results
// there, and the switch files of the command line, which the engine copies there, go with the
// call from both directories. A switch file of the user's in that directory is never replaced.
TEST(QuorbexRun, ADirectoryNamedBySpathHoldsTheResultsAndNoSwitchLeftBehind) {
    TempDir data, work, target;
    const std::string csv = data.file("small.csv");
    write_file(csv, small_airline());
    write_file(work.file("SPATH.TXT"), target.path() + "\n");
    const std::vector<std::string> profile = {"--switch", "STEPUPDE=0", "--switch", "NOPARCON", "--switch", "NOVARCON",
                                              "--switch", "NOSIM"};
    std::vector<std::string> args = profile;
    args.insert(args.end(), {work.path(), csv});
    const Outcome out = run_program(args);
    ASSERT_EQ(result_code(out.output), 0) << out.output;
    EXPECT_NE(out.output.find("SPATH.TXT in " + work.path() + " sent the engine to " + target.path()),
              std::string::npos) << out.output;
    EXPECT_NE(out.output.find("equation (EQUATION.TXT):"), std::string::npos) << out.output;
    EXPECT_TRUE(std::filesystem::exists(target.file("EQUATION.TXT")));
    for (const char* file : {"STEPUPDE.KVP", "NOPARCON.KVP", "NOVARCON.KVP", "NOSIM.KVP"}) {
        EXPECT_FALSE(std::filesystem::exists(work.file(file))) << file;
        EXPECT_FALSE(std::filesystem::exists(target.file(file))) << file;
    }
    write_file(target.file("NOSIM.KVP"), "mine\n");
    expect_refused(run_program(args), target.path() + "/NOSIM.KVP is there already, in the directory that SPATH.TXT");
    EXPECT_EQ(qbx::testing::read_file(target.file("NOSIM.KVP")), "mine\n");
}

// A data file in the working directory under a name the engine writes (the output's forecast
// table "PASSENGERS.CSV", the fit table "FITTED.CSV") would be overwritten by the call's
// results: it is refused before the call and left byte for byte. A name of the user's own
// there is taken.
TEST(QuorbexRun, ADataFileNamedLikeAResultIsRefused) {
    for (const char* name : {"PASSENGERS.CSV", "FITTED.CSV", "PASSENGE.TXT"}) {
        SCOPED_TRACE(name);
        TempDir work;
        const std::string csv = work.file(name);
        write_file(csv, small_airline());
        expect_refused(run_program({work.path(), csv}),
                       "is in the working directory under a name the engine may write its results to; it is "
                       "left as it is (move it out of ");
        EXPECT_EQ(qbx::testing::read_file(csv), small_airline());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.path()), {}), 1);
    }
    TempDir work;
    write_file(work.file("airline.csv"), small_airline());
    const Outcome own = run_program({"--dry-run", work.path(), work.file("airline.csv")});
    EXPECT_EQ(own.status, 0) << own.output;
}

// Two calls with the same --seed give the same limits; the switch files written for a call are
// gone after it; small values print with every digit the engine computed.
// Each part must stand in the text; WHERE names the file.
void expect_holds(const std::string& text, const std::vector<std::string>& parts, const std::string& where) {
    for (const std::string& part : parts)
        EXPECT_NE(text.find(part), std::string::npos) << "expected \"" << part << "\" in " << where << ":\n" << text;
}

TEST(QuorbexRun, SeedRepeatsTheLimitsAndSmallValuesPrintInFull) {
    TempDir data, a, b;
    const std::string csv = data.file("small.csv");
    write_file(csv, small_airline());
    std::vector<std::string> args = kCheapProfile;
    args.insert(args.end(), {"--seed", "7"});
    std::vector<Outcome> outs;
    for (const TempDir* d : {&a, &b}) {
        std::vector<std::string> one = args;
        one.insert(one.end(), {d->path(), csv});
        outs.push_back(run_program(one));
        ASSERT_EQ(result_code(outs.back().output), 0) << outs.back().output;
        for (const char* file : {"SEED.KVP", "STEPUPDE.KVP", "NOPARCON.KVP", "NOVARCON.KVP"})
            EXPECT_FALSE(std::filesystem::exists(d->file(file))) << file << " was left behind";
        EXPECT_FALSE(std::filesystem::exists(d->file("SEED.SFA"))) << "the seed was drawn, not taken";
    }
    const auto body = [](const std::string& out) { return out.substr(out.find("\nresult ")); };
    EXPECT_EQ(body(outs[0].output), body(outs[1].output));

    // Step 1: forecast, lower and upper limit, each with more than three decimals and read back
    // as numbers around 0.044.
    const auto step1 = line_after(outs[0].output, "      1  1961:1 ");
    ASSERT_TRUE(step1.has_value()) << outs[0].output;
    std::istringstream row(*step1);
    std::string text[3];
    row >> text[0] >> text[1] >> text[2];
    for (const std::string& t : text) {
        SCOPED_TRACE(t);
        EXPECT_GT(t.size(), 8u);
        EXPECT_NEAR(std::stod(t), 0.044, 0.006);
    }
    // The model as an equation and a coefficient table, not as model lines.
    const std::string& out = outs[0].output;
    EXPECT_EQ(out.find("\nmodel ("), std::string::npos) << out;
    for (const char* shown : {"\nequation (EQUATION.TXT):\n  MODELLING OUTPUT SERIES:PASSENGERS\n  [(1-B**12)]Y(T) =",
                              "\ncoefficients (EQUATION.CSV):\n  series ", "\n  PASSENGERS                   CONSTANT ",
                              "\n  PASSENGERS                   Autoregressive-Factor #  1      1 "})
        EXPECT_NE(out.find(shown), std::string::npos) << "expected \"" << shown << "\" in:\n" << out;
    // An estimated model's rows: the constant with its coefficient, standard error and T value;
    // the AR coefficient with its lag too.
    EXPECT_EQ(row_words(out, "  PASSENGERS                   CONSTANT ").size(), 5u) << out;
    EXPECT_EQ(row_words(out, "  PASSENGERS                   Autoregressive-Factor #  1 ").size(), 8u) << out;
    EXPECT_LT(std::stod(text[1]), std::stod(text[0]));
    EXPECT_GT(std::stod(text[2]), std::stod(text[0]));
    // The first-forecast profile's AR(1) of about 0.75 (the same on the passengers unscaled).
    expect_holds(qbx::testing::read_file(a.file("EQUATION.TXT")), {"[(1- 0.747B** 1)]**-1"}, "EQUATION.TXT");
}

// Coefficients no estimation produced (method 16's predefined model: a constant and AR
// factors at lags 3 and 12 as the family gives them) are shown without a standard error, P or
// T value in "EQUATION.CSV" (once 0.100, P 0.0001 and T 4.00 and 2.00, invented), and the
// host shows every row with its lag and coefficient (the constant's row was blank: the parser
// knew rows of 1, 2, 4 or 5 fields only); an estimated model's rows keep theirs.
TEST(QuorbexRun, CoefficientsNoEstimationProducedShowNoTest) {
    TempDir work;
    const Outcome out = run_program({"--method", "16", work.path(), kAirline});
    ASSERT_EQ(result_code(out.output), 0) << out.output;
    const std::vector<std::string> table = qbx::testing::file_lines(work.file("EQUATION.CSV"));
    for (const std::string row : {"    1CONSTANT                          134.                NA",
                                  "    2Autoregressive-Factor #  1    3  0.400                NA",
                                  "    3Autoregressive-Factor #  2   12  0.200                NA"})
        EXPECT_NE(std::find_if(table.begin(), table.end(),
                               [&](const std::string& l) { return l.rfind(row, 0) == 0 && l.find_first_not_of(' ', row.size()) == std::string::npos; }),
                  table.end())
            << "expected the row \"" << row << "\" in EQUATION.CSV";
    const std::string series = "  PASSENGERS                   ";
    EXPECT_EQ(row_words(out.output, series + "CONSTANT "), (std::vector<std::string>{"PASSENGERS", "CONSTANT", "134."}));
    EXPECT_EQ(row_words(out.output, series + "Autoregressive-Factor #  1 "),
              (std::vector<std::string>{"PASSENGERS", "Autoregressive-Factor", "#", "1", "3", "0.400"}));
    EXPECT_EQ(row_words(out.output, series + "Autoregressive-Factor #  2 "),
              (std::vector<std::string>{"PASSENGERS", "Autoregressive-Factor", "#", "2", "12", "0.200"}));
}

// Monthly drivers 1970-1979 with a law dummy as input (1 from 1978 on, an effect of -350),
// then 12 rows of the law's future values with the drivers' cell empty.
std::string seatbelts(int future_law) {
    std::string csv = "year,period,LAW,DRIVERS\n";
    unsigned long x = 12345;
    for (int t = 0; t < 120; ++t) {
        x = (x * 1103515245ul + 12345ul) % 2147483648ul;
        const int law = t >= 96 ? 1 : 0;
        const double drivers = 1600 + 200 * std::sin(2 * M_PI * (t % 12 + 1) / 12) +
                               (static_cast<double>(x) / 2147483648.0 - 0.5) * 80 - 350 * law;
        csv += std::to_string(1970 + t / 12) + "," + std::to_string(t % 12 + 1) + "," + std::to_string(law) + "," +
               std::to_string(drivers) + "\n";
    }
    for (int p = 1; p <= 12; ++p) csv += "1980," + std::to_string(p) + "," + std::to_string(future_law) + ",\n";
    return csv;
}

TEST(QuorbexRun, FutureValuesOfInputsAreCheckedBeforeTheCall) {
    const std::string belts = seatbelts(1);
    const std::string last_future = belts.substr(belts.rfind("1980,12"));
    struct Case {
        std::string csv;
        std::vector<std::string> options;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"year,period,A,Y\n1,1,1,5\n2,1,1,\n3,1,,\n", {}, "line 4: missing future value of A"},
        {"year,period,A,Y\n1,1,1,5\n2,1,1,\n3,1,1,7\n", {}, "line 3: missing value of Y (line 4 holds one"},
        {"year,period,A,Y\n1,1,1,5\n2,1,x,\n", {}, "line 3: the future value \"x\" of A is not a number"},
        {belts, {"--forecasts", "13"}, "line 133: the inputs' future values end here after 12 rows, and 13 forecasts"},
        {belts, {"--input-type", "DRIVERS=1"}, "--input-type DRIVERS: no input series of that name"},
        {"year,period,A,Y\n1,1,1,5\n2,1,1,6\n", {"--input-type", "A=2"}, "an input of type 1 to 3 needs future values"},
        {belts, {"--input-type", "LAW=4"}, "--input-type T: \"4\" is not an integer from 0 to 3"},
    };
    TempDir data, work;
    const std::string csv = data.file("data.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        write_file(csv, c.csv);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--dry-run", work.path(), csv});
        expect_refused(run_program(args), c.message);
    }
    write_file(csv, "year,period,A,B,Y\n1,1,1,2,5\n2,1,1,3,6\n3,1,0,,\n4,1,1,,\n");
    const Outcome dry = run_program({"--dry-run", "--input-type", "B=2", work.path(), csv});
    EXPECT_EQ(dry.status, 0) << dry.output;
    for (const char* shown : {"DATAPROP 3 1 1 1 2 2 0 2\n", "DATATYPE 2 2 0\n", "future values of A: 2 (type 2)\n",
                              "future values of B: none given, passed as 0 (type 2)\n"})
        EXPECT_NE(dry.output.find(shown), std::string::npos) << shown << " in:\n" << dry.output;
}

// The law's future values reach FUTDATA and the forecasts carry the law's effect: the same
// call with the law at 0 in the future forecasts about 350 more drivers.
TEST(QuorbexRun, FutureValuesOfAnInputReachTheForecasts) {
    TempDir data;
    std::vector<double> step1;
    for (int law : {1, 0}) {
        SCOPED_TRACE(law);
        TempDir work;
        const std::string csv = data.file("belts" + std::to_string(law) + ".csv");
        write_file(csv, seatbelts(law));
        std::vector<std::string> args = kCheapProfile;
        args.insert(args.end(), {"--switch", "NOSIM", work.path(), csv});
        const Outcome out = run_program(args);
        ASSERT_EQ(result_code(out.output), 0) << out.output;
        for (const char* shown : {"DATAPROP 2 12 1970 1 120 12 0 12\n", "\nDATATYPE 2 0\n"})
            EXPECT_NE(out.output.find(shown), std::string::npos) << shown << " in:\n" << out.output;
        const std::string echo = qbx::testing::read_file(work.file("PARAMIN.TXT"));
        const std::string value = law == 1 ? " 1.0\n" : " 0.0\n";
        EXPECT_NE(echo.find("[ FUTDATA]\n 12\n 1" + value), std::string::npos) << echo;
        EXPECT_NE(echo.find("\n 12" + value), std::string::npos) << echo;
        const auto row = line_after(out.output, "      1  1980:1 ");
        ASSERT_TRUE(row.has_value()) << out.output;
        step1.push_back(std::stod(*row));
    }
    EXPECT_LT(step1[0], step1[1] - 250) << "law 1: " << step1[0] << ", law 0: " << step1[1];
}

// Weekly forecasts are dated by the calendar: after 2020-12-21 comes 2020-12-28, ISO week 53,
// which the engine's 52-week year numbers as week 1 of 2021 (the output says so).
TEST(QuorbexRun, WeeklyForecastsAreDatedByTheCalendar) {
    std::string csv_text = "date,W\n";
    // Mondays from 2019-01-07 (day 17903 from 1970-01-01) to 2020-12-21.
    for (long day = 17903, t = 0; day <= 18617; day += 7, ++t) {
        const std::time_t seconds = static_cast<std::time_t>(day) * 86400;
        std::tm tm{};
        gmtime_r(&seconds, &tm);
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
        csv_text += std::string(date) + "," + std::to_string(100 + 3 * (t % 5) + t % 2) + "\n";
    }
    TempDir data, work;
    const std::string csv = data.file("data.csv");
    write_file(csv, csv_text);
    std::vector<std::string> args = kCheapProfile;
    args.insert(args.end(), {"--forecasts", "4", work.path(), csv});
    const Outcome out = run_program(args);
    ASSERT_EQ(result_code(out.output), 0) << out.output;
    EXPECT_NE(out.output.find("from 2019-01-07 to 2020-12-21, 4 forecasts"), std::string::npos) << out.output;
    for (const char* row : {"      1  2020-12-28 ", "      2  2021-01-04 ", "      4  2021-01-18 "})
        EXPECT_NE(out.output.find(row), std::string::npos) << row << " in:\n" << out.output;
    EXPECT_NE(out.output.find("note: the dates follow the calendar, where 2020-12-28 lies in ISO week 53"),
              std::string::npos) << out.output;
}

// An input with 10 % or more zeros and no future values of its own: with another input's
// future values passed, the engine makes it type 1 and takes a block of FUTDATA for it, which
// the host fills with zeros (the other input's values go to that input); with no future values
// at all it stays type 0 and the engine forecasts it.
TEST(QuorbexRun, AnInputWithManyZerosGetsItsOwnFutureBlock) {
    std::string csv_text = "year,period,A,B,Y\n";
    for (int t = 1; t <= 24; ++t)
        csv_text += "2001," + std::to_string(t) + "," + (t % 3 == 0 ? "0" : std::to_string(10 + t % 5)) + "," +
                    std::to_string(5 + t % 4) + "," + std::to_string(40 + 2 * (t % 5) + t % 4) + "\n";
    TempDir data, work;
    const std::string csv = data.file("data.csv");
    write_file(csv, csv_text + "2001,25,,7.5,\n2001,26,,8.5,\n");
    std::vector<std::string> args = kCheapProfile;
    args.insert(args.end(), {"--periodicity", "1", "--start", "2001:1", work.path(), csv});
    const Outcome out = run_program(args);
    ASSERT_EQ(result_code(out.output), 0) << out.output;
    const std::string echo = qbx::testing::read_file(work.file("PARAMIN.TXT"));
    EXPECT_NE(echo.find("[ FUTDATA]\n 4\n 1 0.0\n 2 0.0\n 3 7.5\n 4 8.5\n"), std::string::npos) << echo;

    write_file(csv, csv_text);
    const Outcome dry = run_program({"--dry-run", "--periodicity", "1", "--start", "2001:1", work.path(), csv});
    EXPECT_NE(dry.output.find("future values of A: none (type 0: the engine forecasts it from its own model)"),
              std::string::npos) << dry.output;
}

const std::string kExamples = QBX_SOURCE_DIR "/examples/";

// The weight of the equation line that ends with NAME in "EQUATION.TXT" ("+[X18(T)][(+ 8.0859)]
// FIXED_DAY15"), or NaN when there is none.
double equation_weight(const std::string& equation, const std::string& name) {
    std::istringstream in(equation);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.size() < name.size() || line.compare(line.size() - name.size(), name.size(), name) != 0) continue;
        const std::size_t open = line.rfind("[(");
        const std::size_t close = line.find(")]", open);
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string text = line.substr(open + 2, close - open - 2);
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return std::stod(text);
    }
    return NAN;
}

// The residual standard error the host prints from STATISTICS(2).
double residual_standard_error(const std::string& output) {
    const auto text = line_after(output, "  residual standard error");
    return text ? std::stod(*text) : NAN;
}

// The README's quick start, line by line: the two set-up commands are what this suite and
// scripts/run-example run; every "mkdir" makes the working directories the calls below it
// name, and every call of the host runs here with this build's program and a fresh directory
// for each one named, on the file the line names. Each ends with result 0 and leaves the
// forecast table it names, as the text after the block says. The quick start names the current
// build's program, so the earlier build skips it.
TEST(QuorbexRun, ReadmeQuickStartRuns) {
    if (qbx::kEarlierBuild) GTEST_SKIP() << "the quick start runs the current build's host program";
    std::vector<std::string> block;
    bool marked = false, inside = false;
    for (const std::string& l : qbx::testing::file_lines(QBX_SOURCE_DIR "/README.md")) {
        if (l == "<!-- quick start -->") marked = true;
        else if (marked && l.starts_with("```")) {
            if (inside) break;
            inside = true;
        } else if (inside) block.push_back(l);
    }
    ASSERT_FALSE(block.empty()) << "README.md has no quick-start block";
    std::map<std::string, std::unique_ptr<TempDir>> dirs;  // the working directories by the name the line gives
    int calls = 0;
    for (const std::string& line : block) {
        SCOPED_TRACE(line);
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        ASSERT_FALSE(words.empty());
        if (words[0] == "scripts/test" || words[0] == "scripts/run-example") {
            EXPECT_EQ(words.size(), 1u);
            continue;
        }
        if (words[0] == "mkdir") {
            for (std::size_t i = 1; i < words.size(); ++i)
                if (words[i] != "-p") dirs[words[i]] = std::make_unique<TempDir>();
            continue;
        }
        ASSERT_EQ(words[0], "build/release/quorbex-run") << "a line the test does not know";
        ASSERT_EQ(words.size(), 3u);
        ASSERT_TRUE(dirs.count(words[1])) << words[1] << " is not made by a line before";
        const Outcome out = run_program({dirs[words[1]]->path(), QBX_SOURCE_DIR "/" + words[2]});
        ASSERT_EQ(result_code(out.output), 0) << out.output;
        const std::size_t at = out.output.find("(these periods are in \"");
        ASSERT_NE(at, std::string::npos) << out.output;
        const std::size_t from = at + 23, to = out.output.find('"', from);
        EXPECT_TRUE(std::filesystem::exists(dirs[words[1]]->file(out.output.substr(from, to - from)))) << out.output;
        ++calls;
    }
    EXPECT_EQ(calls, 2);

    // The reading lines below the block, in R and in pandas where they are installed, run in
    // the first call's directory as they stand: each prints the forecast table's date and
    // limit columns by the names the README gives them, for the twelve months of 1961.
    const auto reading_block = [](const std::string& kind) {
        std::string code;
        bool marked = false, inside = false;
        for (const std::string& l : qbx::testing::file_lines(QBX_SOURCE_DIR "/README.md")) {
            if (l == "<!-- quick start: " + kind + " -->") marked = true;
            else if (marked && l.starts_with("```")) {
                if (inside) break;
                inside = true;
            } else if (inside) code += l + "\n";
        }
        return code;
    };
    ASSERT_TRUE(dirs.count("build/my-run"));
    const std::string run_dir = dirs["build/my-run"]->path();
    struct Reader {
        std::string kind, program, chdir;
    };
    const bool pandas = run_argv({"/usr/bin/python3", "-c", "import pandas"}).status == 0;
    int readers = 0;
    for (const Reader& r : {Reader{"R", "/usr/bin/Rscript", "setwd(\"" + run_dir + "\")\n"},
                            Reader{"pandas", pandas ? "/usr/bin/python3" : "", "import os; os.chdir(\"" + run_dir + "\")\n"}}) {
        SCOPED_TRACE(r.kind);
        const std::string code = reading_block(r.kind);
        ASSERT_FALSE(code.empty()) << "README.md has no quick-start reading block for " << r.kind;
        if (r.program.empty() || !std::filesystem::exists(r.program)) continue;
        ++readers;
        const std::string script = run_dir + "/.quick-start-reading";
        write_file(script, r.chdir + code);
        const Outcome out = r.kind == "R" ? run_argv({r.program, "--vanilla", script}) : run_argv({r.program, script});
        std::filesystem::remove(script);
        ASSERT_TRUE(out.exited && out.status == 0) << out.output;
        for (const char* name : {"DATE", "FORECAST", "LOWER 95% LIMIT", "UPPER 95% LIMIT"})
            EXPECT_NE(out.output.find(name), std::string::npos) << name << " in:\n" << out.output;
        for (int m = 1; m <= 12; ++m) {
            char date[24];
            std::snprintf(date, sizeof date, "1961/%3d", m);
            EXPECT_NE(out.output.find(date), std::string::npos) << date << " in:\n" << out.output;
        }
    }
    if (readers == 0) GTEST_SKIP() << "neither R nor pandas is installed: the reading lines were not run";
}

// The figures the README gives for the sales-lead and the daily example, each from one call
// with the seed that scripts/run-example fixes.
TEST(QuorbexRun, ReadmeExamplesHoldTheirFigures) {
    {
        SCOPED_TRACE("sales-lead");
        TempDir work;
        const Outcome out = run_program({"--seed", "12345", "--forecasts", "10", work.path(), kExamples + "sales-lead.csv"});
        ASSERT_EQ(result_code(out.output), 0) << out.output;
        const std::string equation = qbx::testing::read_file(work.file("EQUATION.TXT"));
        const std::string table = qbx::testing::read_file(work.file("EQUATION.CSV"));
        const std::string report = qbx::testing::read_file(work.file("DETAILS.HTM"));
        // Sales differenced once without a constant; the indicator, differenced once, through
        // 4.71 at lag 3 and a smaller weight at lag 5 over (1 - 0.745B). The order search's
        // weight at lag 4 and its constant go in the stepdown before detection.
        expect_holds(equation, {"[(1-B**1)]Y(T) = +[X1(T)][(1-B**1)][(1- 0.745B** 1)]**-1 [",
                                "(+ 4.7076B** 3- 0.234B** 5)]   LEAD"},
                     "EQUATION.TXT");
        EXPECT_EQ(qbx::testing::count_of(equation, ":PULSE"), 13) << equation;
        // The coefficient table and the report give the later weight with the sign of the
        // numerator form.
        for (const std::string* text : {&table, &report}) {
            expect_holds(*text, {"Delta (output)-Factor #  1    1  0.745",
                                 "Omega (input) -Factor #  2    3   4.71      0.585E-01", "    5  0.234      0.780E-01"},
                         text == &table ? "EQUATION.CSV" : "DETAILS.HTM");
        }
        EXPECT_EQ(table.find("CONSTANT"), std::string::npos) << table;
        EXPECT_NEAR(residual_standard_error(out.output), 0.20, 0.005) << out.output;
        // The indicator is modelled on its own and forecast from its own model; that pass's
        // report is not kept without the debug switch.
        expect_holds(report, {"WE WILL USE STORED FORECASTS FOR INPUT SERIES: LEAD"}, "DETAILS.HTM");
        EXPECT_FALSE(std::filesystem::exists(work.file("PREFILT.TXT")));
        // With an input series run mode 1 leaves the combined table; the series' ".CSV" holds
        // a header and one row per forecast.
        EXPECT_TRUE(std::filesystem::exists(work.file("SALES.TRA")));
        EXPECT_EQ(qbx::testing::file_lines(work.file("SALES.CSV")).size(), 11u);
        // The indicator's own table holds the limits and standard deviations of its own
        // model, as the README says.
        const std::vector<std::string> lead = qbx::testing::file_lines(work.file("LEAD.CSV"));
        ASSERT_EQ(lead.size(), 11u);
        expect_holds(lead[1],
                     {"\"                13.577    \",\"            13.028    \","
                      "\"            14.126          \",\"               0.278\""},
                     "LEAD.CSV");
        EXPECT_EQ(run_python(kFittedCsvCheck, {work.file("FITTED.CSV")}), "");
    }
    {
        SCOPED_TRACE("daily-sales");
        TempDir work;
        const Outcome out = run_program({"--seed", "12345", "--forecasts", "14", work.path(), kExamples + "daily-sales.csv"});
        ASSERT_EQ(result_code(out.output), 0) << out.output;
        const std::string equation = qbx::testing::read_file(work.file("EQUATION.TXT"));
        double months = 0.0, positions = 0.0;
        for (int m = 1; m <= 11; ++m) {
            char name[16];
            std::snprintf(name, sizeof name, "MONTH_EFF%02d", m);
            const double w = equation_weight(equation, name);
            ASSERT_FALSE(std::isnan(w)) << name << " in:\n" << equation;
            if (m != 7) months += w / 10;
        }
        for (int k = 1; k <= 6; ++k) {
            const std::string name = "FIXED_EFF_N10" + std::to_string(k) + "07";
            const double w = equation_weight(equation, name);
            ASSERT_FALSE(std::isnan(w)) << name << " in:\n" << equation;
            if (k != 3) positions += w / 5;
        }
        // July about 2 below the other months, position 3 about 3 below the other positions.
        EXPECT_NEAR(equation_weight(equation, "MONTH_EFF07") - months, -2.0, 0.5);
        EXPECT_NEAR(equation_weight(equation, "FIXED_EFF_N10307") - positions, -3.0, 0.5);
        EXPECT_NEAR(equation_weight(equation, "FIXED_DAY15"), 8.09, 0.005);
        for (const char* small : {"FIXED_DAY16", "FIXED_DAY23"}) EXPECT_LT(std::fabs(equation_weight(equation, small)), 1.0) << small;
        EXPECT_EQ(qbx::testing::count_of(equation, "FIXED_DAY"), 3) << equation;
        EXPECT_EQ(qbx::testing::count_of(equation, ":SEASONAL PULSE"), 1) << equation;
        EXPECT_EQ(qbx::testing::count_of(equation, " I~"), 1) << equation;
        EXPECT_NEAR(residual_standard_error(out.output), 1.00, 0.005) << out.output;
        EXPECT_EQ(run_python(kFittedCsvCheck, {work.file("FITTED.CSV")}), "");
    }
}

// An input's own forecast table holds its own model's limits and standard deviations: with the
// indicator of the sales-lead example moved to about 0 (13.5 less), its forecasts cross 0, and
// every period keeps a positive deviation whose limits lie the 95 % quantile (1.976, R:
// qt(0.975, 150)) of it about the forecast, widening with the horizon.
TEST(QuorbexRun, AnInputsOwnTableHoldsItsModelsLimits) {
    TempDir data;
    TempDir work;
    const std::vector<std::string> lines = qbx::testing::file_lines(kExamples + "sales-lead.csv");
    std::string csv = lines[0] + "\n";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream row(lines[i]);
        std::string year, period, lead, sales;
        std::getline(row, year, ',');
        std::getline(row, period, ',');
        std::getline(row, lead, ',');
        std::getline(row, sales, ',');
        char shifted[32];
        std::snprintf(shifted, sizeof shifted, "%.2f", std::stod(lead) - 13.5);
        csv += year + "," + period + "," + shifted + "," + sales + "\n";
    }
    write_file(data.file("lead-near-zero.csv"), csv);
    const Outcome out =
        run_program({"--seed", "12345", "--forecasts", "10", work.path(), data.file("lead-near-zero.csv")});
    ASSERT_EQ(result_code(out.output), 0) << out.output;
    const std::vector<std::string> lead = qbx::testing::file_lines(work.file("LEAD.CSV"));
    ASSERT_EQ(lead.size(), 11u);
    double last_sd = 0.0;
    bool below_zero = false;
    for (std::size_t i = 1; i < lead.size(); ++i) {
        SCOPED_TRACE(lead[i]);
        std::vector<double> v;
        std::istringstream row(lead[i]);
        for (std::string field; std::getline(row, field, ',') && v.size() < 5;) {
            field.erase(std::remove(field.begin(), field.end(), '"'), field.end());
            v.push_back(std::atof(field.c_str()));
        }
        ASSERT_EQ(v.size(), 5u);
        const double fc = v[1], lower = v[2], upper = v[3], sd = v[4];
        below_zero = below_zero || fc < 0.0;
        EXPECT_GT(sd, 0.0);
        EXPECT_GE(sd, last_sd);
        EXPECT_NEAR(upper - fc, 1.976 * sd, 0.003);
        EXPECT_NEAR(fc - lower, 1.976 * sd, 0.003);
        last_sd = sd;
    }
    EXPECT_TRUE(below_zero) << "the case needs forecasts below 0";
}

// The sales-lead example under names that hold markup: the report pages parse with each name
// shown as text and link only to anchors they hold; "FITTED.CSV", whose first 6 records have
// no fitted value, loads with numeric FIT and RESIDUAL columns.
TEST(QuorbexRun, ResultFilesLoadInCsvAndHtmlReaders) {
    TempDir data;
    TempDir work;
    const std::string input = "<b>L&D", output = "<i>R&D";
    const std::vector<std::string> lines = qbx::testing::file_lines(kExamples + "sales-lead.csv");
    std::string csv = "year,period," + input + "," + output + "\n";
    for (std::size_t i = 1; i < lines.size(); ++i) csv += lines[i] + "\n";
    write_file(data.file("sales-lead.csv"), csv);
    const Outcome out = run_program({"--seed", "12345", work.path(), data.file("sales-lead.csv")});
    ASSERT_EQ(result_code(out.output), 0) << out.output;
    EXPECT_EQ(run_python(kHtmlPageCheck, {output, work.file("DETAILS.HTM"), work.file("INTRVENT.HTM")}), "");
    EXPECT_EQ(run_python(kHtmlPageCheck, {input, work.file("DETAILS.HTM")}), "");
    EXPECT_EQ(run_python(kFittedCsvCheck, {work.file("FITTED.CSV")}), "");
    EXPECT_EQ(qbx::testing::count_of(qbx::testing::read_file(work.file("FITTED.CSV")), "\",\"NA\",\"NA\",\"NA\",\""), 6);
}

// The tables scripts/check-reading-advice printed, per reader ("R", "pandas") and table: the
// column names, then each row, cells parted by "|".
using ReadTables = std::map<std::string, std::map<std::string, std::vector<std::vector<std::string>>>>;

ReadTables parse_reading_advice(const std::string& output) {
    ReadTables read;
    std::string reader, table;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("== ")) {
            reader = line.find(" skipped") == std::string::npos ? line.substr(3) : "";
            table.clear();
        } else if (line.starts_with("table ")) {
            table = line.substr(6);
        } else if (!reader.empty() && !table.empty()) {
            std::vector<std::string> cells;
            std::size_t at = 0;
            for (std::size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
                cells.push_back(line.substr(at, bar - at));
            cells.push_back(line.substr(at));
            read[reader][table].push_back(cells);
        }
    }
    return read;
}

// The README's lines for reading the result files, run in R and in pandas (where installed) by
// scripts/check-reading-advice on a call whose files hold what broke the earlier advice (and an
// output series not named SALES, whose forecast table the script finds by the series' name): the
// airline passengers times 100 with the value of 1954/10 set to 0, which gives coefficients in
// E form in "EQUATION.CSV" (the pulse there, -0.232E+05) and a blank "% ERROR" cell in
// "FITTED.CSV"; the padded NAME cells of the forecast table; the 13 lines before the header of
// "EARLYSIG.CSV". Both readers read the same tables, and these hold the files' values.
TEST(QuorbexRun, ResultFilesReadAsTheReadmeAdvises) {
    TempDir data;
    TempDir work;
    const std::vector<std::string> lines = qbx::testing::file_lines(kAirline);
    std::string csv = "year,period,sales_total\n";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t comma = lines[i].rfind(',');
        csv += lines[i].substr(0, comma + 1) + (lines[i].starts_with("1954,10,") ? "0" : lines[i].substr(comma + 1) + "00") + "\n";
    }
    write_file(data.file("sales.csv"), csv);
    const Outcome call = run_program({"--switch", "NOSIM", work.path(), data.file("sales.csv")});
    ASSERT_EQ(result_code(call.output), 0) << call.output;
    // The forecast table is named after the series, and the output names it.
    EXPECT_NE(call.output.find("\"sales_total.CSV\""), std::string::npos) << call.output;

    const Outcome advice = run_argv({QBX_SOURCE_DIR "/scripts/check-reading-advice", work.path()});
    if (advice.exited && advice.status == 77) GTEST_SKIP() << "neither R nor pandas is installed: " << advice.output;
    ASSERT_TRUE(advice.exited && advice.status == 0) << advice.output;
    const ReadTables read = parse_reading_advice(advice.output);
    ASSERT_FALSE(read.empty()) << advice.output;
    if (read.size() == 2) {
        EXPECT_EQ(read.at("R"), read.at("pandas")) << advice.output;
    }

    // The coefficients as the file writes them, each read whole from its columns 37-47.
    std::vector<std::string> coefficients;
    bool e_form = false;
    for (const std::string& l : qbx::testing::file_lines(work.file("EQUATION.CSV"))) {
        const std::string number = l.substr(0, 5);
        if (l.size() < 47 || number.find_first_of("0123456789") == std::string::npos ||
            number.find_first_not_of(" 0123456789") != std::string::npos)
            continue;
        const std::string text = l.substr(36, 11);
        e_form = e_form || text.find("E+") != std::string::npos;
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.10g", std::strtod(text.c_str(), nullptr));
        coefficients.emplace_back(shown);
    }
    EXPECT_TRUE(e_form) << qbx::testing::read_file(work.file("EQUATION.CSV"));

    for (const auto& [reader, tables] : read) {
        SCOPED_TRACE(reader);
        const auto column = [&](const std::string& table, const std::string& name) {
            std::vector<std::string> cells;
            const auto& rows = tables.at(table);
            const auto at = std::find(rows[0].begin(), rows[0].end(), name);
            EXPECT_NE(at, rows[0].end()) << table << " has no column " << name;
            if (at == rows[0].end()) return cells;
            for (std::size_t r = 1; r < rows.size(); ++r) cells.push_back(rows[r][static_cast<std::size_t>(at - rows[0].begin())]);
            return cells;
        };
        ASSERT_EQ(tables.size(), 4u) << advice.output;
        EXPECT_EQ(tables.at("fitted")[0], (std::vector<std::string>{"TIME", "DATE", "WEIGHTS TO STABILIZE", "ACTUAL", "FIT",
                                                                    "RESIDUAL", "% ERROR", "SERIES NAME"}));
        const std::vector<std::string> actual = column("fitted", "ACTUAL"), error = column("fitted", "% ERROR"),
                                       fit = column("fitted", "FIT");
        ASSERT_EQ(actual.size(), 144u);
        EXPECT_EQ(actual[69], "0");
        EXPECT_EQ(error[69], "NA");
        for (std::size_t t = 0; t < actual.size(); ++t)
            if (t != 69 && fit[t] != "NA") {
                EXPECT_NE(error[t], "NA") << "observation " << t + 1;
            }
        EXPECT_EQ(column("fitted", "SERIES NAME"), std::vector<std::string>(144, "sales_total"));
        EXPECT_EQ(column("forecasts", "NAME"), std::vector<std::string>(12, "sales_total"));
        EXPECT_EQ(column("forecasts", "PERIOD")[11], "12");
        EXPECT_EQ(column("early", "ITEM"), std::vector<std::string>{"sales_total"});
        EXPECT_EQ(column("early", "NOB"), std::vector<std::string>{"144"});
        EXPECT_EQ(column("early", "ACTUAL"), std::vector<std::string>{"43200"});
        EXPECT_EQ(column("equation", "coefficient"), coefficients);
        EXPECT_EQ(column("equation", "input")[0], "");
    }
}

// The mistakes users make with the data and the switches, each refused before the call with
// what is wrong, where, and what to do.
TEST(QuorbexRun, CommonMistakesAreRefusedWithWhatToDo) {
    const std::string monthly = "date,Y\n2000-01,5\n2000-02,6\n2000-03,7\n";
    // The monthly file as Windows' "Unicode" text: UTF-16, little-endian, with its byte order mark.
    std::string utf16 = "\xFF\xFE";
    for (char c : monthly) utf16 += std::string{c, '\0'};
    struct Case {
        const char* label;
        std::vector<std::string> options;
        std::string csv;
        std::string message;
    };
    std::vector<Case> cases = {
        {"row names of R's write.csv", {}, "\"\",\"date\",\"Y\"\n\"1\",\"1973-01-01\",5\n",
         "data.csv line 1: the first column has no name: it looks like row names"},
        {"the index of pandas' to_csv", {}, ",date,Y\n0,2000-01,5\n1,2000-02,6\n",
         "data.csv line 1: the first column has no name: it looks like row names (R's write.csv writes them unless "
         "given row.names = FALSE, pandas' to_csv its index unless given index=False); remove that column"},
        {"a gap left empty", {}, "date,Y\n2000-01,5\n2000-02,\n2000-03,7\n",
         "data.csv line 3: missing value of Y (the engine takes no gaps: fill the gap, with an interpolated value "
         "say, or remove it by starting the data after it)"},
        {"a gap written NA", {}, "date,X,Y\n2000-01,1,5\n2000-02,NA,6\n2000-03,3,7\n",
         "data.csv line 3: the value \"NA\" of X is not a number but a missing value (the engine takes no gaps: fill "
         "the gap"},
        // Every missing value at once, the first few lines of each series.
        {"several gaps", {}, "date,X,Y\n2000-01,1,NA\n2000-02,NA,7\n2000-03,3,NA\n2000-04,4,NA\n2000-05,5,6\n"
                             "2000-06,6,NA\n2000-07,7,NA\n2000-08,8,NA\n2000-09,9,NA\n2000-10,10,11\n",
         "data.csv line 2: 8 missing values: X on line 3; Y on lines 2, 4, 5, 7, 8, 9 and 1 more (the engine takes "
         "no gaps: fill the gap"},
        // R's write.csv marks unknown future values of the output NA: those rows are future rows.
        {"future rows written NA", {}, "date,X,Y\n2000-01,1,5\n2000-02,2,6\n2000-03,3,NA\n2000-04,4,NA\n",
         "data.csv line 4: the value of Y is marked missing on the file's last 2 rows (lines 4 to 5), beside values "
         "of the inputs: rows after the output's last value carry the inputs' future values, and the output's cell "
         "there is left empty, not marked missing: write missing values as empty cells (R: write.csv(..., na = \"\")"},
        {"values side by side without dates", {}, "A,B\n2443.6,5\n2450.1,6\n",
         "data.csv line 2: \"2443.6\" is not a date (2020-01-31, 2020-01, 2020-Q1, 2020-W05 or 2020); the header's "
         "second name is not \"period\", so the first column is read as dates, and it holds numbers: a file of "
         "several columns needs a calendar ahead of the series"},
        {"values side by side, a periodicity given", {"--periodicity", "12"}, "A,B\n2443.6,5\n2450.1,6\n",
         "data.csv line 2: \"2443.6\" is not a date; the header's second name is not \"period\", so the first column "
         "is read as dates, and it holds numbers: a file of several columns needs a calendar"},
        {"a gap in year/period rows", {}, "year,period,Y\n2000,1,5\n2000,2,6\n2000,4,7\n2001,1,8\n",
         "data.csv line 4: 2000:4 does not follow 2000:2 at periodicity 4: rows must be consecutive observations "
         "without gaps; the engine takes no gaps: fill the gap"},
        {"a daily name dated 1999", {}, "year,period,__010499SALES\n2000,1,5\n2000,2,6\n2000,3,7\n",
         "data.csv line 1: the name \"__010499SALES\" of the output series dates a daily series by its start "
         "(__MMDDYY), 01/04/1999: daily series start in 2001-2030"},
        {"a quoted number with a comma", {}, "date,Y\n2000-01,\"1,234\"\n2000-02,5\n",
         "data.csv line 2: the value \"1,234\" of Y is not a number (write numbers with a decimal point and no "
         "thousands separator)"},
        {"a trailing comma", {}, "date,Y\n2000-01,5,\n2000-02,6,\n",
         "data.csv line 2: 3 fields, the header has 2: the line ends in a separator after its last value"},
        {"the output series not last", {}, "date,DRIVERS,law\n2000-01,10,0\n2000-02,11,0\n2000-03,,1\n",
         "data.csv line 4: missing value of DRIVERS (the last column, law, is the output series"},
        {"lines ended by CR alone", {}, "date,Y\r2000-01,5\r2000-02,6\r",
         "data.csv line 1: holds a carriage return inside the line: the file's lines end in a carriage return alone"},
        {"fields parted by blanks", {}, "date Y\n2000-01 5\n2000-02 6\n",
         "data.csv line 2: the value \"2000-01 5\" of date Y is not a number (the line seems to part its fields by "
         "blanks, which are no separators here: fields are separated by commas, or by tabs or semicolons when the "
         "header line holds one; save the file with commas)"},
        {"fields parted by '|'", {}, "year|period|Y\n2000|1|5\n2000|2|6\n",
         "data.csv line 2: the value \"2000|1|5\" of year|period|Y is not a number (the line seems to part its fields "
         "by '|'"},
        {"long names parted by '|'", {}, "date|passengers|revenue\n2000-01|5|6\n",
         "data.csv line 1: the name \"date|passengers|revenue\" of series 1 has 23 characters, at most 22 are "
         "allowed (the line seems to part its fields by '|'"},
        {"Excel's separator line", {}, "sep=,\ndate,Y\n2000-01,5\n2000-02,6\n",
         "data.csv line 1: \"sep=,\" is the line Excel writes ahead of the header to name the separator: remove it, "
         "so that the file starts with the header line"},
        {"month ends written as the 30th", {}, "date,Y\n2021-01-30,5\n2021-02-28,6\n2021-03-30,7\n",
         "data.csv line 3: the step from 2021-01-30 to 2021-02-28 (29 days) is not a day, a week, a month, a quarter "
         "or a year (monthly dates fall on the same day of every month, or on every month's last day (2021-01-31, "
         "2021-02-28, 2021-03-31, ...), or give the months alone as YYYY-MM (2021-01))"},
        {"month ends on the 30th, then February", {}, "date,Y\n2020-11-30,5\n2020-12-30,6\n2021-01-30,7\n2021-02-28,8\n",
         "data.csv line 5: 2021-02-28 follows 2021-01-30 after 29 days, where the dates step by a month (the same day "
         "of the month): the steps are mixed (monthly dates fall on the same day of every month, or on every month's "
         "last day"},
        {"a 30th of February", {}, "date,Y\n2021-01-30,5\n2021-02-30,6\n",
         "data.csv line 3: \"2021-02-30\": the month has no day 30 (monthly dates fall on the same day of every "
         "month"},
        {"periods counted from 0", {}, "year,period,Y\n2000,0,5\n2000,1,6\n2000,2,7\n2001,0,8\n",
         "data.csv line 2: period 0: periods count from 1 (the first period of a year is 1, the last the "
         "periodicity): number them from 1, or give --periodicity N and --start YEAR:PERIOD"},
        {"two series of one name", {}, "year,period,A,A\n1,1,1,2\n2,1,3,4\n",
         "data.csv line 1: series 1 and series 2 are both named \"A\": give each series a name of its own"},
        {"names the engine makes one", {}, "year,period,A.B,A_B\n1,1,1,2\n2,1,3,4\n",
         "data.csv line 1: series 1 \"A.B\" and series 2 \"A_B\" both become \"A_B\" in the engine"},
        {"names alike in 14 characters", {}, "year,period,SALES_REGION_N1,SALES_REGION_N2\n1,1,1,2\n2,1,3,4\n",
         "data.csv line 1: series 1 \"SALES_REGION_N1\" and series 2 \"SALES_REGION_N2\" both become "
         "\"SALES_REGION_N\""},
        {"names alike once cut before a blank", {}, "year,period,SALES OF SHOP 2,SALES OF SHOP\n1,1,1,2\n2,1,3,4\n",
         "data.csv line 1: series 1 \"SALES OF SHOP 2\" and series 2 \"SALES OF SHOP\" both become "
         "\"SALES_OF_SHOP\""},
        {"a daily start after today", {}, "date,Y\n2030-12-30,5\n2030-12-31,6\n",
         "data.csv line 2: a daily series must not start after today"},
        {"an HTML entity ending the header", {}, "date,Sales &amp;\n2000-01,5\n2000-02,6\n",
         "data.csv line 1: series 1 has an empty name (the header holds a ';', which makes ';' the separator, though "
         "its fields seem parted by commas: a name holding ';', such as the HTML entity \"&amp;\", does that; remove "
         "the ';' from the names)"},
        {"an HTML entity inside the header", {}, "date,R&amp;D,Y\n2000-01,1,5\n2000-02,2,6\n",
         "data.csv line 2: 1 fields, the header has 2 (the header holds a ';', which makes ';' the separator"},
        {"binary junk", {}, "date,Y\n2000-01,5\n" + std::string(1, '\0') + "\x01\x80\xff\r\x12\n",
         "data.csv line 3: holds bytes that are no text (a control character or a zero byte): the file is not a CSV "
         "text file; save the data as CSV text"},
        {"a file in UTF-16", {}, utf16,
         "data.csv line 1: is written in UTF-16 (two bytes a character): save the file as UTF-8"},
        {"a quoted name holding a line break", {}, "date,X,\"Sales\nin euros\"\n2000-01,1,5\n2000-02,2,6\n",
         "data.csv line 2: 1 fields, the header has 3: a quoted field holds a line break (the quote opened on line 1 "
         "closes on a later line, and each line here is one row): remove the line break from it"},
        {"an output name the engine reads as a date", {}, "date,X,__\n2000-01,1,5\n2000-02,2,6\n2000-03,3,7\n",
         "data.csv line 1: the name \"__\" of the output series becomes \"__\" in the engine, which writes each of "
         "blank # . , * / ? as \"_\" and takes a name beginning with \"__\" for a daily series' start date "
         "(__MMDDYY): give the series a name that begins with a letter or a digit"},
        {"a switch without its value", {"--switch", "NOINT=1"}, monthly,
         "--switch NOINT=1: NOINT takes no value"},
        {"a seed that is no number", {"--switch", "SEED=abc"}, monthly,
         "--switch SEED: \"abc\" is not an integer from 1 to 2147483647"},
        {"a confidence without its value", {"--switch", "PVALHT"}, monthly,
         "--switch PVALHT: \"\" is not a confidence in per cent, above 0 and below 100"},
        {"a forecast confidence of 100", {"--switch", "FORECONF=100"}, monthly,
         "--switch FORECONF: \"100\" is not a confidence in per cent, above 0 and below 100"},
    };
    for (const char* level : {"abc", "-5", "0", "", "150", "1e308"})
        cases.push_back({"a detection confidence out of range", {"--switch", std::string("PVALHT=") + level}, monthly,
                         "--switch PVALHT: \"" + std::string(level) + "\" is not a confidence in per cent"});
    TempDir data;
    TempDir work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label + std::string(": ") + c.message);
        write_file(data.file("data.csv"), c.csv);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {work.path(), data.file("data.csv")});
        expect_refused(run_program(args), c.message);
    }
    EXPECT_TRUE(is_empty_dir(work.path())) << "the engine must not have been called";

    // A switch file the engine does not read is written all the same, with a warning; one of
    // its numbered table (NOSIM) or one it reads by name outside the table (SWISS) has none.
    const Outcome dry = run_program(
        {"--dry-run", "--switch", "NOSM", "--switch", "NOSIM", "--switch", "SWISS", work.path(), kAirline});
    EXPECT_EQ(dry.status, 0) << dry.output;
    EXPECT_NE(dry.output.find("quorbex-run: warning: --switch NOSM: the engine reads no switch file \"NOSM.KVP\""),
              std::string::npos)
        << dry.output;
    EXPECT_EQ(qbx::testing::count_of(dry.output, "warning"), 1) << dry.output;
}

// Beyond a file size limit the engine's write fails and the call ends with its code for a
// file it cannot write: the host reports the result instead of being killed by the signal.
TEST(QuorbexRun, AFileSizeLimitEndsTheCallWithTheEnginesCode) {
    TempDir work;
    const Outcome out =
        run_argv({"/bin/sh", "-c", "ulimit -f 64 && exec \"$0\" \"$@\"", kProgram, work.path(), kAirline});
    ASSERT_TRUE(out.exited) << out.output;
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_EQ(result_code(out.output), 2415) << out.output;
    EXPECT_NE(out.output.find("\nmessage: 2415 FILE NOT WRITTEN: "), std::string::npos) << out.output;
    // Every file the call left (all it wrote, in a fresh directory) is named as one of a call
    // that did not finish; the lock and the engine's mark of an unfinished call, which stays,
    // are not. A file a failed write cut short is not left: none reaches the limit (64 blocks
    // of 512 bytes).
    const std::string note = "\nnote: the call stopped at a file it could not write";
    const std::size_t at = out.output.find(note);
    ASSERT_NE(at, std::string::npos) << out.output;
    std::istringstream listed(out.output.substr(out.output.find(":\n", at + note.size()) + 2));
    std::vector<std::string> names;
    for (std::string name; listed >> name;) names.push_back(name);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(work.path()))
        if (entry.path().filename() != "QUORBEX.LCK" && entry.path().filename() != "QUORBEX.RUN")
            left.push_back(entry.path().filename().string());
    EXPECT_TRUE(std::filesystem::exists(work.file("QUORBEX.RUN")));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names, left) << out.output;
    EXPECT_FALSE(names.empty()) << out.output;
    for (const std::string& name : left)
        EXPECT_LT(std::filesystem::file_size(work.file(name)), 64u * 512u) << name;
}

// A column of dates gives the calendar: the step between dates sets the periodicity, the
// first date the start, and a daily series gets its start date in front of its name. The
// dry run shows the DATAPROP values passed (series, periodicity, first year, first period,
// observations, future values, retained values, forecasts), the dates in the file's own form
// and the names.
TEST(QuorbexRun, DatesGiveTheCalendarAndTheDailyName) {
    struct Case {
        const char* label;
        std::string csv;
        std::vector<std::string> options;
        std::string dataprop;
        std::string summary;   // the end of the "data:" line
        std::string series;    // the "output series" line
    };
    const std::vector<Case> cases = {
        {"monthly, across a year end", "date,Y\n2020-11,1\n2020-12,2\n2021-01,3\n", {}, "1 12 2020 11 3 0 0 12",
         "periodicity 12 from 2020-11 to 2021-01, 12 forecasts", "Y"},
        {"quarterly, semicolons", "date;Y\n2020-Q3;1\n2020-Q4;2\n2021-Q1;3\n", {}, "1 4 2020 3 3 0 0 12",
         "periodicity 4 from 2020-Q3 to 2021-Q1, 12 forecasts", "Y"},
        {"ISO weeks: week 52 is followed by week 1", "date,Y\n2020-W51,1\n2020-W52,2\n2021-W01,3\n", {},
         "1 52 2020 51 3 0 0 52", "periodicity 52 from 2020-W51 to 2021-W01, 52 forecasts", "Y"},
        {"annual", "date,Y\n1999,1\n2000,2\n", {}, "1 1 1999 1 2 0 0 12", "periodicity 1 from 1999 to 2000, 12 forecasts",
         "Y"},
        // The engine's daily road: periodicity 7 counted from 1:1, the start in the name.
        {"daily, with an input", "date,X,SALES\n2012-01-04,1,5\n2012-01-05,2,6\n2012-01-06,3,7\n", {},
         "2 7 1 1 3 0 0 12", "periodicity 7 from 2012-01-04 to 2012-01-06, 12 forecasts", "__010412SALES, inputs X"},
        {"daily, name already dated", "date,__122925S\n2025-12-29,1\n2025-12-30,2\n", {}, "1 7 1 1 2 0 0 12",
         "from 2025-12-29 to 2025-12-30, 12 forecasts", "__122925S"},
        {"daily, a name of 6 characters", "date,ABCDEF\n2001-01-01,1\n2001-01-02,2\n", {},
         "1 7 1 1 2 0 0 12", "from 2001-01-01 to 2001-01-02, 12 forecasts", "__010101ABCDEF"},
        // Weeks without dates count 52 a year: the form that takes data across a week 53.
        {"weeks as values alone", "Y\n1\n2\n3\n", {"--periodicity", "52", "--start", "2020:51"},
         "1 52 2020 51 3 0 0 52", "periodicity 52 from 2020:51 to 2021:1, 52 forecasts", "Y"},
        {"whole dates a month apart", "date,Y\n2020-01-15,1\n2020-02-15,2\n2020-03-15,3\n", {}, "1 12 2020 1 3 0 0 12",
         "periodicity 12 from 2020-01-15 to 2020-03-15, 12 forecasts", "Y"},
        {"month ends", "date,Y\n2020-01-31,1\n2020-02-29,2\n2020-03-31,3\n2020-04-30,4\n", {},
         "1 12 2020 1 4 0 0 12", "from 2020-01-31 to 2020-04-30, 12 forecasts", "Y"},
        {"whole dates a quarter apart", "date,Y\n2020-05-01,1\n2020-08-01,2\n", {}, "1 4 2020 2 2 0 0 12",
         "periodicity 4 from 2020-05-01 to 2020-08-01, 12 forecasts", "Y"},
        {"whole dates a year apart", "date,Y\n2019-06-30,1\n2020-06-30,2\n", {}, "1 1 2019 1 2 0 0 12",
         "periodicity 1 from 2019-06-30 to 2020-06-30, 12 forecasts", "Y"},
        // 2020 has an ISO week 53 (from 2020-12-28): leaving it out keeps the weeks consecutive.
        {"whole dates a week apart, week 53 left out", "date,Y\n2020-12-14,1\n2020-12-21,2\n2021-01-04,3\n", {},
         "1 52 2020 51 3 0 0 52", "periodicity 52 from 2020-12-14 to 2021-01-04, 52 forecasts", "Y"},
        {"future rows continue the dates", "date,X,Y\n2020-01,1,5\n2020-02,2,6\n2020-03,3,\n2020-04,4,\n", {},
         "2 12 2020 1 2 2 0 2", "periodicity 12 from 2020-01 to 2020-02, 2 forecasts", "Y, inputs X"},
        {"one column with a calendar", "Y\n1\n2\n3\n", {"--periodicity", "12", "--start", "2000:3"},
         "1 12 2000 3 3 0 0 12", "periodicity 12 from 2000:3 to 2000:5, 12 forecasts", "Y"},
    };
    TempDir data;
    TempDir work;
    const std::string csv = data.file("data.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        write_file(csv, c.csv);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--dry-run", work.path(), csv});
        const Outcome out = run_program(args);
        EXPECT_EQ(out.status, 0) << out.output;
        EXPECT_NE(out.output.find("DATAPROP " + c.dataprop + "\n"), std::string::npos) << out.output;
        const auto summary = line_after(out.output, "data: ");
        ASSERT_TRUE(summary.has_value()) << out.output;
        EXPECT_TRUE(summary->ends_with(c.summary)) << "expected \"" << c.summary << "\" in:\n" << out.output;
        EXPECT_EQ(line_after(out.output, "output series "), c.series) << out.output;
    }
    EXPECT_TRUE(is_empty_dir(work.path()));
}

TEST(QuorbexRun, DatesThatBreakTheCalendarAreRefusedWithTheLineAndReason) {
    struct Case {
        std::string csv;
        std::vector<std::string> options;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"date,Y\n2020-01,1\n2020-02,1\n2020-04,1\n", {},
         "line 4: 2020-04 does not follow 2020-02: a gap of 1 month (rows must be consecutive months"},
        {"date,Y\n2020-01-01,1\n2020-01-02,1\n2020-01-05,1\n", {}, "line 4: 2020-01-05 does not follow 2020-01-02: a gap of 2 days"},
        {"date,Y\n2020-Q1,1\n2020-Q1,1\n", {}, "line 3: 2020-Q1 does not come after 2020-Q1: the dates must rise"},
        {"date,Y\n2020-01-06,1\n2020-01-13,1\n2020-01-21,1\n", {},
         "line 4: 2020-01-21 follows 2020-01-13 after 8 days, where the dates step by a week: the steps are mixed"},
        {"date,Y\n2020-01-15,1\n2020-02-15,1\n2020-03-16,1\n", {},
         "line 4: 2020-03-16 follows 2020-02-15 after 30 days, where the dates step by a month"},
        {"date,Y\n2020-01-01,1\n2020-01-11,1\n", {},
         "line 3: the step from 2020-01-01 to 2020-01-11 (10 days) is not a day, a week, a month, a quarter or a year"},
        {"date,Y\n2020-01,1\n2020-02-01,1\n", {},
         "line 3: \"2020-02-01\" is written as YYYY-MM-DD, the first date \"2020-01\" as YYYY-MM: the dates mix forms"},
        {"date,Y\n2020-W52,1\n2020-W53,1\n", {},
         "line 3: \"2020-W53\": week 53 is refused: the engine's weekly calendar has 52 weeks a year (merge the week "
         "into week 52 or into week 1 of the next year, or give the values alone, one column under the series' "
         "name, with --periodicity 52 --start YEAR:WEEK)"},
        {"date,Y\n2020-12-21,1\n2020-12-28,1\n", {}, "line 3: \"2020-12-28\" lies in week 53 of 2020: week 53 is refused"},
        {"date,Y\n2020-13,1\n", {}, "line 2: \"2020-13\": the month is not 01 to 12"},
        {"date,Y\n2021-02-29,1\n", {}, "line 2: \"2021-02-29\": the month has no day 29"},
        // Times of day, as R writes an hourly POSIXct and pandas a time-zone-aware midnight.
        {"date,Y\n2020-01-31 13:00:00,1\n2020-01-31 14:00:00,2\n", {},
         "line 2: \"2020-01-31 13:00:00\" holds a time of day, which the dates take no part of: cut a midnight "
         "stamp to its date (2020-01-31); give values within a day alone, one column under the series' name, with "
         "--periodicity N and --start YEAR:PERIOD"},
        {"date,Y\n2020-01-31T00:00:00+01:00,1\n2020-02-01T00:00:00+01:00,2\n", {},
         "line 2: \"2020-01-31T00:00:00+01:00\" holds a time of day"},
        {"date,Y\n1.5,1\n", {}, "line 2: \"1.5\" is not a date (2020-01-31, 2020-01, 2020-Q1, 2020-W05 or 2020); "
                                "the header's second name is not \"period\""},
        {"year,quarter,Y\n1961,1,5\n1961,2,6\n", {},
         "line 3: 1961 does not come after 1961: the dates must rise (if the second column numbers periods, name "
         "it \"period\")"},
        {"date,X,Y\n2020-01,1,5\n2020-02,2,\n2020-04,3,\n", {}, "line 4: 2020-04 does not follow 2020-02"},
        {"date,Y\n2020-01-01,1\n", {}, "line 2: one date alone does not show the step between dates"},
        {"date,SALES\n2031-01-01,1\n2031-01-02,2\n", {},
         "line 2: a daily series must start in 2001-2030, the years the engine's daily calendars cover; this one "
         "starts on 2031-01-01"},
        {"date,SALES\n2000-12-31,1\n2001-01-01,2\n", {}, "line 2: a daily series must start in 2001-2030"},
        // A refusal that has a way on names it, and what the way loses (the ways are taken in
        // RefusalsWaysOnAreTaken).
        {"date,SALES\n1975-03-03,1\n1975-03-04,2\n", {},
         "this one starts on 1975-03-03 (give the values alone, one column under the series' name, with "
         "--periodicity 7 --start 1:1: the series is then modelled without its calendar, with effects of the day's "
         "place in the week but none of months or holidays; or move its dates on by 28 years (to start on "
         "2003-03-03), which keeps each date's weekday but puts the holidays of other years on it)"},
        // Before 1901 no move keeps the weekdays: the values-alone way alone.
        {"date,SALES\n1890-03-03,1\n1890-03-04,2\n", {},
         "none of months or holidays (no move by a multiple of 28 years, which keeps the weekdays, brings this "
         "start into 2001-2030 and not after today))"},
        {"date,POP\n1790,1\n1800,2\n1810,3\n", {},
         "line 3: 1800 does not follow 1790: a gap of 9 years (rows must be consecutive years without gaps) (a series "
         "observed every 10 years: give the values alone, one column under the series' name, with --periodicity 1 "
         "--start 1790:1; the engine then counts one year a row"},
        {"year,period,POP\n1790,1,1\n1800,1,2\n1810,1,3\n", {},
         "line 3: 1800 does not follow 1790 at periodicity 1: rows must be consecutive observations without gaps; "
         "the engine takes no other step than one period (a series observed every 10 years: give the values alone"},
        // The engine keeps 14 characters of the dated name: the 8 of the date leave 6.
        {"date,TAYLORD\n2006-06-05,1\n2006-06-06,2\n", {},
         "the name \"TAYLORD\" of the output series has 7 characters; a daily series' name gets its start date "
         "\"__060506\" in front, and the engine keeps 14 characters of that, which leaves 6 for the name: rename the "
         "series to at most 6 characters (\"TAYLOR\" would become \"__060506TAYLOR\")"},
        {"date,__060506TAYLORD\n2006-06-05,1\n2006-06-06,2\n", {},
         "the name \"TAYLORD\" of the output series has 7 characters"},
        {"date,Y\n2020-01,1\n2020-02,2\n", {"--periodicity", "12"},
         "--periodicity: "},
        {"date,Y\n2020-01,1\n2020-02,2\n", {"--start", "2020:1"}, "has a column of dates, which gives the calendar"},
        {"Y\n1\n2\n", {}, "a file of one column holds values alone, without dates: give --periodicity N and --start"},
        {"Y\n1\n2\n", {"--periodicity", "4"}, "a file of one column holds values alone"},
        {"Y\n1\n2\n", {"--start", "2000:1"}, "a file of one column holds values alone"},
        {"1\n2\n", {"--periodicity", "4", "--start", "2000:1"}, "line 1: expected a header line naming the series"},
        {"2020-01,5\n2020-02,6\n", {}, "line 1: expected the header line \"date,<series>,...\""},
    };
    TempDir data;
    TempDir work;
    const std::string csv = data.file("data.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        write_file(csv, c.csv);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {work.path(), csv});
        expect_refused(run_program(args), c.message);
    }
    // A gap among yearly rows is a gap, not a series observed every few years.
    for (const char* gap : {"date,POP\n1790,1\n1791,2\n1800,3\n", "year,period,POP\n1790,1,1\n1791,1,2\n1800,1,3\n"}) {
        write_file(csv, gap);
        const auto out = run_program({work.path(), csv});
        expect_refused(out, "line 4: 1800 does not follow 1791");
        EXPECT_EQ(out.output.find("observed every"), std::string::npos) << out.output;
    }
    EXPECT_TRUE(is_empty_dir(work.path())) << "the engine must not have been called";
}

// Every way on that a refusal of the data names is taken: the data changed as the message
// says are accepted (a dry run, which checks everything the call would). The daily series
// before 2001 get a move by 28 years only where one brings the start into 2001-2030 and not
// after today (from 1972 neither +28, 2000, nor +56, 2028, does until 2028 comes), and
// always the values alone.
TEST(QuorbexRun, RefusalsWaysOnAreTaken) {
    TempDir data;
    TempDir work;
    const std::string csv = data.file("data.csv");
    const auto days = [](int y, int m, int d, int n) {
        std::string text = "date,SALES\n";
        std::tm t{};
        t.tm_year = y - 1900, t.tm_mon = m - 1, t.tm_mday = d, t.tm_hour = 12;
        for (int k = 0; k < n; ++k) {
            std::tm u = t;
            u.tm_mday += k;
            timegm(&u);
            char b[16];
            std::strftime(b, sizeof b, "%Y-%m-%d", &u);
            text += std::string(b) + "," + std::to_string(100 + k % 7) + "\n";
        }
        return text;
    };
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const bool after_2028 = today.tm_year + 1900 > 2028 || (today.tm_year + 1900 == 2028 && today.tm_yday >= 2);
    const struct {
        int y, m, d;
        bool move;  // a move by a multiple of 28 years is offered
    } daily[] = {{1972, 1, 3, after_2028}, {1975, 3, 3, true}, {1980, 2, 29, true}, {1890, 3, 3, false},
                 {2040, 5, 7, true}};
    for (const auto& c : daily) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
        const std::string text = days(c.y, c.m, c.d, 60);
        write_file(csv, text);
        const Outcome out = run_program({work.path(), csv});
        expect_refused(out, "a daily series must start in 2001-2030");
        // The values alone, with the options the message names.
        std::string values = "SALES\n";
        std::istringstream rows(text.substr(text.find('\n') + 1));
        for (std::string row; std::getline(rows, row);) values += row.substr(row.find(',') + 1) + "\n";
        ASSERT_NE(out.output.find("with --periodicity 7 --start 1:1"), std::string::npos) << out.output;
        write_file(csv, values);
        const Outcome alone = run_program({"--dry-run", "--periodicity", "7", "--start", "1:1", work.path(), csv});
        EXPECT_EQ(alone.status, 0) << alone.output;
        // The move, by the years it names, to the first date it names.
        const auto at = out.output.find("or move its dates ");
        EXPECT_EQ(at != std::string::npos, c.move) << out.output;
        if (at == std::string::npos) continue;
        int years = 0;
        char way[8] = {}, first[16] = {};
        ASSERT_EQ(std::sscanf(out.output.c_str() + at, "or move its dates %7s by %d years (to start on %10s", way, &years,
                              first),
                  3)
            << out.output;
        const int shift = std::string(way) == "back" ? -years : years;
        EXPECT_EQ(shift % 28, 0);
        const std::string moved = days(c.y + shift, c.m, c.d, 60);
        EXPECT_EQ(moved.substr(11, 10), std::string(first));
        write_file(csv, moved);
        const Outcome taken = run_program({"--dry-run", work.path(), csv});
        EXPECT_EQ(taken.status, 0) << taken.output;
        // The weekdays stay: the moved dates' first weekday is the original's.
        std::tm a{}, b{};
        a.tm_year = c.y - 1900, a.tm_mon = c.m - 1, a.tm_mday = c.d, a.tm_hour = 12;
        b = a;
        b.tm_year += shift;
        timegm(&a);
        timegm(&b);
        EXPECT_EQ(a.tm_wday, b.tm_wday);
    }
    // The other refusals that name a way on: the values alone of weeks across a week 53 and of a
    // series observed every ten years, and the daily name cut to the six characters named.
    const struct {
        std::string refused, message, taken;
        std::vector<std::string> options;
    } others[] = {
        {"date,Y\n2020-W52,1\n2020-W53,1\n2021-W01,2\n", "--periodicity 52 --start YEAR:WEEK", "Y\n1\n1\n2\n",
         {"--periodicity", "52", "--start", "2020:52"}},
        {"date,POP\n1790,1\n1800,2\n1810,3\n", "--periodicity 1 --start 1790:1", "POP\n1\n2\n3\n",
         {"--periodicity", "1", "--start", "1790:1"}},
        {"date,TAYLORD\n2006-06-05,1\n2006-06-06,2\n", "rename the series to at most 6 characters (\"TAYLOR\"",
         "date,TAYLOR\n2006-06-05,1\n2006-06-06,2\n", {}},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.message);
        write_file(csv, c.refused);
        expect_refused(run_program({work.path(), csv}), c.message);
        write_file(csv, c.taken);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--dry-run", work.path(), csv});
        const Outcome taken = run_program(args);
        EXPECT_EQ(taken.status, 0) << taken.output;
    }
    EXPECT_TRUE(is_empty_dir(work.path())) << "the engine must not have been called";
}

// A year past 9999, the last the engine dates, is refused with a way on in each form a user
// meets it (a year and a period column, a column of dates, --start); the way on, the same
// values numbered from a year the engine dates, is taken.
TEST(QuorbexRun, AYearPastTheEnginesCalendarIsRefusedWithAWayOn) {
    TempDir data;
    TempDir work;
    const std::string way_on = "the engine dates years 1 to 9999: number the rows from a year in that range";
    std::string values = "Y\n", periods = "year,period,Y\n", dates = "date,Y\n";
    for (int t = 0; t < 24; ++t) {
        const std::string v = std::to_string(100 + t % 4 * 3 + t % 5) + "\n";
        values += v;
        periods += std::to_string(10000 + t / 4) + "," + std::to_string(t % 4 + 1) + "," + v;
        dates += std::to_string(10000 + t / 4) + "-Q" + std::to_string(t % 4 + 1) + "," + v;
    }
    write_file(data.file("values.csv"), values);
    write_file(data.file("periods.csv"), periods);
    write_file(data.file("dates.csv"), dates);
    expect_refused(run_program({"--dry-run", work.path(), data.file("periods.csv")}),
                   "line 2: the first year 10000 is outside 1..9999: " + way_on);
    expect_refused(run_program({"--dry-run", work.path(), data.file("dates.csv")}),
                   "line 2: \"10000-Q1\" has a year past 9999: " + way_on);
    expect_refused(run_program({"--dry-run", "--periodicity", "4", "--start", "10000:1", work.path(), data.file("values.csv")}),
                   "--start YEAR: \"10000\" is a year past 9999: " + way_on);
    for (const std::vector<std::string>& taken :
         {std::vector<std::string>{"--dry-run", "--periodicity", "4", "--start", "2000:1", work.path(), data.file("values.csv")},
          std::vector<std::string>{"--dry-run", "--start", "2000:1", work.path(), data.file("periods.csv")}}) {
        const Outcome out = run_program(taken);
        EXPECT_EQ(out.status, 0) << out.output;
        EXPECT_NE(out.output.find("periodicity 4 from 2000:1 to 2005:4"), std::string::npos) << out.output;
    }
}

// What the engine did to the data or the limits that the figures alone do not show is named
// under the forecasts: leading zeros dropped (monthly and annual: the count and the first
// observation modelled, which FITTED.CSV starts with), and simulated paths too few for limits
// at 95 % (3 paths: the psi-weight limits; 41: the ranks widened), none with the usual 1000.
TEST(QuorbexRun, WhatTheEngineDidToTheDataIsNamed) {
    TempDir data;
    struct Case {
        const char* what;
        std::string header, start;
        int zeros, per;
        const char* paths;  // KVP2SIP.KVP, or empty
        std::string note;   // the note's text, or empty for none of these notes
    } cases[] = {
        {"two zeros, monthly", "year,period,Y", "2000", 2, 12, "",
         "note: the output series starts with 2 zeros, which the engine drops from the front of a\n"
         "  series: the model, its statistics and FITTED.CSV cover the 40 observations from 2000:3 on"},
        {"two zeros, annual", "year,period,Y", "1960", 2, 1, "",
         "note: the output series starts with 2 zeros, which the engine drops from the front of a\n"
         "  series: the model, its statistics and FITTED.CSV cover the 40 observations from 1962 on"},
        {"three paths", "year,period,Y", "2000", 0, 12, "3\n1\n",
         "note: the simulated paths (KVP2SIP.KVP) are too few for limits at the stated confidence"},
        {"41 paths", "year,period,Y", "2000", 0, 12, "41\n1\n",
         "note: the simulated paths (KVP2SIP.KVP) are few: the limits are read at wider ranks"},
        {"1000 paths", "year,period,Y", "2000", 0, 12, "1000\n1\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        std::string csv = c.header + "\n";
        const int n = c.zeros + 40;
        for (int t = 0; t < n; ++t) {
            const int year = std::stoi(c.start) + (c.per == 1 ? t : t / 12);
            const int period = c.per == 1 ? 1 : t % 12 + 1;
            const double v = t < c.zeros ? 0.0 : 100.0 + 3.0 * std::sin(1.3 * t) + (t % 12 == 5 ? 4.0 : 0.0);
            csv += std::to_string(year) + "," + std::to_string(period) + "," + std::to_string(v) + "\n";
        }
        write_file(data.file("y.csv"), csv);
        if (*c.paths) write_file(work.file("KVP2SIP.KVP"), c.paths);
        const Outcome out = run_program({"--seed", "4", "--forecasts", "4", work.path(), data.file("y.csv")});
        ASSERT_EQ(result_code(out.output), 0) << out.output;
        if (c.note.empty()) {
            EXPECT_EQ(out.output.find("note: the simulated paths"), std::string::npos) << out.output;
            EXPECT_EQ(out.output.find("note: the output series starts with"), std::string::npos) << out.output;
        } else {
            EXPECT_NE(out.output.find("\n" + c.note), std::string::npos) << out.output;
        }
        if (c.zeros > 0) {
            EXPECT_EQ(qbx::testing::file_lines(work.file("FITTED.CSV")).size(), 41u);
        }
    }
}

// The daily example with a column of dates in place of its year/period pair and its dated
// name: the engine takes its daily road (generated calendar inputs) and the forecasts are
// dated on from the last day.
// The short-series rule sets the horizon of one monthly series of at most 24 observations
// whose values change at most four times: as many periods as it has observations, fewer or
// more than asked. The output says so above the forecasts instead of changing the horizon
// without a word; a series that changes more often keeps the horizon asked for.
TEST(QuorbexRun, AHorizonOtherThanAskedIsNamed) {
    struct Case {
        const char* label;
        std::vector<double> values;
        const char* forecasts;
        const char* note;   // nullptr: no note
    };
    std::vector<double> steps(8, 10.0), varying;
    steps.insert(steps.end(), 8, 14.0);
    steps.insert(steps.end(), 8, 12.0);
    for (int t = 0; t < 24; ++t) varying.push_back(100.0 + (t * 7) % 11);
    const std::vector<Case> cases = {
        {"3 observations", {5, 7, 6}, "\nforecasts (3, ", "\nnote: 3 of the 12 periods asked for were forecast"},
        {"24 observations, 2 changes", steps, "\nforecasts (24, ", "\nnote: 24 periods were forecast where 12 were asked for"},
        {"24 observations, 23 changes", varying, "\nforecasts (12, ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir work;
        const std::string csv = work.file("short.csv");
        std::string text = "year,period,Y\n";
        for (std::size_t t = 0; t < c.values.size(); ++t)
            text += std::to_string(2000 + t / 12) + "," + std::to_string(t % 12 + 1) + "," + std::to_string(c.values[t]) + "\n";
        write_file(csv, text);
        const Outcome out = run_program({"--periodicity", "12", "--seed", "7", "--switch", "NOSIM", work.path(), csv});
        ASSERT_EQ(result_code(out.output), 0) << out.output;
        EXPECT_EQ(out.status, 0) << out.output;
        EXPECT_NE(out.output.find(c.forecasts), std::string::npos) << out.output;
        EXPECT_EQ(out.output.find("\nnote: ") != std::string::npos, c.note != nullptr) << out.output;
        if (c.note) {
            EXPECT_NE(out.output.find(c.note), std::string::npos) << out.output;
        }
    }
}

// A rolling review in run mode 4 returns 0 and its last origin's model in the arguments: the
// output shows what the review produced, its summary line and one line per origin, not the last
// origin's model as the call's.
TEST(QuorbexRun, ARollingReviewShowsItsSummary) {
    TempDir work;
    const std::string csv = work.file("air60.csv");
    const std::vector<std::string> lines = qbx::testing::file_lines(kAirline);
    std::string text;
    for (std::size_t i = 0; i <= 60; ++i) text += lines[i] + "\n";
    write_file(csv, text);
    const Outcome out = run_program({"--mode", "4", "--switch", "NOSIM", "--switch", "ROLLING=3", work.path(), csv});
    ASSERT_EQ(result_code(out.output), 0) << out.output;
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_NE(out.output.find("\nrolling review: FINISHED   3 ROLLING HORIZONS REVIEW SUMMAPE.CSV\n"), std::string::npos)
        << out.output;
    EXPECT_EQ(qbx::testing::count_of(out.output, "\n  PASSENGERS    ,  4"), 3) << out.output;
    for (const char* absent : {"\nequation (", "\nstatistics:", "\nnot modelled"})
        EXPECT_EQ(out.output.find(absent), std::string::npos) << absent << " in:\n" << out.output;
}

// A series of mostly zeros takes the intermittent-demand road, which gives no limits: the
// output says why, whether the demands are modelled (sizes that vary) or forecast at once
// (every demand of one size). With that road switched off, annual demands that each become a
// pulse give a perfect fit whose limits hug the forecast: the output and the run log say that
// those limits measure nothing (the engine's line counts the 8 demands made pulses).
TEST(QuorbexRun, ForecastsWithoutLimitsSayWhy) {
    struct Case {
        const char* label;
        std::vector<int> demands;   // the periods' demands, repeated to 60 periods
        int periodicity;
        std::vector<std::string> switches;
        std::string note;           // the start of the host's note
    };
    const std::string no_limits = "\nnote: no limits: the series has so many zeros that the engine took its "
                                  "intermittent-demand";
    // 8 demands of 1 to 6 in 60 years (numpy default_rng(705008)).
    std::vector<int> counts(60, 0);
    for (const auto& [year, demand] : std::vector<std::pair<int, int>>{
             {0, 4}, {6, 6}, {9, 4}, {17, 2}, {18, 5}, {22, 1}, {26, 3}, {53, 6}})
        counts[static_cast<std::size_t>(year)] = demand;
    const std::vector<Case> cases = {
        {"demands of one size", {0, 0, 3, 0, 0}, 12, {}, no_limits},
        {"demands of varying size", {0, 0, 3, 0, 0, 0, 5, 0, 2, 0, 0, 0, 0}, 12, {}, no_limits},
        {"every demand a pulse", counts, 1, {"NOINTERM", "NOSIM"},
         "\nnote: a perfect fit (R-squared 1): the residuals leave no error variance, so the limits\n"
         "  hug the forecasts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir work;
        const std::string csv = work.file("demand.csv");
        std::string text = "year,period,DEMAND\n";
        for (std::size_t t = 0; t < 60; ++t) {
            const std::size_t p = static_cast<std::size_t>(c.periodicity);
            text += std::to_string(2015 + t / p) + "," + std::to_string(t % p + 1) + "," +
                    std::to_string(c.demands[t % c.demands.size()]) + "\n";
        }
        write_file(csv, text);
        std::vector<std::string> args = {"--seed", "7"};
        for (const std::string& s : c.switches) args.insert(args.end(), {"--switch", s});
        args.insert(args.end(), {work.path(), csv});
        const Outcome out = run_program(args);
        ASSERT_EQ(result_code(out.output), 0) << out.output;
        EXPECT_NE(out.output.find(c.note), std::string::npos) << out.output;
        const bool perfect = c.note != no_limits;
        EXPECT_NE(out.output.find(perfect ? "\nforecasts (12, limits at 95%):\n" : "\nforecasts (12):\n"),
                  std::string::npos) << out.output;
        const std::string log = qbx::testing::read_file(work.file("QUORBEX.TXT"));
        EXPECT_EQ(log.find(" NOTE: A PERFECT FIT (R-SQUARED 1) WITH 8 INTERVENTIONS: THE FORECAST LIMITS DO NOT "
                           "MEASURE") != std::string::npos, perfect) << log;
        EXPECT_EQ(log.find(" WHOLE-NUMBER ROUNDING OF THE FORECASTS IS OFF FOR A FIT WITH R-SQUARED WITHIN 1E-6 OF 1.") !=
                      std::string::npos,
                  perfect);
        if (!perfect) {
            EXPECT_EQ(out.output.find("note: a perfect fit"), std::string::npos) << out.output;
        }
    }
}

// Whether the limits measure the next periods is judged on the data's own scale, so every
// verdict holds with the data times 1e-6 to 1e6:
//  - 8 annual demands in 60 years, each made a pulse: no error variance is left, the limits
//    hug the forecast (the perfect-fit note);
//  - 60 monthly counts with a demand in one period of four (Poisson 0.3 times 1 to 4), all
//    but three of them made pulses: R-squared 0.991 and limits of 0.03 +- 0.45, 0 [0, 0] after
//    whole-number rounding: the limits leave the demands out (the pulses note);
//  - Y = 3 - 1.5 X + N(0, 1e-4) (R-squared 1 - 1e-10): the residual s.e. 9e-5 is the noise's
//    and X's own forecasts widen the limits to [-50.6, -19.4]: no note. X's weight (t below
//    -10000) prints with its standard error and the capped t.
// The airline passengers, with nine events beside a trend and a season, get no note either.
// The host reads the verdict from STATISTICS(13), not from the run log.
TEST(QuorbexRun, LimitsThatMeasureNothingAreNamedInAnyUnits) {
    // numpy: rng = default_rng(34402); rng.poisson(0.3, 60) * rng.integers(1, 5, 60)
    const std::vector<int> monthly = {1, 0, 12, 0, 0, 0, 4, 0, 0, 0, 0, 0, 4, 12, 1, 0, 0, 0, 0, 0,
                                      0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0,
                                      4, 0, 1, 0, 2, 0, 0, 4, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0};
    std::vector<int> annual(60, 0);  // numpy default_rng(705008), as ForecastsWithoutLimitsSayWhy
    for (const auto& [year, demand] : std::vector<std::pair<int, int>>{
             {0, 4}, {6, 6}, {9, 4}, {17, 2}, {18, 5}, {22, 1}, {26, 3}, {53, 6}})
        annual[static_cast<std::size_t>(year)] = demand;
    const auto counts_csv = [](const std::vector<int>& y, int periodicity, double scale) {
        std::string text = "year,period,DEMAND\n";
        for (std::size_t t = 0; t < y.size(); ++t) {
            char value[40];
            std::snprintf(value, sizeof value, "%.17g", y[t] * scale);
            text += std::to_string(2000 + t / periodicity) + "," + std::to_string(t % periodicity + 1) + "," + value + "\n";
        }
        return text;
    };
    const auto scaled_relation = [](double scale) {
        std::istringstream in(qbx::testing::read_file(QBX_SOURCE_DIR "/tests/fixtures/limits/near_exact_with_noise.csv"));
        std::string line, text;
        std::getline(in, line);
        text = line + "\n";
        while (std::getline(in, line)) {
            int year = 0, period = 0;
            double x = 0.0, y = 0.0;
            if (std::sscanf(line.c_str(), "%d,%d,%lf,%lf", &year, &period, &x, &y) != 4) continue;
            char row[96];
            std::snprintf(row, sizeof row, "%d,%d,%.17g,%.17g\n", year, period, x * scale, y * scale);
            text += row;
        }
        return text;
    };
    const std::string perfect = "\nnote: a perfect fit (R-squared 1): the residuals leave no error variance";
    const std::string pulses = "\nnote: pulses carry most of the series and come in more periods than the limits leave";
    struct Case {
        const char* label;
        std::string csv;
        std::vector<std::string> args;
        std::string note;       // the host's note, or "" for none
        std::string log_line;   // the engine's, or "" for none
    };
    const std::vector<std::string> counts_args = {"--switch", "NOINTERM", "--switch", "NOSIM"};
    const std::vector<std::string> relation_args = {"--seed", "1", "--switch", "NOSIM", "--forecasts", "6"};
    std::vector<Case> cases;
    for (double scale : {1e-6, 1.0, 1e6}) {
        cases.push_back({"annual demands", counts_csv(annual, 1, scale), counts_args, perfect,
                         " NOTE: A PERFECT FIT (R-SQUARED 1) WITH 8 INTERVENTIONS"});
        cases.push_back({"monthly counts", counts_csv(monthly, 12, scale), counts_args, pulses,
                         " NOTE: 12 OF THE 60 OBSERVATIONS (20 %) ARE PULSES THAT CARRY MOST OF THE SERIES' VARIATION:"});
        cases.push_back({"near-exact relation", scaled_relation(scale), relation_args, "", ""});
    }
    cases.push_back({"airline", qbx::testing::read_file(kAirline), {"--seed", "7"}, "", ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label + std::string(" ") + c.csv.substr(c.csv.find('\n') + 1, 40));
        TempDir work;
        const std::string csv = work.file("data.csv");
        write_file(csv, c.csv);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {work.path(), csv});
        const Outcome out = run_program(args);
        ASSERT_EQ(result_code(out.output), 0) << out.output;
        for (const std::string& note : {perfect, pulses})
            EXPECT_EQ(out.output.find(note) != std::string::npos, note == c.note) << out.output;
        const std::string log = qbx::testing::read_file(work.file("QUORBEX.TXT"));
        EXPECT_EQ(log.find(" NOTE: ") != std::string::npos && log.find("THE FORECAST LIMITS") != std::string::npos,
                  !c.log_line.empty());
        if (!c.log_line.empty()) {
            EXPECT_NE(log.find(c.log_line), std::string::npos);
        }
        if (c.label == std::string("near-exact relation")) {
            // X's row: coefficient, standard error and the t value capped at -9999.99.
            EXPECT_NE(out.output.find("Omega (input) -Factor #  1      0          -1.50      0.163E-"), std::string::npos)
                << out.output;
            EXPECT_NE(out.output.find("  -9999.99\n"), std::string::npos) << out.output;
        }
    }
}

// "USEMOD.KVP" models the series from its stored model when the working directory holds one
// with a settings file, and afresh without a word otherwise: the host says which of the two
// was missing. The model is
// stored by a call with "SAVEMOD.KVP" under the first-forecast profile (no variance weights,
// after which no model is stored).
TEST(QuorbexRun, AStoredModelAskedForAndNotThereIsNamed) {
    const std::vector<std::string> profile = {"--seed", "7", "--switch", "NOSIM", "--switch", "STEPUPDE=0",
                                              "--switch", "NOPARCON", "--switch", "NOVARCON"};
    const auto call = [&](const std::string& dir, const std::string& sw) {
        std::vector<std::string> args = profile;
        args.insert(args.end(), {"--switch", sw, dir, kAirline});
        const Outcome out = run_program(args);
        EXPECT_EQ(result_code(out.output), 0) << out.output;
        return out.output;
    };
    const std::string note = "\nnote: USEMOD.KVP is on, but the working directory holds no stored model \"PASSENGERS.MOD\"";
    // The stored model is there, but no settings file: the engine models afresh, and says so.
    const std::string unused = "\nnote: USEMOD.KVP is on, but the working directory holds no settings file ENGINE.KVP, so\n"
                               "  the engine did not use the stored model and modelled the series afresh\n";
    TempDir stored, empty;
    call(stored.path(), "SAVEMOD");
    ASSERT_TRUE(std::filesystem::exists(stored.file("PASSENGERS.MOD")));
    const std::string with_model = call(stored.path(), "USEMOD");
    EXPECT_EQ(with_model.find(note), std::string::npos);
    EXPECT_NE(with_model.find(unused), std::string::npos) << with_model;
    const std::string without = call(empty.path(), "USEMOD");
    EXPECT_NE(without.find(note), std::string::npos);
    EXPECT_EQ(without.find(unused), std::string::npos);

    // No file under the model's name but a link (to the stored model), a fifo or a directory:
    // the engine reads none of them, and the host names what stands there.
    for (const char* kind : {"a symbolic link", "a fifo", "a directory"}) {
        SCOPED_TRACE(kind);
        namespace fs = std::filesystem;
        TempDir dir;
        write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file());
        const std::string model = dir.file("PASSENGERS.MOD");
        if (kind[2] == 's') fs::create_symlink(stored.file("PASSENGERS.MOD"), model);
        if (kind[2] == 'f') {
            ASSERT_EQ(::mkfifo(model.c_str(), 0644), 0);
        }
        if (kind[2] == 'd') fs::create_directory(model);
        const std::string out = call(dir.path(), "USEMOD");
        EXPECT_NE(out.find("\nnote: USEMOD.KVP is on, but the stored model \"PASSENGERS.MOD\" in the working directory is " +
                           std::string(kind) + ", not a\n  file: the engine reads no model there and modelled the series afresh\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find(note), std::string::npos);
    }
}

// One quarterly call for two claims of the README: method code 15 differences at lags 1 and 12
// and takes moving-average factors at lags 1 and 12 whatever the periodicity, and the summary
// page "STAT.HTM" closes every preformatted block it opens (run mode 2, where a section heading
// opens one of its own).
TEST(QuorbexRun, TheAirlineFamilyOnQuarterlyDataAndABalancedSummaryPage) {
    TempDir work;
    const std::vector<std::string> lines = qbx::testing::file_lines(kAirline);
    std::string csv = "Y\n";
    for (std::size_t i = 1; i < lines.size(); ++i) csv += lines[i].substr(lines[i].rfind(',') + 1) + "\n";
    write_file(work.file("q.csv"), csv);
    const Outcome out = run_program({"--mode", "2", "--method", "15", "--periodicity", "4", "--start", "1949:1",
                                     "--seed", "7", "--switch", "NOSIM", work.path(), work.file("q.csv")});
    ASSERT_EQ(result_code(out.output), 0) << out.output;
    expect_holds(qbx::testing::read_file(work.file("EQUATION.TXT")),
                 {"[(1-B**1)][(1-B**12)]Y(T) =", "[(1- 0.310B** 1)(1- 0.113B** 12)] [A(T)]"}, "EQUATION.TXT");
    const std::string page = qbx::testing::read_file(work.file("STAT.HTM"));
    EXPECT_GE(qbx::testing::count_of(page, "<pre>"), 2) << page;
    EXPECT_EQ(qbx::testing::count_of(page, "<pre>"), qbx::testing::count_of(page, "</pre>")) << page;
    // The report's sections in run mode 2 open blocks of their own; the report closes them all.
    const std::string details = qbx::testing::read_file(work.file("DETAILS.HTM"));
    EXPECT_GE(qbx::testing::count_of(details, "<h1>"), 1);
    EXPECT_EQ(qbx::testing::count_of(details, "<pre>"), qbx::testing::count_of(details, "</pre>"));
}

// Australian residents, quarterly 1971Q2-1991Q2 (tests/fixtures/public/austres.txt): the model
// differences the output and its time trend, which makes the trend a constant beside the
// model's constant. One of the two stays: the trend's slope, 52.40 a quarter, with a usable
// standard error, and five parameters. Reference: conditional least squares of
// (1-B)y = w + sum of the differenced period dummies + AR(1) noise in scipy gives w = 52.39,
// phi = 0.6787 and the sum of squares 6000.858 over 79 residuals. The same series in
// thousands or in thousandths of its units gets the same model, its sum of squares scaled.
TEST(QuorbexRun, ATrendTheDifferencingMakesAConstantIsKeptOnce) {
    const std::vector<std::string> values = qbx::testing::file_lines(QBX_SOURCE_DIR "/tests/fixtures/public/austres.txt");
    for (const double a : {1.0, 1e-3, 1e3}) {
        SCOPED_TRACE(a);
        TempDir work;
        std::string csv = "AUSTRES\n";
        for (const std::string& v : values) {
            char scaled[40];
            std::snprintf(scaled, sizeof scaled, "%.17g\n", std::stod(v) * a);
            csv += scaled;
        }
        write_file(work.file("austres.csv"), csv);
        const Outcome out = run_program({"--seed", "1", "--forecasts", "8", "--periodicity", "4", "--start", "1971:2",
                                         work.path(), work.file("austres.csv")});
        ASSERT_EQ(result_code(out.output), 0) << out.output;
        expect_holds(out.output, {a == 1.0 ? "[(1-B**1)]Y(T) = +[X1(T)][(1-B**1)][(+ 52.40" : "[(1-B**1)]Y(T) = +[X1(T)][(1-B**1)][(+",
                                  "   TIME\n", "  parameters                   5\n", "  residual degrees of freedom  74\n"},
                     "the output");
        EXPECT_EQ(out.output.find("CONSTANT"), std::string::npos) << out.output;
        EXPECT_EQ(out.output.find("0.100E+21"), std::string::npos) << out.output;
        const auto rss = line_after(out.output, "  residual sum of squares");
        ASSERT_TRUE(rss.has_value()) << out.output;
        EXPECT_NEAR(std::stod(*rss) / (a * a), 6000.858, 0.01);
    }
}

TEST(QuorbexRun, DailyDatesTakeTheEnginesDailyRoad) {
    const std::vector<std::string> example = qbx::testing::file_lines(QBX_SOURCE_DIR "/examples/daily-sales.csv");
    ASSERT_EQ(example.size(), 421u);
    std::string csv_text = "date,SALES\n";
    const std::chrono::sys_days start = std::chrono::year{2012} / 1 / 4;
    for (std::size_t t = 1; t < example.size(); ++t) {
        const std::chrono::year_month_day day{start + std::chrono::days(t - 1)};
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(day.year()),
                      static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
        csv_text += date + example[t].substr(example[t].rfind(',')) + "\n";
    }
    TempDir data;
    TempDir work;
    const std::string csv = data.file("daily.csv");
    write_file(csv, csv_text);
    const Outcome out = run_program({"--seed", "7", "--forecasts", "14", work.path(), csv});
    ASSERT_EQ(result_code(out.output), 0) << out.output;
    for (const char* shown : {"DATAPROP 1 7 1 1 420 0 0 14\n", "periodicity 7 from 2012-01-04 to 2013-02-26, 14 forecasts\n",
                              "\noutput series __010412SALES\n", "FIXED_DAY15", "\n      1  2013-02-27 ",
                              "\n     14  2013-03-12 "})
        EXPECT_NE(out.output.find(shown), std::string::npos) << shown << " in:\n" << out.output;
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
    EXPECT_NE(first.output.find("\nequation (EQUATION.TXT):\n"), std::string::npos) << first.output;
    // The README's figures for this call: the seasonal difference, an AR(1) of about 0.84 with
    // a constant, nine interventions (among them the level shift from 1959/1 and the pulses of
    // 1951/5 and 1960/3); no parameter-constancy test on a model with a level shift; the
    // variance check calls for weights, and no power transform is tested.
    const std::string equation = qbx::testing::read_file(a.file("EQUATION.TXT"));
    expect_holds(equation, {"[(1-B**12)]Y(T) =  4.9962", "[(1- 0.836B** 1)]**-1  [A(T)]", ":LEVEL SHIFT    1959/  1",
                            ":PULSE          1951/  5", ":PULSE          1960/  3"},
                 "EQUATION.TXT");
    EXPECT_EQ(qbx::testing::count_of(equation, "   I~"), 9) << equation;
    const std::string report = qbx::testing::read_file(a.file("DETAILS.HTM"));
    EXPECT_EQ(report.find(" STARTING CONSTANCY OF PARAMETERS"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(a.file("TESTCON.TXT")));
    expect_holds(report, {"DIAGNOSTIC CHECK #5: THE TSAY VARIANCE CONSTANCY TEST", "THE TSAY TEST SUGGESTS THE NEED FOR GLS"},
                 "DETAILS.HTM");
    EXPECT_EQ(report.find("DIAGNOSTIC CHECK #6"), std::string::npos);
    // The combined table is written under the series' whole name, as for a shorter name; the
    // series' ".CSV" holds a header and the 12 forecasts; the 13 rows before the first residual
    // of "FITTED.CSV" read NA in the fit, residual and percent cells, closed up.
    EXPECT_TRUE(std::filesystem::exists(a.file("PASSENGERS.TRA")));
    EXPECT_EQ(qbx::testing::file_lines(a.file("PASSENGERS.CSV")).size(), 13u);
    const std::vector<std::string> fitted = qbx::testing::file_lines(a.file("FITTED.CSV"));
    ASSERT_EQ(fitted.size(), 145u);
    for (std::size_t row = 1; row <= 14; ++row)
        EXPECT_EQ(qbx::testing::count_of(fitted[row], "\",\"NA\",\"NA\",\"NA\",\""), row <= 13 ? 1 : 0) << fitted[row];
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
