#include "csv_input.h"

#include <quorbex.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>
#include <system_error>

#include "input/daily_start.h"

namespace qbx::host {

namespace {

constexpr long kMaxPeriodicity = QBX_MAX_PERIODICITY;  // the engine refuses more (1009)
constexpr long kMinYear = 1;
constexpr long kMaxYear = 9999;

// What to do about a gap in a series: the engine models complete series only.
constexpr const char* kNoGaps =
    "the engine takes no gaps: fill the gap, with an interpolated value say, or remove it by starting the data "
    "after it";
// A first column of numbers where dates are expected: series side by side without a calendar.
constexpr const char* kCalendarColumnNeeded =
    ", and it holds numbers: a file of several columns needs a calendar ahead of the series, a column of dates "
    "(header \"date,<series>,...\") or a year and a period column (header \"year,period,<series>,...\"); only a "
    "file of one series may hold its values alone, with --periodicity N and --start YEAR:PERIOD";
// Weekly data without week 53: the values alone, numbered 52 weeks a year from the start given.
constexpr const char* kWeeksWithoutDates =
    "give the values alone, one column under the series' name, with --periodicity 52 --start YEAR:WEEK";

// The field separator of the file, taken from its header line: a tab when it holds one, else
// ';' when it holds one, else ','.
thread_local char separator = ',';
// Set when the header holds a ';' and a ',' as well: a ';' inside a name (the HTML entity
// "&amp;" say) made ';' the separator of a file whose fields are parted by commas.
thread_local bool semicolon_among_commas = false;
// The line of the file before the one being read ended inside a quoted field.
thread_local std::size_t open_quote_line = 0;

// What to do when a header holding both ';' and ',' fails to read, or an empty text.
std::string semicolon_hint() {
    if (!semicolon_among_commas) return "";
    return " (the header holds a ';', which makes ';' the separator, though its fields seem parted by commas: "
           "a name holding ';', such as the HTML entity \"&amp;\", does that; remove the ';' from the names)";
}

// A line ending inside a double-quoted field: an odd number of quotes.
bool ends_in_quotes(std::string_view line) { return std::count(line.begin(), line.end(), '"') % 2 == 1; }

// A text file written in UTF-16: it starts with its byte order mark, or its first character
// is ASCII with a zero byte beside it.
bool looks_utf16(std::string_view line) {
    if (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF")) return true;
    return line.size() >= 2 && (line[0] == '\0') != (line[1] == '\0');
}

// A control character other than a tab or a carriage return (a zero byte among them).
bool holds_binary(std::string_view line) {
    for (char c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r') || c == 0x7f) return true;
    return false;
}

std::string_view trim(std::string_view s) {
    const auto not_blank = [](char c) { return c != ' ' && (c != '\t' || separator == '\t'); };
    while (!s.empty() && !not_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && !not_blank(s.back())) s.remove_suffix(1);
    return s;
}

// One field: surrounding blanks and one pair of surrounding double quotes removed.
std::string_view clean_field(std::string_view s) {
    s = trim(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = trim(s.substr(1, s.size() - 2));
    return s;
}


// Whether `c` stands in `line` outside double quotes: a separator inside a quoted name belongs
// to the name ("A;B", "R&D; costs") and says nothing about the file's layout.
bool holds_unquoted(std::string_view line, char c) {
    bool in_quotes = false;
    for (const char x : line) {
        if (x == '"') in_quotes = !in_quotes;
        else if (x == c && !in_quotes) return true;
    }
    return false;
}

char separator_of(std::string_view header) {
    if (holds_unquoted(header, '\t')) return '\t';
    if (holds_unquoted(header, ';')) return ';';
    return ',';
}

// The fields of a line. A separator between double quotes belongs to its field (as spreadsheet
// programs and R's write.csv quote a text holding one), and a doubled quote inside quotes stands
// for one quote.
std::vector<std::string> split(std::string_view line) {
    std::vector<std::string> fields;
    bool in_quotes = false;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] == '"') in_quotes = !in_quotes;
        if (i < line.size() && (line[i] != separator || in_quotes)) continue;
        const std::string_view raw = line.substr(begin, i - begin);
        const std::string_view field = clean_field(raw);
        std::string text(field);
        if (field.size() != trim(raw).size())
            for (std::size_t q = text.find("\"\""); q != std::string::npos; q = text.find("\"\"", q + 1))
                text.erase(q, 1);
        fields.push_back(std::move(text));
        begin = i + 1;
    }
    return fields;
}

bool parse_integer(std::string_view s, long& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

enum class Number { ok, not_a_number, out_of_range };

Number parse_number(std::string_view s, double& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return Number::not_a_number;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (end != s.data() + s.size()) return Number::not_a_number;
    if (ec == std::errc::result_out_of_range) return Number::out_of_range;
    if (ec != std::errc()) return Number::not_a_number;
    if (!std::isfinite(out)) return Number::not_a_number;   // "nan", "inf"
    return Number::ok;
}

std::string quote_field(std::string_view s) {
    constexpr std::size_t kShown = 40;
    std::string q = "\"";
    for (char c : s.substr(0, kShown)) q += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (s.size() > kShown) q += "...";
    return q + "\"";
}

bool has_control_character(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

// Why a series name cannot be used, or an empty text when it can. The engine builds file
// names of its working directory from series names, so a name must not hold a path
// separator or a control character, nor be made of dots alone ("." and ".." name
// directories, dots alone make hidden files). Dots inside a name are fine.
std::string name_fault(std::string_view name) {
    if (has_control_character(name)) return "holds a control character";
    if (name.find('/') != std::string_view::npos) return "holds '/'";
    if (name.find('\\') != std::string_view::npos) return "holds '\\'";
    if (name.find_first_not_of('.') == std::string_view::npos) return "is made only of dots";
    return "";
}

// A line read as one field that holds '|' or blanks between its words: most likely a file
// whose fields are parted by one of them, which this reader does not take for a separator.
// What to do about it, or an empty text.
std::string separator_hint(std::string_view line) {
    const bool pipe = line.find('|') != std::string_view::npos;
    if (!pipe && line.find(' ') == std::string_view::npos) return "";
    return std::string(" (the line seems to part its fields by ") + (pipe ? "'|'" : "blanks") +
           ", which are no separators here: fields are separated by commas, or by tabs or semicolons when the "
           "header line holds one; save the file with commas)";
}

// Months given as whole dates that do not fall on one day of every month.
constexpr const char* kMonthDates =
    "monthly dates fall on the same day of every month, or on every month's last day (2021-01-31, 2021-02-28, "
    "2021-03-31, ...), or give the months alone as YYYY-MM (2021-01)";

class Reader {
public:
    explicit Reader(const std::string& path) : path_(path) {}

    [[noreturn]] void fail(std::size_t line, const std::string& what) const {
        throw InputError(path_ + " line " + std::to_string(line) + ": " + what);
    }
    [[noreturn]] void fail(const std::string& what) const { throw InputError(path_ + ": " + what); }

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

bool is_number(std::string_view s) {
    double value = 0.0;
    return parse_number(s, value) == Number::ok;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A text that spreadsheets, R and pandas write for a missing value.
bool marks_missing(std::string_view field) {
    const std::string l = lower(field);
    return l == "na" || l == "nan" || l == "n/a" || l == "#n/a" || l == "null" || l == "none";
}

// ---- dates -------------------------------------------------------------------------------

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
long day_number(long y, long m, long d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct YMD {
    long y, m, d;
};

YMD civil_date(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    return YMD{yoe + era * 400 + (m <= 2), m, d};
}

bool leap(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

long days_in_month(long y, long m) {
    static constexpr long days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// The day number of the Monday of ISO week `week` of `year` (the week that holds 4 January is
// week 1).
long iso_monday(long year, long week) {
    const long jan4 = day_number(year, 1, 4);
    return jan4 - ((jan4 + 3) % 7 + 7) % 7 + 7 * (week - 1);
}

// ISO week of a day number: the year that holds its Thursday, and the week (1 to 53).
void iso_week(long day, long& year, long& week) {
    const long weekday = ((day + 3) % 7 + 7) % 7;   // 0 Monday; 1970-01-01 was a Thursday
    const long thursday = day - weekday + 3;
    year = civil_date(thursday).y;
    week = (thursday - day_number(year, 1, 1)) / 7 + 1;
}

std::string two_digits(long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string day_text(long day) {
    const YMD c = civil_date(day);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04ld-%02ld-%02ld", c.y, c.m, c.d);
    return buffer;
}

// One field of a date column: its form, and its calendar position.
struct ParsedDate {
    DateForm form = DateForm::none;
    long year = 0;
    long part = 1;   // month, quarter or week; 1 for a year
    long day = 0;    // day of the month (day form)
};

bool digits(std::string_view s, std::size_t n, long& out) {
    if (s.size() != n || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
    return parse_integer(s, out);
}

// Parses "2020-01-31", "2020-01", "2020-Q1", "2020-W05" or "2020"; returns an empty text on
// success, else why the field is no date.
std::string parse_date(std::string_view s, ParsedDate& out) {
    const std::string forms = " is not a date (2020-01-31, 2020-01, 2020-Q1, 2020-W05 or 2020)";
    // Five digits or more before the first dash (or the whole field): a year past 9999.
    if (year_past_calendar(s.substr(0, std::min(s.find('-'), s.size()))))
        return quote_field(s) + " has a year past 9999: " + kYearWayOn;
    if (s.size() < 4 || !digits(s.substr(0, 4), 4, out.year) || out.year < 1) return quote_field(s) + forms;
    if (s.size() == 4) {
        out.form = DateForm::year;
        return "";
    }
    // A quarter written without the dash ("1960Q1", as pandas labels quarters) reads as "1960-Q1".
    const bool bare_quarter = s.size() == 6 && (s[4] == 'Q' || s[4] == 'q');
    if (s[4] != '-' && !bare_quarter) return quote_field(s) + forms;
    const std::string_view rest = s.substr(bare_quarter ? 4 : 5);
    if (rest.size() == 2 && (rest[0] == 'Q' || rest[0] == 'q')) {
        if (!digits(rest.substr(1), 1, out.part) || out.part < 1 || out.part > 4)
            return quote_field(s) + ": the quarter is not 1 to 4";
        out.form = DateForm::quarter;
        return "";
    }
    if (rest.size() == 3 && (rest[0] == 'W' || rest[0] == 'w')) {
        if (!digits(rest.substr(1), 2, out.part) || out.part < 1 || out.part > 53)
            return quote_field(s) + ": the week is not 01 to 53";
        if (out.part == 53)
            return quote_field(s) + ": week 53 is refused: the engine's weekly calendar has 52 weeks a year (merge "
                               "the week into week 52 or into week 1 of the next year, or " + kWeeksWithoutDates + ")";
        out.form = DateForm::week;
        return "";
    }
    if (rest.size() == 2 && digits(rest, 2, out.part)) {
        if (out.part < 1 || out.part > 12) return quote_field(s) + ": the month is not 01 to 12";
        out.form = DateForm::month;
        return "";
    }
    // A whole date followed by a time of day ("2020-01-31 13:00:00" as R writes an hourly
    // POSIXct, "2020-01-31 00:00:00+01:00" as pandas writes a time-zone-aware midnight): the
    // calendar has no times, so say what to do instead of only that it is no date.
    if (rest.size() > 5 && (rest[5] == ' ' || rest[5] == 'T' || rest[5] == 't') && rest[2] == '-' &&
        digits(rest.substr(0, 2), 2, out.part) && digits(rest.substr(3, 2), 2, out.day))
        return quote_field(s) + " holds a time of day, which the dates take no part of: cut a midnight stamp to "
                                "its date (" + std::string(s.substr(0, 10)) + "); give values within a day alone, "
                                "one column under the series' name, with --periodicity N and --start YEAR:PERIOD";
    if (rest.size() == 5 && rest[2] == '-' && digits(rest.substr(0, 2), 2, out.part) &&
        digits(rest.substr(3), 2, out.day)) {
        if (out.part < 1 || out.part > 12) return quote_field(s) + ": the month is not 01 to 12";
        if (out.day < 1 || out.day > days_in_month(out.year, out.part))
            return quote_field(s) + ": the month has no day " + std::to_string(out.day) +
                   (out.day >= 29 && out.day <= 31 ? std::string(" (") + kMonthDates + ")" : std::string());
        out.form = DateForm::day;
        return "";
    }
    return quote_field(s) + forms;
}

const char* form_example(DateForm f) {
    switch (f) {
        case DateForm::day: return "YYYY-MM-DD";
        case DateForm::week: return "YYYY-Www";
        case DateForm::month: return "YYYY-MM";
        case DateForm::quarter: return "YYYY-Qn";
        case DateForm::year: return "YYYY";
        case DateForm::none: break;
    }
    return "";
}

// ---- reading -----------------------------------------------------------------------------

// Columns before the series in each layout.
std::size_t leading_columns(Layout layout) {
    switch (layout) {
        case Layout::year_period: return 2;
        case Layout::dates: return 1;
        case Layout::values: return 0;
    }
    return 0;
}

void read_header(const Reader& r, std::size_t line_no, std::string_view line, const CsvLimits& limits,
                 CsvTable& table) {
    const auto fields = split(line);
    long number = 0;
    ParsedDate date;
    if (fields.size() >= 2 && parse_integer(fields[0], number) && parse_integer(fields[1], number))
        r.fail(line_no, "expected the header line \"year,period,<series>,...\", found a row of numbers");
    if (fields.size() >= 2 && parse_date(fields[0], date).empty() && is_number(fields[1]))
        r.fail(line_no, "expected the header line \"date,<series>,...\", found a row of a date and numbers");
    if (fields.size() == 1 && is_number(fields[0]))
        r.fail(line_no, "expected a header line naming the series, found a number");
    // R's write.csv writes the row names first, under an empty name.
    if (fields.size() >= 2 && fields[0].empty())
        r.fail(line_no, "the first column has no name: it looks like row names (R's write.csv writes them "
                        "unless given row.names = FALSE, pandas' to_csv its index unless given index=False); "
                        "remove that column, so that the file starts with "
                        "\"date,<series>,...\" or \"year,period,<series>,...\"");
    if (fields.size() == 1) table.layout = Layout::values;
    else if (lower(fields[1]) == "period") table.layout = Layout::year_period;
    else table.layout = Layout::dates;
    const std::size_t lead = leading_columns(table.layout);
    if (fields.size() <= lead)
        r.fail(line_no, "the header needs a year column, a period column and at least one series name");
    const std::size_t series = fields.size() - lead;
    if (series > limits.max_series)
        r.fail(line_no, std::to_string(series) + " series, at most " + std::to_string(limits.max_series) +
                            " are allowed");
    for (std::size_t s = 0; s < series; ++s) {
        const std::string_view name = fields[s + lead];
        const std::string which = "series " + std::to_string(s + 1);
        if (name.empty())
            r.fail(line_no, which + " has an empty name" +
                                (!semicolon_hint().empty() ? semicolon_hint()
                                 : s + 1 == series        ? " (the header ends in a separator: remove the trailing '" +
                                                         std::string(1, separator) + "')"
                                                          : std::string()));
        if (name.size() > limits.max_name)
            r.fail(line_no, "the name " + quote_field(name) + " of " + which + " has " + std::to_string(name.size()) +
                                " characters, at most " + std::to_string(limits.max_name) + " are allowed" +
                                (series == 1 ? separator_hint(name) : std::string()));
        if (const std::string fault = name_fault(name); !fault.empty())
            r.fail(line_no, "the name " + quote_field(name) + " of " + which + " " + fault +
                                " (series names become parts of file names)");
        table.names.emplace_back(name);
    }
}

// A value missing from a row of observations. Every one in the file is gathered, so that the
// refusal names them all at once rather than one a run.
struct MissingCell {
    std::size_t line;
    std::size_t series;
    std::string what;            // the refusal for this cell alone
    bool na_beside_inputs;       // the output's cell marked missing, every input's cell a number
};

void read_row(const Reader& r, std::size_t line_no, std::string_view line, CsvTable& table,
              std::vector<double>& row_major, std::vector<std::optional<double>>& future_major,
              std::vector<MissingCell>& missing) {
    const auto fields = split(line);
    const std::size_t lead = leading_columns(table.layout);
    const std::size_t expected = table.series() + lead;
    if (fields.size() != expected) {
        std::string what = std::to_string(fields.size()) + " fields, the header has " + std::to_string(expected);
        if (open_quote_line != 0)
            what += ": a quoted field holds a line break (the quote opened on line " + std::to_string(open_quote_line) +
                    " closes on a later line, and each line here is one row): remove the line break from it";
        else if (!semicolon_hint().empty())
            what += semicolon_hint();
        else if (fields.size() == expected + 1 && fields.back().empty())
            what += ": the line ends in a separator after its last value (remove the trailing '" +
                    std::string(1, separator) + "')";
        else if (fields.size() > expected && separator == ',')
            what += " (a name missing from the header, or a value holding a comma, such as 1,234 or 3,5, "
                    "which splits in two: write numbers with a decimal point and no thousands separator)";
        r.fail(line_no, what);
    }

    long calendar[2] = {0, 0};
    if (table.layout == Layout::year_period) {
        const char* const column[2] = {"year", "period"};
        for (int c = 0; c < 2; ++c) {
            if (fields[c].empty()) r.fail(line_no, std::string("missing ") + column[c]);
            if (!parse_integer(fields[c], calendar[c]))
                r.fail(line_no, std::string(column[c]) + " " + quote_field(fields[c]) + " is not an integer");
        }
    }
    if (table.layout == Layout::dates && fields[0].empty()) r.fail(line_no, "missing date");
    // A row without a value of the output series holds future values of the inputs; once one
    // is read, every later row must be one too.
    const bool future = fields.back().empty() && table.series() > 1;
    if (!future && table.future_rows() > 0) {
        // The rows read as future rows lie before a value of the output: they are gaps in it.
        for (const std::size_t gap : table.future_lines)
            missing.push_back({gap, table.series() - 1,
                               "missing value of " + table.names.back() + " (line " + std::to_string(line_no) +
                                   " holds one; only the rows after its last value, which carry the inputs' future "
                                   "values, may leave it empty)",
                               false});
        table.future_lines.clear();
        table.future_dates.clear();
        future_major.clear();
    }
    if (future) {
        table.future_lines.push_back(line_no);
        if (table.layout == Layout::dates) table.future_dates.emplace_back(fields[0]);
        for (std::size_t s = 0; s + 1 < table.series(); ++s) {
            const std::string_view field = fields[s + lead];
            double value = 0.0;
            if (field.empty()) {
                future_major.emplace_back();
                continue;
            }
            if (parse_number(field, value) != Number::ok)
                r.fail(line_no, "the future value " + quote_field(field) + " of " + table.names[s] + " is not a number");
            future_major.emplace_back(value);
        }
        return;
    }
    if (table.layout == Layout::year_period) {
        table.years.push_back(calendar[0]);
        table.periods.push_back(calendar[1]);
    }
    if (table.layout == Layout::dates) table.dates.emplace_back(fields[0]);
    table.lines.push_back(line_no);

    // Whether every input's cell of the row holds a number: an output marked missing beside them
    // may be a future row written with "NA" in place of an empty cell.
    bool inputs_given = true;
    for (std::size_t s = 0; s + 1 < table.series(); ++s) inputs_given = inputs_given && is_number(fields[s + lead]);
    for (std::size_t s = 0; s < table.series(); ++s) {
        const std::string_view field = fields[s + lead];
        const std::string& name = table.names[s];
        const bool output = s + 1 == table.series();
        double value = 0.0;
        if (field.empty()) {
            missing.push_back({line_no, s,
                               !output ? "missing value of " + name + " (the last column, " + table.names.back() +
                                             ", is the output series, the one modelled and forecast: only its cell "
                                             "may be left empty, on the rows after its last value that carry the "
                                             "inputs' future values; if " + name +
                                             " is the output series, make it the last column)"
                                       : "missing value of " + name + " (" + kNoGaps + ")",
                               false});
            row_major.push_back(0.0);
            continue;
        }
        switch (parse_number(field, value)) {
            case Number::ok: break;
            case Number::not_a_number:
                if (field.find(',') == std::string_view::npos && marks_missing(field)) {
                    missing.push_back({line_no, s,
                                       "the value " + quote_field(field) + " of " + name +
                                           " is not a number but a missing value (" + kNoGaps + ")",
                                       output && table.series() > 1 && inputs_given});
                    break;
                }
                r.fail(line_no, "the value " + quote_field(field) + " of " + name + " is not a number" +
                                    (field.find(',') != std::string_view::npos
                                         ? " (write numbers with a decimal point and no thousands separator)"
                                     : table.layout == Layout::values ? separator_hint(field)
                                                                      : std::string()));
            case Number::out_of_range: r.fail(line_no, "the value " + quote_field(field) + " of " + name + " is out of range");
        }
        row_major.push_back(value);
    }
}

// The refusal of a file with missing values: the one cell's own, or the count of them with the
// lines of each series (the first few), so that one run names them all.
[[noreturn]] void refuse_missing(const Reader& r, const CsvTable& table, std::vector<MissingCell> missing) {
    std::stable_sort(missing.begin(), missing.end(),
                     [](const MissingCell& a, const MissingCell& b) { return a.line < b.line; });
    const MissingCell& first = missing.front();
    // The output marked missing on the file's last rows, beside values of every input: rows meant
    // as the inputs' future values, written with "NA" (as R's write.csv writes a missing value).
    const std::size_t n = missing.size();
    bool future_rows = table.future_rows() == 0 && n <= table.rows();
    for (std::size_t i = 0; future_rows && i < n; ++i)
        future_rows = missing[i].na_beside_inputs && missing[i].line == table.lines[table.rows() - n + i];
    if (future_rows)
        r.fail(first.line, "the value of " + table.names.back() + " is marked missing on the file's last " +
                               (n == 1 ? std::string("row") : std::to_string(n) + " rows (lines " +
                                                                   std::to_string(first.line) + " to " +
                                                                   std::to_string(missing.back().line) + ")") +
                               ", beside values of the inputs: rows after the output's last value carry the inputs' "
                               "future values, and the output's cell there is left empty, not marked missing: write "
                               "missing values as empty cells (R: write.csv(..., na = \"\"); pandas' to_csv does "
                               "so by default)");
    if (n == 1) r.fail(first.line, first.what);
    constexpr std::size_t kListed = 6;   // lines named per series
    std::string listed;
    for (std::size_t s = 0; s < table.series(); ++s) {
        std::vector<std::size_t> lines;
        for (const MissingCell& m : missing)
            if (m.series == s) lines.push_back(m.line);
        if (lines.empty()) continue;
        std::sort(lines.begin(), lines.end());
        if (!listed.empty()) listed += "; ";
        listed += table.names[s] + (lines.size() == 1 ? " on line " : " on lines ");
        for (std::size_t i = 0; i < lines.size() && i < kListed; ++i)
            listed += (i == 0 ? "" : i + 1 == lines.size() ? " and " : ", ") + std::to_string(lines[i]);
        if (lines.size() > kListed) listed += " and " + std::to_string(lines.size() - kListed) + " more";
    }
    const bool input_empty = std::any_of(missing.begin(), missing.end(), [&](const MissingCell& m) {
        return m.series + 1 < table.series() && m.what.starts_with("missing value of");
    });
    r.fail(first.line, std::to_string(n) + " missing values: " + listed + " (" + kNoGaps +
                           (input_empty ? "; the last column, " + table.names.back() +
                                              ", is the output series, and only its cell may be left empty, on the "
                                              "rows after its last value that carry the inputs' future values"
                                        : std::string()) +
                           ")");
}

}  // namespace

CsvTable read_csv(const std::string& path, const CsvLimits& limits) {
    const Reader r(path);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) r.fail("is a directory, not a CSV file");
    std::ifstream in(path, std::ios::binary);
    if (!in) r.fail("cannot be opened for reading");

    separator = ',';
    semicolon_among_commas = false;
    open_quote_line = 0;
    CsvTable table;
    std::vector<double> row_major;
    std::vector<std::optional<double>> future_major;
    std::vector<MissingCell> missing;
    bool have_header = false;
    std::size_t blank_line = 0;   // first blank line not yet followed by a row
    std::string line;
    for (std::size_t line_no = 1; std::getline(in, line); ++line_no) {
        if (line_no == 1 && looks_utf16(line))
            r.fail(line_no, "is written in UTF-16 (two bytes a character): save the file as UTF-8 (or plain ASCII) "
                            "text");
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A zero byte is never text; other control characters are told apart from a lone
        // carriage return ending the lines.
        if (line.find('\0') != std::string::npos || (line.find('\r') != std::string::npos && holds_binary(line)))
            r.fail(line_no, "holds bytes that are no text (a control character or a zero byte): the file is not a "
                            "CSV text file; save the data as CSV text, one row a line");
        if (line.find('\r') != std::string::npos)
            r.fail(line_no, "holds a carriage return inside the line: the file's lines end in a carriage return "
                            "alone (old Mac line endings); save it with LF or CRLF line endings");
        std::string_view text = line;
        if (line_no == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);   // UTF-8 mark
        if (trim(text).empty()) {
            if (blank_line == 0) blank_line = line_no;
            continue;
        }
        if (blank_line != 0) {
            if (have_header) r.fail(blank_line, "empty line between rows (a missing observation?)");
            blank_line = 0;   // blank lines before the header are harmless
        }
        if (!have_header) {
            // Excel writes a line "sep=," ahead of the header to name the separator.
            if (const std::string head = lower(trim(text)); head.starts_with("sep=") && head.size() <= 5)
                r.fail(line_no, quote_field(trim(text)) + " is the line Excel writes ahead of the header to name the "
                                "separator: remove it, so that the file starts with the header line");
            separator = separator_of(text);
            semicolon_among_commas = separator == ';' && holds_unquoted(text, ',');
            read_header(r, line_no, text, limits, table);
            open_quote_line = ends_in_quotes(text) ? line_no : 0;
            table.header_line = line_no;
            have_header = true;
            continue;
        }
        if (table.rows() == limits.max_rows)
            r.fail(line_no, "more than " + std::to_string(limits.max_rows) + " rows of data, at most " +
                                std::to_string(limits.max_rows) + " are allowed, and the forecasts count with them (rows plus " +
                                "forecasts at most " + std::to_string(limits.max_rows) + ")");
        read_row(r, line_no, text, table, row_major, future_major, missing);
        open_quote_line = ends_in_quotes(text) ? line_no : 0;
    }
    if (in.bad()) r.fail("read error");
    if (!have_header) r.fail("the file is empty: expected a header line \"year,period,<series>,...\" and rows");
    if (!missing.empty()) refuse_missing(r, table, missing);
    if (table.rows() == 0 && table.future_rows() > 0)
        r.fail(table.future_lines.front(), "missing value of " + table.names.back());
    if (table.rows() == 0) r.fail("no rows of data after the header");

    const std::size_t rows = table.rows();
    const std::size_t series = table.series();
    table.values.resize(rows * series);
    for (std::size_t t = 0; t < rows; ++t)
        for (std::size_t s = 0; s < series; ++s) table.values[s * rows + t] = row_major[t * series + s];

    // Each input has a future value on every future row, or on none.
    const std::size_t inputs = series - 1;
    const std::size_t future = table.future_rows();
    table.has_future.assign(inputs, false);
    table.future_values.assign(inputs * future, 0.0);
    for (std::size_t s = 0; s < inputs && future > 0; ++s) {
        std::size_t given = 0;
        for (std::size_t i = 0; i < future; ++i) given += future_major[i * inputs + s].has_value();
        if (given == 0) continue;
        for (std::size_t i = 0; i < future; ++i) {
            if (future_major[i * inputs + s]) continue;
            r.fail(table.future_lines[i], "missing future value of " + table.names[s] + " (an input with future "
                                          "values needs one on every row after the last value of " +
                                          table.names.back() + ")");
        }
        table.has_future[s] = true;
        for (std::size_t i = 0; i < future; ++i) table.future_values[s * future + i] = *future_major[i * inputs + s];
    }
    if (future > 0 && std::find(table.has_future.begin(), table.has_future.end(), true) == table.has_future.end())
        r.fail(table.future_lines.front(), "missing value of " + table.names.back() + " (and no future value of any input)");
    return table;
}

Date advance_date(const Date& date, long periodicity, long steps) {
    const long p = periodicity > 0 ? periodicity : 1;
    const long index = date.year * p + (date.period - 1) + steps;
    return Date{index / p, index % p + 1};
}

std::string format_date(const Date& date, long periodicity) {
    if (periodicity == 1) return std::to_string(date.year);
    return std::to_string(date.year) + ":" + std::to_string(date.period);
}

namespace {

const char* unit_of(long periodicity) {
    switch (periodicity) {
        case 7: return "day";
        case 52: return "week";
        case 12: return "month";
        case 4: return "quarter";
        default: return "year";
    }
}

// Annual observations taken every `years` years (a census every ten years): the engine's
// calendar has no such step, but it takes the values alone, one period a row.
std::string every_few_years(long years, long first_year) {
    return " (a series observed every " + std::to_string(years) +
           " years: give the values alone, one column under the series' name, with --periodicity 1 --start " +
           std::to_string(first_year) +
           ":1; the engine then counts one year a row, so its forecasts are numbered a year apart, one per "
           "step of " + std::to_string(years) + " years)";
}

// The gap or the fall between two dates that should be consecutive: positions `previous` and
// `current` in steps of one observation.
std::string step_fault(const std::string& current, const std::string& previous, long steps, long periodicity) {
    if (steps <= 0) return current + " does not come after " + previous + ": the dates must rise";
    const long missing = steps - 1;
    return current + " does not follow " + previous + ": a gap of " + std::to_string(missing) + " " +
           unit_of(periodicity) + (missing == 1 ? "" : "s") + " (rows must be consecutive " + unit_of(periodicity) +
           "s without gaps)";
}

// The calendar of a column of dates.
Calendar resolve_dates(const CsvTable& table, const Reader& r) {
    std::vector<std::string> texts = table.dates;
    texts.insert(texts.end(), table.future_dates.begin(), table.future_dates.end());
    std::vector<std::size_t> lines = table.lines;
    lines.insert(lines.end(), table.future_lines.begin(), table.future_lines.end());

    std::vector<ParsedDate> dates(texts.size());
    for (std::size_t t = 0; t < texts.size(); ++t) {
        if (std::string fault = parse_date(texts[t], dates[t]); !fault.empty()) {
            if (t == 0 && dates[t].form == DateForm::none && fault.find("is not a date") != std::string::npos)
                fault += "; the header's second name is not \"period\", so the first column is read as dates" +
                         std::string(is_number(texts[t]) ? kCalendarColumnNeeded : "");
            r.fail(lines[t], fault);
        }
        if (dates[t].form != dates[0].form)
            r.fail(lines[t], quote_field(std::string_view(texts[t])) + " is written as " +
                                 form_example(dates[t].form) + ", the first date " +
                                 quote_field(std::string_view(texts[0])) + " as " + form_example(dates[0].form) +
                                 ": the dates mix forms");
    }

    Calendar cal;
    cal.form = dates[0].form;
    const ParsedDate& d0 = dates[0];
    if (cal.form == DateForm::week) {
        cal.last_index = static_cast<long>(dates.size()) - 1;
        cal.last_day = iso_monday(dates.back().year, dates.back().part);
    }
    if (cal.form != DateForm::day) {
        // Each form has its own step: the position of a date counts its periods.
        cal.periodicity = cal.form == DateForm::year ? 1 : cal.form == DateForm::quarter ? 4
                        : cal.form == DateForm::month ? 12 : 52;
        cal.first = Date{d0.year, d0.part};
        const auto position = [&](const ParsedDate& d) { return d.year * cal.periodicity + d.part - 1; };
        for (std::size_t t = 1; t < dates.size(); ++t) {
            const long steps = position(dates[t]) - position(dates[t - 1]);
            if (steps == 1) continue;
            // Years and periods in two columns whose second is not named "period" read as years;
            // years that all step alike by more than one are a series observed every few years.
            std::string hint;
            if (cal.form == DateForm::year && table.series() > 1) {
                hint = " (if the second column numbers periods, name it \"period\")";
            } else if (cal.form == DateForm::year && steps > 1) {
                bool regular = true;
                for (std::size_t u = 1; u < dates.size(); ++u)
                    regular = regular && dates[u].year - dates[u - 1].year == steps;
                if (regular) hint = every_few_years(steps, d0.year);
            }
            r.fail(lines[t], step_fault(texts[t], texts[t - 1], steps, cal.periodicity) + hint);
        }
        return cal;
    }

    // Whole dates: the step between the first two dates says what they count.
    if (dates.size() < 2)
        r.fail(lines[0], "one date alone does not show the step between dates (a day, a week, a month, a "
                         "quarter or a year)");
    const auto day_of = [](const ParsedDate& d) { return day_number(d.year, d.part, d.day); };
    const auto is_month_end = [](const ParsedDate& d) { return d.day == days_in_month(d.year, d.part); };
    const auto month_of = [](const ParsedDate& d) { return d.year * 12 + d.part - 1; };
    // Weeks as the engine counts them: 52 a year, numbered by ISO week.
    const auto week_of = [&](std::size_t t, long& year, long& week) {
        iso_week(day_of(dates[t]), year, week);
        if (week == 53)
            r.fail(lines[t], quote_field(std::string_view(texts[t])) + " lies in week 53 of " + std::to_string(year) +
                                 ": week 53 is refused: the engine's weekly calendar has 52 weeks a year (merge the "
                                 "week into week 52 or into week 1 of the next year, or " + kWeeksWithoutDates + ")");
        return year * 52 + week - 1;
    };
    const auto same_day = [&](const ParsedDate& a, const ParsedDate& b) {
        return a.day == b.day || (is_month_end(a) && is_month_end(b));
    };
    const ParsedDate& d1 = dates[1];
    const long days = day_of(d1) - day_of(d0);
    const long months = month_of(d1) - month_of(d0);
    if (days <= 0) r.fail(lines[1], step_fault(texts[1], texts[0], 0, 1));
    if (days == 1) {
        cal.periodicity = 7;
    } else if (same_day(d0, d1) && (months == 1 || months == 3 || months == 12)) {
        cal.periodicity = months == 1 ? 12 : months == 3 ? 4 : 1;
        cal.step_months = months;
        cal.month_end = is_month_end(d0) && d0.day != d1.day;
    } else if (days % 7 == 0) {
        cal.periodicity = 52;   // a step of several weeks is a gap, reported below
    } else {
        r.fail(lines[1], "the step from " + texts[0] + " to " + texts[1] + " (" + std::to_string(days) +
                             " days) is not a day, a week, a month, a quarter or a year" +
                             (months == 1 ? std::string(" (") + kMonthDates + ")" : std::string()));
    }
    cal.first_day = day_of(d0);

    for (std::size_t t = 1; t < dates.size(); ++t) {
        const ParsedDate& a = dates[t - 1];
        const ParsedDate& b = dates[t];
        const long step_days = day_of(b) - day_of(a);
        const std::string mixed = texts[t] + " follows " + texts[t - 1] + " after " + std::to_string(step_days) +
                                  " days, where the dates step by a";
        if (cal.periodicity == 7) {
            if (step_days != 1) r.fail(lines[t], step_fault(texts[t], texts[t - 1], step_days, 7));
        } else if (cal.periodicity == 52) {
            if (step_days > 0 && step_days % 7 != 0) r.fail(lines[t], mixed + " week: the steps are mixed");
            long ya = 0, yb = 0, wa = 0, wb = 0;
            const long steps = week_of(t, yb, wb) - week_of(t - 1, ya, wa);
            if (steps != 1) r.fail(lines[t], step_fault(texts[t], texts[t - 1], steps, 52));
        } else {
            const long step = month_of(b) - month_of(a);
            const std::string unit = cal.step_months == 1 ? " month" : cal.step_months == 3 ? " quarter" : " year";
            if (!same_day(a, b) || (step > 0 && step % cal.step_months != 0))
                r.fail(lines[t], mixed + unit + " (the same day of the month" +
                                     (cal.month_end ? ", or its last day" : "") + "): the steps are mixed" +
                                     (cal.step_months == 1 ? std::string(" (") + kMonthDates + ")" : std::string()));
            if (step != cal.step_months)
                r.fail(lines[t], step_fault(texts[t], texts[t - 1], step / cal.step_months, cal.periodicity));
        }
    }

    if (cal.periodicity == 7) {
        // The engine's daily road: a week of seven days numbered from year 1, period 1, and the
        // start date in the output name, which its calendars cover for 2001-2030 only. The
        // engine also refuses a start after the current date by its own comparison (in which
        // the last days of a month may count as later than the next month's first): the same
        // comparison here, with the same local date, for that refusal and for the way on.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        const bool have_today = now != static_cast<std::time_t>(-1) && localtime_r(&now, &local) != nullptr;
        const qbx::DailyStartDate today{local.tm_year + 1900 - 2000, local.tm_mon + 1, local.tm_mday};
        const auto start_fits = [&](long year) {
            const qbx::DailyStartDate start{static_cast<int32_t>(year - 2000), static_cast<int32_t>(d0.part),
                                            static_cast<int32_t>(d0.day)};
            return year >= 2001 && year <= 2030 && (!have_today || !qbx::daily_start_after(start, today));
        };
        if (d0.year < 2001 || d0.year > 2030) {
            // Moving the dates by a multiple of 28 years keeps each date's weekday (and 29
            // February a leap day) within 1901-2099. The way is offered only where such a move
            // brings the start into 2001-2030 and not after today; 2001-2030 spans 30 years, so
            // at most one move of 28 years between 2001 and the current year fits.
            long shift = 0;
            if (d0.year >= 1901 && d0.year <= 2099)
                for (long k = -7; k <= 7 && shift == 0; ++k)
                    if (k != 0 && start_fits(d0.year + 28 * k)) shift = 28 * k;
            std::string way = "give the values alone, one column under the series' name, with --periodicity 7 "
                              "--start 1:1: the series is then modelled without its calendar, with effects of the "
                              "day's place in the week but none of months or holidays";
            if (shift != 0)
                way += "; or move its dates " + std::string(shift > 0 ? "on" : "back") + " by " +
                       std::to_string(std::labs(shift)) + " years (to start on " +
                       day_text(day_number(d0.year + shift, d0.part, d0.day)) +
                       "), which keeps each date's weekday but puts the holidays of other years on it";
            else
                way += " (no move by a multiple of 28 years, which keeps the weekdays, brings this start into "
                       "2001-2030 and not after today)";
            r.fail(lines[0], "a daily series must start in 2001-2030, the years the engine's daily calendars "
                             "cover; this one starts on " + texts[0] + " (" + way + ")");
        }
        {
            const qbx::DailyStartDate start{static_cast<int32_t>(d0.year - 2000), static_cast<int32_t>(d0.part),
                                            static_cast<int32_t>(d0.day)};
            if (have_today && qbx::daily_start_after(start, today))
                r.fail(lines[0], "a daily series must not start after today (" +
                                     day_text(day_number(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)) +
                                     "): the engine refuses a daily start later than the date of the run; this one starts on " +
                                     texts[0]);
        }
        cal.first = Date{1, 1};
        cal.daily_prefix = "__" + two_digits(d0.part) + two_digits(d0.day) + two_digits(d0.year % 100);
    } else if (cal.periodicity == 52) {
        long year = 0, week = 0;
        iso_week(cal.first_day, year, week);
        cal.first = Date{year, week};
        cal.last_index = static_cast<long>(dates.size()) - 1;
        cal.last_day = day_of(dates.back());
    } else {
        cal.first = Date{d0.year, cal.periodicity == 12 ? d0.part : cal.periodicity == 4 ? (d0.part - 1) / 3 + 1 : 1};
    }
    return cal;
}

}  // namespace

namespace {

// Weekly dates after the file's last one: seven days a step by the calendar.
bool calendar_weeks(const Calendar& cal, long index) {
    return cal.periodicity == 52 && cal.last_index >= 0 && index > cal.last_index &&
           (cal.form == DateForm::week || (cal.form == DateForm::day && cal.step_months == 0));
}

long calendar_week_day(const Calendar& cal, long index) { return cal.last_day + 7 * (index - cal.last_index); }

}  // namespace

std::string week53_label(const Calendar& cal, long from, long to) {
    for (long index = std::max(from, cal.last_index + 1); index <= to; ++index) {
        if (!calendar_weeks(cal, index)) continue;
        long year = 0, week = 0;
        iso_week(calendar_week_day(cal, index), year, week);
        if (week == 53) return observation_label(cal, index);
    }
    return "";
}

std::string observation_label(const Calendar& cal, long index) {
    if (calendar_weeks(cal, index)) {
        const long day = calendar_week_day(cal, index);
        if (cal.form == DateForm::day) return day_text(day);
        long year = 0, week = 0;
        iso_week(day, year, week);
        char text[32];
        std::snprintf(text, sizeof text, "%ld-W%02ld", year, week);
        return text;
    }
    const Date d = advance_date(cal.first, cal.periodicity, index);
    char buffer[48];
    switch (cal.form) {
        case DateForm::none: return format_date(d, cal.periodicity);
        case DateForm::year: return std::to_string(d.year);
        case DateForm::quarter: std::snprintf(buffer, sizeof buffer, "%ld-Q%ld", d.year, d.period); return buffer;
        case DateForm::month: std::snprintf(buffer, sizeof buffer, "%ld-%02ld", d.year, d.period); return buffer;
        case DateForm::week: std::snprintf(buffer, sizeof buffer, "%ld-W%02ld", d.year, d.period); return buffer;
        case DateForm::day: break;
    }
    if (cal.periodicity == 7) return day_text(cal.first_day + index);
    if (cal.step_months == 0) {
        // The same weekday in the week `index` weeks on, counted 52 weeks a year.
        return day_text(iso_monday(d.year, d.period) + ((cal.first_day + 3) % 7 + 7) % 7);
    }
    const YMD first = civil_date(cal.first_day);
    const long month = first.y * 12 + first.m - 1 + index * cal.step_months;
    const long year = month / 12, m = month % 12 + 1;
    const long last = days_in_month(year, m);
    return day_text(day_number(year, m, cal.month_end ? last : std::min(first.d, last)));
}

Calendar resolve_calendar(const CsvTable& table, std::optional<long> periodicity, std::optional<Date> start,
                          const std::string& path) {
    const Reader r(path);
    if (table.layout == Layout::dates) {
        ParsedDate first;
        if ((periodicity || start) && !table.dates.empty() && !parse_date(table.dates.front(), first).empty() &&
            is_number(table.dates.front()))
            r.fail(table.lines.front(), quote_field(std::string_view(table.dates.front())) +
                                            " is not a date; the header's second name is not \"period\", so the "
                                            "first column is read as dates" + kCalendarColumnNeeded);
        if (periodicity || start)
            throw InputError(std::string(periodicity ? "--periodicity" : "--start") + ": " + path +
                             " has a column of dates, which gives the calendar; drop the option");
        return resolve_dates(table, r);
    }
    if (table.layout == Layout::values && (!periodicity || !start))
        r.fail("a file of one column holds values alone, without dates: give --periodicity N and --start "
               "YEAR:PERIOD");
    Calendar cal;

    if (periodicity) {
        cal.periodicity = *periodicity;
    } else {
        std::map<long, long> rows_per_year;
        long largest_period = 1;
        for (std::size_t t = 0; t < table.rows(); ++t) {
            ++rows_per_year[table.years[t]];
            largest_period = std::max(largest_period, table.periods[t]);
        }
        cal.periodicity = rows_per_year.size() == table.rows() ? 1 : largest_period;
        // Periods numbered from 0 make the largest period one short of the periodicity.
        for (std::size_t t = 0; !start && rows_per_year.size() < table.rows() && t < table.rows(); ++t)
            if (table.periods[t] < 1)
                r.fail(table.lines[t], "period " + std::to_string(table.periods[t]) + ": periods count from 1 (the " +
                                           "first period of a year is 1, the last the periodicity): number them " +
                                           "from 1, or give --periodicity N and --start YEAR:PERIOD");
        cal.periodicity_from_one_year = rows_per_year.size() == 1 && cal.periodicity > 1;
    }
    if (cal.periodicity < 1 || cal.periodicity > kMaxPeriodicity)
        r.fail("periodicity " + std::to_string(cal.periodicity) + " is outside 1.." + std::to_string(kMaxPeriodicity) +
               ", the observations per year the engine models");

    if (start) {
        cal.first = *start;
    } else {
        cal.first.year = table.years.front();
        cal.first.period = cal.periodicity == 1 ? 1 : table.periods.front();
    }
    // A start of the user's own is blamed on the option, one from the file on its first row.
    const auto fail_start = [&](const std::string& what) {
        if (start) throw InputError("--start " + format_date(cal.first, cal.periodicity) + ": " + what);
        r.fail(table.lines.front(), what);
    };
    if (cal.first.year < kMinYear || cal.first.year > kMaxYear)
        fail_start("the first year " + std::to_string(cal.first.year) + " is outside " + std::to_string(kMinYear) +
                   ".." + std::to_string(kMaxYear) + ": " + kYearWayOn +
                   " (--start YEAR:PERIOD numbers them and leaves these columns as labels)");
    if (cal.first.period < 1 || cal.first.period > cal.periodicity)
        fail_start("the first period " + std::to_string(cal.first.period) + " is outside 1.." +
                   std::to_string(cal.periodicity) + " (give --start YEAR:PERIOD or --periodicity N)");

    // With a calendar of the user's own, the two columns are row labels only.
    if (periodicity || start) return cal;

    Date previous = cal.first;
    for (std::size_t t = 1; t < table.rows(); ++t) {
        const Date expected = advance_date(previous, cal.periodicity, 1);
        const Date found{table.years[t], cal.periodicity == 1 ? 1 : table.periods[t]};
        if (found.year != expected.year || found.period != expected.period) {
            // Annual rows that all step alike by more than a year: a series observed every few years.
            const long step = found.year - previous.year;
            bool regular = cal.periodicity == 1 && step > 1;
            for (std::size_t u = 1; regular && u < table.rows(); ++u)
                regular = table.years[u] - table.years[u - 1] == step;
            r.fail(table.lines[t], format_date(found, cal.periodicity) + " does not follow " +
                                       format_date(previous, cal.periodicity) + " at periodicity " +
                                       std::to_string(cal.periodicity) +
                                       ": rows must be consecutive observations without gaps; " +
                                       (regular ? "the engine takes no other step than one period" +
                                                      every_few_years(step, cal.first.year)
                                                : std::string(kNoGaps) +
                                                      " (numbering the rows with --periodicity and --start would "
                                                      "shift the season of every row after the gap)"));
        }
        previous = found;
    }
    return cal;
}

}  // namespace qbx::host
