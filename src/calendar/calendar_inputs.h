// What the calendar generators share: the day numbering of dated daily series, the start date
// that a daily output series carries in its name, the names of generated inputs, and the
// procedure by which a generator inserts new input series before the output series and keeps
// the data set, "FAST.DAT", "DATAYOU.123" and "DATARET.123" consistent with each other.
//
// Start date in the name: a daily output named "__MMDDYY..." starts on month MM, day DD of
// year YY (above 90: 19YY, else 20YY). Day numbers count the days since 30 December 1899
// (1 January 1900 is 2); February has 29 days in the years divisible by 4 except 1900, which
// is the calendar's rule for every year up to 2099. The numbering covers 1900 to 2099, every
// year a two-digit name can give and every day a series of such a start can reach.
// Weekday of day number d: (d - 1) mod 7, 0 Sunday .. 6 Saturday.
//
// An insertion, with N the series count before it and m new inputs:
//   1. keep_output_history           the output's history (rows 1..NOB) into YWORK
//   2. move_output_series(m)         the output to slot N + m (name, type 0, history), the
//                                    new counts; the caller carries the model fields it keeps
//   3. set_generated_slot(k, ...)    for each new slot N .. N + m - 1: name, type, model slot;
//                                    the caller fills the values of column k
//   4. rebuild_xraw                  the file-order values from the columns
//   5. rewrite_data_file(site)       "FAST.DAT" written and read back; the model's name list
//   6. RetainedBlocks                "DATARET.123" in the new series order (read it before
//                                    step 1, so that a bad file changes nothing)
//   7. append_future_values          "DATAYOU.123" kept (records cut to 80 characters) and
//                                    extended by the new inputs' future rows
//   8. rewrite_data_file(site)       again
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/fchar.h"

