// The rolling-horizon review: the origin files of the first pass and the start of every later
// origin. The origin files are written from "CURRENT.ASC", the data set exactly as the call
// imported it; each origin is a problem of its own: the history up to the origin, the next NF
// observations as its retained values, and (for inputs with future values) the inputs over
// those NF periods as their future values.
#include "run/rolling_review.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/dates.h"
#include "foundation/fault_injection.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/array_file.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/host_inputs.h"
#include "records/hostargs.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "run/entry.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// The units of the origin files: the source and the origin being written.
constexpr int32_t UNIT_SOURCE = 1;
constexpr int32_t UNIT_ORIGIN = 2;
constexpr int32_t UNIT_OPTION = 91;

// Why a review does not run. The texts are the run log's.
enum Reason : int32_t { NO_REASON = 0, RETAINED_GIVEN = 2, TOO_MANY_FORECASTS = 3, KITCHEN_SINK = 6, REGRESSION = 7 };

int32_t objective() { return HOSTARGS.objectives().get(1); }

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

void log_value(int32_t v) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite_list(UNITS.LOGU, {v});
}

void rolling_off() { ITRIGGER(SW_ROLLING) = 0; }

// The review does not run: the call models its problem once, as a call without the rolling
// switch does (no origin counts left for the steps that treat the passes of a review apart).
void no_review() {
    rolling_off();
    ROLLSET.NORIG = 0;
    ROLLSET.NORIG1 = 0;
}

// Reads one list-directed integer from the open unit; false when there is none.
bool read_count(int32_t u, int32_t& v) {
    int32_t x = 0;
    if (uread_list(u, {x}) != IO_OK) return false;
    v = x;
    return true;
}

// Writes "ROLLING.KVP" holding the one value N.
void write_rolling_file(int32_t n) {
    KVPOPEN(UNIT_OPTION, "ROLLING.KVP");
    if (io_connected(UNIT_OPTION)) uwrite_list(UNIT_OPTION, {n});
    KVPCLOSE(UNIT_OPTION, 0);
}

// The retained-value run: the host's whole series, of which the last NF ("SUBTRACT.KVP") are
// held back, as one origin. Without a readable count in "SUBTRACT.KVP" there is no such run
// (and the set-up then ends the call as it does for "RETAINED.KVP" alone).
void retained_value_run() {
    if (!on(SW_RETAINED) || on(SW_ROLLING) || !file_exists("CURRENT.INP")) return;
    int32_t nf = 0;
    if (!read_option("SUBTRACT.KVP", nf) || nf < 0) {
        log_line(" SUBTRACT.KVP MISSING OR UNREADABLE: NO RETAINED-VALUE RUN");
        return;
    }
    DATSET.NF = nf;
    ITRIGGER(SW_NUMBFORE) = 0;
    ITRIGGER(SW_ROLLING) = 1;
    write_rolling_file(1);
}

// The origins asked for and the step between them, from "ROLLING.KVP" (two reads, so two
// records). An empty or unreadable file asks for one origin; a step below 1 is 1, so that
// consecutive origins never coincide.
void read_origin_request() {
    RollsetRecord& r = ROLLSET;
    int32_t norig = 0, step = 1;
    if (file_exists("ROLLING.KVP")) {
        KVPOPEN(UNIT_OPTION, "ROLLING.KVP");
        if (read_count(UNIT_OPTION, norig) && !read_count(UNIT_OPTION, step)) step = 1;
        KVPCLOSE(UNIT_OPTION, 0);
    }
    if (step < 1) {
        log_line(" ROLLING.KVP STEP BELOW 1 TAKEN AS 1");
        step = 1;
    }
    r.ROLLSTEP = step;
    r.NORIG = std::max(norig, 1);
    r.NORIG1 = r.NORIG;
}

Reason reason_not_to_roll() {
    const DatsetRecord& s = DATSET;
    Reason d = NO_REASON;
    if (s.ISNU != 0) d = RETAINED_GIVEN;
    if (s.NF > MAXISNU) d = TOO_MANY_FORECASTS;
    if (objective() == 51 || objective() == 52) d = REGRESSION;
    return d;
}

