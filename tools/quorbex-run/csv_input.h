// Reading one modelling problem from a CSV file and working out its calendar.
//
// The file has a header line "year,period,<name>,<name>,..." and one row per observation:
// two integer calendar columns, then one numeric value per series. The last series is the
// output series, the ones before it are inputs.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qbx::host {

// A fault in the command line or in the data, found before the engine is called. The text
// is complete and ready for the user (it names the file and line where there is one).
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CsvLimits {
    std::size_t max_series;   // series columns
    std::size_t max_rows;     // observations per series
    std::size_t max_name;     // characters of a series name
};

struct CsvTable {
    std::vector<std::string> names;   // series names, output series last
    std::vector<long> years;          // first column, one per row
    std::vector<long> periods;        // second column, one per row
    std::vector<double> values;       // series after series: values[s * rows() + t]
    std::vector<std::size_t> lines;   // line of the file each row came from
    // Rows after the output's last value, with its cell empty: the inputs' future values.
    // future_values[s * future_rows() + i] for input s; has_future[s] says whether input s
    // has them (every future row holds a value of it, or none does).
    std::vector<std::size_t> future_lines;
    std::vector<double> future_values;
    std::vector<bool> has_future;
    std::size_t future_rows() const { return future_lines.size(); }

    std::size_t rows() const { return years.size(); }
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

struct Calendar {
    long periodicity = 1;   // observations per year
    Date first;             // date of the first observation
};

// The calendar the engine is given. Without overrides it comes from the year and period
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

}  // namespace qbx::host
