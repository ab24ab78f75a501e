// The country holiday calendar and the insertion steps its generators share (see
// holiday_calendar.h).
#include "calendar/holiday_calendar.h"

#include <algorithm>
#include <string_view>

#include "calendar/calendar_inputs.h"
#include "foundation/files.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t MAX_RECORDS = 514;  // holiday records the table holds
constexpr int32_t MAX_DATES = 99;     // dates of one holiday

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

// NAME's first 14 characters, blank-padded.
std::string first14(std::string_view name) {
    std::string s(name.substr(0, std::min<std::size_t>(name.size(), 14)));
    s.resize(14, ' ');
    return s;
}

}  // namespace

bool holiday_input_name(std::string_view name) {
    const std::string n14 = first14(name);
    for (std::string_view f : HOLIDAY_NAMES)
        if (n14 == first14(f)) return true;
    if (long_weekend_input_name(name)) return true;
    for (std::string_view p : HOLIDAY_PREFIXES)
        if (name.substr(0, p.size()) == p) return true;
    return false;
}

bool long_weekend_input_name(std::string_view name) {
    const std::string n14 = first14(name);
    for (std::string_view f : WEEKEND_INPUT_NAMES)
        if (n14 == first14(f)) return true;
    return false;
}

bool holiday_country_number(int32_t& country) {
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

FChar<12> holiday_file_name(int32_t country) {
    FChar<12> file;
    file = "ROS";
    write_internal(file.sub(4, 5), "(I2.2)", {country});
    file.sub(6, 9) = ".HLD";
    return file;
}

bool read_holiday_calendar(const std::string& name, std::vector<Holiday>& holidays, CalendarReading how) {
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
    if (how.log_records) uwrite(UNITS.LOGU, "(A,I4)", {rec, h});
    if (h < (how.allow_empty ? 0 : 1)) return refuse("NO HOLIDAYS");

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
    // A calendar of no holiday needs no index: its heading alone is whole.
    if (!marker && !(h == 0 && table.empty())) return refuse("NO INDEX MARKER IAAA");
    const int32_t q = static_cast<int32_t>(table.size());
    if (how.log_records) uwrite(UNITS.LOGU, "(I5,1X,A)", {q, std::string_view(rec).substr(0, 18)});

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
        if (how.log_records) uwrite(UNITS.LOGU, "(200A)", {name_row});
        holidays.push_back(std::move(hol));
    }
    FILECLOSE(iu, 0);
    return true;
}

void history_from_store(int32_t N) {
    const int32_t nob = DATSET.NOB;
    for (int32_t k = 1; k <= N; ++k)
        for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, k) = DATVAL.XRAW(static_cast<int64_t>(k - 1) * nob + t);
}

void move_output_model(int32_t from, int32_t to) {
    const double power = IMMODEL.IM_PWR(from, 1), offset = IMMODEL.IM_PWR(from, 2);
    clear_model_slot(to);
    IMMODEL.IM_PWR(to, 1) = power;
    IMMODEL.IM_PWR(to, 2) = offset;
}

}  // namespace qbx
