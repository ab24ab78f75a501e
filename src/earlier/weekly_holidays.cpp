// Holiday inputs of weekly data (see weekly_holidays.h).
#include "earlier/weekly_holidays.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "calendar/holiday_calendar.h"
#include "foundation/files.h"
#include "foundation/start_values.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// The user asks for weekly holidays with this file; it has no entry in the switch table.
constexpr std::string_view USEWHOL = "USEWHOL.KVP";

constexpr int32_t MIN_OBSERVATIONS = 105;
constexpr int32_t SITE_CLOSING = 3201;
constexpr int32_t SITE_INSERTED = 3202;
constexpr int32_t SITE_FILES_DONE = 3203;
// The start value of a holiday input's coefficient: the single-precision 0.1.

void log_line(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

// The day number of the Monday that begins the week holding day number DAY.
int32_t monday_of(int32_t day) { return day - (weekday_of(day) + 6) % 7; }

// The row of the week that holds day number DAY, counting the week beginning on day number
// FIRST_MONDAY as row 1; 0 for a day outside rows 1..T.
int32_t week_row(int32_t day, int32_t first_monday, int32_t T) {
    if (day < first_monday) return 0;
    const int64_t row = (static_cast<int64_t>(day) - first_monday) / 7 + 1;
    return row > T ? 0 : static_cast<int32_t>(row);
}

// Columns N .. N + H - 1: holiday j's indicator of the weeks from the one beginning on day
// number FIRST_MONDAY (row 1) on, rows 1..T; every other row 0.0.
void fill_columns(const std::vector<Holiday>& holidays, int32_t n, int32_t first_monday, int32_t T) {
    const int32_t h = static_cast<int32_t>(holidays.size());
    for (int32_t j = 0; j < h; ++j) {
        const int32_t k = n + j;
        for (int32_t t = 1; t <= T; ++t) DATVAL.X(t, k) = 0.0;
        for (const int32_t day : holidays[static_cast<std::size_t>(j)].days) {
            const int32_t row = week_row(day, first_monday, T);
            if (row == 0) continue;
            DATVAL.X(row, k) = 1.0;
            if (IDEBUG == 1) uwrite(UNITS.LOGU, "(A,I6)", {" SET POINTER ", row});
        }
    }
}

// The holidays inserted before the output series, and the work files in the new order.
// Returns false when IER stopped it (nothing added when the retained values did not serve).
bool insert_holidays(const std::vector<Holiday>& holidays, int32_t first_monday) {
    DatsetRecord& d = DATSET;
    const int32_t n = d.NSERIE;
    const int32_t h = static_cast<int32_t>(holidays.size());
    // The retained values are read before anything changes: a file that cannot serve the new
    // order leaves the data set as it was.
    RetainedBlocks retained;
    retained.load(n);
    if (IER != 0) return false;

    history_from_store(n);
    keep_output_history();
    move_output_series(h);
    move_output_model(n, n + h);
    const int32_t T = std::min(d.NOB + d.NF + d.ISNU, MAXROW);
    fill_columns(holidays, n, first_monday, T);
    std::vector<int32_t> added;
    for (int32_t j = 0; j < h; ++j) {
        set_generated_slot(n + j, holidays[static_cast<std::size_t>(j)].name, 3, start_in_output_units(START_AT_100));
        added.push_back(n + j);
    }
    if (IDEBUG == 1)
        uwrite_list(UNITS.LOGU, {IMMODEL.IM_NF(1, d.NSERIE), IMMODEL.IM_NF(2, d.NSERIE), d.NSERIE});

    rebuild_xraw();
    // Every input with future values in the file, the older ones included: readers take the
    // first block of a name, so an older input's own block stays in force.
    std::vector<int32_t> future;
    for (int32_t k = 1; k <= d.NSERIE - 1; ++k)
        if (d.ITYPE(k) != 0) future.push_back(k);
    finish_insertion(retained, added, future, SITE_INSERTED, SITE_FILES_DONE);
    return IER == 0;
}

// The closing step of every road past the calendar: "FAST.DAT" written and read back (unless
// the insertion has just done so), and the seasonal structures that the holidays replace
// switched off.
void closing_step(bool data_file_current) {
    if (!data_file_current) {
        rewrite_data_file(SITE_CLOSING);
        if (IER != 0) return;
    }
    ITRIGGER(SW_NOSEASAR) = 1;
    ITRIGGER(SW_NOFIXED) = 1;
    ITRIGGER(SW_NOMONDUM) = 1;
    RUNCTL.ISPULS = 0;
    RUNCTL.IFIXUP = 0;
}

}  // namespace

