// The rules of the seasonal dummies (see seasonal_dummy_rules.h).
#include "calendar/seasonal_dummy_rules.h"

#include <array>
#include <cstdio>

namespace qbx {

std::string seasonal_dummy_name(int32_t BLOCK, int32_t POSITION, int32_t LENGTH) {
    char buf[64];
    // A length of 100 or more is written as 99, so the length always takes two digits.
    const int32_t len = LENGTH >= 100 ? 99 : LENGTH;
    // A position of 100 or more drops the block digit and takes three digits mod 1000: position
    // 123 of length 7 gives "FIXED_EFF_N12307".
    if (POSITION >= 100)
        std::snprintf(buf, sizeof buf, "FIXED_EFF_N%03d%02d", POSITION % 1000, len);
    else
        std::snprintf(buf, sizeof buf, "FIXED_EFF_N%d%02d%02d", BLOCK, POSITION, len);
    return buf;
}

void week_window(int32_t MONTH, int32_t DAY, int32_t& FIRST, int32_t& LAST) {
    static constexpr std::array<int32_t, 12> base = {47, 43, 39, 35, 30, 26, 22, 18, 13, 9, 5, 1};
    const int32_t b = MONTH >= 1 && MONTH <= 12 ? base[static_cast<std::size_t>(MONTH - 1)] : 1;
    // DAY 14 gives 2 + 1 = 3 and DAY 15 gives 2. The window then spans five positions, FIRST
    // through FIRST + 4.
    const int32_t w = DAY / 7 + (DAY % 7 == 0 ? 1 : 0);
    FIRST = w + b - 1;
    LAST = w + b + 3;
}

}  // namespace qbx