const char* reason_text(Reason d) {
    switch (d) {
        case RETAINED_GIVEN:
            return " # RETAINED OR # FUTURE VALUES > 0  SUPRESSES ROLLING";
        case TOO_MANY_FORECASTS:
            return " # FORECASTS > MAXIMUM RETAINED  SUPRESSES ROLLING";
        case KITCHEN_SINK:
            return " KITCHEN SINK OPTION  SUPRESSES ROLLING";
        case REGRESSION:
            return "REGRESSION/REGRESSION+AR1 SUPRESSES ROLLING DUE TO NO FORECASTING";
        case NO_REASON:
            break;
    }
    return "";
}

void suppress(Reason d) {
    log_line(" THE REASON IS ");
    log_line(reason_text(d));
    no_review();
    log_value(d);
}

// The forecast count of the origins: "NUMBFORE.KVP" when its switch is on (a count that cannot
// be read, or is negative, leaves NF as it is); otherwise, with "ZANTHORP.KVP", NF is written
// there for the next call.
void origin_forecast_count() {
    DatsetRecord& s = DATSET;
    if (on(SW_NUMBFORE)) {
        int32_t nf = 0;
        if (read_option("NUMBFORE.KVP", nf) && nf >= 0) s.NF = nf;
    } else if (on(SW_ZANTHORP)) {
        KVPOPEN(UNIT_OPTION, "NUMBFORE.KVP");
        if (io_connected(UNIT_OPTION)) uwrite_list(UNIT_OPTION, {s.NF});
        KVPCLOSE(UNIT_OPTION, 0);
        ITRIGGER(SW_NUMBFORE) = 1;
    }
}

// Bounds the origins so that every origin has a history of at least one observation and its
// NF retained values within the data, a window (when there is one) lies wholly in the
// history, and the saved outputs of every origin get names of their own.
void bound_origins(int32_t window) {
    const DatsetRecord& s = DATSET;
    RollsetRecord& r = ROLLSET;
    const int32_t span = s.NOB - s.NF;
    // Rounded up without adding the step first: a step near the integer limit must not overflow.
    const int32_t steps = span > 0 ? span / r.ROLLSTEP + (span % r.ROLLSTEP != 0 ? 1 : 0) : 0;
    if (span - 2 < r.NORIG || steps < r.NORIG) r.NORIG = std::min({r.NORIG, steps, span - 2});
    // With a window, origin i's history is the window's values ending at its own origin
    // NOB - NF - (i - 1) x step, so that the NF observations after it are in the data.
    if (window > 0) {
        const int32_t fit = span >= window ? (span - window) / r.ROLLSTEP + 1 : 0;
        if (r.NORIG > fit) {
            log_line(" FINDWIND.KVP WINDOW LIMITS THE ORIGINS: EACH WINDOW LIES IN THE HISTORY");
            r.NORIG = fit;
        }
    }
    if (r.NORIG > MAXORIG) {
        log_line(" ROLLING ORIGINS LIMITED TO 999");
        r.NORIG = MAXORIG;
    }
}

// The second name of a retained-value run's origin file: the run description's first record
// (22 characters, trimmed) without its last four characters (the extension), plus ".SCA".
// Empty when nothing is left of the name.
std::string retained_run_name() {
    if (!on(SW_RETAINED) || !file_exists("CURRENT.INP")) return std::string();
    FChar<22> name;
    name.blank();
    KVPOPEN(UNIT_SOURCE, "CURRENT.INP");
    const bool read = uread(UNIT_SOURCE, "(200A)", {name}) == IO_OK;
    KVPCLOSE(UNIT_SOURCE, 0);
    const int32_t L = read ? lentrm(name.str(), 22) : 0;
    if (L <= 4) {
        log_line(" CURRENT.INP NAMES NO DATA FILE: THE ORIGIN FILE KEEPS ITS ROLL NAME ONLY");
        return std::string();
    }
    return std::string(name.str().substr(0, static_cast<std::size_t>(L - 4))) + ".SCA";
}

// The data set as "CURRENT.ASC" holds it: the header records, names, types and histories.
// The histories go to RWORK, series after series.
struct Source {
    int32_t objectives[3];
    int32_t props[8];
    int32_t nserie;
    int32_t nob;
};

