#include "input/data_preparation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/dates.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/fault_injection.h"
#include "foundation/files.h"
#include "foundation/notes.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "input/series_deletion.h"
#include "records/datset.h"
#include "records/intervention_kinds.h"
#include "records/rptpage.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/farray.h"
#include "runtime/iounit.h"
#include "runtime/utf8.h"

namespace qbx {

namespace {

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
        IER = ERR_YEAR_TOO_LARGE;
        return;
    }
    // Written whole, as MAKD writes it: a write that fails or a call killed meanwhile leaves
    // the file as it was, never a part of the shorter data set.
    if (const int32_t held = io_unit_of(kDataFile); held != 0) FILECLOSE(held, 0);
    int32_t iu = 0;
    if (!open_pooled(iu, kDataFile, OpenedAs::Whole)) return;
    if (s.NSERIE == 1) s.ITYPE(1) = 0;
    int st = uwrite(iu, "(5I10)", {nob, s.NSERIE, s.IPERD, iyear0, iper0});
    if (st == IO_OK) st = uwrite(iu, "(200I1)", {OutItem::ints(&s.ITYPE(1), s.NSERIE)});
    for (int32_t k = 1; k <= s.NSERIE && st == IO_OK; ++k) {
        int32_t L = lentrm(s.SERNAM(k).str(), 22);
        if (k == s.NSERIE && L > 14) L = static_cast<int32_t>(utf8_cut_length(s.SERNAM(k).str(), 14));
        if (L < 1) L = 1;
        st = uwrite(iu, "(200A)", {s.SERNAM(k).sub(1, L)});
    }
    for (int32_t k = 1; k <= s.NSERIE && st == IO_OK; ++k) {
        const long base = static_cast<long>(k - 1) * s.NOB;
        for (int32_t t = d + 1; t <= s.NOB && st == IO_OK; ++t) st = uwrite_list(iu, {DATVAL.XRAW(base + t)});
    }
    FILECLOSE(iu, 0);
    if (st != IO_OK) IER = ERR_DATA_FILE;
    // Stamped as MAKD stamps it while the host's own file is kept aside: a call killed before
    // it puts the host's file back leaves a file the next call knows as the engine's.
    mark_array_data_file(ENTRY.host_data_file_kept == 1);
    // A stamp that could not be written took the data file with it: the call ends naming it.
    if (IER == 0 && !file_exists(kDataFile)) IER = ERR_FILE_NOT_WRITTEN;
    injected_fault("DROPA-FILE");  // where a test ends the process as if it were killed
}

void log_text(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

// One flag per observation: 1 for a good value (magnitude above 1e-6), 0 for one to fill.
FArray<int32_t, MAXROW> good_value;

// True when the first n values (n >= 2) of series slot k in XRAW do not vary: all equal, or
// of sample variance at most 1e-30 for data near 100 (carried to the series' scale,
// series_scale, so that a series in any units meets the same test). Equal values are tested first: the variance of SUMSQ,
// sum of squares minus n times the squared mean, keeps a rounding remainder far above 1e-30
// for most constant series (five values of 0.1 give 1.7e-18, of 1.1 give 2.2e-16). Values
// too large for the sums (SUMSQ stops with 28) vary, as they are not all equal; that error
// is not kept.
bool constant_series(int32_t k, int32_t n) {
    const long base = static_cast<long>(k - 1) * DATSET.NOB;
    const FVec<const double> y(&DATVAL.XRAW(base + 1), n);
    bool equal = true;
    for (int32_t t = 2; t <= n && equal; ++t) equal = y(t) == y(1);
    if (equal) return true;
    double mean = 0.0, ss = 0.0, var = 1.0;
    const int32_t ier = IER;
    SUMSQ(y, 1, n, n - 1, mean, ss, var);
    if (IER == ERR_SCALE_DATA) {
        IER = ier;
        return false;
    }
    const double units = series_scale(y, n) / 100.0;
    return var <= 1e-30 * units * units;
}

// Rows 56-57 of the note table (a series without variance) printed to the run log.
void note_no_variance() {
    const int32_t unit = RPTPAGE.IREPU;
    RPTPAGE.IREPU = UNITS.LOGU;
    PRTNOTE(56, 2, 1);
    RPTPAGE.IREPU = unit;
}

// Per input as numbered when DETCHK starts: found constant, and removed.
FArray<int32_t, MAXSER> found_constant;
FArray<int32_t, MAXSER> removed;

}  // namespace

void DROPZERO() {
    DatsetRecord& s = DATSET;
    if (!data_set_in_range()) return;
    s.NZDROP = 0;
    if (daily(s.IPERD)) return;
    const long out = output_base();
    int32_t t = 1;
    // Leading zeros: values of at most 1e-10 of the output's largest magnitude (1e-10 for data
    // near 1), so that the same series in any units drops the same observations.
    const double zero = 1e-10 * largest_magnitude(FVec<const double>(&DATVAL.XRAW(out + 1), s.NOB), s.NOB);
    while (t <= s.NOB && std::fabs(DATVAL.XRAW(out + t)) <= zero) ++t;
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
    ITRIGGER(SW_ZEROS_DROPPED) = d;
}

int32_t dropped_from_front(int32_t NOB0) { return std::max(0, NOB0 - std::clamp(DATSET.NOB, 0, MAXNOB)); }

