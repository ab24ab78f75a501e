// quorbex-run: the command-line host of the engine. It prepares the arguments of one QUORBEX
// call from a CSV file (or leaves the data to "FAST.DAT" in the working directory), makes the
// call and prints the result code, the model, the forecasts and the fit statistics.

#include <quorbex.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv_input.h"
#include "host_arguments.h"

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

constexpr const char* kUsage = "usage: quorbex-run [options] WORKDIR [DATA.csv]\n";

constexpr const char* kHelp =
    "\n"
    "Runs one modelling and forecasting problem through the engine's entry point QUORBEX\n"
    "(" QBX_LIBRARY_FILE "). WORKDIR is the working directory: the engine reads its input files\n"
    "there and writes its reports and result files there. quorbex-run makes WORKDIR its own\n"
    "current directory before the call.\n"
    "\n"
    "DATA.csv holds the series: a header line \"year,period,<name>,...\" and one row per\n"
    "observation with an integer year, an integer period and one number per series. The last\n"
    "series is the output series (the one modelled and forecast); the ones before it are\n"
    "input series. Names have 1 to 22 characters; at most 150 series and 10000 rows, and\n"
    "rows plus forecasts at most 10000. The periodicity, 1 to 200, is the largest period in\n"
    "the file, or 1 when every year has a single row (data numbered 1,1 / 2,1 / 3,1 ...\n"
    "count as periodicity 1 from year 1); the first row gives the start, and the rows must\n"
    "follow each other without gaps.\n"
    "Without DATA.csv the engine reads the data file \"FAST.DAT\" from WORKDIR.\n"
    "\n"
    "options:\n"
    "  --mode N              run mode, 0 to 6 (default 1)\n"
    "  --method N            method code, passed as OBJECTIVES(1) (default 0: automatic\n"
    "                        identification)\n"
    "  --forecasts N         number of periods to forecast, 0 to 600 (default: the\n"
    "                        periodicity, at least 12; 12 without DATA.csv)\n"
    "  --periodicity N       observations per year, 1 to 200, in place of the one read\n"
    "                        from the CSV\n"
    "  --start YEAR:PERIOD   date of the first row, in place of the CSV's first row\n"
    "                        (with either option the year and period columns are only labels)\n"
    "  --dry-run             check the data and show what would be passed; do not call\n"
    "  -h, --help            show this text\n"
    "\n"
    "Output: the result code (\"result N\"); for a non-zero result the engine's message; for\n"
    "result 0 the model lines, the forecasts with their lower and upper limits and the fit\n"
    "statistics, and a \"not modelled\" line when the engine returned neither a model nor\n"
    "forecasts.\n"
    "\n"
    "Exit status: 0 when the engine returns result 0, 1 when it returns any other result\n"
    "code, 2 when the command line or the data are wrong (the engine is not called).\n";

