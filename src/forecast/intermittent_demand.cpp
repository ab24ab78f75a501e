#include "forecast/intermittent_demand.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "forecast/forecast_table.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/fault_injection.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/data_preparation.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/forecast_record.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr double DEFAULT_SPARSE_SHARE = 0.25;
// Above this share of zeros a series that is not sparse still gets no constancy or variance
// tests; fixed, whatever share the sparseness test uses.
constexpr double ZERO_SHARE_NO_TESTS = 0.25;
// Bounds for demands near 100 (intervals are counts), carried to the demands' units by
// demand_units.
constexpr double EVENT_ZERO = 1e-6;  // a value of at most this magnitude is no demand
constexpr double SAME = 1e-6;        // sizes or intervals closer than this are equal

constexpr int32_t ERR_SHORT_INTERVAL = 2147;  // quick forecast with a mean interval below 1
constexpr int32_t ERR_NO_COPY = 2148;         // quick forecast without "FAST.SPA"
constexpr int32_t SIGNAL_FORECAST_MADE = 2149;

constexpr int32_t SLOT_FORECAST_FILE = 7;     // WFNAME slot of the forecast file
constexpr int32_t SITE_CATCH_UP = 21;         // MAKD: the file catches up with the data set
constexpr int32_t READ_UNCONVERTED = 18;      // RDA2 call tags
constexpr int32_t READ_AFTER = 91;
constexpr int32_t READ_FEW_EVENTS = 96;
constexpr int32_t READ_QUICK = 97;
constexpr int32_t READ_FOR_TEST = 21;

// The demand events of the output series: interval and average size per period.
FArray<double, MAXNOB> g_interval;
FArray<double, MAXNOB> g_size;

bool log_open() { return UNITS.LOGU != 0 && io_connected(UNITS.LOGU); }

void log_text(std::string_view text) {
    if (log_open()) uwrite(UNITS.LOGU, "(200A)", {text});
}

void log_values(OutList items) {
    if (log_open()) uwrite_list(UNITS.LOGU, items);
}

double output_value(int32_t t) {
    return DATVAL.XRAW(static_cast<long>(DATSET.NSERIE - 1) * DATSET.NOB + t);
}

// The output's units beside demands near 100: its scale (series_scale, the largest value of a
// series mostly of zeros) over 100; 1 for a series of zeros.
double demand_units() {
    const int32_t nob = DATSET.NOB;
    if (nob < 1) return 1.0;
    const double s = series_scale(FVec<const double>(&DATVAL.XRAW(static_cast<long>(DATSET.NSERIE - 1) * nob + 1), nob), nob);
    return s > 0.0 && std::isfinite(s) ? s / 100.0 : 1.0;
}

// True when consecutive values of v(1..n) all lie within SAME (in UNITS) of each other.
bool all_equal(const FArray<double, MAXNOB>& v, int32_t n, double units) {
    for (int32_t i = 2; i <= n; ++i)
        if (std::fabs(v(i) - v(i - 1)) >= SAME * units) return false;
    return true;
}

// "SPARSE.TXT", the debug record of the test: the zero count, the threshold and NOB, then
// NSERIE, the share and 0.
void write_debug_record(int32_t z, int32_t h, double f) {
    int32_t u = 0;
    if (!open_plain_if_possible(u, "SPARSE.TXT")) return;
    uwrite(u, "(200A)", {" IN SPARSE "});
    uwrite_list(u, {z, h, DATSET.NOB});
    uwrite_list(u, {DATSET.NSERIE, f, 0});
    FILECLOSE(u, 0);
}