void DROPA(int32_t N) {
    DatsetRecord& s = DATSET;
    if (ITRIGGER(SW_NODROP) == 1) return;
    if (s.NSERIE >= 1 && s.NSERIE <= MAXSER && s.SERNAM(s.NSERIE).sub(1, 2) == std::string_view("__")) return;
    Trace trace("DROPA", 6, 6, "(I1)", {N});
    // The parameter files of aggregation and pooling runs: their names are longer than the 12
    // characters FILEXIST looks at, so they are tested whole.
    for (std::string_view name : {"AGGPARAMS.RWF", "POOLPARAMS.RWF"})
        if (whole_name_exists(name)) return;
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

void DETCHK(int32_t N, FVec<int32_t> FLAGS, int32_t& ANY) {
    Trace trace("DETCHK");
    failure_handled(Boundary::Start);
    ANY = 0;
    DatsetRecord& s = DATSET;
    if (!data_set_in_range()) return;
    for (int32_t k = 1; k <= s.NSERIE && k <= FLAGS.size(); ++k) FLAGS(k) = 0;
    const int32_t n = N < s.NOB ? N : s.NOB;
    auto flag = [&FLAGS](int32_t k, int32_t v) {
        if (k <= FLAGS.size()) FLAGS(k) = v;
    };

    if (s.NSERIE == 1) {
        if (n >= 2 && s.ISNU == 0 && constant_series(1, n)) {
            note_no_variance();
            flag(1, 1);
            ANY = 1;
        }
        failure_handled(Boundary::Success);
        return;
    }

    // Inputs are numbered as on entry; a removal moves every later series down one slot, so
    // input k stands in slot k minus the inputs removed before it.
    const int32_t inputs = s.NSERIE - 1;
    auto slot_of = [](int32_t k) {
        int32_t slot = k;
        for (int32_t j = 1; j < k; ++j) slot -= removed(j);
        return slot;
    };
    for (int32_t k = 1; k <= inputs; ++k) found_constant(k) = removed(k) = 0;
    if (n >= 2 && s.ISNU == 0) {
        for (int32_t k = 1; k <= inputs; ++k) {
            const int32_t slot = slot_of(k);
            const FChar<22> name = s.SERNAM(slot);
            if (name.sub(1, 10) == std::string_view("FIXED_EFF_") || intervention_mark(name)) continue;
            if (!constant_series(slot, n)) continue;
            note_no_variance();
            uwrite(UNITS.LOGU, "(200A)", {" DELETING A SERIES DUE TO INTRINSIC STRUCTURE (VARIANCE=0.0) : ", name});
            const int32_t before = s.NSERIE;
            DEL(slot, s.SERNAM.view(), del_site::NO_VARIANCE);
            found_constant(k) = 1;
            removed(k) = s.NSERIE < before ? 1 : 0;
            flag(k, 1);
            ANY = 1;
        }
    }

    // Inputs whose removal was refused: from the last to the first, so that a removal leaves
    // the slots of the inputs still to be looked at where they are.
    if (ANY == 1) {
        for (int32_t k = inputs; k >= 1; --k) {
            if (found_constant(k) == 0 || removed(k) == 1) continue;
            const int32_t slot = slot_of(k);
            if (s.ITYPE(slot) != 0) {
                flag(k, 0);
                continue;
            }
            const FChar<22> name = s.SERNAM(slot);
            uwrite(UNITS.LOGU, "(200A)", {" DELETING 3 ", name});
            const int32_t before = s.NSERIE;
            DEL(slot, s.SERNAM.view(), del_site::CONSTANT_INPUT);
            if (s.NSERIE == before) {
                IER = ERR_PURGE;
                return;
            }
            removed(k) = 1;
            // The series' file of an earlier identification, by its whole name (the file
            // helpers look at 12 characters only).
            delete_whole_name(series_file_name(name.str(), "ARI"));
        }
    }
    failure_handled(Boundary::Success);
}

void INTERP(HostVec<double> HIST, HostVec<int16_t> DATAPROP, int32_t& FILLED) {
    Trace trace("INTERP");
    FILLED = 0;
    if (ITRIGGER(SW_INTERP) != 1 || DATAPROP.get(1) != 1) return;
    const int32_t nob = DATAPROP.get(5);
    if (nob < 1 || nob > MAXNOB || nob > HIST.capacity()) return;

    DATSET.IPERD = DATAPROP.get(2);
    DATSET.NSERIE = DATAPROP.get(1);
    DATSET.ITYPE(0) = DATSET.NSERIE - 1;
    DATSET.NOB = nob;
    ITRIGGER(SW_INTERP) = 0;

    // A zero is a value below 1e-6 in magnitude, and a rest of the series summing to at most
    // 0.1 holds nothing to fill toward, for data near 100: the series' scale (series_scale)
    // over 100 carries both bounds to its units.
    std::vector<double> values(static_cast<std::size_t>(nob));
    for (int32_t t = 1; t <= nob; ++t) values[static_cast<std::size_t>(t - 1)] = HIST.get(t);
    const double units = units_ratio(series_scale(FVec<const double>(values.data(), nob), nob), 1.0);
    const double zero = 1e-6 * units;

    const int32_t logu = UNITS.LOGU;
    int32_t first_zero = 0, last_zero = 0;
    for (int32_t t = 1; t <= nob; ++t) {
        const double y = HIST.get(t);
        good_value(t) = std::fabs(y) > zero ? 1 : 0;
        if (std::fabs(y) < zero) {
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
        // Without a good value after it the run reaches the end of the series. Before any
        // other run it is drawn down to its last value (the anchor is still the last zero);
        // after one the anchor stays where that run ended, before this run: nothing is filled
        // here, nothing follows, and the last pass below carries the last good value forward.
        if (j <= nob) {
            anchor = j;
        } else if (anchor < i) {
            break;
        }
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
        if (after <= 0.1 * units) break;
        // Go on after the run just handled: each run is filled once.
        skip = anchor - 1;
    }

    const int32_t last = nob < 60 ? nob : 60;
    for (int32_t t = 2; t <= last; ++t)
        if (HIST.get(t) == 0.0) HIST.put(t, HIST.get(t - 1));
}

}  // namespace qbx
