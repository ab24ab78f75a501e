#include "input/data_preparation.h"

#include <cmath>

#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/farray.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t kInterpSwitch = 45;  // "INTERP.KVP"
constexpr int32_t kNoDropSwitch = 123;  // "NODROP.KVP"
constexpr int32_t kDroppedFlag = 155;   // leading zeros dropped (internal flag)
constexpr std::string_view kDataFile = "FAST.DAT";

bool daily(int32_t iperd) { return iperd == 7 || iperd == 5; }

// True when the records hold a data set whose counts fit them.
bool data_set_in_range() {
    const DatsetRecord& d = DATSET;
    return d.NOB >= 1 && d.NOB <= MAXNOB && d.NSERIE >= 1 && d.NSERIE <= MAXSER;
}

// Position in XRAW just before the output series' first value.
long output_base() { return static_cast<long>(DATSET.NSERIE - 1) * DATSET.NOB; }

// Writes "FAST.DAT" in the data-file layout from the data set in the records, with the first
// d observations of every series left out and the start (iyear0, iper0): the header
// "(5I10)", the type digits, the names (the output series' at most 14 characters) and the
// values from XRAW, one free-format record each. IER as MAKD sets it on a failure.
void write_data_file_without(int32_t d, int32_t iyear0, int32_t iper0) {
    DatsetRecord& s = DATSET;
    const int32_t nob = s.NOB - d;
    // A header that could not be read back is never written (the first year can grow).
    if (iyear0 > 999999999) {
        IER = 2407;
        return;
    }
    FILEDEL(kDataFile);
    int32_t iu = 0;
    FIOGTU(iu);
    if (iu < 1) {
        IER = 2239;
        return;
    }
    SESAME(iu, kDataFile);
    if (IER != 0) {
        FILECLOSE(iu, 0);
        return;
    }
    if (s.NSERIE == 1) s.ITYPE(1) = 0;
    int st = uwrite(iu, "(5I10)", {nob, s.NSERIE, s.IPERD, iyear0, iper0});
    if (st == IO_OK) st = uwrite(iu, "(200I1)", {OutItem::ints(&s.ITYPE(1), s.NSERIE)});
    for (int32_t k = 1; k <= s.NSERIE && st == IO_OK; ++k) {
        int32_t L = lentrm(s.SERNAM(k).str(), 22);
        if (k == s.NSERIE && L > 14) L = 14;
        if (L < 1) L = 1;
        st = uwrite(iu, "(200A)", {s.SERNAM(k).sub(1, L)});
    }
    for (int32_t k = 1; k <= s.NSERIE && st == IO_OK; ++k) {
        const long base = static_cast<long>(k - 1) * s.NOB;
        for (int32_t t = d + 1; t <= s.NOB && st == IO_OK; ++t) st = uwrite_list(iu, {DATVAL.XRAW(base + t)});
    }
    FILECLOSE(iu, 0);
    if (st != IO_OK) IER = 2157;
}

void log_text(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

// One flag per observation: 1 for a good value (magnitude above 1e-6), 0 for one to fill.
FArray<int32_t, MAXROW> good_value;

}  // namespace

void DROPZERO() {
    DatsetRecord& s = DATSET;
    if (!data_set_in_range()) return;
    s.NZDROP = 0;
    if (daily(s.IPERD)) return;
    const long out = output_base();
    int32_t t = 1;
    while (t <= s.NOB && std::fabs(DATVAL.XRAW(out + t)) <= 1e-10) ++t;
    if (t == 1 || t > s.NOB) return;
    const int32_t d = t - 1;
    const int32_t nob = s.NOB - d;
    int32_t year = 0, period = 0;
    OBSDATEA(t, year, period, s.IPERD, s.IYEAR0, s.IPER0);
    s.IYEAR0 = year;
    s.IPER0 = period;
    // Closing up XRAW moves every value to a lower position, so ascending order is safe.
    for (int32_t k = 1; k <= s.NSERIE; ++k) {
        const long from = static_cast<long>(k - 1) * s.NOB + d;
        const long to = static_cast<long>(k - 1) * nob;
        for (int32_t i = 1; i <= nob; ++i) {
            DATVAL.XRAW(to + i) = DATVAL.XRAW(from + i);
            DATVAL.X(i, k) = DATVAL.X(d + i, k);
        }
    }
    for (int32_t i = 1; i <= nob; ++i) YW(i) = 0.0;
    s.NOB = nob;
    s.NZDROP = d;
    ITRIGGER(kDroppedFlag) = d;
}

void DROPA(int32_t N) {
    DatsetRecord& s = DATSET;
    if (ITRIGGER(kNoDropSwitch) == 1) return;
    if (s.NSERIE >= 1 && s.NSERIE <= MAXSER && s.SERNAM(s.NSERIE).sub(1, 2) == std::string_view("__")) return;
    Trace trace("DROPA", 6, 6, "(I1)", {N});
    // The parameter files of aggregation and pooling runs: their names are longer than the 12
    // characters FILEXIST looks at, so they are tested whole.
    for (std::string_view name : {"AGGPARAMS.RWF", "POOLPARAMS.RWF"}) {
        LEXIST = plain_file_name(name) && io_exists(name);
        if (LEXIST) return;
    }
    if (!data_set_in_range()) return;

    int32_t t = 0;
    if (N == 0) {
        const long out = output_base();
        t = 1;
        while (t <= s.NOB && DATVAL.XRAW(out + t) == 0.0) ++t;
        if (t > s.NOB) {
            s.NOB = 0;  // nothing but zeros: the set-up ends the call for too few observations
            return;
        }
        if (t < (daily(s.IPERD) ? 6 : 2)) return;
    } else {
        if (N < 1 || N >= s.NOB) return;
        t = N + 1;
    }
    const int32_t d = t - 1;
    int32_t year = 0, period = 0;
    OBSDATEA(t, year, period, s.IPERD, s.IYEAR0, s.IPER0);
    write_data_file_without(d, year, period);
    if (IER != 0) return;
    RDA2(2);  // NOB := NOB - d, the new start, XRAW and X
    if (IER != 0) return;
    PROP0(1) = s.IPERD;
    PROP0(2) = s.IYEAR0;
    PROP0(3) = s.IPER0;
    NDROPD = d;
}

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