// Walks the output series and records its demand events; returns their number. A zero run
// opens with its first zero; the non-zero value after it opens an event whose interval counts
// that value and the zeros before it. Demands that follow a demand without a zero between
// them belong to the event their run opened: their volume and their periods are added to it,
// so that the events together carry the whole demand of the periods they span and the size
// per period keeps the series' demand rate (counting them nowhere would forecast a fraction of
// the demand whenever demand comes in runs). The first observation opens no event, nor do the
// demands of the run it starts: the interval before them is unknown. This changes what a
// series with such runs gives: 5, 0, 0, 6, 0, 4, 4, 0, 0, 0, 8 has the events (interval 3,
// size 2), (3, 8/3) and (4, 2), whose sizes vary, so it is modelled on the converted data;
// leaving the second 4 out would give three events of size 2 and the one-size forecast
// 0, 0, 7, 0, 0, 7.
int32_t extract_events() {
    const int32_t nob = DATSET.NOB;
    int32_t b = 0;
    int32_t run = 0;
    bool in_run = false;
    bool in_event = false;  // the previous value was a demand of event b
    const double zero_demand = EVENT_ZERO * demand_units();
    for (int32_t t = 1; t <= nob; ++t) {
        const double y = output_value(t);
        const bool zero = std::fabs(y) <= zero_demand;
        if (zero) {
            run = in_run ? run + 1 : 1;
            in_run = true;
            in_event = false;
        } else if (in_run) {
            ++b;
            g_interval(b) = run + 1;
            g_size(b) = y;  // the event's volume until the walk ends
            run = 0;
            in_run = false;
            in_event = true;
        } else if (in_event) {
            g_interval(b) += 1;
            g_size(b) += y;
        }
    }
    for (int32_t i = 1; i <= b; ++i) g_size(i) /= g_interval(i);
    return b;
}

// The mean interval, rounded: the integer part of mean + 0.5.
int32_t rounded_mean_interval(int32_t b) {
    double mean = 0.0;
    XMEAN(FVec<const double>(&g_interval(1), b), b, mean);
    return INT(mean + 0.5);
}

// Closes a pool unit written with the status st; true when every record reached the file (a
// full disk may refuse the last of them only at the close).
bool close_whole(int32_t u, int st) {
    const int closed = io_close(u, false);
    FILECLOSE(u, 0);
    return st == IO_OK && closed == IO_OK;
}

// Writes the converted "FAST.DAT" and "DATAYOU.123" for b events; false with IER set when a
// file cannot be opened or written.
bool write_converted_files(int32_t b, const FChar<22>& name, int32_t k) {
    // The data file is written whole, as the data import writes it: a write that fails or a
    // call killed meanwhile leaves the file as it was, never a part of the converted series.
    if (const int32_t held = io_unit_of("FAST.DAT"); held != 0) FILECLOSE(held, 0);
    int32_t u = 0;
    if (!open_pooled(u, "FAST.DAT", OpenedAs::Whole)) return false;
    FChar<25> header;
    header.blank();
    const int32_t fields[5] = {b, 2, 1, 1, 1};
    for (int32_t j = 0; j < 5; ++j) write_internal(header.sub(5 * j + 1, 5 * j + 4), "(BN,I4)", {fields[j]});
    int st = uwrite(u, "(200A)", {header});
    if (st == IO_OK) st = uwrite(u, "(200I1)", {1, 0});
    if (st == IO_OK) st = uwrite(u, "(200A)", {"INTERVAL"});
    if (st == IO_OK) st = uwrite(u, "(200A)", {name});
    for (int32_t i = 1; i <= b && st == IO_OK; ++i) st = uwrite_list(u, {g_interval(i)});
    for (int32_t i = 1; i <= b && st == IO_OK; ++i) st = uwrite_list(u, {g_size(i)});
    if (!close_whole(u, st)) {
        IER = ERR_DATA_FILE;
        return false;
    }
    // Stamped while the host's own file is kept aside, so that a later call never takes the
    // converted series for the host's data.
    mark_array_data_file(ENTRY.host_data_file_kept == 1);
    if (!file_exists("FAST.DAT")) {  // its stamp could not be written: the file went with it
        if (IER == 0) IER = ERR_FILE_NOT_WRITTEN;
        return false;
    }
    injected_fault("SPARSE-FILE");  // where a test ends the process as if it were killed

    FILEDEL("DATAYOU.123");
    if (!open_pooled(u, "DATAYOU.123")) return false;
    st = uwrite(u, "(200A)", {"INTERVAL"});
    for (int32_t h = 1; h <= DATSET.NF && st == IO_OK; ++h) st = uwrite_list(u, {k});
    if (!close_whole(u, st)) {
        IER = ERR_DATA_FILE;
        return false;
    }
    return true;
}

