// quorbex-run: the command-line host of the engine. It prepares the arguments of one QUORBEX
// call from a CSV file (or leaves the data to "FAST.DAT" in the working directory), makes the
// call and prints the result code, the model, the forecasts and the fit statistics.

#include <quorbex.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "csv_input.h"
#include "host_arguments.h"
#include "foundation/error_codes.h"
#include "input/series_names.h"
#include "records/switch_table.h"
#include "records/switches.h"

namespace qbx::host {
namespace {

// Exit status: the engine's result was 0 / was something else / the engine was not called
// because the command line or the data are wrong.
constexpr int kExitClean = 0;
constexpr int kExitResult = 1;
constexpr int kExitUsage = 2;

constexpr int16_t kDefaultMode = 1;
constexpr int16_t kDefaultMethod = 0;
constexpr long kMinDefaultForecasts = 12;
constexpr std::size_t kMessageLength = 60;   // the error text in MODLINES
constexpr std::size_t kModelLineShown = 60;  // characters of a model line that hold the text
// The host's record of its switch files in WORKDIR, held for the length of a run (WorkdirHold).
constexpr const char* kHostRecord = ".quorbex-run.switches";

constexpr const char* kUsage = "usage: quorbex-run [options] WORKDIR [DATA.csv]\n";

constexpr const char* kHelpOptions =
    "\n"
    "Runs one modelling and forecasting problem through the engine's entry point QUORBEX\n"
    "(" QBX_LIBRARY_FILE "). WORKDIR is the working directory: the engine reads its input files\n"
    "there and writes its reports and result files there. quorbex-run makes WORKDIR its own\n"
    "current directory before the call.\n"
    "\n"
    "DATA.csv holds the series: a header line and one row per observation, fields separated\n"
    "by commas, semicolons or tabs. The header chooses the layout:\n"
    "  year,period,<name>,...  an integer year, an integer period, one number per series.\n"
    "      The periodicity, 1 to 200, is the largest period in the file, or 1 when every\n"
    "      year has a single row (data numbered 1,1 / 2,1 / 3,1 ... count as periodicity 1\n"
    "      from year 1); the first row gives the start.\n"
    "  date,<name>,...         a date, one number per series. Dates 2020-01-31 (daily, or\n"
    "      monthly, quarterly or annual when they step by such), 2020-W05 (ISO week; week 53\n"
    "      is refused: weeks across one go as values alone, with --periodicity 52 and\n"
    "      --start YEAR:WEEK), 2020-01, 2020-Q1 or 2020; the step between dates gives the\n"
    "      periodicity (7 daily, 52, 12, 4, 1). A daily series must start in 2001-2030 and not\n"
    "      after today; its output name gets the start as \"__MMDDYY\" in front, and the\n"
    "      engine keeps 14 characters of that, so the name itself has at most 6.\n"
    "  <name>                  the values of one series alone: --periodicity and --start\n"
    "      are then required.\n"
    "The rows must follow each other without gaps. The last series is the output series\n"
    "(the one modelled and forecast); the ones before it are input series. Names have 1 to\n"
    "22 characters; at most 150 series and 10000 rows, and rows plus forecasts at most 10000.\n"
    "Without DATA.csv the engine reads the data file \"FAST.DAT\" from WORKDIR. A DATA.csv\n"
    "inside WORKDIR under a name the engine may write (no lower-case letter, or a series'\n"
    "name) is refused: move it out of WORKDIR, or name another working directory.\n"
    "\n"
    "options:\n"
    "  --mode N              run mode, 0 to 6 (default 1; 99 runs as 4)\n"
    "  --method N            method code, passed as OBJECTIVES(1) (default 0: automatic\n"
    "                        identification)\n"
    "  --forecasts N         number of periods to forecast, 0 to 600 (default: the\n"
    "                        periodicity, at least 12; 12 without DATA.csv)\n"
    "  --periodicity N       observations per year, 1 to 200, in place of the one read\n"
    "                        from the CSV\n"
    "  --start YEAR:PERIOD   date of the first row, in place of the CSV's first row\n"
    "                        (with either option the year and period columns are only labels;\n"
    "                        a file of dates refuses both)\n"
    "  --input-type NAME=T   the type of input series NAME, 0 to 3 (0: stochastic, forecast\n"
    "                        from its own model; 1 to 3: its future values read from the\n"
    "                        rows after the output's last value: zeros when another input\n"
    "                        has values there and it has none; refused when the file has\n"
    "                        no such rows; 1: one weight at lag 0; 2: delay and form\n"
    "                        identified as for 0; 3: an event); default 2 for an input with\n"
    "                        future values, 0 for one without. Repeatable.\n"
    "  --switch NAME[=VALUE] write the switch file \"NAME.KVP\" (holding VALUE as its record)\n"
    "                        into WORKDIR for the call and remove it afterwards; a file of\n"
    "                        that name already in WORKDIR is the user's: it is left alone\n"
    "                        and the command is refused (exit status 2). Repeatable.\n"
    "  --seed N              the seed of the simulated limits (\"SEED.KVP\"), so that the\n"
    "                        limits repeat from call to call\n"
    "  --raw                 print the model lines as the engine returns them in place of\n"
    "                        the equation and the coefficient table\n"
    "  --dry-run             check the data and show what would be passed; do not call\n"
    "  -h, --help            show this text\n"
    "\n";

constexpr const char* kHelpOutput =
    "Output: the result code (\"result N\"); for a non-zero result the engine's message; for\n"
    "result 0 the model as the equation of EQUATION.TXT and the coefficient table of\n"
    "EQUATION.CSV (with --raw, or when the call wrote neither file, the model lines), the\n"
    "forecasts with their lower and upper limits and the fit statistics, \"note:\" lines where\n"
    "the engine did what a user may not expect, and a \"not modelled\" line when the engine\n"
    "returned neither a model nor forecasts.\n"
    "\n"
    "Exit status: 0 when the engine returns result 0, 2350 (a rolling review finished) or\n"
    "9800 (a simulation-only run), 1 when it returns any other result code, 2 when the\n"
    "command line or the data are wrong, or WORKDIR is in use: another quorbex-run or\n"
    "another program's call works there (the engine is not called, nothing is touched).\n";

// The switches a user sets by name, from the engine's table of them, each with its line
// wrapped to the width of the help text.
void print_switch_help() {
    constexpr std::size_t kColumn = 24;
    constexpr std::size_t kWidth = 90;
    std::printf("Switches (--switch NAME[=VALUE]: the engine's file NAME.KVP):\n");
    for (const qbx::UserSwitch& sw : qbx::USER_SWITCHES) {
        std::string head = std::string("  ") + sw.name + (*sw.value ? std::string("=") + sw.value : "");
        std::string line = head + std::string(head.size() < kColumn ? kColumn - head.size() : 1, ' ');
        std::istringstream words(sw.does);
        std::size_t used = line.size();
        bool first = true;
        for (std::string w; words >> w;) {
            if (!first && used + 1 + w.size() > kWidth) {
                std::printf("%s\n", line.c_str());
                line = std::string(kColumn, ' ') + w;
                used = line.size();
            } else {
                line += (first ? "" : " ") + w;
                used = line.size();
            }
            first = false;
        }
        std::printf("%s\n", line.c_str());
    }
    std::printf("A model without intervention detection: --switch STEPUPDE=0 --switch NOPARCON. The\n"
                "first-forecast profile, these two with NOVARCON and NOSIM, runs the plain model alone.\n"
                "The values of these switches are checked (P above 0 and below 100, N a whole number of\n"
                "0 or more; no value for the others; exit status 2 otherwise); a NAME whose switch file\n"
                "the engine does not read is written with a warning.\n\n");
}

// A switch file the host writes for one call: "<NAME>.KVP" holding `record` (empty: a file
// whose existence alone is the switch).
struct Switch {
    std::string name;
    std::optional<std::string> record;
    std::string file() const { return name + ".KVP"; }
};

struct Options {
    int16_t mode = kDefaultMode;
    int16_t method = kDefaultMethod;
    std::optional<long> forecasts;
    std::optional<long> periodicity;
    std::optional<Date> start;
    bool dry_run = false;
    bool raw = false;
    std::vector<Switch> switches;   // switch files to write, in the order given
    std::vector<std::pair<std::string, int16_t>> input_types;   // --input-type NAME=T
    std::string workdir;
    std::optional<std::string> csv;
};

long parse_long(std::string_view option, std::string_view text, long low, long high) {
    long value = 0;
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value < low || value > high)
        throw InputError(std::string(option) + ": \"" + std::string(text) + "\" is not an integer from " +
                         std::to_string(low) + " to " + std::to_string(high));
    return value;
}

// A run mode the engine takes: 0 to 6, or 99 (which it runs as mode 4).
int16_t parse_mode(std::string_view text) {
    const long mode = parse_long("--mode", text, INT16_MIN, INT16_MAX);
    if ((mode < 0 || mode > 6) && mode != 99)
        throw InputError("--mode: \"" + std::string(text) + "\" is not a run mode (0 to 6, or 99 for 4)");
    return static_cast<int16_t>(mode);
}

// "--switch NAME" or "--switch NAME=VALUE": NAME with or without ".KVP", upper-cased as the
// engine names its switch files; a plain file name (no '/', no "..", no control character).
Switch parse_switch(std::string_view text) {
    Switch sw;
    std::string_view name = text;
    if (const std::size_t eq = text.find('='); eq != std::string_view::npos) {
        name = text.substr(0, eq);
        sw.record = std::string(text.substr(eq + 1));
        if (sw.record->find_first_of("\n\r") != std::string::npos)
            throw InputError("--switch " + std::string(name) + ": the value must be one line");
    }
    for (char c : name) sw.name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (sw.name.size() > 4 && sw.name.ends_with(".KVP")) sw.name.resize(sw.name.size() - 4);
    const bool control = std::any_of(sw.name.begin(), sw.name.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (sw.name.empty() || sw.name.find('/') != std::string::npos || sw.name.find("..") != std::string::npos ||
        sw.name.find('\\') != std::string::npos || control)
        throw InputError("--switch: \"" + std::string(name) + "\" is not a plain switch name (like NOSIM or PVALHT)");
    return sw;
}

// The values of the switches --help lists, checked before the engine reads them: it would
// pass over a confidence it cannot use and keep its default without a word.
void check_switch_value(const Switch& sw) {
    const std::string option = "--switch " + sw.name;
    const std::string value = sw.record.value_or("");
    const auto listed = std::find_if(std::begin(qbx::USER_SWITCHES), std::end(qbx::USER_SWITCHES),
                                     [&](const qbx::UserSwitch& u) { return sw.name == u.name; });
    const std::string_view kind = listed == std::end(qbx::USER_SWITCHES) ? "" : listed->value;
    if (listed != std::end(qbx::USER_SWITCHES) && kind.empty()) {
        if (sw.record)
            throw InputError(option + "=" + value + ": " + sw.name + " takes no value (the file's existence is the "
                             "switch); give --switch " + sw.name);
    } else if (kind == "N") {
        parse_long(option, value, 0, 2147483647);
    } else if (kind == "P") {
        double level = 0.0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), level);
        if (!sw.record || value.empty() || ec != std::errc() || end != value.data() + value.size() ||
            !(level > 0.0 && level < 100.0))
            throw InputError(option + ": \"" + value + "\" is not a confidence in per cent, above 0 and below 100 (" +
                             sw.name + "=P, for example " + sw.name + "=90)");
    } else if (sw.name == "SEED") {
        parse_long(option, value, 1, 2147483647);
    }
}

