// Reading one modelling problem from a CSV file and working out its calendar.
//
// The file has a header line and one row per observation. The header chooses the layout:
// "year,period,<name>,..." (second name "period", in any case): two integer calendar
// columns, then one numeric value per series; "<date>,<name>,...": a column of dates
// (2020-01-31, 2020-01, 2020-Q1 or 1960Q1, 2020-W05 or 2020), then the series; "<name>" alone: the
// values of one series, without a calendar. The last series is the output series, the ones
// before it are inputs.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qbx::host {

// A fault in the command line or in the data, found before the engine is called. The text
// is complete and ready for the user (it names the file and line where there is one).
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a user can do about a year the engine cannot date (it dates years 1 to 9999).
inline constexpr const char* kYearWayOn =
    "the engine dates years 1 to 9999: number the rows from a year in that range (a year and a period column, "
    "or --periodicity N and --start YEAR:PERIOD on the values alone); for annual, quarterly or monthly data "
    "the year only labels the rows";

// True for digits alone naming a year past 9999 (leading zeros aside).
inline bool year_past_calendar(std::string_view digits) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const std::size_t first = digits.find_first_not_of('0');
    return first != std::string_view::npos && digits.size() - first > 4;
}

struct CsvLimits {
    std::size_t max_series;   // series columns
    std::size_t max_rows;     // observations per series
    std::size_t max_name;     // characters of a series name
};

enum class Layout {
    year_period,   // integer year and period columns
    dates,         // one column of dates
    values,        // the values of one series alone
};

struct CsvTable {
    Layout layout = Layout::year_period;
    std::size_t header_line = 0;      // line of the file that holds the names
    std::vector<std::string> names;   // series names, output series last
    std::vector<long> years;          // year column, one per row (year/period layout)
    std::vector<long> periods;        // period column, one per row (year/period layout)
    std::vector<std::string> dates;   // date column, one per row (dates layout)
    std::vector<std::string> future_dates;   // date column of the future rows (dates layout)
    std::vector<double> values;       // series after series: values[s * rows() + t]
    std::vector<std::size_t> lines;   // line of the file each row came from
    // Rows after the output's last value, with its cell empty: the inputs' future values.
    // future_values[s * future_rows() + i] for input s; has_future[s] says whether input s
    // has them (every future row holds a value of it, or none does).
    std::vector<std::size_t> future_lines;
    std::vector<double> future_values;
    std::vector<bool> has_future;
    std::size_t future_rows() const { return future_lines.size(); }

    std::size_t rows() const { return lines.size(); }
    std::size_t series() const { return names.size(); }
};

// Reads and checks the whole file. Throws InputError on a file that cannot be read, an empty
// file, a header without series, a name that is empty or too long or that could not be part
// of a file name (one holding '/', '\' or a control character, or made only of dots; dots
// inside a name are fine), a row whose field count differs from the header's, a field that
// is empty or not a number (calendar columns: not an integer), and more series or rows than
// the limits allow.
CsvTable read_csv(const std::string& path, const CsvLimits& limits);

struct Date {
    long year = 1;
    long period = 1;
};

// How a column of dates is written: the form of its first date and, for whole dates
// (2020-01-31), the step between them.
enum class DateForm { none, day, week, month, quarter, year };

struct Calendar {
    long periodicity = 1;   // observations per year
    Date first;             // date of the first observation
    // A calendar read from a column of dates: its form, and for whole dates the day number
    // (days from 1970-01-01) of the first date and the months between dates (0: the dates
    // step by days or weeks); `month_end`: monthly whole dates on the last day of the month.
    DateForm form = DateForm::none;
    long first_day = 0;
    long step_months = 0;
    bool month_end = false;
    // Weekly dates (whole dates a week apart, or ISO weeks): the index of the file's last date
    // (its future rows included) and the day number of that date (of its week's Monday for ISO
    // weeks). Dates after it step seven days by the calendar, ISO week 53 included, where the
    // engine counts 52 weeks a year.
    long last_index = -1;
    long last_day = 0;
    // "__MMDDYY" from the first date of a daily series: the engine dates a daily series by the
    // start of its name.
    std::string daily_prefix;
    // Year/period rows that all lie in one year: the periodicity is their largest period, which
    // a year the file does not complete may not reach.
    bool periodicity_from_one_year = false;
};

// The calendar the engine is given. A column of dates gives it alone (with --periodicity or
// --start the file is refused): the periodicity follows from the step between consecutive
// dates (a day: daily, periodicity 7, numbered from year 1 period 1 as the engine's daily
// road takes it, the first date in the output name; a week: 52; a month: 12; a quarter: 4;
// a year: 1), and a gap, a changing step or form, a week 53 or a daily start outside
// 2001-2030 is refused with its line; future rows must continue the dates. A file of values
// alone needs both overrides. Without overrides the year/period layout comes from its
// columns: the periodicity is the largest period seen, or 1 when every year has a single row
// (which also covers data numbered 1,1 / 2,1 / 3,1 ...), the start is the first row, and
// the rows must follow one another without gaps. An override of either the periodicity or
// the start turns the two columns into plain row labels: they are not checked against the
// calendar. Throws InputError when the result is out of range or the rows have gaps.
Calendar resolve_calendar(const CsvTable& table, std::optional<long> periodicity,
                          std::optional<Date> start, const std::string& path);

// "1961:3", or "1961" at periodicity 1.
std::string format_date(const Date& date, long periodicity);

// The date `steps` observations after `date`.
Date advance_date(const Date& date, long periodicity, long steps);

// The date of observation `index` (0 for the first; beyond the data for forecasts) as the
// user wrote such dates: in the file's own form for a date column, else as format_date.
std::string observation_label(const Calendar& calendar, long index);

// For weekly dates: the label of the first of observations `from` to `to` that lies in ISO
// week 53, or "" when none does (the engine's files number such a week, and the weeks after
// it, as the next week of its 52-week year).
std::string week53_label(const Calendar& calendar, long from, long to);

}  // namespace qbx::host