// The quick forecast of events of one size: the unconverted data back in the records, the
// forecasts in the output's future rows, the forecast table without limits in
// "QB50PRO.123", and the report's one line.
void quick_forecast(double m, int32_t k) {
    FILEDEL("FAST.DAT");
    if (!file_exists("FAST.SPA")) {
        IER = ERR_NO_COPY;
        return;
    }
    FILECOPY("FAST.SPA", "FAST.DAT");
    if (IER != 0) return;
    RDA2(READ_QUICK);
    if (IER != 0) return;
    DatsetRecord& d = DATSET;
    const int32_t nf = std::clamp(d.NF, 0, MAXNF);
    const int32_t first = d.NOB + FUTVAL.NEXTRA;
    const double demand = static_cast<double>(INT(m * k + 0.5));
    for (int32_t h = 1; h <= nf; ++h) DATVAL.X(first + h, d.NSERIE) = h % k == 0 ? demand : 0.0;

    WFNAME(SLOT_FORECAST_FILE) = "QB50PRO.123";
    int32_t u = 0;
    if (!open_pooled(u, "QB50PRO.123")) return;
    static const FArray<double, MAXNF> no_limits{};
    WRF(2, FVec<const double>(&no_limits(1), MAXNF), FVec<const double>(&no_limits(1), MAXNF), u, nf,
        FUTVAL.NEXTRA, d.SERNAM(d.NSERIE), wrf_site::INTERMITTENT);
    FCTABLE.FINAL = true;  // the table went to the forecast file opened here
    FILECLOSE(u, 0);

    // The report is this one line; a report open on another unit is closed first.
    const int32_t open_report = io_unit_of("DETAILS.HTM");
    if (open_report != 0 && open_report != REPORT_UNIT) KVPCLOSE(open_report, 0);
    KVPOPEN(REPORT_UNIT, "DETAILS.HTM");
    uwrite(REPORT_UNIT, "(200A)", {" SPARSE SELECTED AND ACCOMPLISHED "});
    KVPCLOSE(REPORT_UNIT, 0);
    IER = SIGNAL_FORECAST_MADE;
}

// Puts back the header values of the data set: NOB, NSERIE, IPERD, IYEAR0, IPER0.
void restore_header(const int32_t (&h)[5]) {
    DatsetRecord& d = DATSET;
    d.NOB = h[0];
    d.NSERIE = h[1];
    d.IPERD = h[2];
    d.IYEAR0 = h[3];
    d.IPER0 = h[4];
}

}  // namespace

double sparse_share() {
    double f = DEFAULT_SPARSE_SHARE;
    if (ITRIGGER(SW_SPARSE) != 1 || !file_exists("SPARSE.KVP")) return f;
    int32_t u = 0;
    if (!open_plain_if_possible(u, "SPARSE.KVP")) return f;
    double v = 0.0;
    if (uread_list(u, {v}) == IO_OK && std::isfinite(v)) f = std::clamp(v, 0.0, 1.0);
    FILECLOSE(u, 0);
    return f;
}