// USED says whether the histories were put in RWORK (which the caller then clears again).
bool read_source(Source& src, FArray<FChar<22>, MAXSER>& names, FArray<int32_t, MAXSER>& types, bool& used) {
    const DatsetRecord& s = DATSET;
    if (!file_exists("CURRENT.ASC")) return false;
    KVPOPEN(UNIT_SOURCE, "CURRENT.ASC");
    if (!io_connected(UNIT_SOURCE)) return false;
    bool ok = true;
    for (int32_t& v : src.objectives) ok = ok && read_count(UNIT_SOURCE, v);
    for (int32_t& v : src.props) ok = ok && read_count(UNIT_SOURCE, v);
    src.nserie = src.props[0];
    src.nob = src.props[4];
    // The origins are cut from the data set in memory: the file must be that data set.
    ok = ok && src.nserie == s.NSERIE && src.nob == s.NOB && src.nserie >= 1 && src.nserie <= MAXSER &&
         src.nob >= 1 && src.nob <= MAXNOB;
    for (int32_t k = 1; ok && k <= src.nserie; ++k) {
        names(k).blank();
        ok = uread(UNIT_SOURCE, "(200A)", {names(k)}) == IO_OK;
    }
    for (int32_t k = 1; ok && k <= src.nserie; ++k) ok = read_count(UNIT_SOURCE, types(k));
    const int64_t values = static_cast<int64_t>(src.nserie) * src.nob;
    ok = ok && rwork_reserve(values);
    used = ok;
    for (int64_t i = 1; ok && i <= values; ++i) {
        double v = 0.0;
        ok = uread_list(UNIT_SOURCE, {v}) == IO_OK;
        RWORK(i) = v;
    }
    KVPCLOSE(UNIT_SOURCE, 0);
    return ok;
}

// Observation t of series k of the source.
double source_value(const Source& src, int32_t k, int32_t t) {
    return RWORK(static_cast<int64_t>(k - 1) * src.nob + t);
}

// Writes the file of origin I; false when it could not be written whole.
bool write_origin(const std::string& file, int32_t i, int32_t window, int32_t C, const Source& src,
                  const FArray<FChar<22>, MAXSER>& names, const FArray<int32_t, MAXSER>& types) {
    const DatsetRecord& s = DATSET;
    const int32_t n = src.nserie;
    const int32_t nob = src.nob;
    const int32_t nf = s.NF;
    const int32_t H = nob - nf - (i - 1) * ROLLSET.ROLLSTEP;
    const bool useact = on(SW_USEACT);
    KVPOPEN(UNIT_ORIGIN, file);
    if (!io_connected(UNIT_ORIGIN)) return false;
    int st = IO_OK;
    auto put = [&st](int32_t v) {
        if (st == IO_OK) st = uwrite_list(UNIT_ORIGIN, {v});
    };
    auto put_real = [&st](double v) {
        if (st == IO_OK) st = uwrite_list(UNIT_ORIGIN, {v});
    };
    // The first objective code of "CURRENT.ASC" is the preset model in force (0 when none):
    // an origin is modelled with the call's own method code, so that a review of a fixed
    // method reviews that method and not the automatic modelling.
    put(objective() != 0 ? objective() : src.objectives[0]);
    put(src.objectives[1]);
    put(src.objectives[2]);
    // A window starts later than the data: its first observation's year and period.
    int32_t year = src.props[2], period = src.props[3];
    if (window > 0) {
        int32_t y = 0, p = 0;
        OBSDATEA(H - window + 1, y, p, src.props[1], year, period);
        year = y;
        if (src.props[1] > 1) period = p;  // annual data keep the period they were given
    }
    put(src.props[0]);
    put(src.props[1]);
    put(year);
    put(period);
    put(window != 0 ? window : H);
    put((C > 0 || useact) && n >= 2 ? nf : 0);
    put(nf);
    put(nf);
    for (int32_t k = 1; k <= n && st == IO_OK; ++k) st = uwrite(UNIT_ORIGIN, "(200A)", {names(k).trim()});
    // The types as written: under "USEACT.KVP" every input is one whose future is known.
    auto type_of = [&](int32_t k) { return useact && k < n ? 2 : types(k); };
    for (int32_t k = 1; k <= n; ++k) put(type_of(k));
    const bool future = n >= 2 && (C != 0 || useact);
    for (int32_t k = 1; k <= n; ++k) {
        if (window > 0) {
            for (int32_t t = H - window + 1; t <= H; ++t) put_real(source_value(src, k, t));
        } else {
            for (int32_t t = 1; t <= H; ++t) put_real(source_value(src, k, t));
        }
    }
    if (future) {
        for (int32_t k = 1; k < n; ++k) {
            if (type_of(k) == 0) continue;
            for (int32_t t = H + 1; t <= H + nf; ++t) put_real(source_value(src, k, t));
        }
    }
    if (nf > 0) {
        for (int32_t k = 1; k <= n; ++k) {
            for (int32_t t = H + 1; t <= H + nf; ++t) put_real(source_value(src, k, t));
        }
    }
    KVPCLOSE(UNIT_ORIGIN, 0);
    return st == IO_OK;
}

