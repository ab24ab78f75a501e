// Holiday inputs from the country calendar (see holidays.h).
#include "calendar/holidays.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "foundation/files.h"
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

constexpr int32_t SW_2SEASON = 1;
constexpr int32_t SW_COUNTRY = 10;
constexpr int32_t SW_NOMONFRI = 42;
constexpr int32_t SW_USEMOD = 50;
constexpr int32_t SW_NOHOLDUM = 95;

constexpr int32_t CAPACITY = 150;        // series the data set holds
constexpr int32_t MAX_RECORDS = 514;     // holiday records the table holds
constexpr int32_t MAX_DATES = 99;        // dates of one holiday
constexpr int32_t FIRST_DATED_YEAR = 2000;
constexpr int32_t WEEKEND_INPUTS = 3;
constexpr int32_t SITE_REFUSED = 3101;
constexpr int32_t SITE_INSERTED = 3102;
constexpr int32_t SITE_FILES_DONE = 3103;
// The start value of a holiday input's coefficient: the single-precision 0.1.
constexpr double START_VALUE = static_cast<double>(0.1f);

constexpr int32_t MONDAY = 1, FRIDAY = 5, SATURDAY = 6;

void log_line(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

// Record REC padded with blanks (or cut) to WIDTH characters, as a fixed-column read sees it.
std::string padded(const std::string& rec, std::size_t width) {
    std::string s = rec.substr(0, std::min(rec.size(), width));
    s.resize(width, ' ');
    return s;
}

// An integer field of a fixed-column record; false when it does not read as one.
bool int_field(const std::string& rec, std::size_t first_col, std::size_t width, int32_t& v) {
    v = 0;
    return read_internal(std::string_view(rec).substr(first_col - 1, width), width == 2 ? "(I2)" : width == 3 ? "(I3)" : "(I5)",
                         {v}) == IO_OK;
}

// One holiday of the calendar: its 15-character name and its dates as day numbers.
struct Holiday {
    std::string name;
    std::vector<int32_t> days;
};

// The country number: 1, or the first value of "COUNTRY.KVP". False when that file is there
// but its first value does not read as an integer.
bool country_number(int32_t& country) {
    country = 1;
    if (ITRIGGER(SW_COUNTRY) != 1) return true;
    int32_t iu = 0;
    FIOGTU(iu);
    bool ok = false;
    if (iu > 0) {
        KVPOPEN(iu, "COUNTRY.KVP");
        ok = io_connected(iu) && uread_list(iu, {country}) == IO_OK;
        FILECLOSE(iu, 0);
    }
    return ok;
}

// Reads and checks the whole calendar file NAME into HOLIDAYS, in index order. False, with the
// violation in the run log, when the file departs from the layout of holidays.h in any way.
bool read_calendar(const std::string& name, std::vector<Holiday>& holidays) {
    int32_t iu = 0;
    if (!open_plain_if_possible(iu, name)) {
        log_line(" HOLIDAY FILE CANNOT BE OPENED ");
        return false;
    }
    const auto refuse = [iu](std::string_view why) {
        FILECLOSE(iu, 0);
        log_line(std::string(" HOLIDAY FILE REFUSED: ") + std::string(why));
        return false;
    };
    std::string rec;
    if (io_read_record(iu, rec) != IO_OK) return refuse("NO HEADING RECORD");
    rec = padded(rec, 54);
    int32_t h = 0;
    if (!int_field(rec, 28, 2, h)) return refuse("HOLIDAY COUNT IS NOT A NUMBER");
    uwrite(UNITS.LOGU, "(A,I4)", {rec, h});
    if (h < 1) return refuse("NO HOLIDAYS");

    // The holiday rows (columns 28-54 of each record) up to the index marker.
    std::vector<std::string> table;
    bool marker = false;
    while (io_read_record(iu, rec) == IO_OK) {
        rec = padded(rec, 54);
        if (rec.compare(6, 4, "IAAA") == 0) {
            marker = true;
            break;
        }
        if (static_cast<int32_t>(table.size()) == MAX_RECORDS) return refuse("MORE THAN 514 HOLIDAY RECORDS");
        table.push_back(rec.substr(27, 27));
    }
    if (!marker) return refuse("NO INDEX MARKER IAAA");
    const int32_t q = static_cast<int32_t>(table.size());
    uwrite(UNITS.LOGU, "(I5,1X,A)", {q, std::string_view(rec).substr(0, 18)});

    // The index: the table row of each holiday's name row, then its dates.
    holidays.clear();
    for (int32_t j = 1; j <= h; ++j) {
        if (j > 1) {
            if (io_read_record(iu, rec) != IO_OK) return refuse("INDEX SHORTER THAN THE HOLIDAY COUNT");
            rec = padded(rec, 18);
        }
        int32_t line = 0;
        if (!int_field(rec, 16, 3, line)) return refuse("INDEX ENTRY IS NOT A NUMBER");
        const int32_t row = line - 1;  // the heading is line 1, the first holiday row line 2
        if (row < 1 || row > q) return refuse("INDEX ENTRY OUTSIDE THE HOLIDAY RECORDS");
        const std::string& name_row = table[static_cast<std::size_t>(row - 1)];
        int32_t m = 0;
        if (!int_field(name_row, 26, 2, m)) return refuse("DATE COUNT IS NOT A NUMBER");
        if (m < 0 || m > MAX_DATES || row + m > q) return refuse("DATE COUNT OUTSIDE THE HOLIDAY RECORDS");
        Holiday hol;
        hol.name = name_row.substr(0, 15);
        // The name becomes a series name, and series names become parts of file names.
        if (hol.name.find_first_not_of(' ') == std::string::npos || !series_name_safe(hol.name))
            return refuse("HOLIDAY NAME BLANK OR UNSAFE");
        for (int32_t i = 1; i <= m; ++i) {
            int32_t day = 0;
            if (!int_field(table[static_cast<std::size_t>(row + i - 1)], 1, 5, day)) return refuse("DAY NUMBER IS NOT A NUMBER");
            hol.days.push_back(day);
        }
        uwrite(UNITS.LOGU, "(200A)", {name_row});
        holidays.push_back(std::move(hol));
    }
    FILECLOSE(iu, 0);
    return true;
}

// Sets rows FIRST..LAST of column K to 1.0, within rows 1..T.
void mark(int32_t k, int32_t first, int32_t last, int32_t T) {
    for (int32_t t = std::max(first, 1); t <= std::min(last, T); ++t) DATVAL.X(t, k) = 1.0;
}

// The holiday columns, and the long weekends of each marked row when WEEKEND (the three
// weekend inputs follow the H holiday inputs), for rows 1..T of a span starting on day number
// START_DAY. Columns N.. are cleared first.
void fill_columns(const std::vector<Holiday>& holidays, int32_t n, int32_t count, bool weekend, int32_t start_day,
                  int32_t T) {
    for (int32_t k = n; k < n + count; ++k)
        for (int32_t t = 1; t <= T; ++t) DATVAL.X(t, k) = 0.0;
    const int32_t h = static_cast<int32_t>(holidays.size());
    const int32_t friday_before = n + h, monday_after = n + h + 1, long_weekend = n + h + 2;
    for (int32_t j = 0; j < h; ++j) {
        for (const int32_t day : holidays[static_cast<std::size_t>(j)].days) {
            const int64_t row = static_cast<int64_t>(day) - start_day + 1;
            if (row < 1 || row > T) continue;
            const int32_t t = static_cast<int32_t>(row);
            DATVAL.X(t, n + j) = 1.0;
            if (!weekend) continue;
            switch (weekday_of(day)) {
                case MONDAY:
                    if (t > 3) {
                        mark(friday_before, t - 3, t - 3, T);
                        mark(long_weekend, t - 3, t, T);
                    }
                    break;
                case SATURDAY:
                    if (t > 3) {
                        mark(friday_before, t - 1, t - 1, T);
                        mark(long_weekend, t - 1, t + 2, T);
                    }
                    if (t <= T - 2) {
                        mark(monday_after, t + 2, t + 2, T);
                        mark(long_weekend, t - 1, t + 2, T);
                    }
                    break;
                case FRIDAY:
                    if (t <= T - 3) {
                        mark(monday_after, t + 3, t + 3, T);
                        mark(long_weekend, t, t + 3, T);
                    }
                    break;
                default:
                    break;
            }
        }
    }
}

// The output slot after its move to slot TO from slot FROM: no factors and no differencing;
// its power transform goes with it.
void move_output_model(int32_t from, int32_t to) {
    const double power = IMMODEL.IM_PWR(from, 1), offset = IMMODEL.IM_PWR(from, 2);
    clear_model_slot(to);
    IMMODEL.IM_PWR(to, 1) = power;
    IMMODEL.IM_PWR(to, 2) = offset;
}

// Everything after the first three entry tests; under the trace name.
void add_holidays() {
    Trace trace("HOLM");
    DatsetRecord& d = DATSET;
    const int32_t n = d.NSERIE;
    if (IMMODEL.IM_ND(n) == 0) {
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 10.0;
    }
    const auto leave = [&d]() { uwrite(UNITS.LOGU, "(A,I5)", {" LVNG HOLM ", d.NSERIE}); };
    const FChar<22>& out = d.SERNAM(n);
    if (!dated_daily_name(out.str()) || RUNCTL.IEST != 1 || RUNCTL.ITFID != 1) return leave();

    int32_t country = 1;
    if (!country_number(country)) {
        log_line(" COUNTRY.KVP DOES NOT HOLD A COUNTRY NUMBER: NO HOLIDAYS ");
        return leave();
    }
    FChar<12> file;
    file = "ROS";
    write_internal(file.sub(4, 5), "(I2.2)", {country});
    file.sub(6, 9) = ".HLD";
    uwrite(UNITS.LOGU, "(I5,1X,A,A,A)", {country, file, " READING COUNTRY ", file.sub(4, 5)});
    if (!file_exists(file.trim())) {
        uwrite(UNITS.LOGU, "(A,A)", {" COUNTRY HOLIDAYS FILE NOT FOUND ", file.sub(1, 9)});
        return;
    }
    std::vector<Holiday> holidays;
    if (!read_calendar(std::string(file.trim()), holidays)) return leave();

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
    if (n + count > CAPACITY) {
        rewrite_data_file(SITE_REFUSED);
        return leave();
    }

    // The retained values are read before anything changes: a file that cannot serve the new
    // order leaves the data set as it was.
    RetainedBlocks retained;
    retained.load(n);
    if (IER != 0) return;

    // The history of every series from the file-order store, then the insertion.
    for (int32_t k = 1; k <= n; ++k)
        for (int32_t t = 1; t <= d.NOB; ++t)
            DATVAL.X(t, k) = DATVAL.XRAW(static_cast<int64_t>(k - 1) * d.NOB + t);
    keep_output_history();
    move_output_series(count);
    move_output_model(n, n + count);

    int32_t start_day = 0;
    FINDSE(start_day, start.month, start.day, start.year);
    const int32_t T = std::min(d.NOB + d.NF + d.ISNU, MAXROW);
    fill_columns(holidays, n, count, weekend, start_day, T);

    std::vector<int32_t> added;
    for (int32_t j = 0; j < h; ++j) {
        set_generated_slot(n + j, holidays[static_cast<std::size_t>(j)].name, 3, START_VALUE);
        added.push_back(n + j);
    }
    if (weekend) {
        const std::string_view names[WEEKEND_INPUTS] = {"FRIDAY-BEFORE", "MONDAY_AFTER", "LONGWEEKEND"};
        for (int32_t j = 0; j < WEEKEND_INPUTS; ++j) {
            set_generated_slot(n + h + j, names[j], 1, START_VALUE);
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