struct Options {
    int16_t mode = kDefaultMode;
    int16_t method = kDefaultMethod;
    std::optional<long> forecasts;
    std::optional<long> periodicity;
    std::optional<Date> start;
    bool dry_run = false;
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

Date parse_start(std::string_view text) {
    const std::size_t colon = text.find(':');
    Date d;
    d.year = parse_long("--start YEAR", text.substr(0, colon), 1, 9999);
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
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const bool known = name == "--mode" || name == "--method" || name == "--forecasts" ||
                           name == "--periodicity" || name == "--start";
        if (!known) throw InputError("unknown option " + std::string(arg));
        if (!value) {
            if (i + 1 >= argc) throw InputError(std::string(name) + " needs a value");
            value = argv[++i];
        }
        if (name == "--mode") o.mode = static_cast<int16_t>(parse_long(name, *value, INT16_MIN, INT16_MAX));
        else if (name == "--method") o.method = static_cast<int16_t>(parse_long(name, *value, INT16_MIN, INT16_MAX));
        else if (name == "--forecasts") o.forecasts = parse_long(name, *value, 0, capacity::max_forecasts);
        else if (name == "--periodicity") o.periodicity = parse_long(name, *value, 1, capacity::max_periodicity);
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
    if (!fs::is_directory(given, ec)) throw InputError("WORKDIR " + given + " is not an existing directory");
    std::string dir = fs::absolute(given, ec).lexically_normal().string();
    if (ec) throw InputError("WORKDIR " + given + ": " + ec.message());
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.size() > capacity::path)
        throw InputError("WORKDIR " + dir + " has " + std::to_string(dir.size()) + " characters, at most " +
                         std::to_string(capacity::path) + " fit the engine's PATH argument");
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
    std::vector<std::string> names;
};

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
    p.forecasts = o.forecasts.value_or(std::max(kMinDefaultForecasts, p.calendar.periodicity));
    p.forecasts = std::min<long>(p.forecasts, capacity::max_forecasts);
    p.names = table.names;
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
    a.dataprop(DP_FUTURE) = 0;
    a.dataprop(DP_RETAINED) = 0;
    a.dataprop(DP_FORECASTS) = static_cast<int16_t>(p.forecasts);
    for (std::size_t k = 1; k <= p.series; ++k) a.set_name(k, table.names[k - 1]);
    // DATATYPE stays 0 for every series; HISTDATA holds the series one after the other.
    for (std::size_t i = 0; i < table.values.size(); ++i) a.histdata(i + 1) = table.values[i];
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
    const long periodicity = p.calendar.periodicity;
    const Date last = advance_date(p.calendar.first, periodicity, static_cast<long>(p.observations) - 1);
    std::printf("data: %zu series, %zu observations, periodicity %ld from %s to %s, %ld forecasts\n", p.series,
                p.observations, periodicity, format_date(p.calendar.first, periodicity).c_str(),
                format_date(last, periodicity).c_str(), p.forecasts);
    std::printf("output series %s", p.names.back().c_str());
    if (p.series > 1) {
        std::printf(", inputs");
        for (std::size_t k = 0; k + 1 < p.series; ++k) std::printf(" %s", p.names[k].c_str());
    }
    std::printf("\n");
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

void print_forecasts(const HostArguments& a, const Problem& p) {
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

    std::printf("forecasts (%ld", nf);
    if (limits) std::printf(", limits at %g%%", a.statistics(8));
    std::printf("):\n");
    std::printf("  %5s  %-10s %16s", "step", p.from_csv ? "period" : "", "forecast");
    if (limits) std::printf(" %16s %16s", "lower", "upper");
    std::printf("\n");
    for (long h = 1; h <= shown; ++h) {
        std::string date;
        if (p.from_csv)
            date = format_date(advance_date(p.calendar.first, p.calendar.periodicity,
                                            static_cast<long>(p.observations) + h - 1),
                               p.calendar.periodicity);
        std::printf("  %5ld  %-10s %16.3f", h, date.c_str(), a.forecasts(static_cast<std::size_t>(h)));
        if (limits)
            std::printf(" %16.3f %16.3f", a.forecasts(static_cast<std::size_t>(block + h)),
                        a.forecasts(static_cast<std::size_t>(2 * block + h)));
        std::printf("\n");
    }
    // MODELP(1) stops at the 200 periods that FORECASTS holds with their limits: then every
    // period asked for was forecast, and the ones not shown are in the result files.
    const long periods = nf >= static_cast<long>(capacity::forecasts / 3) ? std::max(nf, p.forecasts) : nf;
    if (shown < periods)
        std::printf("  (%ld of %ld periods shown; all %ld are in %s)\n", shown, periods, periods,
                    result_files(a).c_str());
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
    for (const Row& r : rows) std::printf("  %-28s %.10g\n", r.label, a.statistics(r.position));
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
        std::printf("%s%s", kUsage, kHelp);
        return kExitClean;
    }

    HostArguments args;
    std::string workdir;
    Problem problem;
    try {
        workdir = resolve_workdir(options->workdir);
        problem = prepare(*options, args);
        args.set_path(workdir);
    } catch (const InputError& e) {
        std::fprintf(stderr, "quorbex-run: %s\n", e.what());
        return kExitUsage;
    }

    print_problem(workdir, problem, args);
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
    std::fflush(stdout);

    args.call();

    std::printf("result %d\n", args.iresult);
    if (args.iresult != 0) {
        std::printf("message: %s\n", printable(args.modlines(0, kMessageLength), true).c_str());
        return kExitResult;
    }
    print_model(args, args.modelp(2));
    print_forecasts(args, problem);
    print_statistics(args);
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
    try {
        return qbx::host::run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quorbex-run: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorbex-run: %s\n", e.what());
    }
    return 2;
}
