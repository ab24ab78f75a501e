#include "csv_input.h"

#include <quorbex.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>
#include <system_error>

namespace qbx::host {

namespace {

constexpr long kMaxPeriodicity = QBX_MAX_PERIODICITY;  // the engine refuses more (1009)
constexpr long kMinYear = 1;
constexpr long kMaxYear = 9999;

// The field separator of the file, taken from its header line: a tab when it holds one, else
// ';' when it holds one, else ','.
thread_local char separator = ',';

std::string_view trim(std::string_view s) {
    const auto not_blank = [](char c) { return c != ' ' && (c != '\t' || separator == '\t'); };
    while (!s.empty() && !not_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && !not_blank(s.back())) s.remove_suffix(1);
    return s;
}

// One field: surrounding blanks and one pair of surrounding double quotes removed. Quoted
// fields cannot hold commas; nothing in this format needs them.
std::string_view clean_field(std::string_view s) {
    s = trim(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = trim(s.substr(1, s.size() - 2));
    return s;
}


char separator_of(std::string_view header) {
    if (header.find('\t') != std::string_view::npos) return '\t';
    if (header.find(';') != std::string_view::npos) return ';';
    return ',';
}

std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(separator);
        fields.push_back(clean_field(line.substr(0, comma)));
        if (comma == std::string_view::npos) return fields;
        line.remove_prefix(comma + 1);
    }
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

std::string quoted(std::string_view s) {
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

void read_header(const Reader& r, std::size_t line_no, std::string_view line, const CsvLimits& limits,
                 CsvTable& table) {
    const auto fields = split(line);
    long number = 0;
    if (fields.size() >= 2 && parse_integer(fields[0], number) && parse_integer(fields[1], number))
        r.fail(line_no, "expected the header line \"year,period,<series>,...\", found a row of numbers");
    if (fields.size() < 3)
        r.fail(line_no, "the header needs a year column, a period column and at least one series name");
    const std::size_t series = fields.size() - 2;
    if (series > limits.max_series)
        r.fail(line_no, std::to_string(series) + " series, at most " + std::to_string(limits.max_series) +
                            " are allowed");
    for (std::size_t s = 0; s < series; ++s) {
        const std::string_view name = fields[s + 2];
        const std::string which = "series " + std::to_string(s + 1);
        if (name.empty()) r.fail(line_no, which + " has an empty name");
        if (name.size() > limits.max_name)
            r.fail(line_no, "the name " + quoted(name) + " of " + which + " has " + std::to_string(name.size()) +
                                " characters, at most " + std::to_string(limits.max_name) + " are allowed");
        if (const std::string fault = name_fault(name); !fault.empty())
            r.fail(line_no, "the name " + quoted(name) + " of " + which + " " + fault +
                                " (series names become parts of file names)");
        table.names.emplace_back(name);
    }
}

void read_row(const Reader& r, std::size_t line_no, std::string_view line, CsvTable& table,
              std::vector<double>& row_major, std::vector<std::optional<double>>& future_major) {
    const auto fields = split(line);
    const std::size_t expected = table.series() + 2;
    if (fields.size() != expected)
        r.fail(line_no, std::to_string(fields.size()) + " fields, the header has " + std::to_string(expected));

    long calendar[2] = {0, 0};
    const char* const column[2] = {"year", "period"};
    for (int c = 0; c < 2; ++c) {
        if (fields[c].empty()) r.fail(line_no, std::string("missing ") + column[c]);
        if (!parse_integer(fields[c], calendar[c]))
            r.fail(line_no, std::string(column[c]) + " " + quoted(fields[c]) + " is not an integer");
    }
    // A row without a value of the output series holds future values of the inputs; once one
    // is read, every later row must be one too.
    const bool future = fields.back().empty() && table.series() > 1;
    if (!future && table.future_rows() > 0)
        r.fail(table.future_lines.front(), "missing value of " + table.names.back() + " (line " +
                                               std::to_string(line_no) + " holds one; only the rows after its "
                                               "last value, which carry the inputs' future values, may leave it empty)");
    if (future) {
        table.future_lines.push_back(line_no);
        for (std::size_t s = 0; s + 1 < table.series(); ++s) {
            const std::string_view field = fields[s + 2];
            double value = 0.0;
            if (field.empty()) {
                future_major.emplace_back();
                continue;
            }
            if (parse_number(field, value) != Number::ok)
                r.fail(line_no, "the future value " + quoted(field) + " of " + table.names[s] + " is not a number");
            future_major.emplace_back(value);
        }
        return;
    }
    table.years.push_back(calendar[0]);
    table.periods.push_back(calendar[1]);
    table.lines.push_back(line_no);

    for (std::size_t s = 0; s < table.series(); ++s) {
        const std::string_view field = fields[s + 2];
        const std::string& name = table.names[s];
        if (field.empty()) r.fail(line_no, "missing value of " + name);
        double value = 0.0;
        switch (parse_number(field, value)) {
            case Number::ok: break;
            case Number::not_a_number: r.fail(line_no, "the value " + quoted(field) + " of " + name + " is not a number");
            case Number::out_of_range: r.fail(line_no, "the value " + quoted(field) + " of " + name + " is out of range");
        }
        row_major.push_back(value);
    }
}

}  // namespace

CsvTable read_csv(const std::string& path, const CsvLimits& limits) {
    const Reader r(path);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) r.fail("is a directory, not a CSV file");
    std::ifstream in(path, std::ios::binary);
    if (!in) r.fail("cannot be opened for reading");

    separator = ',';
    CsvTable table;
    std::vector<double> row_major;
    std::vector<std::optional<double>> future_major;
    bool have_header = false;
    std::size_t blank_line = 0;   // first blank line not yet followed by a row
    std::string line;
    for (std::size_t line_no = 1; std::getline(in, line); ++line_no) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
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
            separator = separator_of(text);
            read_header(r, line_no, text, limits, table);
            have_header = true;
            continue;
        }
        if (table.rows() == limits.max_rows)
            r.fail(line_no, "more than " + std::to_string(limits.max_rows) + " rows of data, at most " +
                                std::to_string(limits.max_rows) + " are allowed");
        read_row(r, line_no, text, table, row_major, future_major);
    }
    if (in.bad()) r.fail("read error");
    if (!have_header) r.fail("the file is empty: expected a header line \"year,period,<series>,...\" and rows");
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

Calendar resolve_calendar(const CsvTable& table, std::optional<long> periodicity, std::optional<Date> start,
                          const std::string& path) {
    const Reader r(path);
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
                   ".." + std::to_string(kMaxYear) + " (give --start YEAR:PERIOD)");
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
            r.fail(table.lines[t], format_date(found, cal.periodicity) + " does not follow " +
                                       format_date(previous, cal.periodicity) + " at periodicity " +
                                       std::to_string(cal.periodicity) +
                                       ": rows must be consecutive observations without gaps (or give "
                                       "--periodicity and --start to number them yourself)");
        }
        previous = found;
    }
    return cal;
}

}  // namespace qbx::host
