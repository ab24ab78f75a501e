#include "input/data_preparation.h"

#include <cmath>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/farray.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t kInterpSwitch = 45;  // "INTERP.KVP"

void log_text(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

// One flag per observation: 1 for a good value (magnitude above 1e-6), 0 for one to fill.
FArray<int32_t, MAXROW> good_value;

}  // namespace

void INTERP(HostVec<double> HIST, HostVec<int16_t> DATAPROP, int32_t& FILLED) {
    Trace trace("INTERP");
    FILLED = 0;
    if (ITRIGGER(kInterpSwitch) != 1 || DATAPROP.get(1) != 1) return;
    const int32_t nob = DATAPROP.get(5);
    if (nob < 1 || nob > MAXNOB || nob > HIST.capacity()) return;

    DATSET.IPERD = DATAPROP.get(2);
    DATSET.NSERIE = DATAPROP.get(1);
    DATSET.ITYPE(0) = DATSET.NSERIE - 1;
    DATSET.NOB = nob;
    ITRIGGER(kInterpSwitch) = 0;

    const int32_t logu = UNITS.LOGU;
    int32_t first_zero = 0, last_zero = 0;
    for (int32_t t = 1; t <= nob; ++t) {
        const double y = HIST.get(t);
        good_value(t) = std::fabs(y) > 1e-6 ? 1 : 0;
        if (std::fabs(y) < 1e-6) {
            if (first_zero == 0) first_zero = t;
            last_zero = t;
        }
        uwrite_list(logu, {t, y, good_value(t)});
    }
    log_text(" FIRST ZERO VALUE AND LAST ZERO VALUE ");
    uwrite_list(logu, {first_zero, last_zero});

    // The scan: positions up to `skip` are passed over; `anchor` is the first good value after
    // the run being filled.
    int32_t skip = 0;
    int32_t anchor = last_zero;
    for (int32_t i = 1; i <= nob; ++i) {
        if (i <= skip) continue;
        uwrite_list(logu, {i, good_value(i)});
        if (good_value(i) == 1) continue;
        int32_t j = i + 1;
        for (; j <= nob; ++j) {
            uwrite_list(logu, {j, good_value(j)});
            if (good_value(j) == 1) break;
        }
        // Without a good value after the run, the run reaches the end of the series and is
        // drawn down to the last zero. (An anchor kept from an earlier run would lie before
        // the run, and the run would stay unfilled.)
        anchor = j <= nob ? j : last_zero;
        const int32_t m = anchor - i;  // values to fill
        if (i > 1 && m >= 1) {
            FILLED = 1;
            const double left = HIST.get(i - 1);
            const double right = HIST.get(anchor);
            const double step = (right - left) / (m + 1);
            log_text(" RANGE OF BAD TO GOOD ");
            uwrite_list(logu, {i, anchor, m});
            uwrite_list(logu, {m + 1, right - left, step, left});
            log_text(" JUST SHORT MUMBER OF PERIODS");
            for (int32_t k = 1; k <= m; ++k) {
                const double v = left + k * step;
                HIST.put(i + k - 1, v);
                uwrite_list(logu, {k, i + k - 1, v});
            }
        }
        // A run at the start has no value before it: it is left for the leading-zero rules.
        double after = 0.0;
        for (int32_t t = anchor + 1; t <= nob; ++t) after += HIST.get(t);
        if (after <= 0.1) break;
        // Go on after the run just handled: each run is filled once.
        skip = anchor - 1;
    }

    const int32_t last = nob < 60 ? nob : 60;
    for (int32_t t = 2; t <= last; ++t)
        if (HIST.get(t) == 0.0) HIST.put(t, HIST.get(t - 1));
}

}  // namespace qbx