// True for a file the engine looks for as a switch: one of its numbered table or of the
// others it reads by name.
bool engine_reads_switch_file(std::string_view file) {
    const auto named = [&](const char* name) { return file == name; };
    return std::any_of(std::begin(qbx::SWITCH_FILES), std::end(qbx::SWITCH_FILES),
                       [&](const qbx::SwitchFile& s) { return named(s.name); }) ||
           std::any_of(std::begin(qbx::OTHER_SWITCH_FILES), std::end(qbx::OTHER_SWITCH_FILES), named);
}

void add_switch(Options& o, Switch sw) {
    check_switch_value(sw);
    for (const Switch& other : o.switches)
        if (other.name == sw.name) throw InputError("--switch " + sw.name + " is given twice");
    o.switches.push_back(std::move(sw));
}

Date parse_start(std::string_view text) {
    const std::size_t colon = text.find(':');
    Date d;
    const std::string_view year = text.substr(0, colon);
    if (year_past_calendar(year))
        throw InputError("--start YEAR: \"" + std::string(year) + "\" is a year past 9999: " + kYearWayOn);
    d.year = parse_long("--start YEAR", year, 1, 9999);
    d.period = colon == std::string_view::npos ? 1 : parse_long("--start PERIOD", text.substr(colon + 1), 1, 32767);
    return d;
}

// Returns nullopt for --help.
std::optional<Options> parse_options(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") break;
        if (a == "--help" || a == "-h") return std::nullopt;
    }

    Options o;
    std::vector<std::string> positional;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "--dry-run") {
            o.dry_run = true;
            continue;
        }
        if (arg == "--raw") {
            o.raw = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const bool known = name == "--mode" || name == "--method" || name == "--forecasts" ||
                           name == "--periodicity" || name == "--start" || name == "--switch" ||
                           name == "--seed" || name == "--input-type";
        if (!known) throw InputError("unknown option " + std::string(arg));
        if (!value) {
            if (i + 1 >= argc) throw InputError(std::string(name) + " needs a value");
            value = argv[++i];
        }
        if (name == "--mode") o.mode = parse_mode(*value);
        else if (name == "--method") o.method = static_cast<int16_t>(parse_long(name, *value, INT16_MIN, INT16_MAX));
        else if (name == "--forecasts") o.forecasts = parse_long(name, *value, 0, capacity::max_forecasts);
        else if (name == "--periodicity") o.periodicity = parse_long(name, *value, 1, capacity::max_periodicity);
        else if (name == "--input-type") {
            const std::size_t eq = value->rfind('=');
            if (eq == std::string_view::npos || eq == 0)
                throw InputError("--input-type: \"" + std::string(*value) + "\" is not NAME=T");
            o.input_types.emplace_back(std::string(value->substr(0, eq)),
                                       static_cast<int16_t>(parse_long("--input-type T", value->substr(eq + 1), 0, 3)));
        }
        else if (name == "--switch") add_switch(o, parse_switch(*value));
        else if (name == "--seed")
            add_switch(o, Switch{"SEED", std::to_string(parse_long(name, *value, 1, 2147483647))});
        else o.start = parse_start(*value);
    }
    if (positional.empty()) throw InputError("WORKDIR is missing");
    if (positional.size() > 2) throw InputError("too many arguments: \"" + positional[2] + "\"");
    o.workdir = positional[0];
    if (positional.size() == 2) o.csv = positional[1];
    return o;
}

// The working directory as the engine gets it: absolute, without a trailing "/", and short
// enough for PATH.
std::string resolve_workdir(const std::string& given) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (given.empty()) throw InputError("WORKDIR is empty");
    if (!fs::is_directory(given, ec)) {
        // The data file given alone, or first: the working directory comes first.
        const std::string usage = "the first argument is the working directory, and the data file comes second "
                                  "(quorbex-run [options] WORKDIR DATA.csv)";
        if (fs::exists(given, ec)) throw InputError("WORKDIR " + given + " is a file, not a directory: " + usage);
        std::string extension = fs::path(given).extension().string();
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".csv" || extension == ".txt" || extension == ".tsv")
            throw InputError("WORKDIR " + given + " is not an existing directory, and its name is a data file's: " +
                             usage);
        throw InputError("WORKDIR " + given + " is not an existing directory: create it first (mkdir -p " + given +
                         ") or name one that exists");
    }
    std::string dir = fs::absolute(given, ec).lexically_normal().string();
    if (ec) throw InputError("WORKDIR " + given + ": " + ec.message());
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.size() > capacity::path)
        throw InputError("WORKDIR " + dir + " has " + std::to_string(dir.size()) + " characters, at most " +
                         std::to_string(capacity::path) + " fit the engine's PATH argument: use a directory with a " +
                         "shorter absolute name (one made by mktemp -d, say)");
    for (char c : dir)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            throw InputError("WORKDIR " + given + " holds a control character");
    if (dir.back() == ' ') throw InputError("WORKDIR \"" + dir + "\" ends in a blank, which PATH cannot hold");
    return dir;
}

// What the host passes, in the terms the user sees.
struct Problem {
    bool from_csv = false;
    std::size_t series = 0;
    std::size_t observations = 0;
    Calendar calendar;
    long forecasts = 0;
    std::vector<std::string> names;        // DATANAME passed, one per series
    std::string output;                    // the output's name as the user gave it (and the dates
                                           // of a daily series put in front)
    std::vector<int16_t> types;            // DATATYPE passed, one per series
    std::vector<bool> has_future;          // per input: future values given in the CSV
    std::size_t future_rows = 0;
    std::size_t future_passed = 0;         // DATAPROP(6)
};

// A two-character integer as the engine reads one from a name: blanks are ignored, all
// blanks read 0. False when the text is no such integer.
bool read_two_digits(std::string_view s, int& value) {
    value = 0;
    int sign = 1;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ' ') continue;
        if ((c == '+' || c == '-') && i == 0) sign = c == '-' ? -1 : 1;
        else if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
        else return false;
    }
    value *= sign;
    return true;
}

// The engine takes an output whose name begins with "__" for a daily series dated by its
// name ("__MMDDYY...", the form this host writes for one), and refuses such a name whose
// year YY reads 00 or above 50 (result 1008) even when the series is not daily, and one whose
// year lies outside its daily calendars (2001-2030: result 2355). A name that spells such a date
// is refused for its year; a name of characters the engine writes as "_" gives the same ("__",
// "##", ",,", ...): refuse it here, before the call, saying why.
void check_not_dated_by_name(const CsvTable& table, const std::string& kept, const std::string& csv) {
    if (!kept.starts_with("__")) return;
    std::string padded = kept;
    padded.resize(std::max<std::size_t>(padded.size(), 8), ' ');
    int month = 0, day = 0, year = 0;
    const bool numbers = read_two_digits(padded.substr(2, 2), month) && read_two_digits(padded.substr(4, 2), day) &&
                         read_two_digits(padded.substr(6, 2), year);
    // A name that spells a date (__MMDDYY) was meant to date a daily series: its year is the fault
    // when it lies outside the years the engine's daily calendars cover.
    const bool spells_date = numbers && padded.substr(2, 6).find(' ') == std::string::npos && month >= 1 &&
                             month <= 12 && day >= 1 && day <= 31;
    if (spells_date && (year < 1 || year > 30))
        throw InputError(csv + " line " + std::to_string(table.header_line) + ": the name \"" + table.names.back() +
                         "\" of the output series dates a daily series by its start (__MMDDYY), " +
                         padded.substr(2, 2) + "/" + padded.substr(4, 2) + "/" + (year > 50 ? "19" : "20") +
                         padded.substr(6, 2) + ": daily series start in 2001-2030, the years the engine's daily "
                         "calendars cover (a year of 01 to 30 in the name); start the data in those years (a date "
                         "column gives the name its start), or, if the series is not daily, give it a name that "
                         "begins with a letter or a digit");
    if (!numbers || (year != 0 && year <= 50)) return;
    throw InputError(csv + " line " + std::to_string(table.header_line) + ": the name \"" + table.names.back() +
                     "\" of the output series becomes \"" + kept +
                     "\" in the engine, which writes each of blank # . , * / ? as \"_\" and takes a name beginning "
                     "with \"__\" for a daily series' start date (__MMDDYY): give the series a name that begins "
                     "with a letter or a digit");
}

// The engine refuses two series of one name (result 2217) without saying which: name them.
void check_distinct_names(const CsvTable& table, const std::vector<std::string>& names,
                          const std::vector<int16_t>& types, bool mode_zero, bool daily, const std::string& csv) {
    const std::string where = csv + " line " + std::to_string(table.header_line) + ": ";
    std::vector<std::string> kept;
    for (std::size_t k = 0; k < names.size(); ++k) {
        kept.push_back(qbx::cleaned_series_name(names[k], types[k], k + 1 == names.size(), mode_zero));
        if (k + 1 == names.size() && !daily) check_not_dated_by_name(table, kept[k], csv);
        for (std::size_t j = 0; j < k; ++j) {
            if (kept[j] != kept[k]) continue;
            const std::string first = "series " + std::to_string(j + 1), second = "series " + std::to_string(k + 1);
            if (table.names[j] == table.names[k])
                throw InputError(where + first + " and " + second + " are both named \"" + table.names[k] +
                                 "\": give each series a name of its own");
            throw InputError(where + first + " \"" + table.names[j] + "\" and " + second + " \"" + table.names[k] +
                             "\" both become \"" + kept[k] + "\" in the engine, which writes each of blank # . , * / ? "
                             "as \"_\" and keeps the first 14 characters of a name (22 of an input of type 1, 8 in run "
                             "mode 0): "
                             "rename one of them");
        }
    }
}

