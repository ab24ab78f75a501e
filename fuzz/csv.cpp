// Fuzz target: the host program's CSV reader. The input bytes are the CSV file, read with the
// limits the host program uses; an accepted table then has its calendar worked out from its
// columns, and again with a periodicity and with a start of the user's own.
//
// A bad file must end in InputError (anything else escaping is a fault). An accepted table
// keeps the reader's promises: counts within the limits, names of 1..22 characters without
// control characters, finite values, one value per series and row. A calendar from the
// columns is in range and every row is the observation after the one before it.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "csv_input.h"
#include "quorbex.h"
#include "support/harness.h"

namespace {

using qbx::host::Calendar;
using qbx::host::CsvTable;
using qbx::host::Date;
using qbx::host::InputError;
using qbx::host::Layout;

constexpr qbx::host::CsvLimits kLimits{QBX_MAX_SERIES, QBX_MAX_OBS, QBX_NAME_LEN};
constexpr long kMaxPeriodicity = 32767;

void check_table(const CsvTable& t) {
    FUZZ_CHECK(t.series() >= 1 && t.series() <= kLimits.max_series, "series " + std::to_string(t.series()));
    FUZZ_CHECK(t.rows() >= 1 && t.rows() <= kLimits.max_rows, "rows " + std::to_string(t.rows()));
    FUZZ_CHECK(t.lines.size() == t.rows(), "line numbers not one per row");
    const std::size_t calendar_rows = t.layout == Layout::year_period ? t.rows() : 0;
    FUZZ_CHECK(t.years.size() == calendar_rows && t.periods.size() == calendar_rows,
               "calendar columns of unequal length");
    FUZZ_CHECK(t.dates.size() == (t.layout == Layout::dates ? t.rows() : 0), "date column not one per row");
    FUZZ_CHECK(t.values.size() == t.rows() * t.series(), "values are not one per series and row");
    for (const std::string& n : t.names) {
        FUZZ_CHECK(!n.empty() && n.size() <= kLimits.max_name, "name of " + std::to_string(n.size()) + " characters");
        for (char c : n)
            FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "control character in a name");
    }
    for (double v : t.values) FUZZ_CHECK(std::isfinite(v), "a value that is not finite was accepted");
    for (std::size_t r = 1; r < t.rows(); ++r) FUZZ_CHECK(t.lines[r] > t.lines[r - 1], "rows out of line order");
}

void check_calendar(const Calendar& c) {
    FUZZ_CHECK(c.periodicity >= 1 && c.periodicity <= kMaxPeriodicity,
               "periodicity " + std::to_string(c.periodicity));
    FUZZ_CHECK(c.first.year >= 1 && c.first.year <= 9999, "first year " + std::to_string(c.first.year));
    FUZZ_CHECK(c.first.period >= 1 && c.first.period <= c.periodicity,
               "first period " + std::to_string(c.first.period));
}

template <typename F>
std::optional<Calendar> calendar_or_refusal(F&& resolve) {
    try {
        return resolve();
    } catch (const InputError&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qbx::fuzz::TempDir dir;
    const std::string path = dir.file("data.csv");
    qbx::fuzz::write_file(path, std::string_view(reinterpret_cast<const char*>(data), size));

    CsvTable table;
    try {
        table = qbx::host::read_csv(path, kLimits);
    } catch (const InputError&) {
        return 0;
    }
    check_table(table);

    // A column of dates gives the calendar alone; a column of values alone needs both
    // overrides of the user.
    if (table.layout != Layout::year_period) {
        if (const auto cal = calendar_or_refusal([&] { return qbx::host::resolve_calendar(table, {}, {}, path); })) {
            FUZZ_CHECK(table.layout == Layout::dates, "a column of values got a calendar without overrides");
            check_calendar(*cal);
        }
        if (const auto cal = calendar_or_refusal([&] { return qbx::host::resolve_calendar(table, 12, Date{2000, 1}, path); })) {
            FUZZ_CHECK(table.layout == Layout::values, "a column of dates took the user's calendar");
            check_calendar(*cal);
        }
        return 0;
    }

    // The calendar of the columns: every row follows the one before.
    if (const auto cal = calendar_or_refusal([&] { return qbx::host::resolve_calendar(table, {}, {}, path); })) {
        check_calendar(*cal);
        for (std::size_t r = 0; r < table.rows(); ++r) {
            const Date d = qbx::host::advance_date(cal->first, cal->periodicity, static_cast<long>(r));
            const long period = cal->periodicity == 1 ? 1 : table.periods[r];
            FUZZ_CHECK(d.year == table.years[r] && d.period == period,
                       "row " + std::to_string(r + 1) + " is not the observation after the one before");
        }
        // The dates the host program prints: the last observation and the last forecast.
        qbx::host::format_date(qbx::host::advance_date(cal->first, cal->periodicity,
                                                       static_cast<long>(table.rows()) + QBX_MAX_FORECASTS),
                               cal->periodicity);
    }

    // A calendar of the user's own: the columns are labels, the override is checked alone.
    const long periodicity = table.periods.front();
    if (const auto cal = calendar_or_refusal([&] { return qbx::host::resolve_calendar(table, periodicity, {}, path); })) {
        check_calendar(*cal);
        FUZZ_CHECK(cal->periodicity == periodicity, "the periodicity given is not the one used");
    }
    const Date start{table.years.back(), table.periods.back()};
    if (const auto cal = calendar_or_refusal([&] { return qbx::host::resolve_calendar(table, {}, start, path); })) {
        check_calendar(*cal);
        FUZZ_CHECK(cal->first.year == start.year && cal->first.period == start.period, "the start given is not used");
    }
    return 0;
}