void holiday_weeks(const std::vector<int32_t>& DAYS, int32_t START_DAY, int32_t T, std::vector<double>& VALUES) {
    VALUES.assign(static_cast<std::size_t>(std::max(T, 0)), 0.0);
    const int32_t first_monday = monday_of(START_DAY);
    for (const int32_t day : DAYS)
        if (const int32_t row = week_row(day, first_monday, T); row != 0) VALUES[static_cast<std::size_t>(row - 1)] = 1.0;
}

void HOLW() {
    DatsetRecord& d = DATSET;
    const int32_t n = d.NSERIE;
    if (d.NOB < MIN_OBSERVATIONS) return;
    if (!file_exists(USEWHOL)) return;
    const FChar<22>& out = d.SERNAM(n);
    if (!dated_daily_name(out.str())) return;
    if (RUNCTL.IEST == 0 || RUNCTL.ITFID == 0) return;
    if (ITRIGGER(SW_2SEASON) == 1 || ITRIGGER(SW_USEMOD) == 1 || ITRIGGER(SW_NOHOLDUM) == 1) return;

    Trace trace("HOLW");
    if (IMMODEL.IM_ND(n) == 0) {
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = start_in_output_units(10.0);
    }

    // The calendar. A missing or unreadable one ends the step here, as a missing file does.
    int32_t country = 1;
    if (!holiday_country_number(country)) {
        log_line(" COUNTRY.KVP DOES NOT HOLD A COUNTRY NUMBER: NO HOLIDAYS ");
        return;
    }
    const FChar<12> file = holiday_file_name(country);
    if (IDEBUG == 1) uwrite(UNITS.LOGU, "(A,A)", {" READING COUNTRY ", file.sub(4, 5)});
    if (!file_exists(file.trim())) {
        uwrite(UNITS.LOGU, "(200A)", {file, std::string_view("DOES NOT EXIST ")});
        return;
    }
    std::vector<Holiday> holidays;
    if (!read_holiday_calendar(std::string(file.trim()), holidays, {.allow_empty = true, .log_records = false})) return;

    const int32_t h = static_cast<int32_t>(holidays.size());
    if (n + h > MAXSER) {
        log_line(" HOLW: TOO MANY SERIES FOR THE HOLIDAYS: NONE ADDED ");
        return closing_step(false);
    }
    // The first week, decided before anything changes: a name date that is no calendar date,
    // or one before the holidays' years, adds nothing.
    NameDate start;
    if (!read_name_date(out.str(), start)) {
        log_line(" HOLW: THE START DATE IN THE NAME IS NOT A CALENDAR DATE ");
        return closing_step(false);
    }
    if (IDEBUG == 1) uwrite_list(UNITS.LOGU, {start.month, start.day, start.year});
    if (start.year < FIRST_DATED_YEAR) {
        log_line(" HOLW: HOLIDAYS ARE DATED FROM 2000 ON: NONE ADDED ");
        return closing_step(false);
    }
    int32_t start_day = 0;
    FINDSE(start_day, start.month, start.day, start.year);

    // From here on the model counts as a given start model.
    RUNCTL.ITFID = 0;
    if (h == 0) return closing_step(false);
    if (!insert_holidays(holidays, monday_of(start_day))) return;
    closing_step(true);
}

}  // namespace qbx
