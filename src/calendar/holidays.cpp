// Holiday inputs from the country calendar (see holidays.h).
#include "calendar/holidays.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "calendar/holiday_calendar.h"
#include "foundation/earlier_hooks.h"
#include "foundation/files.h"
#include "foundation/start_values.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t WEEKEND_INPUTS = static_cast<int32_t>(std::size(WEEKEND_INPUT_NAMES));
constexpr int32_t SITE_REFUSED = 3101;
constexpr int32_t SITE_INSERTED = 3102;
constexpr int32_t SITE_FILES_DONE = 3103;
// The start value of a holiday input's coefficient: the single-precision 0.1.

constexpr int32_t MONDAY = 1, FRIDAY = 5, SATURDAY = 6;

void log_line(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

// The rows the holidays mark for a span starting on day number START_DAY, within rows 1..T:
// MARK(j, first, last) for input j (0 .. H - 1 the holidays in index order, H FRIDAY-BEFORE,
// H + 1 MONDAY_AFTER, H + 2 LONGWEEKEND, the last three only when WEEKEND) over rows
// first..last. A row is marked, never counted: inputs hold 1.0 or 0.0.
template <class Mark>
void mark_holidays(const std::vector<Holiday>& holidays, bool weekend, int32_t start_day, int32_t T, Mark mark) {
    const int32_t h = static_cast<int32_t>(holidays.size());
    const int32_t friday_before = h, monday_after = h + 1, long_weekend = h + 2;
    const auto within = [&](int32_t j, int32_t first, int32_t last) {
        first = std::max(first, 1);
        last = std::min(last, T);
        if (first <= last) mark(j, first, last);
    };
    for (int32_t j = 0; j < h; ++j) {
        for (const int32_t day : holidays[static_cast<std::size_t>(j)].days) {
            const int64_t row = static_cast<int64_t>(day) - start_day + 1;
            if (row < 1 || row > T) continue;
            const int32_t t = static_cast<int32_t>(row);
            within(j, t, t);
            if (!weekend) continue;
            switch (weekday_of(day)) {
                case MONDAY:
                    if (t > 3) {
                        within(friday_before, t - 3, t - 3);
                        within(long_weekend, t - 3, t);
                    }
                    break;
                case SATURDAY:
                    if (t > 3) {
                        within(friday_before, t - 1, t - 1);
                        within(long_weekend, t - 1, t + 2);
                    }
                    if (t <= T - 2) {
                        within(monday_after, t + 2, t + 2);
                        within(long_weekend, t - 1, t + 2);
                    }
                    break;
                case FRIDAY:
                    if (t <= T - 3) {
                        within(monday_after, t + 3, t + 3);
                        within(long_weekend, t, t + 3);
                    }
                    break;
                default:
                    break;
            }
        }
    }
}

// The holiday columns N.., and the three weekend inputs after the H holiday inputs when
// WEEKEND, for rows 1..T of a span starting on day number START_DAY. Columns N.. are cleared
// first.
void fill_columns(const std::vector<Holiday>& holidays, int32_t n, int32_t count, bool weekend, int32_t start_day,
                  int32_t T) {
    for (int32_t k = n; k < n + count; ++k)
        for (int32_t t = 1; t <= T; ++t) DATVAL.X(t, k) = 0.0;
    mark_holidays(holidays, weekend, start_day, T, [n](int32_t j, int32_t first, int32_t last) {
        for (int32_t t = first; t <= last; ++t) DATVAL.X(t, n + j) = 1.0;
    });
}

// The index of the holiday named NAME (trailing blanks removed) in HOLIDAYS, or -1.
int32_t holiday_index(const std::vector<Holiday>& holidays, std::string_view NAME) {
    for (std::size_t j = 0; j < holidays.size(); ++j) {
        const std::string& name = holidays[j].name;
        if (std::string_view(name).substr(0, name.find_last_not_of(' ') + 1) == NAME) return static_cast<int32_t>(j);
    }
    return -1;
}

// Everything after the first three entry tests; under the trace name.
void add_holidays() {
    Trace trace("HOLM");
    DatsetRecord& d = DATSET;
    const int32_t n = d.NSERIE;
    if (IMMODEL.IM_ND(n) == 0) {
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = start_in_output_units(10.0);
    }
    const auto leave = []() { uwrite(UNITS.LOGU, "(A,I5)", {" LVNG HOLM ", DATSET.NSERIE}); };
    const FChar<22>& out = d.SERNAM(n);
    if (!dated_daily_name(out.str()) || RUNCTL.IEST != 1 || RUNCTL.ITFID != 1) return leave();

    int32_t country = 1;
    if (!holiday_country_number(country)) {
        log_line(" COUNTRY.KVP DOES NOT HOLD A COUNTRY NUMBER: NO HOLIDAYS ");
        return leave();
    }
    const FChar<12> file = holiday_file_name(country);
    uwrite(UNITS.LOGU, "(I5,1X,A,A,A)", {country, file, " READING COUNTRY ", file.sub(4, 5)});
    if (!file_exists(file.trim())) {
        uwrite(UNITS.LOGU, "(A,A)", {" COUNTRY HOLIDAYS FILE NOT FOUND ", file.sub(1, 9)});
        return;
    }
    std::vector<Holiday> holidays;
    if (!read_holiday_calendar(std::string(file.trim()), holidays)) return leave();

    // The start date decides the rows; it is read before anything changes.
    NameDate start;
    if (!read_name_date(out.str(), start)) {
        log_line(" HOLM: THE START DATE IN THE NAME IS NOT A CALENDAR DATE ");
        return leave();
    }
    uwrite(UNITS.LOGU, "(3I5)", {start.month, start.day, start.year});
    if (start.year < FIRST_DATED_YEAR) {
        log_line(" HOLM: HOLIDAYS ARE DATED FROM 2000 ON: NONE ADDED ");
        return leave();
    }

    const bool weekend = ITRIGGER(SW_NOMONFRI) != 1;
    const int32_t h = static_cast<int32_t>(holidays.size());
    const int32_t count = h + (weekend ? WEEKEND_INPUTS : 0);
    if (n + count > MAXSER) {
        rewrite_data_file(SITE_REFUSED);
        return leave();
    }

    // The retained values are read before anything changes: a file that cannot serve the new
    // order leaves the data set as it was.
    RetainedBlocks retained;
    retained.load(n);
    if (IER != 0) return;

    // The history of every series from the file-order store, then the insertion.
    history_from_store(n);
    keep_output_history();
    move_output_series(count);
    move_output_model(n, n + count);

    int32_t start_day = 0;
    FINDSE(start_day, start.month, start.day, start.year);
    const int32_t T = std::min(d.NOB + d.NF + d.ISNU, MAXROW);
    fill_columns(holidays, n, count, weekend, start_day, T);

    std::vector<int32_t> added;
    for (int32_t j = 0; j < h; ++j) {
        set_generated_slot(n + j, holidays[static_cast<std::size_t>(j)].name, 3, start_in_output_units(START_AT_100));
        added.push_back(n + j);
    }
    if (weekend) {
        for (int32_t j = 0; j < WEEKEND_INPUTS; ++j) {
            set_generated_slot(n + h + j, WEEKEND_INPUT_NAMES[j], 1, start_in_output_units(START_AT_100));
            added.push_back(n + h + j);
        }
    }

    rebuild_xraw();
    // Every input with future values in the file, the older ones included: readers take the
    // first block of a name, so an older input's own block stays in force.
    std::vector<int32_t> future;
    for (int32_t k = 1; k <= d.NSERIE - 1; ++k)
        if (d.ITYPE(k) != 0) future.push_back(k);
    finish_insertion(retained, added, future, SITE_INSERTED, SITE_FILES_DONE);
    if (IER != 0) return;
    leave();
}

}  // namespace