void SPARSE() {
    Trace trace("SPARSE");
    if (injected_fault("SPARSE")) return;
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    r.INTERM = 0;
    RDA2(READ_FOR_TEST);
    if (IER != 0) return;
    DROPZERO();
    PROP0(2) = d.IYEAR0;
    PROP0(3) = d.IPER0;
    if (d.NOB < 3) return;

    const int32_t nob = d.NOB;
    int32_t p = 0;
    for (int32_t t = 1; t <= nob; ++t) {
        log_values({t, output_value(t)});
        if (output_value(t) > 0.0) ++p;
    }
    if (p == 0) {
        r.INTERM = -1;
        return;
    }
    // Values at or below 0 count as zeros here.
    const int32_t z = nob - p;
    const double f = sparse_share();
    const int32_t h = INT(f * nob);
    if (IDEBUG == 1) write_debug_record(z, h, f);
    if (z < h) {
        FILEDEL("FAST.SPA");
        if (static_cast<double>(z) / nob > ZERO_SHARE_NO_TESTS) {
            r.IPCON = 0;
            r.IVARCH = 0;
        }
        return;
    }

    const int32_t b = extract_events();
    log_text(" IN SPARSE READY TO ROLL");
    log_values({b, nob});
    double m = 0.0;
    XMEAN(FVec<const double>(&DATVAL.XRAW(static_cast<long>(d.NSERIE - 1) * nob + 1), nob), nob, m);
    const FChar<22> name = d.SERNAM(d.NSERIE);
    d.NOB = b;
    if (b < 2) {
        r.INTERM = 0;
        FILEDEL("FAST.SPA");
        RDA2(READ_FEW_EVENTS);
        return;
    }

    if (!all_equal(g_size, b, demand_units())) {
        if (b == 2) return;
        SIMSET.set_limits(LimitMethod::psi_weights);
        const int32_t k = rounded_mean_interval(b);
        if (!write_converted_files(b, name, k)) return;
        log_text(" IN SPARSE AT MAKE");
        log_values({b, k});
        r.INTERM = all_equal(g_interval, b, 1.0) ? -1 : 1;
        return;
    }

    const int32_t k = rounded_mean_interval(b);
    log_text(" IN SPARSE AT QUICK  ");
    log_values({b, k, m});
    if (d.NF > 0 && k < 1) {
        IER = ERR_SHORT_INTERVAL;
        return;
    }
    quick_forecast(m, k);
}

void PRESPAR(int32_t& OUT) {
    Trace trace("PRESPAR");
    OUT = 0;
    DatsetRecord& d = DATSET;
    // The set-up drops leading zeros in memory only; the file catches up first, so that its
    // copy and every later read hold the data set as the set-up dated it.
    if (d.NZDROP > 0) {
        MAKD(SITE_CATCH_UP);
        if (IER != 0) {
            OUT = 2;
            return;
        }
        d.NZDROP = 0;
    }
    const int32_t header[5] = {d.NOB, d.NSERIE, d.IPERD, d.IYEAR0, d.IPER0};

    if (d.NOB > 5) {
        FILECOPY("FAST.DAT", "FAST.SPA");
        const bool copied = IER == 0;
        if (copied) SPARSE();
        log_text(" IN PRESPAR AFTER SPARSE ");
        log_values({RUNCTL.INTERM});
        if (IER == SIGNAL_FORECAST_MADE) {
            failure_handled(Boundary::Signal);
            OUT = 1;
            log_text(" LVG PRESPAR ");
            return;
        }
        if (IER == 0 && RUNCTL.INTERM == -1) {
            if (file_exists("FAST.SPA")) {
                FILECOPY("FAST.SPA", "FAST.DAT");
                if (IER == 0) FILEDEL("FAST.SPA");
            }
            if (IER == 0) RDA2(READ_UNCONVERTED);
            RUNCTL.INTERM = 0;
            if (IER != 0) OUT = 2;
            return;
        }
        if (IER != 0) {
            // The data file goes back to the unconverted data before the copy goes, so that
            // a conversion stopped half-way never leaves the call without its data; a copy
            // that was never made whole is never put back, and one that cannot be put back
            // stays.
            const int32_t code = IER;
            failure_handled(Boundary::Cleanup);
            bool restored = true;
            if (copied && file_exists("FAST.SPA")) {
                FILECOPY("FAST.SPA", "FAST.DAT");
                restored = IER == 0;
            }
            if (restored) FILEDEL("FAST.SPA");
            IER = code;
            restore_header(header);
            RUNCTL.INTERM = 0;
            OUT = 2;
            return;
        }
        if (RUNCTL.INTERM == 0) {
            FILEDEL("FAST.SPA");
            restore_header(header);
        }
    } else {
        RUNCTL.INTERM = 0;
    }

    RDA2(READ_AFTER);
    if (IER != 0) {
        OUT = 2;
        return;
    }
    if (RUNCTL.INTERM == 1) {
        RUNCTL.IDEFRUN = 0;
        RUNCTL.IVARCH = 0;
        RUNCTL.IVARCH2 = 0;
    }
}

}  // namespace qbx
