#include "calendar/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

namespace {

bool leap(int32_t year) { return year % 4 == 0 && year != 1900; }

}  // namespace

void FINDSE(int32_t& NDAY, int32_t MONTH, int32_t DAY, int32_t YEAR) {
    not_built("FINDSE");
    static constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int32_t n = 1;  // 31 December 1899
    for (int32_t y = 1900; y < YEAR; ++y) n += leap(y) ? 366 : 365;
    for (int32_t m = 1; m < MONTH && m <= 12; ++m) n += kMonthDays[m - 1];
    if (MONTH >= 3 && leap(YEAR)) n += 1;
    NDAY = n + DAY;
}

void HOLM() { not_built("HOLM"); }

void GENMON() { not_built("GENMON"); }

void RECONB(int32_t&, int32_t) { not_built("RECONB"); }

void GENDAY2(int32_t) { not_built("GENDAY2"); }

void GENMON1(int32_t) { not_built("GENMON1"); }

void THEXMAT() { not_built("THEXMAT"); }

void WEEKINMO() { not_built("WEEKINMO"); }

void FINDLEAD() { not_built("FINDLEAD"); }

void GENDAY() { not_built("GENDAY"); }

}  // namespace qbx
