// Holiday inputs of daily data dated by the output's name ("__MMDDYY"), from the country's
// holiday calendar "ROSnn.HLD" (nn: the country number of "COUNTRY.KVP", 01 without it).
//
// The calendar file, fixed columns:
//   record 1            columns 28-29: the number of holidays H "(I2)", 1..99
//   holiday records     a name record (columns 28-42 the name, 53-54 the number m of date
//                       records that follow "(I2)", 0..99), then m date records (columns
//                       28-32 a day number "(I5)"); at most 514 holiday records in all
//   index records       the first has "IAAA" in columns 7-10; H records, each with the line
//                       number (the heading is line 1) of a holiday's name record in columns
//                       16-18 "(I3)"; the holidays become inputs in index order
// A file that departs from this layout adds nothing: the violation goes to the run log and
// the data set and the work files stay as they were. The table of holiday records has its own
// storage; the report template is never touched.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "calendar/holiday_calendar.h"

namespace qbx {

// Adds one type-3 input per holiday, 1.0 on the rows that fall on one of its dates, and,
// without "NOMONFRI.KVP", the type-1 inputs "FRIDAY-BEFORE", "MONDAY_AFTER" and "LONGWEEKEND"
// that mark the long weekends a holiday on a Monday, Saturday or Friday makes. Rows 1 to
// NOB + NF + ISNU are filled (at most the data matrix's 10600). The inputs go before the
// output series, which stays last, with the model slot of a generated input (start value
// 0.1); their future rows (NF + ISNU, with those of every other input not of type 0) are
// appended to "DATAYOU.123", their retained rows go into "DATARET.123", and "FAST.DAT" is
// rewritten.
// Only for periodicity 7, more than 365 observations, without "USEMOD.KVP", "NOHOLDUM.KVP"
// and "2SEASON.KVP"; then the model's constant is switched on (10.0) when the output is not
// differenced, even when nothing is added. Adds nothing for an undated name, a start date
// before 2000, estimation off, a start model given with the settings, a missing or
// malformed calendar file, or more series than the data set holds (150). Sets no error code
// of its own; IER as the file helpers set it, and 2409 when "DATARET.123" is shorter than the
// series need (nothing is added then).
void HOLM();

// True when a holiday step of this build makes holiday inputs for the data's periodicity:
// HOLM for daily data (7) and, in the earlier build, HOLW for weekly data (52). On other data
// a holiday's name is an ordinary input of the user's.
bool holidays_made_for_data();

// The call's country calendar "ROSnn.HLD" (the country number of "COUNTRY.KVP", 01 without it)
// as a stored model's inputs consult it: read at the first question and at most once, without
// the record lines of the holiday steps, and as the holiday step of the data's periodicity
// takes it (HOLM refuses a heading of 0 holidays, HOLW takes it as a calendar of none). A
// calendar that departs from its layout writes its one "HOLIDAY FILE REFUSED: ..." line to
// the run log; a missing file, or a "COUNTRY.KVP" without a number, writes nothing and gives
// no holiday.
class CallCalendar {
public:
    // The values the holiday step gives the input named NAME (trailing blanks removed) over
    // rows 1..T: the holiday of that name or, for daily data, the long-weekend input of that
    // name (WEEKEND_INPUT_NAMES, made from every holiday of the calendar); 1.0 on the rows
    // (daily) or weeks (weekly, holiday_weeks of the earlier build) it marks and 0.0
    // elsewhere. Only where holidays_made_for_data(), for an output (the series NSERIE) whose
    // name carries a start date from 2000 on; false, and VALUES as they were, otherwise, and
    // when the calendar is unusable or makes no input of that name. Whatever switches the call
    // has: the input is made as the call that added it made it.
    bool values(std::string_view NAME, int32_t T, std::vector<double>& VALUES);
    // True when the calendar holds a holiday named NAME (trailing blanks removed), whatever the
    // data; false when it is unusable.
    bool holds(std::string_view NAME);

private:
    bool read();
    bool read_ = false, usable_ = false;
    std::vector<Holiday> holidays_;
};

}  // namespace qbx
