// The check of a daily series dated by its output name ("__MMDDYY..."): the listing of its
// zero-valued days, the optional zeroing of its weekend values, its weekly, monthly,
// quarterly and annual sums, and (with the weekend switch) the zeroing of its weekend retained
// values.
#pragma once

#include <cstdint>

namespace qbx {

// Whether observation J of the output series, counted in the series' own calendar (after the
// leading zeros the import dropped; J beyond NOB for the days after the history), falls on a
// Saturday or a Sunday: day serial IDAY0 + NDROPD + J is 0 or 1 modulo 7. False for a series
// that is not dated by its name (IDAY0 < 0): it has no weekdays.
bool weekend_day(int32_t J);

// Observation j of the output series falls on day serial IDAY0 + NDROPD + j (a Saturday when
// the serial is 0 modulo 7, a Sunday when it is 1). Nothing happens under "NOAUX.KVP".
// Otherwise, in order:
//   - "CHECK31.TXT": a heading, every observation as "i value" (free format), then each
//     observation of magnitude at most 1e-5 as i, month, day, year ("(25I6)");
//   - under "SATSUN.KVP" the output's Saturday and Sunday history values become 0;
//   - "FAST.DAT" is copied to "FAST.444", rewritten from the data set and read back (so X and
//     XRAW agree), and copied to "FAST.555";
//   - when the first period (IPER0) is 1: "WEEKKVP.ASC", "MONTHKVP.ASC", "QUARTKVP.ASC" and
//     "ANNKVP.ASC" hold the sums of the output's history over complete blocks of seven
//     observations, and over calendar months, quarters and years; a first partial month,
//     quarter or year is summed, the one in progress at the last observation is not written.
//     DATEYEAR becomes the year of the first observation;
//   - under "SATSUN.KVP", when "DATARET.123" exists, the output's retained values (its last
//     ISNU values) that fall on a Saturday or a Sunday become 0, as its history's weekends
//     do; "DATARET.555" is a copy of the rewritten file. Without the switch the retained
//     values keep their weekends, as the history does. A file short of the ISNU x NSERIE values the data set
//     expects, or holding a value that is not a number, is kept as it is, with a notice in the
//     run log.
// Sets no error code of its own: the errors are those of rewriting and reading back
// "FAST.DAT" (MAKD, RDA2), and of copying the rewritten "DATARET.123" back in place
// (FILECOPY's). A side file that cannot be written is passed over.
void CHECK31();

}  // namespace qbx