// The engine refuses an output named, as it cleans and cuts the name, as one of its tables
// ("FITTED", "FORECAST": its "<name>.CSV" would replace the table) or so that its own files
// would take the names of files the engine keeps ("TEMP", "SIM", "MONDAY", "ROLL2020": result
// 2434). Such names are common in a user's data: the engine gets the name with its letters
// after the first in lower case ("Temp"), which no file of the engine's carries, and the series'
// files take that name; the host shows the user's.
std::string engine_output_name(const std::string& name, bool mode_zero) {
    const std::string kept = qbx::cleaned_series_name(name, 0, true, mode_zero);
    if (!qbx::names_an_engine_table(kept) && !qbx::names_an_engine_file(kept)) return name;
    std::string own = name;
    bool first = true;
    for (char& c : own) {
        if (std::isalpha(static_cast<unsigned char>(c)) == 0) continue;
        if (!first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        first = false;
    }
    return own;
}

Problem prepare(const Options& o, HostArguments& a) {
    Problem p;
    a.mode = o.mode;
    a.method = o.method;
    if (!o.csv) {
        // No observations: the engine takes the problem, calendar included, from "FAST.DAT".
        // A calendar given on the command line is passed on all the same.
        p.forecasts = o.forecasts.value_or(kMinDefaultForecasts);
        if (o.periodicity) a.dataprop(DP_PERIODICITY) = static_cast<int16_t>(*o.periodicity);
        if (o.start) {
            a.dataprop(DP_FIRST_YEAR) = static_cast<int16_t>(o.start->year);
            a.dataprop(DP_FIRST_PERIOD) = static_cast<int16_t>(o.start->period);
        }
        a.dataprop(DP_FORECASTS) = static_cast<int16_t>(p.forecasts);
        return p;
    }

    const CsvTable table = read_csv(*o.csv, CsvLimits{capacity::series, capacity::observations, capacity::name});
    p.from_csv = true;
    p.series = table.series();
    p.observations = table.rows();
    p.calendar = resolve_calendar(table, o.periodicity, o.start, *o.csv);
    p.future_rows = table.future_rows();
    p.has_future = table.has_future;
    std::vector<std::string> names = table.names;
    // A daily series is dated by its name: the host puts the first date in front of it. The
    // engine keeps 14 characters of the dated name (run mode 0 aside, which keeps the date
    // alone), so a longer name would reach the files and the equation cut short: refuse it.
    if (!p.calendar.daily_prefix.empty()) {
        const std::string& prefix = p.calendar.daily_prefix;
        const std::string own = names.back().starts_with(prefix) ? names.back().substr(prefix.size()) : names.back();
        const std::string dated = prefix + own;
        const std::size_t kept = qbx::cleaned_series_name(dated, 0, true, false).size();
        if (kept < dated.size()) {
            const std::size_t room = kept > prefix.size() ? kept - prefix.size() : 0;
            throw InputError(*o.csv + ": the name \"" + own + "\" of the output series has " +
                             std::to_string(own.size()) + " characters; a daily series' name gets its start date \"" +
                             prefix + "\" in front, and the engine keeps 14 characters of that, which leaves " +
                             std::to_string(room) + " for the name: rename the series to at most " +
                             std::to_string(room) + " characters (\"" + own.substr(0, room) + "\" would become \"" +
                             dated.substr(0, kept) + "\")");
        }
        names.back() = dated;
    }
    // An input with future values is a measured series whose future is known: type 2, which
    // the engine identifies from its cross-correlations with the output (its delay and form)
    // and forecasts with the values given. Type 1 would give it one weight at lag 0 whatever
    // its delay. The engine itself still makes type 1 of an input with many zeros and of a
    // "DYN" input. --input-type says otherwise.
    p.types.assign(table.series(), 0);
    for (std::size_t k = 0; k + 1 < table.series(); ++k) p.types[k] = table.has_future[k] ? 2 : 0;
    for (const auto& [name, type] : o.input_types) {
        const auto at = std::find(table.names.begin(), table.names.end(), name);
        if (at == table.names.end() || at + 1 == table.names.end())
            throw InputError("--input-type " + name + ": no input series of that name in " + *o.csv);
        p.types[static_cast<std::size_t>(at - table.names.begin())] = type;
    }
    bool typed = false;
    for (std::size_t k = 0; k + 1 < table.series(); ++k) typed = typed || p.types[k] != 0;
    // The types the engine gives the inputs when future values are passed (the host passes
    // them when an input is typed): an event input (type 3) with two values of 1 at most six
    // periods apart becomes type 1 (with 10 observations or more); an input of type 0 or 2
    // whose history is zero (magnitude at most 1e-6 of the input's scale: the lower median of
    // its magnitudes, or the largest when that median is 0) at int(0.1 x observations) or more
    // places becomes type 1. That type cuts its name (22 characters kept, not 14), and the
    // input takes a block of FUTDATA. Without future values the types stay as passed.
    const auto engine_type = [&](std::size_t k) -> int16_t {
        if (!typed) return p.types[k];
        if (p.types[k] == 3) {
            if (p.observations < 10) return 3;
            long last_one = -1000;
            for (std::size_t t = 0; t < p.observations; ++t) {
                if (std::fabs(table.values[k * p.observations + t] - 1.0) > 1e-6) continue;
                if (static_cast<long>(t) - last_one <= 6) return 1;
                last_one = static_cast<long>(t);
            }
            return 3;
        }
        if (p.types[k] != 0 && p.types[k] != 2) return p.types[k];
        const long z = static_cast<long>(static_cast<float>(p.observations) * 0.1f);
        std::vector<double> magnitude(p.observations);
        for (std::size_t t = 0; t < p.observations; ++t)
            magnitude[t] = std::fabs(table.values[k * p.observations + t]);
        double scale = 0.0;
        if (!magnitude.empty()) {
            const double largest = *std::max_element(magnitude.begin(), magnitude.end());
            const auto mid = magnitude.begin() + static_cast<long>((magnitude.size() - 1) / 2);
            std::nth_element(magnitude.begin(), mid, magnitude.end());
            scale = *mid > 0.0 ? *mid : largest;
        }
        long zeros = 0;
        for (std::size_t t = 0; t < p.observations; ++t)
            if (std::fabs(table.values[k * p.observations + t]) <= 1e-6 * scale) ++zeros;
        return zeros >= z ? int16_t{1} : p.types[k];
    };
    // The engine cuts a name by the type it gives the series: the zero rule's, and 1 for an
    // input named "DYN..." or "M_DYN...".
    std::vector<int16_t> name_types(p.types);
    for (std::size_t k = 0; k + 1 < table.series(); ++k) {
        const bool dyn = table.names[k].starts_with("DYN") || table.names[k].starts_with("M_DYN");
        name_types[k] = dyn && p.types[k] != 0 ? int16_t{1} : engine_type(k);
    }
    p.output = names.back();
    names.back() = engine_output_name(names.back(), o.mode == 0);
    check_distinct_names(table, names, name_types, o.mode == 0, !p.calendar.daily_prefix.empty(), *o.csv);
    // The engine takes future values only with an input of type 1 to 3 (2367 otherwise), and
    // then needs one per forecast (2191).
    if (typed && p.future_rows == 0)
        throw InputError(*o.csv + ": an input of type 1 to 3 needs future values: rows after the last value of " +
                         table.names.back() + " with its cell empty and the inputs' values");
    if (p.future_rows > capacity::max_forecasts)
        throw InputError(*o.csv + " line " + std::to_string(table.future_lines[capacity::max_forecasts]) +
                         ": more than " + std::to_string(capacity::max_forecasts) + " rows of future values");
    if (typed) p.future_passed = p.future_rows;
    const long default_forecasts = std::max(kMinDefaultForecasts, p.calendar.periodicity);
    p.forecasts = o.forecasts.value_or(typed ? static_cast<long>(p.future_rows) : default_forecasts);
    if (typed && static_cast<std::size_t>(p.forecasts) > p.future_rows)
        throw InputError(*o.csv + " line " + std::to_string(table.future_lines.back()) + ": the inputs' future values end here after " +
                         std::to_string(p.future_rows) + " rows, and " + std::to_string(p.forecasts) +
                         " forecasts need one future value per forecast (add rows, or give --forecasts " +
                         std::to_string(p.future_rows) + " or less)");
    p.forecasts = std::min<long>(p.forecasts, capacity::max_forecasts);
    p.names = names;
    // The engine would end such a call with 16: say so before the call, with what fits.
    if (p.observations + static_cast<std::size_t>(p.forecasts) > capacity::observations_plus_forecasts) {
        const std::size_t room =
            capacity::observations_plus_forecasts - std::min(p.observations, capacity::observations_plus_forecasts);
        throw InputError(*o.csv + ": " + std::to_string(p.observations) + " observations and " +
                         std::to_string(p.forecasts) + " forecasts exceed the engine's " +
                         std::to_string(capacity::observations_plus_forecasts) +
                         " observations plus forecasts (" +
                         (room == 0 ? std::string("give fewer rows")
                                    : "give --forecasts " + std::to_string(room) + " or less, or fewer rows") +
                         ")");
    }

    a.dataprop(DP_SERIES) = static_cast<int16_t>(p.series);
    a.dataprop(DP_PERIODICITY) = static_cast<int16_t>(p.calendar.periodicity);
    a.dataprop(DP_FIRST_YEAR) = static_cast<int16_t>(p.calendar.first.year);
    a.dataprop(DP_FIRST_PERIOD) = static_cast<int16_t>(p.calendar.first.period);
    a.dataprop(DP_OBSERVATIONS) = static_cast<int16_t>(p.observations);
    a.dataprop(DP_FUTURE) = static_cast<int16_t>(p.future_passed);
    a.dataprop(DP_RETAINED) = 0;
    a.dataprop(DP_FORECASTS) = static_cast<int16_t>(p.forecasts);
    for (std::size_t k = 1; k <= p.series; ++k) a.set_name(k, names[k - 1]);
    // DATATYPE stays 0 for every series; HISTDATA holds the series one after the other.
    for (std::size_t i = 0; i < table.values.size(); ++i) a.histdata(i + 1) = table.values[i];
    // FUTDATA holds DATAPROP(6) values for each input of type 1 to 3 as the engine types it, in
    // input order; a typed input without future values of its own gets zeros.
    std::size_t next = 0;
    for (std::size_t k = 0; k < p.series; ++k) {
        a.datatype(k + 1) = p.types[k];
        if (k + 1 == p.series || p.future_passed == 0 || engine_type(k) == 0) continue;
        for (std::size_t i = 0; i < p.future_passed; ++i)
            a.futdata(++next) = table.has_future[k] ? table.future_values[k * p.future_rows + i] : 0.0;
    }
    return p;
}

void print_problem(const std::string& workdir, const Problem& p, const HostArguments& a) {
    std::printf("workdir %s\n", workdir.c_str());
    std::printf("mode %d, method %d, DATAPROP", a.mode, a.method);
    for (std::size_t i = 1; i <= capacity::dataprop; ++i) std::printf(" %d", a.dataprop(i));
    std::printf("\n");
    if (!p.from_csv) {
        std::printf("data: FAST.DAT in the working directory; %ld forecasts\n", p.forecasts);
        return;
    }
    std::printf("data: %zu series, %zu observations, periodicity %ld from %s to %s, %ld forecasts\n", p.series,
                p.observations, p.calendar.periodicity, observation_label(p.calendar, 0).c_str(),
                observation_label(p.calendar, static_cast<long>(p.observations) - 1).c_str(), p.forecasts);
    if (p.calendar.periodicity_from_one_year)
        std::printf("note: the rows all lie in %ld, so the periodicity %ld is their largest period; if a year has\n"
                    "  more periods (12 months, 4 quarters), give --periodicity N\n",
                    p.calendar.first.year, p.calendar.periodicity);
    std::printf("output series %s", p.output.c_str());
    if (p.series > 1) {
        std::printf(", inputs");
        for (std::size_t k = 0; k + 1 < p.series; ++k) std::printf(" %s", p.names[k].c_str());
    }
    std::printf("\n");
    if (p.output != p.names.back()) {
        const std::string kept = qbx::cleaned_series_name(p.output, 0, true, a.mode == 0);
        const std::string clash = qbx::names_an_engine_table(kept)
                                      ? "is the name of the engine's table \"" + kept + ".CSV\""
                                      : "would give the series' files (\"" + kept +
                                            ".<ending>\") names the engine keeps for its own";
        std::printf("note: \"%s\" %s,\n  so the engine gets the output series as \"%s\": the series' files carry "
                    "that name\n  (\"%s.CSV\", \"%s.OUT\", ...); this output shows %s\n",
                    kept.c_str(), clash.c_str(), p.names.back().c_str(), p.names.back().c_str(),
                    p.names.back().c_str(), p.output.c_str());
    }
    if (p.series > 1) {
        std::printf("DATATYPE");
        for (std::size_t k = 0; k < p.series; ++k) std::printf(" %d", a.datatype(k + 1));
        std::printf("\n");
    }
    for (std::size_t k = 0; k + 1 < p.series; ++k) {
        if (p.has_future[k] && p.future_passed > 0 && p.types[k] != 0)
            std::printf("future values of %s: %zu (type %d)\n", p.names[k].c_str(), p.future_passed, p.types[k]);
        else if (p.has_future[k])
            std::printf("future values of %s: not passed (type 0: the engine forecasts it)\n", p.names[k].c_str());
        else if (p.types[k] != 0)
            std::printf("future values of %s: none given, passed as 0 (type %d)\n", p.names[k].c_str(), p.types[k]);
        else if (p.future_passed == 0)
            std::printf("future values of %s: none (type 0: the engine forecasts it from its own model)\n",
                        p.names[k].c_str());
    }
}

// The shortest text that reads back as exactly `value` (so a forecast of 0.04412 is not
// shown as 0.044 and 1e-9 is not shown as 0.000).
std::string number(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return "?";
    return std::string(buffer, end);
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Trailing blanks and NULs removed (leading blanks too when asked); other control characters
// shown as "?".
std::string printable(std::string_view s, bool trim_left = false) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    while (trim_left && !s.empty() && s.front() == ' ') s.remove_prefix(1);
    std::string out(s);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

void print_model(const HostArguments& a, int16_t lines) {
    constexpr int kMostLines = static_cast<int>(capacity::modlines / capacity::model_line_out);
    const std::size_t count = static_cast<std::size_t>(std::clamp<int>(lines, 0, kMostLines));
    if (count == 0) {
        std::printf("model: no model lines returned\n");
        return;
    }
    std::printf("model (%zu lines):\n", count);
    for (std::size_t j = 0; j < count; ++j)
        std::printf("  %s\n", printable(a.modlines(j * capacity::model_line_out, kModelLineShown)).c_str());
}

// A file's modification time as the file system's clock gives it.
std::filesystem::file_time_type file_time(const struct timespec& t) {
    const auto since_epoch = std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    return std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(since_epoch));
}

// What stands at a name in place of a plain file, for the messages that refuse it.
std::string file_kind(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a fifo";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a plain file";
}

// The bytes of `file` in the working directory when this call wrote it (a file older than the
// call is an earlier call's); nullopt otherwise. Only a plain file is read: the open follows no
// link and does not wait at a fifo, and anything else in the file's place is named on the error
// output and passed over. The file's time is taken from the open file (one status call), and
// the file is read in large pieces.
std::optional<std::string> fresh_file_text(const char* file, std::filesystem::file_time_type call_start) {
    const int fd = ::open(file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) std::fprintf(stderr, "quorbex-run: %s is a symbolic link: it is not read\n", file);
        return std::nullopt;
    }
    struct stat st{};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular && st.st_mode != 0)
        std::fprintf(stderr, "quorbex-run: %s is %s: it is not read\n", file, file_kind(st.st_mode).c_str());
    if (!regular || file_time(st.st_mtim) < call_start) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// The lines of `file` in the working directory when this call wrote it, right-trimmed;
