// The indicator inputs of fixed-day effects (see fixed_day_indicators.h).
#include "calendar/fixed_day_indicators.h"

#include <algorithm>

#include "calendar/calendar_inputs.h"
#include "foundation/dates.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/runstate.h"
#include "records/units.h"
#include "records/revision.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

void log_line(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

// Rows 1..NOB + NF + ISNU of input K: the indicator of its day of the month. The retained
// rows are marked too: the input's retained block and the forecasts' extra rows read them,
// as for the other calendar inputs. An input whose name carries no day number gets no
// marked row, and the run log says so.
void fill_indicator(int32_t K, int32_t day1) {
    const DatsetRecord& d = DATSET;
    const int32_t last = std::min(d.NOB + d.NF + std::max(d.ISNU, 0), MAXROW);
    for (int32_t t = 1; t <= last; ++t) DATVAL.X(t, K) = 0.0;
    int32_t nn = 0;
    if (read_internal(d.SERNAM(K).sub(10, 11), "(I2)", {nn}) != IO_OK) {
        log_line(" FIXED_DAY INPUT WITHOUT A DAY NUMBER, LEFT AT 0: ");
        uwrite(UNITS.LOGU, "(200A)", {d.SERNAM(K)});
        return;
    }
    int32_t mo = 0, dd = 0, yr = 0;
    DAYTODAT(day1, mo, dd, yr);
    // Walk the calendar from the first row on: no conversion per row.
    int32_t length = month_days(mo, yr);
    for (int32_t t = 1; t <= last; ++t) {
        if (dd == nn) DATVAL.X(t, K) = 1.0;
        if (++dd > length) {
            dd = 1;
            if (++mo > 12) {
                mo = 1;
                ++yr;
            }
            length = month_days(mo, yr);
        }
    }
}

}  // namespace

bool fixed_day_first_day(int32_t& DAY) {
    const DatsetRecord& d = DATSET;
    if (d.IPERD != 7 || d.NSERIE < 1) return false;
    NameDate date;
    if (!read_name_date(d.SERNAM(d.NSERIE).str(), date)) return false;
    int32_t d0 = 0;
    FINDSE(d0, date.month, date.day, date.year);
    if (d0 < 0) return false;
    DAY = d0 + NDROPD + (std::max(CHOWRES.IBREAK, 1) - 1);
    return true;
}

void GENDAY1(int32_t K) {
    Trace trace("GENDAY1");
    int32_t day1 = 0;
    if (!fixed_day_first_day(day1)) return;
    const DatsetRecord& d = DATSET;
    for (int32_t k = 1; k <= d.NSERIE; ++k)
        for (int32_t t = 1; t <= d.NOB; ++t) DATVAL.X(t, k) = DATVAL.XRAW((k - 1) * d.NOB + t);
    fill_indicator(K, day1);
}

void GENDAY2(int32_t K) {
    Trace trace("GENDAY2");
    int32_t day1 = 0;
    if (!fixed_day_first_day(day1)) return;
    fill_indicator(K, day1);
}

}  // namespace qbx