void save_output(std::string_view from, int32_t origin, const char* ext) {
    const int32_t u = io_unit_of(from);
    if (u != 0) FILECLOSE(u, 0);
    copy_file(from, origin_file_name(origin, ext));
}

}  // namespace

std::string origin_file_name(int32_t N, const char* SUFFIX) {
    FChar<4> digits;
    write_internal(digits, "(I4.4)", {N});
    return std::string("ROLL") + std::string(digits.str()) + SUFFIX;
}

void MAKESCA(int32_t WINDOW) {
    Trace t("MAKESCA");
    DatsetRecord& s = DATSET;
    RollsetRecord& r = ROLLSET;

    retained_value_run();
    if (r.IPASS != 0 || !on(SW_ROLLING)) return;
    read_origin_request();

    Reason d = reason_not_to_roll();
    s.ITYPE(0) = s.NSERIE - 1;
    if (objective() != 0 && s.NSERIE > 1) {
        log_line(" MODIFIED OBJECTIVE TO BE AUTOMATIC ID");
        log_line(" NO ROLLING WHEN ASKING FOR INCONSISTENT MODEL");
        HOSTARGS.objectives().put(1, 0);
        METHOD = 0;
        rolling_off();
    }
    const int32_t ks = static_cast<int32_t>(0.8f * static_cast<float>(s.NOB) + 1.0f);
    if (s.NSERIE > 1 && s.ITYPE(0) >= ks && RUNCTL.ITFID == 1 && MODE <= 4 && s.ISNU == 0 &&
        !file_exists("GROUPLST.KVP"))
        d = KITCHEN_SINK;
    if (d != NO_REASON) {
        suppress(d);
        return;
    }

    origin_forecast_count();
    // A count from "NUMBFORE.KVP" meets the same bound as the call's own: the origins' retained
    // values must fit the data records.
    if (s.NF > MAXISNU) {
        suppress(TOO_MANY_FORECASTS);
        return;
    }
    bound_origins(WINDOW);
    // The data of the review: the host's own "ARRAY.API", or this call's copy of its
    // "ARRAY.APP", when this pass read it (not the copy an earlier call left, nor "array.api").
    // Its exact bytes are kept in "CURRENT.000" (also in a retained-value run), and the end
    // of the call gives them back.
    ENTRY.review_of_host_file = ROLLSET.IARRAY == 1 && file_exists("ARRAY.API") &&
                                        (!engine_array_file_left() || ENTRY.array_file_copied == 1)
                                    ? 1
                                    : 0;
    if (ENTRY.review_of_host_file == 1 && !copy_file_exact("ARRAY.API", "CURRENT.000")) {
        log_line(" ARRAY.API COULD NOT BE KEPT FOR THE REVIEW: NO ROLLING");
        no_review();
        return;
    }
    if (ENTRY.review_of_host_file == 0 && !on(SW_RETAINED)) copy_file("ARRAY.API", "CURRENT.000");

    int32_t C = 0;
    for (int32_t j = 1; j < s.NSERIE; ++j)
        if (s.ISERNO(j) != 0 && s.ITYPE(j) != 0) ++C;

    r.NORIG1 = r.NORIG;
    if (r.NORIG < 1) {
        log_line(" TOO FEW OBSERVATIONS FOR A ROLLING ORIGIN: NO ROLLING");
        no_review();
        return;
    }

    static FArray<FChar<22>, MAXSER> names;
    static FArray<int32_t, MAXSER> types;
    Source src{};
    bool used = false;
    const bool read = read_source(src, names, types, used);
    if (read) {
        const std::string second = retained_run_name();
        for (int32_t i = 1; i <= r.NORIG; ++i) {
            const std::string file = origin_file_name(i, ".SCA");
            if (!write_origin(file, i, WINDOW, C, src, names, types)) {
                log_line(" AN ORIGIN FILE COULD NOT BE WRITTEN: NO ROLLING");
                rolling_off();
                break;
            }
            // A retained-value run's file under the name of its data file as well: the first
            // origin is read back under its ROLL name.
            if (!second.empty()) copy_file(file, second);
        }
    } else {
        log_line(" CURRENT.ASC NOT THE DATA SET OF THE CALL: NO ROLLING");
        rolling_off();
    }
    if (used) clear_rwork();
    if (!read || !on(SW_ROLLING)) {
        no_review();
        return;
    }
    if (!on(SW_RETAINED) && ENTRY.review_of_host_file == 0) copy_file("CURRENT.ASC", "CURRENT.000");
}