// nullopt otherwise (as fresh_file_text).
std::optional<std::vector<std::string>> fresh_file_lines(const char* file,
                                                          std::filesystem::file_time_type call_start) {
    const auto text = fresh_file_text(file, call_start);
    if (!text) return std::nullopt;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text->size();) {
        const std::size_t end = std::min(text->find('\n', at), text->size());
        lines.push_back(printable(std::string_view(*text).substr(at, end - at)));
        at = end + 1;
    }
    return lines;
}

// LINE with each word ENGINE_NAME (the output's name as the engine got it) written as the
// user's OUTPUT: the two differ in the case of their letters alone, so columns keep their place.
std::string with_users_name(std::string line, const std::string& engine_name, const std::string& output) {
    if (engine_name == output || engine_name.empty() || engine_name.size() != output.size()) return line;
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '~'; };
    for (std::size_t at = line.find(engine_name); at != std::string::npos; at = line.find(engine_name, at + 1)) {
        const std::size_t end = at + engine_name.size();
        if ((at == 0 || !word(line[at - 1])) && (end == line.size() || !word(line[end])))
            line.replace(at, engine_name.size(), output);
    }
    return line;
}

// The model as the engine writes it for people: the equation of "EQUATION.TXT" (from its
// "MODELLING OUTPUT SERIES" line, blank lines left out) and the coefficient table of
// "EQUATION.CSV": one row per estimated parameter with the series it belongs to (the output
// series, or the input's heading), the component, its lag, coefficient, standard error and
// T value as the file gives them. Returns false when the call wrote neither file.
bool print_equation(const std::string& output, const std::string& engine_name,
                    std::filesystem::file_time_type call_start) {
    const auto equation = fresh_file_lines("EQUATION.TXT", call_start);
    const auto table = fresh_file_lines("EQUATION.CSV", call_start);
    if (!equation && !table) return false;
    if (equation) {
        std::printf("equation (EQUATION.TXT):\n");
        bool started = false;
        for (const std::string& l : *equation) {
            started = started || l.find("MODELLING OUTPUT SERIES") != std::string::npos;
            if (started && l.find_first_not_of(' ') != std::string::npos)
                std::printf("  %s\n", with_users_name(l, engine_name, output).c_str());
        }
    }
    if (!table) return true;
    // The component's text ends before the lag column, which the heading's "LAG" marks.
    std::size_t lag_column = std::string::npos;
    for (const std::string& l : *table)
        if (l.find("MODEL COMPONENT") != std::string::npos) lag_column = l.find("LAG");
    if (lag_column == std::string::npos || lag_column < 8) return true;
    const std::size_t component_end = lag_column - 1;
    std::printf("coefficients (EQUATION.CSV):\n");
    std::printf("  %-28s %-28s %4s %14s %14s %9s\n", "series", "component", "lag", "coefficient", "std error",
                "t");
    std::string series = output;
    std::string previous_component;
    for (const std::string& l : *table) {
        if (const std::size_t at = l.find("INPUT SERIES X"); at != std::string::npos) {
            std::istringstream heading(l.substr(at + 14));
            std::string number, word;
            heading >> number;
            series.clear();
            while (heading >> word) series += (series.empty() ? "" : " ") + word;
            continue;
        }
        long index = 0;
        const std::string_view head = std::string_view(l).substr(0, 5);
        const std::string_view digits = trim_blanks(head);
        if (l.size() <= component_end || digits.empty() ||
            std::from_chars(digits.data(), digits.data() + digits.size(), index).ptr != digits.data() + digits.size())
            continue;
        std::string component(trim_blanks(std::string_view(l).substr(5, component_end - 5)));
        // A further lag of the same factor shows only the factor's number.
        if (component.find_first_not_of("0123456789") == std::string::npos) component = previous_component;
        previous_component = component;
        // The lag (none for the constant) fills the heading's "LAG" and the column after it,
        // which its field ends in; a blank column parts it from the coefficient. Then the
        // coefficient, standard error, P value and T value. A parameter shown without a T
        // value has "NA" for its P value, after its standard error when it has one (the
        // constant's that is too small to test) or alone (a parameter no estimation
        // produced); a table without the estimation details has the coefficient alone.
        const std::size_t lag_end = std::min(l.size(), lag_column + 4);
        const std::string lag(trim_blanks(std::string_view(l).substr(component_end, lag_end - component_end)));
        std::istringstream rest(l.substr(lag_end));
        std::vector<std::string> fields;
        for (std::string f; rest >> f;) fields.push_back(f);
        std::string coefficient, se, t;
        if (!fields.empty()) coefficient = fields[0];
        if (fields.size() == 4) {
            se = fields[1];
            t = fields[3];
        } else if (fields.size() == 3 && fields[2] == "NA") {
            se = fields[1];
        }
        std::printf("  %-28s %-28s %4s %14s %14s %9s\n", series.c_str(), component.c_str(), lag.c_str(),
                    coefficient.c_str(), se.c_str(), t.c_str());
    }
    return true;
}

