// The country holiday calendar "ROSnn.HLD" (its layout: holidays.h) as the holiday generators
// of daily and weekly data read it, and the steps of their insertion that both take alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/fchar.h"

namespace qbx {

// The first year of the calendar's dates: a series that starts before it gets no holidays.
constexpr int32_t FIRST_DATED_YEAR = 2000;

// The long-weekend inputs the daily holiday generator adds after the holidays, in this order.
inline constexpr std::string_view WEEKEND_INPUT_NAMES[] = {"FRIDAY-BEFORE", "MONDAY_AFTER", "LONGWEEKEND"};

// The names by which an input is known as a holiday of a country calendar, or one of its long
// weekends, whatever calendar file a call holds: a name whose first 14 characters
// (blank-padded) are one of HOLIDAY_NAMES or WEEKEND_INPUT_NAMES, or that begins with one of
// HOLIDAY_PREFIXES.
inline constexpr std::string_view HOLIDAY_NAMES[] = {
    "M_CHRISTMAS",  "M_CINCODEMAYO", "M_COLUMBUS",   "M_GOODFRIDAY",  "M_FATHERSDAY",  "M_HALLOWEEN",
    "M_JULY4TH",    "M_LABORDAY",    "M_MARDIGRAS",  "M_MARTINLKING", "M_MEMORIALDAY", "M_MOTHERSDAY",
    "M_PRESIDENTS", "M_STPATRICKS",  "M_STVALENTINES", "M_THANKSGIVI", "M_VETERANSDAY"};
inline constexpr std::string_view HOLIDAY_PREFIXES[] = {"M_NEWYE", "M_EASTE", "G_WOMEN", "G_YOUTH",
                                                        "G_WORKE", "G_FREED", "G_EASTE", "G_NEWYE",
                                                        "G_RECON", "G_HERIT", "M_XMAS",  "G_XMAS"};
bool holiday_input_name(std::string_view name);
// True when NAME's first 14 characters (blank-padded) are one of WEEKEND_INPUT_NAMES.
bool long_weekend_input_name(std::string_view name);

// One holiday of the calendar: its 15-character name and its dates as day numbers.
struct Holiday {
    std::string name;
    std::vector<int32_t> days;
};

// The country number: 1, or the first value of "COUNTRY.KVP" when its switch is on. False
// when that file is there but its first value does not read as an integer.
bool holiday_country_number(int32_t& country);

// "ROS" + the country number "(I2.2)" + ".HLD" (a number beyond two digits gives "**").
FChar<12> holiday_file_name(int32_t country);

// How a generator reads the calendar.
struct CalendarReading {
    bool allow_empty = false;  // a heading of 0 holidays is a calendar (no holiday), not a fault
    bool log_records = true;   // the heading, the record count and each name row to the run log
};

// Reads and checks the whole calendar file NAME into HOLIDAYS, in index order. False, with the
// violation in the run log, when the file departs from the layout in any way.
bool read_holiday_calendar(const std::string& name, std::vector<Holiday>& holidays, CalendarReading how = {});

// The history of series 1..N, rows 1..NOB, from the file-order store into the data matrix.
void history_from_store(int32_t N);

// The output slot after its move to slot TO from slot FROM: no factors and no differencing;
// its power transform goes with it.
void move_output_model(int32_t from, int32_t to);

}  // namespace qbx
