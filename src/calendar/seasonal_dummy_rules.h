// The rules of the seasonal dummies of daily, business-day, weekly and intraday data that do
// not depend on a fit: the name of each dummy, and the week-of-year window of "PARTWEEK". The
// dummies are built, and their interactions chosen, by THEXMAT (search/seasonal_dummy_search.h).
#pragma once

#include <cstdint>
#include <string>

namespace qbx {

// The name of the dummy of POSITION (1..) in season block BLOCK (1 or 2) of LENGTH periods:
// "FIXED_EFF_N" + block digit + position "(I2.2)" + length "(I2.2)", 99 for 100 or more.
std::string seasonal_dummy_name(int32_t BLOCK, int32_t POSITION, int32_t LENGTH);

// The week-of-year window of PARTWEEK for a start on MONTH / DAY: first and last position.
void week_window(int32_t MONTH, int32_t DAY, int32_t& FIRST, int32_t& LAST);

}  // namespace qbx