namespace {

// The host's "FAST.DAT" while a call that reads it (or writes an array file's data over it)
// runs: a name that no series' own file set can have (those end in ".000" to ".008" and the
// other per-series extensions), so no step of the call or of an origin deletes or overwrites it.
constexpr const char* KEPT_DATA_FILE = "FASTDAT.KEP";

// Puts the host's "FAST.DAT" back from "FASTDAT.KEP": a data file the call wrote in its place
// moves to MODELLED_DATA_FILE (the stamp that followed it goes), and one the call did not
// replace is left alone. False, "FASTDAT.KEP" then the only whole copy of the host's file,
// when the host's file cannot be put back.
bool put_host_data_file_back() {
    follow_with_stamp("", "");  // the file that comes back is the host's: no stamp follows it
    // (A write over it that failed may have stamped the host's file: the stamp goes.)
    // The stamp goes before the second name: a stamp that names the host's file must never
    // stand beside it alone, or a later call would take the host's file for the engine's.
    if (io_same_file("FAST.DAT", KEPT_DATA_FILE)) {
        FILEDEL(ARRAY_DATA_STAMP);
        FILEDEL(KEPT_DATA_FILE);
        FILEDEL(MODELLED_DATA_FILE);
        return true;
    }
    if (io_file_size("FAST.DAT") >= 0) {
        if (!io_rename("FAST.DAT", MODELLED_DATA_FILE)) io_note_unwritten(MODELLED_DATA_FILE);
    } else {
        FILEDEL(MODELLED_DATA_FILE);
    }
    injected_fault("DATA-FILE-WRITE");  // where a test ends the process as if it were killed
    if (!io_rename(KEPT_DATA_FILE, "FAST.DAT")) return false;
    injected_fault("DATA-FILE-WRITE");
    FILEDEL(ARRAY_DATA_STAMP);
    return true;
}

// Moves an older host file left in "FASTDAT.KEP" to the first free name of "FASTDAT.K01" to
// "FASTDAT.K99" (no series' own file set ends so), and says so in the run log. False when no
// name is free or the move fails: the older file then stays where it is.
bool move_older_kept_file() {
    for (int32_t n = 1; n <= 99; ++n) {
        const std::string name = std::string("FASTDAT.K") + static_cast<char>('0' + n / 10) + static_cast<char>('0' + n % 10);
        if (io_occupied(name)) continue;
        if (!io_rename(KEPT_DATA_FILE, name)) return false;
        log_line(std::string(" AN OLDER FAST.DAT OF THE HOST LEFT IN FASTDAT.KEP IS KEPT AS ") + name);
        return true;
    }
    return false;
}

}  // namespace

void keep_host_data_file() {
    if (ROLLSET.IPASS != 0 || ENTRY.host_data_file_kept == 1 || io_file_size("FAST.DAT") < 0) return;
    // A host's file that a killed call left aside is still there here only when the host has
    // written a data file since (recover_host_data_file put back any other, and the stale
    // work files' clean-up removed the engine's data file): that older file moves to a name
    // of its own first, the host's newer file is then kept as any other, and neither is lost.
    if (io_occupied(KEPT_DATA_FILE) && !move_older_kept_file()) {
        io_note_unwritten(KEPT_DATA_FILE);
        IER = ERR_FILE_NOT_WRITTEN;
        return;
    }
    ENTRY.host_data_file_kept = io_keep_as("FAST.DAT", KEPT_DATA_FILE) ? 1 : 0;
    // From now on every write of "FAST.DAT" in the call, by whichever step (a data file written
    // anew, a copy over it, a converted series), leaves its stamp: a call killed before it puts
    // the host's file back leaves a file the next call knows as the engine's. The host's file
    // itself gets no stamp, as it is only read.
    if (ENTRY.host_data_file_kept == 1) follow_with_stamp("FAST.DAT", ARRAY_DATA_STAMP, FILESTAMP("FAST.DAT"));
    if (ENTRY.host_data_file_kept == 1) injected_fault("DATA-FILE-WRITE");  // where a test ends the process as if it were killed
    // The host's file could not be set aside: the call reads nothing from it and ends with
    // 2415, rather than write over a file it could not give back.
    if (ENTRY.host_data_file_kept == 0) {
        io_note_unwritten(KEPT_DATA_FILE);
        IER = ERR_FILE_NOT_WRITTEN;
    }
}