// The files of the working directory (the current directory after the call) that hold every
// forecast period with its limits: the output series' table "<name>.CSV" and the engine's
// forecast file "QB50PRO.123", those of them the call left.
std::string result_files(const HostArguments& a) {
    const int16_t output = a.dataprop(DP_SERIES);
    std::vector<std::string> files;
    if (output >= 1) files.push_back(printable(a.name(static_cast<std::size_t>(output)), true) + ".CSV");
    files.emplace_back("QB50PRO.123");
    std::string listed;
    for (const std::string& f : files) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(f, ec)) continue;
        if (!listed.empty()) listed += " and ";
        listed += "\"" + f + "\"";
    }
    return listed.empty() ? "the result files of the working directory" : listed + " in the working directory";
}

// Whether the file of the working directory that this call wrote holds `text` (a text of
// printable characters on one line).
bool fresh_file_holds(const char* file, std::string_view text, std::filesystem::file_time_type call_start) {
    const auto bytes = fresh_file_text(file, call_start);
    return bytes && bytes->find(text) != std::string::npos;
}

void print_forecasts(const HostArguments& a, const Problem& p, std::filesystem::file_time_type call_start) {
    const long nf = a.modelp(1);
    const long written = std::clamp<long>(a.modelp(8), 0, capacity::forecasts);
    if (nf <= 0 || written <= 0) {
        std::printf("forecasts: none returned\n");
        return;
    }
    // Normally the three blocks of NF values (point, lower, upper) follow each other; when
    // 3 x NF does not fit, each block holds the first third of what was written. A count
    // below that holds point forecasts only.
    const long block = written / 3;
    const bool limits = block >= std::min(nf, static_cast<long>(capacity::forecasts / 3));
    const long shown = limits ? std::min(nf, block) : std::min(nf, written);
    // Another number of periods than asked for (and not the cut at what FORECASTS holds): the
    // engine's short-series rule set the horizon, and its run log says so.
    if (nf < p.forecasts && nf < static_cast<long>(capacity::forecasts / 3))
        std::printf("note: %ld of the %ld periods asked for were forecast (a series this short is forecast as\n"
                    "  many periods as it has observations; the run log QUORBEX.TXT says why)\n",
                    nf, p.forecasts);
    else if (nf > p.forecasts && p.forecasts < static_cast<long>(capacity::forecasts / 3))
        std::printf("note: %ld periods were forecast where %ld were asked for (a series this short is forecast\n"
                    "  as many periods as it has observations, and the sum of forecasts covers them all; the\n"
                    "  run log QUORBEX.TXT says why)\n",
                    nf, p.forecasts);

    // Point forecasts alone: the intermittent-demand road forecasts the demand per period
    // from the sizes of the demands and the intervals between them (at once when every demand
    // has the same size), and gives no limits.
    if (!limits) {
        if (fresh_file_holds("PARAMOUT.TXT", "INTERMITTENT DEMAND IS ***IN***", call_start) ||
            fresh_file_holds("DETAILS.HTM", "SPARSE SELECTED AND ACCOMPLISHED", call_start))
            std::printf("note: no limits: the series has so many zeros that the engine took its intermittent-demand\n"
                        "  road (demand sizes over the intervals between demands), which forecasts without limits\n"
                        "  (--switch NOINTERM turns that road off); the statistics are those of the model of the\n"
                        "  demand sizes over its demand events, and the road writes no FITTED.CSV, FITTED.TXT or\n"
                        "  EQUATION.TXT (its model is in DETAILS.HTM and EQUATION.CSV)\n");
        else
            std::printf("note: the engine returned point forecasts without limits\n");
    }
    // Limits that measure nothing of the next periods: the engine says so in STATISTICS(13)
    // (and its run log in words), 1 for a fit that leaves no error variance, 2 for pulses that
    // carry the series and come more often than the limits leave room for.
    if (limits && a.statistics(13) == 1.0)
        std::printf("note: a perfect fit (R-squared 1): the residuals leave no error variance, so the limits\n"
                    "  hug the forecasts and do not measure the uncertainty of the next period (the run log\n"
                    "  QUORBEX.TXT says so)\n");
    else if (limits && a.statistics(13) == 2.0)
        std::printf("note: pulses carry most of the series and come in more periods than the limits leave out:\n"
                    "  the limits measure what is left between those events, not the chance of the next one\n"
                    "  (the run log QUORBEX.TXT says how many)\n");
    // Simulated paths too few for limits at the stated confidence ("KVP2SIP.KVP"): the engine
    // took the limits from the psi weights, or widened the ranks the limits are read at.
    if (limits && fresh_file_holds("QUORBEX.TXT", " PATHS ARE TOO FEW FOR LIMITS AT THE STATED CONFIDENCE", call_start))
        std::printf("note: the simulated paths (KVP2SIP.KVP) are too few for limits at the stated confidence, so\n"
                    "  the limits are the model's own (from its psi weights), not simulated (QUORBEX.TXT says so)\n");
    else if (limits && fresh_file_holds("QUORBEX.TXT", " SIMULATED LIMITS WIDENED TO RANKS", call_start))
        std::printf("note: the simulated paths (KVP2SIP.KVP) are few: the limits are read at wider ranks than the\n"
                    "  usual rule's, so that they cover the stated confidence (QUORBEX.TXT names the ranks)\n");
    std::printf("forecasts (%ld", nf);
    if (limits) std::printf(", limits at %s%%", number(a.statistics(8)).c_str());
    std::printf("):\n");
    std::printf("  %5s  %-10s %24s", "step", p.from_csv ? "period" : "", "forecast");
    if (limits) std::printf(" %24s %24s", "lower", "upper");
    std::printf("\n");
    for (long h = 1; h <= shown; ++h) {
        std::string date;
        if (p.from_csv)
            date = observation_label(p.calendar, static_cast<long>(p.observations) + h - 1);
        std::printf("  %5ld  %-10s %24s", h, date.c_str(), number(a.forecasts(static_cast<std::size_t>(h))).c_str());
        if (limits)
            std::printf(" %24s %24s", number(a.forecasts(static_cast<std::size_t>(block + h))).c_str(),
                        number(a.forecasts(static_cast<std::size_t>(2 * block + h))).c_str());
        std::printf("\n");
    }
    if (p.from_csv) {
        const long first = static_cast<long>(p.observations);
        if (const std::string week53 = week53_label(p.calendar, first, first + shown - 1); !week53.empty())
            std::printf("note: the dates follow the calendar, where %s lies in ISO week 53; the engine counts 52\n"
                        "  weeks a year, so its result files number that week and the ones after it as the next week\n",
                        week53.c_str());
    }
    // MODELP(1) stops at the 200 periods that FORECASTS holds with their limits: then every
    // period asked for was forecast, and the ones not shown are in the result files.
    const long periods = nf >= static_cast<long>(capacity::forecasts / 3) ? std::max(nf, p.forecasts) : nf;
    // The output's forecast table is named after the series as the engine cleans and cuts its
    // name, which the user never wrote: name it.
    if (shown < periods)
        std::printf("  (%ld of %ld periods shown; all %ld are in %s)\n", shown, periods, periods,
                    result_files(a).c_str());
    else
        std::printf("  (these periods are in %s)\n", result_files(a).c_str());
}

// After a parameter break the engine fits the model to the data after the break alone, and
// after leading zeros of the output to the data from its first value that is not zero; it
// returns that data set, whose start DATAPROP(3) and (4) give: the run's figures (the
// observations, the fit statistics) are those of the shorter series, so say where it starts.
void print_trimmed_data(const HostArguments& a, const Problem& p, std::filesystem::file_time_type call_start) {
    if (!p.from_csv || p.calendar.periodicity <= 0) return;
    // (Annual data count by the year alone: the engine returns their period as it stands.)
    const long first = (static_cast<long>(a.dataprop(DP_FIRST_YEAR)) - p.calendar.first.year) * p.calendar.periodicity +
                       (p.calendar.periodicity == 1 ? 0 : a.dataprop(DP_FIRST_PERIOD) - p.calendar.first.period);
    if (first <= 0 || first >= static_cast<long>(p.observations)) return;
    // Without a break the later start is the output's leading zeros, which the engine drops
    // from the front of every series: the printed count above is the file's.
    if (!fresh_file_holds("DETAILS.HTM", "PROCEEDING WITH TRIMMED DATA SET", call_start)) {
        std::printf("note: the output series starts with %ld zero%s, which the engine drops from the front of a\n"
                    "  series: the model, its statistics and FITTED.CSV cover the %ld observations from %s on\n",
                    first, first == 1 ? "" : "s", static_cast<long>(p.observations) - first,
                    observation_label(p.calendar, first).c_str());
        return;
    }
    std::printf("note: a parameter break: the model was fitted to the %ld observations from %s on, not to\n"
                "  all %zu (\"PROCEEDING WITH TRIMMED DATA SET\" in DETAILS.HTM; --switch NOPARCON keeps them all)\n",
                static_cast<long>(p.observations) - first, observation_label(p.calendar, first).c_str(),
                p.observations);
}

// A call that ended with 2415 stopped at a file it could not write: the files it wrote before
// are the engine's as far as it got, some of them cut short (the file whose write failed, the
// run log, a table being written), and hold no results. Name them (the working directory is
// the current directory after the call), so that none is read as a result; the lock, the
// engine's mark of an unfinished call ("QUORBEX.RUN") and the host's own record are not among them.
void print_cut_files(std::filesystem::file_time_type call_start) {
    namespace fs = std::filesystem;
    std::vector<std::string> written;
    std::error_code ec;
    for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        const std::string name = it->path().filename().string();
        if (name == "QUORBEX.LCK" || name == "QUORBEX.RUN" || name == kHostRecord || !it->is_regular_file(fe) || fe)
            continue;
        const auto time = fs::last_write_time(it->path(), fe);
        if (!fe && time >= call_start) written.push_back(name);
    }
    if (written.empty()) return;
    std::sort(written.begin(), written.end());
    std::printf("note: the call stopped at a file it could not write (a full disk or a file size limit, say); the\n"
                "  engine removed the files that write cut short, and the %zu files the call left are those of a\n"
                "  call that did not finish, with no results to read:\n ",
                written.size());
    std::size_t used = 1;
    for (const std::string& name : written) {
        if (used + 1 + name.size() > 90) {
            std::printf("\n ");
            used = 1;
        }
        std::printf(" %s", name.c_str());
        used += 1 + name.size();
    }
    std::printf("\n");
}

