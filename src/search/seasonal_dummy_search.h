// The seasonal dummies of daily, business-day, weekly and intraday data: one or two seasons
// (cycles of a fixed number of periods), one dummy input per position of a season except its
// last, named "FIXED_EFF_N..." and inserted before the output series. On request (switch
// "USEINTER") the strongest members of one dummy group get interactions with the other group;
// on another ("PARTWEEK") the week-of-year dummies outside a five-week window around the
// start date are deleted. The dummies' names and that window are rules of the calendar
// (calendar/seasonal_dummy_rules.h).
#pragma once

#include <cstdint>
#include <vector>

namespace qbx {

// Builds the dummies of the season scheme SEASDUM (adjusted here and left adjusted), inserts
// them with their future and retained values and rewrites "FAST.DAT". Sets IDIFTF 0 and
// switches the constant on when it builds. Leaves the data set unchanged when the scheme
// leaves nothing to build or the series capacity does not allow it (a line in the run log).
// A season of 100 or more periods, whose dummies could not be told apart by name, builds
// nothing and leaves the scheme without a season (NSEAS 0), as the data set is.
void THEXMAT();

// The ratio |ESTIMATE / SE| by which a member of an interaction group is judged: 0 when the
// standard error is below 1e-6 in magnitude, zero or not a number (no covariance step was
// made), so that such a member is never kept.
double member_ratio(double ESTIMATE, double SE);

// The members of an interaction group that are kept, by their t ratios T (member order):
// walking from the largest ratio down, a member is kept while the integer part of its ratio
// is at least 1, until CAP are kept. Returned in member order (1-based member numbers).
std::vector<int32_t> kept_members(const std::vector<double>& T, int32_t CAP);

}  // namespace qbx
