// Family aggregates: the forecasts that earlier calls kept for the members of a family
// ("000123.PRO" for member 123, in the layout of the forecast table) added up period by
// period into the family's aggregate forecast file "<family>.AGG". The families are the
// records of "FAMILY.KVP": a group count in column 1, the six-character family name in
// columns 3-8, and per group g its first and last member number in columns 14g-4 to 14g+1
// and 14g+3 to 14g+8 (at most five groups within the 80 columns read).
#pragma once

#include <cstdint>

namespace qbx {

// A family whose total cannot be formed: a member file is missing, or holds fewer than three
// forecast records after its header, or a forecast that does not read as a number.
constexpr int32_t ERR_FAMILY_MEMBER = 2447;
// A record of "FAMILY.KVP" that names no family soundly: a count that is not a digit, a count
// of 6 to 9 (groups beyond the 80 columns read), a member number that is blank or not a
// whole number of at least 0, or a group whose first member comes after its last.
constexpr int32_t ERR_FAMILY_RECORD = 2448;

// Writes "<family>.AGG" for every family of "FAMILY.KVP": record 1 is columns 1-19 of the
// first member's header and "AGGREGATE FORECAST FOR: " with the family name; records 2-4
// hold, for forecast periods 1-3, columns 1-9 and 181-190 of the last member's period record
// with the family total in columns 10-34 (as the forecast file writes a value: forecast_field).
// "<family>.CUM", its running copy, is deleted again; the file named by columns 3-12 is
// opened and left as it is. NF := 3.
// A family that cannot be summed whole is skipped before any of its files is touched, the
// run log names the record or member, and the other families are still summed; IER is then
// the first such code when the routine returns (2300 when a file could not be opened).
// Nothing happens without "FAMILY.KVP"; blank records are passed over.
void FAMILY();

}  // namespace qbx