namespace qbx {

constexpr int32_t FIRST_NUMBERED_YEAR = 1900;
constexpr int32_t LAST_NUMBERED_YEAR = 2099;

// The day number of a date (month 1..12, day of the month, four-digit year 1900..2099). The
// day is not checked against the month's length: day 32 of January gives 1 February, day 0
// the last day of December. A month outside 1..12 or a year outside the numbering gives -1
// (no day number). Traces itself.
void FINDSE(int32_t& NDAY, int32_t MONTH, int32_t DAY, int32_t YEAR);

// Days of a month (1..12) in a year of the day numbering; 0 for a month outside 1..12.
int32_t month_days(int32_t month, int32_t year);
// Weekday of a day number: 0 Sunday, 1 Monday .. 6 Saturday.
int32_t weekday_of(int32_t day_number);

// The four-digit year of a two-digit year in a name: 19YY above 90, else 20YY.
int32_t year_of_two_digits(int32_t yy);

// The start date that a daily output series' name carries.
struct NameDate {
    int32_t month = 0;
    int32_t day = 0;
    int32_t year = 0;  // four digits
};

// True when a series name begins with the two underscores of a dated daily series.
bool dated_daily_name(std::string_view name);

// Reads the start date from name positions 3-4 (month), 5-6 (day) and 7-8 (two-digit year),
// each an integer "(I2.2)". False when the name does not begin "__", a field is not a number,
// or the fields are not a calendar date (month 1..12, day 1..the month's length): such a name
// carries no date, and its series gets no date-based inputs.
bool read_name_date(std::string_view name, NameDate& date);

// The leading characters by which generated and recognised inputs are known everywhere (names
// are 22 characters, blank-padded; the characters after a prefix are the form's fields):
constexpr std::string_view NAME_MONTH_EFFECT = "MONTH_EFF";      // + calendar month "(I2.2)"
constexpr std::string_view NAME_FIXED_MONTH = "FIXED_MON";       // + month code "(I2)", host's
constexpr std::string_view NAME_SEASONAL_DUMMY = "FIXED_EFF_N";  // + block, position, length
constexpr std::string_view NAME_FIXED_DAY = "FIXED_DAY";         // + candidate number
constexpr std::string_view NAME_END_OF_MONTH = "FIXED_EFF_EOM";  // host's end-of-month effect
constexpr std::string_view NAME_HOST_MONTH_EFFECT = "G_MONTHLYEFFECT";  // compared over 15

// True when the 22-character name begins with PREFIX.
bool name_begins(const FChar<22>& name, std::string_view prefix);

// The procedure of insertion (header comment). Keeps the output series' history, rows 1..NOB
// of column NSERIE, in DATVAL.YWORK.
void keep_output_history();

// Moves the output series from slot N = NSERIE to slot N + M: its name, type 0, lead 0 and its
// history from YWORK; NSERIE becomes N + M and ITYPE(0) N + M - 1. The model slot's other
// fields are the caller's (each generator carries its own set; clear_model_slot helps).
// M must be at least 1 and N + M at most 150.
void move_output_series(int32_t M);

// Empties model slot K: no factors, no coefficients, no differencing, lead 0, power 1.0 and
// offset 0.0.
void clear_model_slot(int32_t K);

// A new input in slot K: name NAME, type code TYPE, and the model slot of a generated input:
// one numerator factor with one coefficient at lag 0 and start value START, no denominator,
// no differencing, lead 0, power 1.0 and offset 0.0. Its column's values are the caller's.
void set_generated_slot(int32_t K, std::string_view NAME, int32_t TYPE, double START);

// XRAW rebuilt from rows 1..NOB of every column, series after series.
void rebuild_xraw();

// "FAST.DAT" written from the data set (MAKD) and read back (RDA2), and the model's list of
// series names refreshed from SERNAM. SITE labels the trace. IER as MAKD and RDA2 set it.
void rewrite_data_file(int32_t SITE);

// The retained values "DATARET.123": ISNU records per series, series in data-set order.
// load() reads the blocks of the NSERIES series the file holds before an insertion; rewrite()
// writes the file anew with the old blocks of the inputs (record for record as they were),
// then one block per new input (rows NOB + 1 .. NOB + ISNU of its column, one list-directed
// value a record), then the old output's block.
class RetainedBlocks {
public:
    // False with nothing to do (no "DATARET.123" or ISNU 0). A file with fewer than
    // NSERIES x ISNU records stops with IER 2409 (a line in the run log names the file): the
    // caller leaves the data set as it was.
    bool load(int32_t NSERIES);
    bool loaded() const { return loaded_; }
    // NEW_SLOTS: the new inputs in the order their blocks follow the old inputs'. IER 2300
    // when the file cannot be written, 2157 when a record cannot be.
    void rewrite(const std::vector<int32_t>& NEW_SLOTS) const;

private:
    std::vector<std::string> records_;
    int32_t nseries_ = 0;
    bool loaded_ = false;
};

// "DATAYOU.123" kept and extended: the records of an existing file stay, in order, each cut
// to 80 characters; a missing file is created. Then, for each slot of SLOTS in order, its
// 22-character name record "(200A)" and its values for rows NOB + 1 .. NOB + ROWS, one
// "(1F25.10)" value a record (a row beyond the data matrix's capacity gives 0.0). The copy goes
// through "DATAYOU.TMP", which is deleted. IER as the file helpers set it.
void append_future_values(const std::vector<int32_t>& SLOTS, int32_t ROWS);

// Steps 5 to 8 of an insertion whose new inputs carry NF + ISNU future rows: "FAST.DAT"
// written and read back (SITE_INSERTED); the retained blocks, when loaded, rewritten with those
// of ADDED (the forecast readers then take ISNU extra rows, FUTVAL.NEXTRA); the future-value
// blocks of FUTURE_SLOTS appended; "FAST.DAT" again (SITE_DONE). Stops at the first error.
void finish_insertion(const RetainedBlocks& retained, const std::vector<int32_t>& ADDED,
                      const std::vector<int32_t>& FUTURE_SLOTS, int32_t SITE_INSERTED, int32_t SITE_DONE);

}  // namespace qbx