void recover_host_data_file(bool READS_DATA_FILE) {
    if (!file_exists(KEPT_DATA_FILE)) return;
    // A call killed before it replaced the host's file left a second name of that file.
    // (The stamp goes first, as the stamp may name the host's file: see put_host_data_file_back.)
    if (io_same_file("FAST.DAT", KEPT_DATA_FILE)) {
        FILEDEL(ARRAY_DATA_STAMP);
        FILEDEL(KEPT_DATA_FILE);
        return;
    }
    const bool engines = !io_occupied("FAST.DAT") || array_data_file_left();
    if (!READS_DATA_FILE || !engines) {
        log_line(" A CALL THAT DID NOT END LEFT THE HOST'S FAST.DAT IN FASTDAT.KEP: KEPT THERE");
        return;
    }
    if (!copy_file_exact(KEPT_DATA_FILE, "FAST.DAT")) {
        log_line(" THE HOST'S FAST.DAT COULD NOT BE PUT BACK: IT IS IN FASTDAT.KEP");
        return;
    }
    FILEDEL(ARRAY_DATA_STAMP);
    FILEDEL(KEPT_DATA_FILE);
    log_line(" A CALL THAT DID NOT END LEFT THE HOST'S FAST.DAT IN FASTDAT.KEP: PUT BACK");
}

void give_back_host_data() noexcept {
    try {
        // A host file that cannot be put back is a file of the call not written: the call
        // ends with 2415 rather than report success over the data it modelled.
        if (ENTRY.host_data_file_kept == 1 && !put_host_data_file_back()) io_note_unwritten("FAST.DAT");
        ENTRY.host_data_file_kept = 0;
        if (ROLLSET.IPASS >= 1) {
            if (ENTRY.review_of_host_file == 1) {
                if (!copy_file_exact("CURRENT.000", "ARRAY.API"))
                    io_note_unwritten("ARRAY.API");
                else if (ENTRY.array_file_copied == 1)
                    mark_engine_array_file();
                else
                    FILEDEL(ARRAY_FILE_STAMP);
            }
            restore_host_data();
        }
    } catch (...) {
        // A file step that fails leaves the file as it stands; the call's result says so.
    }
}

void origin_settings() {
    RunctlRecord& c = RUNCTL;
    c.MAXOUT -= 1;
    c.IEST = 1;
    c.INEC = 1;
    c.ISSUF = 1;
    c.IDSUF = 1;
    c.IDEFRUN = 1;
    // No origin inherits the variance-change weights of the origin before it.
    TSAYRES.reset();
    ROLLSET.IARRAY = 1;
}

void drop_identification_files() {
    const DatsetRecord& s = DATSET;
    // The whole name: the file helpers look at 12 characters only.
    for (int32_t k = 1; k <= s.NSERIE; ++k) {
        if (s.ITYPE(k) == 1) continue;
        delete_whole_name(series_file_name(s.SERNAM(k).str(), "ARI"));
    }
}

void next_origin(int32_t K) {
    Trace t("NEXTORIG");
    FILEDEL("ARRAY.API");
    if (K <= ROLLSET.NORIG) {
        copy_file(origin_file_name(K, ".SCA"), "ARRAY.API");
        mark_engine_array_file();  // the engine's copy: never a later call's input
    }

    const int32_t done = K - 1;
    save_output("QB50PRO.123", done, ".PRO");
    save_output("EQUATION.TXT", done, ".EQU");
    save_output("INTRVENT.HTM", done, ".INT");
    save_output("QUORBEX.TXT", done, ".TXT");
    save_output("DETAILS.HTM", done, ".DET");
    if (UNITS.ISNOOP != 0) {
        KVPCLOSE(UNITS.ISNOOP, 0);
        UNITS.ISNOOP = 0;
        IDEBUG = 0;
        copy_file("SNOOPOUT.TXT", origin_file_name(done, ".SNP"));
    }
    if (K > ROLLSET.NORIG) return;
    origin_settings();
    drop_identification_files();
}

}  // namespace qbx