// The end of a rolling review: the engine's summary line and the table of "SUMMAPE.CSV", one
// line per origin, when this call wrote it.
void print_review(const std::string& message, std::filesystem::file_time_type call_start) {
    std::printf("rolling review: %s\n", message.c_str());
    const auto table = fresh_file_lines("SUMMAPE.CSV", call_start);
    if (!table) {
        std::printf("  (no SUMMAPE.CSV was written)\n");
        return;
    }
    std::printf("SUMMAPE.CSV (one line per origin; each origin's forecasts in ROLL0nnn.PRO):\n");
    for (const std::string& l : *table) std::printf("  %s\n", l.c_str());
}

void print_statistics(const HostArguments& a) {
    struct Row {
        std::size_t position;
        const char* label;
    };
    static constexpr Row rows[] = {
        {1, "R-squared"},
        {2, "residual standard error"},
        {9, "residual sum of squares"},
        {10, "residual degrees of freedom"},
        {11, "parameters"},
        {5, "sum of forecasts"},
        {8, "confidence level %"},
    };
    std::printf("statistics:\n");
    for (const Row& r : rows) std::printf("  %-28s %s\n", r.label, number(a.statistics(r.position)).c_str());
}

// Whether a call is working in the directory of `dir`: the engine holds an exclusive lock on
// its "QUORBEX.LCK" there for the length of a call (and leaves the file behind). A shared lock
// that cannot be had tells; one that can is let go at once.
bool workdir_in_use(int dir) {
    const int fd = ::openat(dir, "QUORBEX.LCK", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int rc;
    do {
        rc = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    const bool busy = rc != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

// A file the host wrote, told from any later file of the same name by its device, inode,
// modification time in nanoseconds and size.
struct FileStamp {
    unsigned long long dev = 0, ino = 0, size = 0;
    long long mtime = 0;
    static FileStamp of(const struct stat& st) {
        return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                static_cast<unsigned long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
    }
    bool operator==(const FileStamp&) const = default;
};

// The name under which the host writes a switch file before it gives the file its own name:
// a name of the host's, so that a file is never there under a switch's name before the record
// holds its stamp.
std::string unfinished_name(const std::string& file) { return ".quorbex-run." + file; }

// A name the host may have written a switch file under: "<NAME>.KVP" as parse_switch makes
// it, directly in the working directory (no '/', no "..", no lower-case letter, no control
// character, no leading dot). A record line that names anything else is not the host's.
bool switch_file_name(std::string_view file) {
    if (file.size() <= 4 || !file.ends_with(".KVP") || file.front() == '.' || file.find("..") != std::string_view::npos)
        return false;
    return std::none_of(file.begin(), file.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f || c == '/' || c == '\\' || std::islower(u) != 0;
    });
}

// The stamp of NAME in the directory DIR when it is a regular file (a link is not followed).
std::optional<FileStamp> regular_file_stamp(int dir, const std::string& name) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp::of(st);
}

// The working directory as the host holds it for one command: the directory opened once, so
// that every file the host writes, reads back or removes there is named relative to it (never
// through a path, never through a symbolic link), and the host's record of the switch files
// it writes, ".quorbex-run.switches", which it holds locked (flock) from before its first look
// at the directory's files to its exit.
//
// The record is the host's claim on the directory: a second host that finds it locked is told
// that the directory is in use and touches nothing, so one host's switch files never steer
// another host's call. It holds a line per switch file: first the file's name alone (the
// intent, written before the file is created under the host's name for it, ".quorbex-run." and
// the switch file's name), then the name and the file's stamp (device, inode, modification time
// in nanoseconds, size), written before the file takes its switch name. A host killed during a
// call (SIGKILL) leaves its switch files and the record, its lock gone with the process. The
// next host removes what such a record names that the killed host could have written: under
// the host's own name for an unfinished file, and under a switch name only the very file whose
// stamp the record holds, directly in the working directory (the engine's copy of it in
// the directory SPATH.TXT sends the engine to stays, and is named: nothing in WORKDIR tells it
// from a file of that name and bytes that is not the host's). A file the user wrote, before or
// after the kill, has another stamp and stays.
class WorkdirHold {
public:
    explicit WorkdirHold(const std::string& workdir) : workdir_(workdir) {}
    WorkdirHold(const WorkdirHold&) = delete;
    WorkdirHold& operator=(const WorkdirHold&) = delete;
    ~WorkdirHold() { release(); }

    // Opens the directory and takes the record. An empty text when the host holds the
    // directory; otherwise why it does not (nothing touched).
    std::string take() {
        dir_ = ::open(workdir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_ < 0) return "cannot open WORKDIR " + workdir_ + ": " + std::strerror(errno);
        const std::string record = workdir_ + "/" + kRecord;
        for (int attempt = 0; attempt < 3; ++attempt) {
            bool created = true;
            int fd = ::openat(dir_, kRecord, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0 && errno == EEXIST) {
                created = false;
                fd = ::openat(dir_, kRecord, O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            }
            struct stat held;
            if (fd < 0 || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_nlink != 1) {
                if (fd >= 0) ::close(fd);
                if (fd < 0 && errno == ENOENT) continue;   // removed by the host that held it
                return record + " is not the plain file this program keeps there (a symbolic link, a fifo, a "
                                "directory, a file with another name too): it is left as it is; remove it, or give "
                                "this call a working directory of its own";
            }
            int rc;
            do {
                rc = ::flock(fd, LOCK_EX | LOCK_NB);
            } while (rc != 0 && errno == EINTR);
            if (rc != 0) {
                ::close(fd);
                if (created) ::unlinkat(dir_, kRecord, 0);
                return "WORKDIR " + workdir_ + " is in use: another quorbex-run is working there (it holds " + kRecord +
                       "); nothing was touched: wait for it to end, or give this call a working directory of its own";
            }
            // A record its host removed between the open and the lock is taken anew.
            struct stat named;
            if (::fstatat(dir_, kRecord, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
                named.st_ino == held.st_ino) {
                fd_ = fd;
                created_ = created;
                // A file far larger than any record this program writes is none of its records
                // (it is not read: a crafted one of hundreds of megabytes would take the memory).
                if (held.st_size > kMostRecordBytes) {
                    give_up();
                    return record + " holds " + std::to_string(held.st_size) + " bytes, more than any record of "
                           "switch files this program keeps there (at most " + std::to_string(kMostRecordBytes) +
                           "): it is not this program's record and is left as it is; remove it, or give this call "
                           "a working directory of its own";
                }
                return {};
            }
            ::close(fd);
        }
        return "WORKDIR " + workdir_ + " is in use: other runs of quorbex-run come and go there; give this call a "
               "working directory of its own";
    }
    // Gives the directory up without a trace when a call of another host works there (it
    // holds QUORBEX.LCK): an empty text when none does, else why this host stops.
    std::string refuse_if_engine_busy() {
        if (!workdir_in_use(dir_)) return {};
        give_up();
        return "WORKDIR " + workdir_ + " is in use: another call is working there (it holds QUORBEX.LCK); nothing "
               "was touched: wait for it to end, or give this call a working directory of its own";
    }
    int dir() const { return dir_; }
    // Lets the directory go as it was found, for a host that stops before its call: the record of
    // a killed host stays for the next host that runs there; one made here goes.
    void give_up() {
        if (fd_ < 0) return;
        if (created_) ::unlinkat(dir_, kRecord, 0);
        ::close(fd_);
        fd_ = -1;
    }

    // Takes away what a killed host left in WORKDIR, as its record names it; COPIES_DIR: the
    // directory SPATH.TXT sends the engine to ("" for none). The record is then empty. The
    // engine's copy of such a switch file in COPIES_DIR is not removed: the record is a file
    // anyone who can write WORKDIR can write, and a file elsewhere of the same name and bytes
    // may be another's. Returns those copies (paths), for the host to name.
    std::vector<std::string> clean_up_after_killed_host(const std::string& copies_dir) {
        std::vector<std::string> copies_left;
        cleaned_ = true;
        if (created_) return copies_left;   // a record made here is empty
        std::string text;
        char buf[4096];
        for (ssize_t n; text.size() <= kMostRecordBytes &&
                        (n = ::pread(fd_, buf, sizeof buf, static_cast<off_t>(text.size()))) > 0;)
            text.append(buf, static_cast<std::size_t>(n));
        if (text.empty()) return copies_left;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t tab = line.find('\t');
            const std::string file = line.substr(0, tab);
            if (!switch_file_name(file)) continue;
            const std::string unfinished = unfinished_name(file);
            if (tab == std::string::npos) {
                // The intent alone: the file never took its switch name; under the host's own
                // name it is the host's, whatever it holds.
                if (regular_file_stamp(dir_, unfinished)) ::unlinkat(dir_, unfinished.c_str(), 0);
                continue;
            }
            std::istringstream fields(line.substr(tab + 1));
            FileStamp stamp;
            if (!(fields >> stamp.dev >> stamp.ino >> stamp.mtime >> stamp.size)) continue;
            if (regular_file_stamp(dir_, unfinished) == stamp) ::unlinkat(dir_, unfinished.c_str(), 0);
            if (regular_file_stamp(dir_, file) != stamp) continue;
            if (!copies_dir.empty()) {
                const int copies = ::open(copies_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (copies >= 0) {
                    if (regular_file_stamp(copies, file)) copies_left.push_back(copies_dir + "/" + file);
                    ::close(copies);
                }
            }
            ::unlinkat(dir_, file.c_str(), 0);
        }
        // A record that cannot be emptied is taken up again by the next host, which finds the
        // same files removed.
        (void)!::ftruncate(fd_, 0);
        return copies_left;
    }
    // Records that the host is about to create FILE (under its unfinished name).
    bool intend(const std::string& file) { return append(file + "\n"); }
    // Records the stamp of FILE, created and written under its unfinished name.
    bool created(const std::string& file, const FileStamp& s) {
        return append(file + "\t" + std::to_string(s.dev) + " " + std::to_string(s.ino) + " " +
                      std::to_string(s.mtime) + " " + std::to_string(s.size) + "\n");
    }
    // The file system's present time, as it stamps a file written now (the record is touched).
    std::filesystem::file_time_type now() const {
        struct stat st;
        if (fd_ < 0 || ::futimens(fd_, nullptr) != 0 || ::fstat(fd_, &st) != 0)
            return std::filesystem::file_time_type::min();
        return file_time(st.st_mtim);
    }
    // The host has read and shown what it reads of the call: the record goes (a killed host's
    // that was not cleaned up here stays for the directory's next host), and the hold on the
    // directory with it.
    void release() {
        if (fd_ >= 0) {
            if (created_ || cleaned_) ::unlinkat(dir_, kRecord, 0);
            ::close(fd_);
            fd_ = -1;
        }
        if (dir_ >= 0) ::close(dir_);
        dir_ = -1;
    }

private:
    static constexpr const char* kRecord = kHostRecord;
    // A record holds two lines of a few dozen bytes per switch file of one command line, which
    // the system's limit on a command line's length keeps to some megabytes.
    static constexpr off_t kMostRecordBytes = 64 << 20;
    bool append(const std::string& line) {
        return fd_ >= 0 && ::write(fd_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
    std::string workdir_;
    int dir_ = -1;
    int fd_ = -1;
    bool created_ = false;
    bool cleaned_ = false;
};

// The switch files of the command line, written into the working directory before the call
// and removed once it ends. A file of that name that is there already belongs to the user and
// is never overwritten or removed: the command is refused instead.
class SwitchFiles {
public:
    SwitchFiles(WorkdirHold& hold, const std::string& workdir, const std::vector<Switch>& switches)
        : hold_(hold), workdir_(workdir), switches_(switches) {}
    // The directory "SPATH.TXT" sends the engine to: the engine copies the switch files there,
    // and those copies are the call's too. A file of a switch's name there already is the
    // user's, and the copy would replace it: the command is refused instead.
    void copied_to(const std::string& dir) { copies_ = dir; }
    SwitchFiles(const SwitchFiles&) = delete;
    SwitchFiles& operator=(const SwitchFiles&) = delete;
    ~SwitchFiles() { remove(); }

    void check() const {
        for (const Switch& sw : switches_) {
            struct stat st;
            if (::fstatat(hold_.dir(), sw.file().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) continue;
            throw InputError("--switch " + sw.name + ": " + workdir_ + "/" + sw.file() +
                             " is there already; it is left as it is (remove it, or drop the option)");
        }
        for (const Switch& sw : switches_) {
            struct stat st;
            if (copies_.empty() || (::lstat((copies_ + "/" + sw.file()).c_str(), &st) != 0 && errno == ENOENT))
                continue;
            throw InputError("--switch " + sw.name + ": " + copies_ + "/" + sw.file() + " is there already, in the "
                             "directory that SPATH.TXT of " + workdir_ + " sends the engine to, where the engine copies "
                             "the switch files; it is left as it is (remove it, or drop the option)");
        }
    }
    // Each file: its name in the record, the file created under the host's name for it (never
    // through a link, never over a file), its stamp in the record, then its own name (never over
    // a file that took that name meanwhile).
    void write() {
        const int dir = hold_.dir();
        for (const Switch& sw : switches_) {
            const std::string file = sw.file(), unfinished = unfinished_name(file);
            const auto fail = [&](const std::string& what) {
                return InputError("--switch " + sw.name + ": cannot write " + workdir_ + "/" + file + ": " + what);
            };
            if (!hold_.intend(file)) throw fail("the record " + workdir_ + "/.quorbex-run.switches cannot be written");
            const int fd = ::openat(dir, unfinished.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0) throw fail(unfinished + ": " + std::strerror(errno));
            const std::string bytes = sw.record ? *sw.record + "\n" : std::string();
            struct stat st;
            const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                            ::fstat(fd, &st) == 0;
            const int error = errno;
            ::close(fd);
            if (!ok || !hold_.created(file, FileStamp::of(st))) {
                ::unlinkat(dir, unfinished.c_str(), 0);
                throw fail(ok ? std::string("the record cannot be written") : std::strerror(error));
            }
            if (::renameat2(dir, unfinished.c_str(), dir, file.c_str(), RENAME_NOREPLACE) != 0) {
                const int why = errno;
                ::unlinkat(dir, unfinished.c_str(), 0);
                throw fail(why == EEXIST ? "a file of that name came there meanwhile, and is left as it is"
                                         : std::strerror(why));
            }
            written_.emplace_back(file, FileStamp::of(st));
        }
    }
    void remove() {
        const int dir = hold_.dir();
        for (const auto& [file, stamp] : written_)
            if (regular_file_stamp(dir, file) == stamp) ::unlinkat(dir, file.c_str(), 0);
        if (!written_.empty() && !copies_.empty()) {
            const int copies = ::open(copies_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (copies >= 0) {
                for (const Switch& sw : switches_)
                    if (regular_file_stamp(copies, sw.file())) ::unlinkat(copies, sw.file().c_str(), 0);
                ::close(copies);
            }
        }
        written_.clear();
    }

private:
    WorkdirHold& hold_;
    std::string workdir_;
    const std::vector<Switch>& switches_;
    std::vector<std::pair<std::string, FileStamp>> written_;
    std::string copies_;
};

// In run modes above 0 a "SPATH.TXT" in the working directory (the host's current directory
// during the call) sends the engine to the directory its first record names (64 characters,
// trailing blanks dropped; a relative name is taken from the working directory): the engine
// then writes its files there. That directory, when it exists and is another one, else an
// empty text (the engine works in WORKDIR, or refuses a "SPATH.TXT" naming no directory).
// The engine reads only a plain "SPATH.TXT" (no link followed): anything else there (a link,
// a fifo, whose open would wait for a writer, a directory, a device), and a file far larger
// than one record, is refused here before anything is touched. WORKDIR_FD: WORKDIR, opened.
std::string spath_directory(int workdir_fd, const std::string& workdir, int mode) {
    namespace fs = std::filesystem;
    if (mode <= 0) return "";
    constexpr const char* kFile = "SPATH.TXT";
    constexpr off_t kMostBytes = 1 << 20;   // one record of a directory's name, with room to spare
    const std::string named = workdir + "/" + kFile;
    const auto refuse = [&](const std::string& what) {
        return InputError(named + " is " + what + ", not the plain file of one line naming a directory that the " +
                          "engine reads there: it is left as it is (remove it, or make it such a file)");
    };
    const int fd = ::openat(workdir_fd, kFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st{};
    if (fd < 0) {
        // Not there, or a plain file that cannot be read (the engine says so in its result).
        if (errno == ENOENT || ::fstatat(workdir_fd, kFile, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode))
            return "";
        throw refuse(file_kind(st.st_mode));
    }
    std::string record(capacity::path, '\0');
    std::size_t got = 0;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && st.st_size <= kMostBytes)
        for (ssize_t n; got < record.size() && (n = ::read(fd, record.data() + got, record.size() - got)) > 0;)
            got += static_cast<std::size_t>(n);
    ::close(fd);
    if (!regular) throw refuse(file_kind(st.st_mode));
    if (st.st_size > kMostBytes)
        throw refuse("a file of " + std::to_string(st.st_size) + " bytes");
    // The first record, of which the engine takes the first PATH characters.
    record.resize(std::min(got, record.find('\n')));
    while (!record.empty() && (record.back() == ' ' || record.back() == '\r')) record.pop_back();
    if (record.empty()) return "";
    fs::path target(record);
    if (target.is_relative()) target = fs::path(workdir) / target;
    std::error_code ec;
    const fs::path dir = fs::canonical(target, ec);
    if (ec || !fs::is_directory(dir, ec) || fs::equivalent(dir, workdir, ec)) return "";
    return dir.string();
}

// True when the call runs with "USEMOD.KVP" (given as a switch or in the working directory).
bool switch_on(const Options& o, const std::string& workdir, const std::string& name) {
    std::error_code ec;
    return std::any_of(o.switches.begin(), o.switches.end(), [&](const Switch& sw) { return sw.name == name; }) ||
           std::filesystem::exists(workdir + "/" + name + ".KVP", ec);
}

bool usemod_on(const Options& o, const std::string& workdir) { return switch_on(o, workdir, "USEMOD"); }

// The stored model the engine looks for under "USEMOD.KVP" and does not find: its file name,
// and what stands there in place of a file ("" for nothing; the engine reads a regular file
// only, follows no symbolic link and opens no fifo).
struct MissingModel {
    std::string file;
    std::string instead;
};

// With "USEMOD.KVP" the engine models the output from its stored model "<name>.MOD" when the
// working directory holds one, and otherwise models it afresh without a word. Returns the file
// the engine would look for when the switch is on and no such file is there, else nullopt.
std::optional<MissingModel> missing_stored_model(const Options& o, const Problem& p, const std::string& workdir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!usemod_on(o, workdir) || !p.from_csv || p.names.empty()) return std::nullopt;
    const std::string stem = qbx::cleaned_series_name(p.names.back(), 0, true, o.mode == 0);
    if (stem.empty()) return std::nullopt;
    // The whole name, cut to 18 characters from run mode 2 on; in modes 0 and 1 the copy the
    // engine keeps is named by the first 12 characters.
    const std::string whole = (stem + ".MOD").substr(0, o.mode >= 2 ? 18 : std::string::npos);
    std::vector<std::string> names{whole};
    if (o.mode < 2) names.push_back(whole.substr(0, 12));
    for (const std::string& n : names)
        if (fs::symlink_status(workdir + "/" + n, ec).type() == fs::file_type::regular) return std::nullopt;
    switch (fs::symlink_status(workdir + "/" + whole, ec).type()) {
        case fs::file_type::not_found:
        case fs::file_type::none:
            return MissingModel{whole, ""};
        case fs::file_type::symlink:
            return MissingModel{whole, "a symbolic link"};
        case fs::file_type::fifo:
            return MissingModel{whole, "a fifo"};
        case fs::file_type::directory:
            return MissingModel{whole, "a directory"};
        default:
            return MissingModel{whole, "a special file"};
    }
}

// A data file in the working directory under a name the engine may write would be replaced by
// the call's results: the engine names its own files in capitals ("FITTED.CSV", "QB50PRO.123")
// and a series' files after the series ("PASSENGERS.CSV", cut to 8 characters in run mode 0).
// Such a file is refused before the call, as a switch file of the user's is.
void check_data_file_outside_results(const std::string& workdir, const std::string& csv,
                                     const std::vector<std::string>& names) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file = fs::weakly_canonical(fs::absolute(csv, ec), ec);
    if (ec) return;
    const fs::path dir = fs::weakly_canonical(workdir, ec);
    if (ec || file.parent_path() != dir) return;
    const std::string name = file.filename().string();
    const std::string stem = file.stem().string();
    bool engine_name = std::none_of(name.begin(), name.end(), [](unsigned char c) { return std::islower(c) != 0; });
    for (const std::string& series : names)
        if (stem == series || stem == series.substr(0, 8)) engine_name = true;
    if (engine_name)
        throw InputError(csv + " is in the working directory under a name the engine may write its results to; "
                         "it is left as it is (move it out of " + workdir + ", or name another working directory)");
}

int run(int argc, char** argv) {
    std::optional<Options> options;
    try {
        options = parse_options(argc, argv);
    } catch (const InputError& e) {
        std::fprintf(stderr, "quorbex-run: %s\n%s(quorbex-run --help explains)\n", e.what(), kUsage);
        return kExitUsage;
    }
    if (!options) {
        std::printf("%s%s", kUsage, kHelpOptions);
        print_switch_help();
        std::printf("%s", kHelpOutput);
        return kExitClean;
    }

    // A switch file the engine does not read is most likely a misspelt name.
    for (const Switch& sw : options->switches)
        if (!engine_reads_switch_file(sw.file()))
            std::fprintf(stderr,
                         "quorbex-run: warning: --switch %s: the engine reads no switch file \"%s\"; it is written "
                         "all the same (check the name)\n",
                         sw.name.c_str(), sw.file().c_str());

    HostArguments args;
    std::string workdir;
    Problem problem;
    try {
        workdir = resolve_workdir(options->workdir);
        problem = prepare(*options, args);
        if (options->csv) {
            std::vector<std::string> names = problem.names;
            names.push_back(problem.output);
            check_data_file_outside_results(workdir, *options->csv, names);
        }
        args.set_path(workdir);
    } catch (const InputError& e) {
        std::fprintf(stderr, "quorbex-run: %s\n", e.what());
        return kExitUsage;
    }

    // The host holds the directory (another host there, or another program's call, and it
    // stops, touching nothing); then the switch files a killed host left go before they are
    // taken for the user's.
    WorkdirHold hold(workdir);
    if (std::string busy = hold.take(); !busy.empty() || !(busy = hold.refuse_if_engine_busy()).empty()) {
        std::fprintf(stderr, "quorbex-run: %s\n", busy.c_str());
        return kExitUsage;
    }
    // Where the engine will work and write: WORKDIR, or the directory SPATH.TXT there names.
    std::string engine_dir;
    try {
        engine_dir = spath_directory(hold.dir(), workdir, options->mode);
    } catch (const InputError& e) {
        hold.give_up();
        std::fprintf(stderr, "quorbex-run: %s\n", e.what());
        return kExitUsage;
    }
    // Another run of this program working in that directory (its own WORKDIR) would replace the
    // files this run reads there after the call: that directory is held as WORKDIR is.
    WorkdirHold engine_hold(engine_dir);
    if (std::string busy; !engine_dir.empty() && !(busy = engine_hold.take()).empty()) {
        hold.give_up();
        std::fprintf(stderr, "quorbex-run: SPATH.TXT in %s sends the engine to %s: %s\n", workdir.c_str(),
                     engine_dir.c_str(), busy.c_str());
        return kExitUsage;
    }
    const std::vector<std::string> copies_left = hold.clean_up_after_killed_host(engine_dir);
    SwitchFiles switch_files(hold, workdir, options->switches);
    if (!engine_dir.empty()) switch_files.copied_to(engine_dir);
    try {
        switch_files.check();
    } catch (const InputError& e) {
        std::fprintf(stderr, "quorbex-run: %s\n", e.what());
        return kExitUsage;
    }
    print_problem(workdir, problem, args);
    for (const std::string& copy : copies_left)
        std::printf("note: %s may be the engine's copy of a switch file that a killed quorbex-run left in\n"
                    "  WORKDIR (SPATH.TXT sends the engine there); it is left as it is: remove it unless it is yours\n",
                    copy.c_str());
    const std::optional<MissingModel> no_stored_model = missing_stored_model(*options, problem, workdir);
    // A stored model is used only with a settings file (ENGINE.KVP, or ENGINE.GO that the call
    // copies to it); without one the engine models the series afresh.
    std::error_code settings_ec;
    const bool stored_model_unused = !no_stored_model && usemod_on(*options, workdir) && problem.from_csv &&
                                     !problem.names.empty() &&
                                     !std::filesystem::exists(workdir + "/ENGINE.KVP", settings_ec) &&
                                     !std::filesystem::exists(workdir + "/ENGINE.GO", settings_ec);
    const bool saves_no_model = options->method == 10 && switch_on(*options, workdir, "SAVEMOD");
    if (!options->switches.empty()) {
        std::printf("switches");
        for (const Switch& sw : options->switches)
            std::printf(" %s%s", sw.file().c_str(), sw.record ? (" (" + *sw.record + ")").c_str() : "");
        std::printf("\n");
    }
    if (options->dry_run) {
        std::printf("dry run: the engine was not called\n");
        return kExitClean;
    }
    // The CSV has been read: from here on relative names mean the working directory, in every
    // mode of the engine.
    if (::chdir(workdir.c_str()) != 0) {
        std::fprintf(stderr, "quorbex-run: cannot enter %s: %s\n", workdir.c_str(), std::strerror(errno));
        return kExitUsage;
    }
    try {
        switch_files.write();
    } catch (const InputError& e) {
        switch_files.remove();
        std::fprintf(stderr, "quorbex-run: %s\n", e.what());
        return kExitUsage;
    }
    std::fflush(stdout);

    // File times are compared with this instant: a file written by the call is not older.
    const auto call_start = hold.now();
    args.call();
    // The switch files go at once; the record stays held until the last line is printed: the
    // files the host reads and names below are this call's, and a second host started in the
    // directory meanwhile is told that it is in use instead of replacing them.
    switch_files.remove();
    // The results are read where the engine wrote them.
    if (!engine_dir.empty()) {
        std::printf("note: SPATH.TXT in %s sent the engine to %s: its files are there\n", workdir.c_str(),
                    engine_dir.c_str());
        if (::chdir(engine_dir.c_str()) != 0)
            std::fprintf(stderr, "quorbex-run: cannot enter %s: %s\n", engine_dir.c_str(), std::strerror(errno));
    }

    std::printf("result %d\n", args.iresult);
    if (args.iresult != 0) {
        std::printf("message: %s\n", printable(args.modlines(0, kMessageLength), true).c_str());
        if (args.iresult == qbx::ERR_FILE_NOT_WRITTEN) print_cut_files(call_start);
        // The end of a rolling review and a simulation-only run are the engine's normal returns.
        const bool finished =
            args.iresult == qbx::RESULT_REVIEW_FINISHED || args.iresult == qbx::RESULT_SIMULATION_ONLY;
        return finished ? kExitClean : kExitResult;
    }
    // A rolling review that returns 0 (run modes 0 and 4) leaves its last origin's model in
    // the output arguments; what the review produced is its summary and its files.
    const std::string message = printable(args.modlines(0, kMessageLength), true);
    if (message.starts_with("FINISHED")) {
        print_review(message, call_start);
        return kExitClean;
    }
    // The engine may change an input's type (an input with many zeros becomes deterministic):
    // a type 1 or 2 without future values from the CSV has a future of zeros.
    for (std::size_t k = 1; problem.from_csv && k <= capacity::series; ++k) {
        const int16_t type = args.datatype(k);
        if (type != 1 && type != 2) continue;
        const std::string name = printable(args.name(k), true);
        for (std::size_t j = 0; j + 1 < problem.series; ++j)
            if (name == problem.names[j].substr(0, 20) && (problem.future_passed == 0 || !problem.has_future[j]) &&
                problem.types[j] != type)
                std::printf("note: the engine made %s type %d (deterministic) and no future values were given: its "
                            "future is taken as 0\n", problem.names[j].c_str(), type);
    }
    const std::string output_name = args.dataprop(DP_SERIES) >= 1
                                        ? printable(args.name(static_cast<std::size_t>(args.dataprop(DP_SERIES))), true)
                                        : std::string();
    // An output the engine got under a name of its own is shown under the user's.
    const bool renamed = problem.from_csv && problem.output != problem.names.back();
    const std::string shown_name =
        renamed ? qbx::cleaned_series_name(problem.output, 0, true, options->mode == 0) : output_name;
    if (options->raw || !print_equation(shown_name, output_name, call_start)) {
        if (!options->raw && args.modelp(2) > 0)
            std::printf("equation: the call wrote no EQUATION.TXT or EQUATION.CSV; the model lines follow\n");
        print_model(args, args.modelp(2));
    }
    print_forecasts(args, problem, call_start);
    print_statistics(args);
    print_trimmed_data(args, problem, call_start);
    if (no_stored_model && no_stored_model->instead.empty())
        std::printf("note: USEMOD.KVP is on, but the working directory holds no stored model \"%s\" of the\n"
                    "  series, so the engine modelled it afresh (SAVEMOD.KVP stores no model after a fit with\n"
                    "  variance weights; its report says \"THE SAVED MODEL WILL NOT BE SUFFICIENT\")\n",
                    no_stored_model->file.c_str());
    else if (no_stored_model)
        std::printf("note: USEMOD.KVP is on, but the stored model \"%s\" in the working directory is %s, not a\n"
                    "  file: the engine reads no model there and modelled the series afresh\n",
                    no_stored_model->file.c_str(), no_stored_model->instead.c_str());
    // Method code 10 (the Fourier terms) stores no model: the engine clears the switch.
    if (saves_no_model)
        std::printf("note: SAVEMOD.KVP is on, but method code %d stores no model: the call wrote no \"%s.MOD\"\n",
                    options->method, output_name.empty() ? "<name>" : output_name.c_str());
    if (stored_model_unused)
        std::printf("note: USEMOD.KVP is on, but the working directory holds no settings file ENGINE.KVP, so\n"
                    "  the engine did not use the stored model and modelled the series afresh\n");
    if (args.modelp(2) <= 0 && (args.modelp(1) <= 0 || args.modelp(8) <= 0)) {
        // The engine's note, when it left one in place of model lines, says why.
        const std::string note = printable(args.modlines(0, kMessageLength), true);
        std::printf("not modelled: %s\n", note.empty() ? "result 0 without a model or forecasts" : note.c_str());
    }
    return kExitClean;
}

}  // namespace
}  // namespace qbx::host

int main(int argc, char** argv) {
    // Beyond a file size limit (ulimit -f) a write fails instead of killing the process: the
    // engine then ends the call with its code for a file it cannot write, and the host reports it.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return qbx::host::run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quorbex-run: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorbex-run: %s\n", e.what());
    }
    return 2;
}