bool holidays_made_for_data() {
    const int32_t p = DATSET.IPERD;
    return p == 7 || (p == 52 && kEarlierHooks.holiday_weeks != nullptr);
}

bool CallCalendar::read() {
    if (read_) return usable_;
    read_ = true;
    int32_t country = 1;
    if (!holiday_country_number(country)) return false;
    const FChar<12> file = holiday_file_name(country);
    if (!file_exists(file.trim())) return false;
    // As the holiday step of the data's periodicity reads it: HOLM refuses a heading of no
    // holiday (and makes no input then, long weekends included), HOLW takes it.
    const bool weekly = DATSET.IPERD == 52;
    usable_ = read_holiday_calendar(std::string(file.trim()), holidays_, {.allow_empty = weekly, .log_records = false});
    return usable_;
}

bool CallCalendar::holds(std::string_view NAME) { return read() && holiday_index(holidays_, NAME) >= 0; }

bool CallCalendar::values(std::string_view NAME, int32_t T, std::vector<double>& VALUES) {
    const DatsetRecord& d = DATSET;
    NameDate start;
    if (!holidays_made_for_data() || !read_name_date(d.SERNAM(d.NSERIE).str(), start) || start.year < FIRST_DATED_YEAR)
        return false;
    if (!read()) return false;
    int32_t start_day = 0;
    FINDSE(start_day, start.month, start.day, start.year);
    const int32_t h = static_cast<int32_t>(holidays_.size());
    int32_t input = holiday_index(holidays_, NAME);
    if (d.IPERD == 52) {
        // The weeks of a holiday of the calendar; weekly data get no long weekend.
        if (input < 0) return false;
        kEarlierHooks.holiday_weeks(holidays_[static_cast<std::size_t>(input)].days, start_day, T, VALUES);
        return true;
    }
    // A holiday of the calendar by its name, else one of its long weekends.
    for (int32_t j = 0; j < WEEKEND_INPUTS && input < 0; ++j)
        if (WEEKEND_INPUT_NAMES[j] == NAME) input = h + j;
    if (input < 0) return false;
    VALUES.assign(static_cast<std::size_t>(std::max(T, 0)), 0.0);
    mark_holidays(holidays_, input >= h, start_day, T, [&](int32_t j, int32_t first, int32_t last) {
        if (j == input) std::fill(VALUES.begin() + first - 1, VALUES.begin() + last, 1.0);
    });
    return true;
}

void HOLM() {
    const DatsetRecord& d = DATSET;
    uwrite_list(UNITS.LOGU, {ITRIGGER(SW_USEMOD), ITRIGGER(SW_NOHOLDUM), ITRIGGER(SW_2SEASON)});
    if (ITRIGGER(SW_USEMOD) == 1 || ITRIGGER(SW_NOHOLDUM) == 1 || ITRIGGER(SW_2SEASON) == 1) return;
    if (d.NOB <= 365) return;
    uwrite_list(UNITS.LOGU, {d.NOB, d.IPERD, IMMODEL.IM_ND(d.NSERIE)});
    if (d.IPERD != 7) return;
    add_holidays();
}

}  // namespace qbx
