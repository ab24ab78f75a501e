// Data import and data checks: the first phase of the set-up before modelling. The checks of
// the host's data properties come first, in a fixed order, so that the first failing check
// decides the code; then the data set is brought in, the rolling review's first pass is set
// up, and what cannot be modelled is removed.
#include "run/data_import.h"

#include <cmath>
#include <string>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "foundation/build_flavour.h"
#include "foundation/dates.h"
#include "foundation/earlier_hooks.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/messages.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/array_file.h"
#include "input/daily_check.h"
#include "input/data_preparation.h"
#include "input/datafile.h"
#include "input/export_files.h"
#include "input/host_arrays.h"
#include "input/run_input.h"
#include "input/series_deletion.h"
#include "input/series_names.h"
#include "modelling/constant_output.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "run/rolling_review.h"
#include "run/start_model.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "runtime/utf8.h"

namespace qbx {

namespace {

// Call-site numbers shown in the trace names of the data-file and export routines.
constexpr int32_t SITE_JUSTARMA = 31;
constexpr int32_t SITE_FAST_DAT = 32;
constexpr int32_t SITE_IMPORT = 33;
constexpr int32_t SITE_CONSTANT_INPUTS = 34;
constexpr int32_t SITE_USEDATE = 35;
constexpr int32_t SITE_CONSTANT_OUTPUT = 36;
constexpr int32_t SITE_SINGLE_VALUE = 37;
constexpr int32_t SITE_FINAL_READ = 38;

// The scale the engine computes with: a series whose largest magnitude lies outside it is
// refused (ERR_SCALE) rather than modelled wrongly. Above the upper bound sums of squares come
// near the values that mark a failed estimation and overflow; below the lower bound the
// estimation's absolute floors (a coefficient moved off 0, the sums of squares of a constant
// series) meet the data's own values. An input's weights carry the output's units over the
// input's: an input far below the output's smallest scale (largest magnitude under 1e-40)
// gives weights whose squares leave the range the estimation tells from a failed fit, and is
// refused the same way.
constexpr double SMALLEST_SCALE = 1e-6;
constexpr double SMALLEST_INPUT_SCALE = 1e-40;
constexpr double LARGEST_SCALE = 1e40;
constexpr int32_t ERR_SCALE = 2420;

constexpr double kRetainedSentinel = -999.999;

int32_t prop(long i) { return HOSTARGS.dataprop().get(i); }
void set_prop(long i, int32_t v) { HOSTARGS.dataprop().put(i, static_cast<int16_t>(v)); }
int32_t objective() { return HOSTARGS.objectives().get(1); }
void set_objective(int32_t v) { HOSTARGS.objectives().put(1, static_cast<int16_t>(v)); }

bool daily() { return DATSET.IPERD == 7; }
bool has_inputs() { return DATSET.NSERIE > 1; }

const FChar<22>& output_name() { return DATSET.SERNAM(DATSET.NSERIE); }
bool dated_by_name(std::string_view name) { return name.size() >= 2 && name.substr(0, 2) == "__"; }

// In run mode 0 the per-series file names are cut to 8 characters.
void cut_stem_in_mode_0() {
    if (MODE == 0 && DATSET.LCURNM > 8) DATSET.LCURNM = static_cast<int32_t>(utf8_cut_length(DATSET.CURNAM.str(), 8));
}

// The error exit with the pending IER.
SetupEnd stop() { return SetupEnd::ErrorExit; }
SetupEnd stop(int32_t code) {
    IER = code;
    return SetupEnd::ErrorExit;
}

// No observations in DATAPROP(5) and none in the host's data file: the detail says whether
// the file is missing or empty.
SetupEnd no_observations() {
    set_error_detail(ERR_ZERO_OBSERVATIONS, file_exists("FAST.DAT") ? "DATAPROP(5) IS 0 AND FAST.DAT HOLDS NO OBSERVATIONS"
                                                   : "DATAPROP(5) IS 0 AND THERE IS NO FAST.DAT TO READ");
    return stop(ERR_ZERO_OBSERVATIONS);
}

// Writes "FAST.DAT" from the data set and reads it back through the validating reader.
void rewrite_and_reread(int32_t site) {
    MAKD(site);
    if (IER == 0) RDA1(site);
}

// Removes every input, from the last to the first. False when a removal was refused.
bool remove_all_inputs(int32_t site) {
    for (int32_t k = DATSET.NSERIE - 1; k >= 1; --k) {
        const int32_t before = DATSET.NSERIE;
        DEL(k, DATSET.SERNAM.view(), site);
        if (IER != 0) return false;
        if (DATSET.NSERIE == before) {
            IER = ERR_PURGE;  // an input that cannot be removed
            return false;
        }
    }
    return true;
}

// "JUSTARMA.KVP": the output series is modelled alone. Every input leaves the data set with
// its future and retained values, and the data file is written again without them.
void model_output_alone() {
    if (!on(SW_JUSTARMA) || !has_inputs()) return;
    if (!remove_all_inputs(SITE_JUSTARMA)) return;
    DATSET.IWNU = 0;
    DATSET.ISNU = 0;
    FILEDEL("DATAYOU.123");
    FILEDEL("DATARET.123");
    rewrite_and_reread(SITE_JUSTARMA);
}

// The values of series k in XRAW as a view.
FVec<const double> history(int32_t k) {
    const long base = static_cast<long>(k - 1) * DATSET.NOB;
    return FVec<const double>(&DATVAL.XRAW(base + 1), DATSET.NOB);
}

bool all_equal(FVec<const double> y, int32_t n) {
    for (int32_t t = 2; t <= n; ++t)
        if (y(t) != y(1)) return false;
    return true;
}

// Mean and variance of series k; false when a value is too large for the sums (the series
// then varies unless all its values are equal, which the caller tests first).
bool mean_and_variance(int32_t k, double& mean, double& var) {
    const int32_t kept = IER;
    double ss = 0.0;
    mean = 0.0;
    var = 0.0;
    SUMSQ(history(k), 1, DATSET.NOB, DATSET.NOB, mean, ss, var);
    const bool ok = IER == 0;
    IER = kept;
    return ok;
}

// Input k does not vary: no value further from its mean than 1e-7 of the input's scale
// (series_scale: rounding, whatever the input's units), or a variance of at most 1e-201 of
// the scale's square with a mean of at most 0.001 of the scale in size.
bool input_constant(int32_t k) {
    const int32_t n = DATSET.NOB;
    const FVec<const double> y = history(k);
    if (n < 1 || all_equal(y, n)) return true;
    double m = 0.0, v = 0.0;
    if (!mean_and_variance(k, m, v)) return false;
    const double scale = series_scale(y, n);
    bool near_mean = true;
    for (int32_t t = 1; t <= n && near_mean; ++t) near_mean = std::fabs(y(t) - m) <= 1e-7 * scale;
    return near_mean || (std::fabs(v) <= 1e-201 * scale * scale && std::fabs(m) <= 0.001 * scale);
}

// A retained-values file rewritten with its blocks of ISNU records in a new order: the file is
// copied to "TEST.TXT" and written back from the copy. order(b) gives the block (1-based)
// written in place b, 0 for none; records after the last block stay at the end. A file that
// is absent is left alone.
template <typename Order>
void reorder_retained_blocks(std::string_view file, Order order) {
    const int32_t isnu = DATSET.ISNU;
    if (isnu <= 0 || !whole_name_exists(file)) return;
    FILECOPY(file, "TEST.TXT");
    if (IER != 0) return;
    int32_t in = 0, out = 0;
    FIOGTU(in);
    SESAME(in, "TEST.TXT");
    if (IER != 0) return;
    std::vector<std::string> records;
    FChar<200> record;
    for (;;) {
        record.blank();
        if (uread(in, "(200A)", {record}) != IO_OK) break;
        records.emplace_back(record.trim());
    }
    FILECLOSE(in, IDEBUG == 1 ? 0 : 1);
    FIOGTU(out);
    SESAME(out, file);
    if (IER != 0) return;
    const long blocks = static_cast<long>(records.size()) / isnu;
    auto put = [&](long r) {
        if (IER == 0 && uwrite(out, "(200A)", {std::string_view(records[r])}) != IO_OK) IER = ERR_DATA_FILE;
    };
    for (long b = 1; b <= blocks; ++b) {
        const long from = order(b);
        if (from < 1 || from > blocks) continue;
        for (long r = (from - 1) * isnu; r < from * isnu; ++r) put(r);
    }
    for (long r = blocks * isnu; r < static_cast<long>(records.size()); ++r) put(r);
    FILECLOSE(out, 0);
}

// The retained values go to the series they belong to in both files that hold them: the
// call's "DATARET.123" and the import's copy "DATARET.RET".
template <typename Order>
void reorder_retained_values(Order order) {
    for (std::string_view file : {std::string_view("DATARET.123"), std::string_view("DATARET.RET")}) {
        reorder_retained_blocks(file, order);
        if (IER != 0) return;
    }
}

// The retained values without the block of series k.
void drop_retained_block(int32_t k) {
    reorder_retained_values([k](long b) { return b < k ? b : b + 1; });
}

// "GRANGER.KVP" with one input of type 0: the input becomes the output and the output the
// input (observations and names).
bool exchange_output_and_input() {
    DatsetRecord& s = DATSET;
    if (!on(SW_GRANGER) || s.NSERIE != 2 || s.ITYPE(1) != 0) return false;
    const long n = s.NOB;
    for (long t = 1; t <= n; ++t) {
        std::swap(DATVAL.XRAW(t), DATVAL.XRAW(n + t));
        std::swap(DATVAL.X(t, 1), DATVAL.X(t, 2));
    }
    const FChar<22> first = s.SERNAM(1);
    s.SERNAM(1) = s.SERNAM(2);
    s.SERNAM(2) = first;
    return true;
}

// A name the data file's reader takes as it is: safe as part of a file name and holding none
// of the characters the reader removes from an output name (a blank inside the name included).
// The reader cleans only its copy in memory, so a name that needs cleaning would come back
// raw at the next plain read of the file.
bool usable_output_name(std::string_view name) {
    const std::string_view t = trim_right(name);
    return !t.empty() && series_name_safe(t) && t.find_first_of(" #.+,*/?") == std::string_view::npos;
}

// The output series needs no model: it is forecast as a constant, and the results stage
// knows it.
void constant_forecasts(int32_t code) {
    CONST(code);
    ENTRY.constant_output = 1;
}

// Closes the run log and, when open, the trace file.
void close_log_and_trace() {
    KVPCLOSE(UNITS.LOGU, 0);
    if (UNITS.ISNOOP != 0) {
        KVPCLOSE(UNITS.ISNOOP, 0);
        UNITS.ISNOOP = 0;
    }
}

// The one-line report of an early end on unit 91: the report "DETAILS.HTM" holds it alone.
void one_line_report(std::string_view text) {
    KVPOPEN(91, "DETAILS.HTM");
    uwrite(91, "(200A)", {text});
    KVPCLOSE(91, 0);
}

// The first pass of a rolling review: the origins' data files take the place of the host's
// data, every later pass reads its origin from "ARRAY.API", and this pass ends without
// modelling.
SetupEnd start_rolling_review() {
    DatsetRecord& s = DATSET;
    drop_identification_files();
    ROLLSET.IPASS = 1;
    s.NSERIE = 0;
    FILEDEL("ARRAY.API");
    copy_file(origin_file_name(ROLLSET.IPASS, ".SCA"), "ARRAY.API");
    mark_engine_array_file();  // the engine's copy: never a later call's input
    close_log_and_trace();
    IDEBUG = 0;
    RUNCTL.INTERM = 0;
    origin_settings();
    return SetupEnd::Restart;
}

// Columns 7-8 of a dated output name hold a year the engine can date: 01 to 30 for daily
// data. A name without a readable date is undated and passes.
bool daily_year_refused(std::string_view name) {
    int32_t m = 0, d = 0, yy = 0;
    if (!name_date(name, m, d, yy)) return false;
    return yy < 1 || yy > 30;
}

}  // namespace

bool daily_name_year_refused(std::string_view name) { return dated_by_name(name) && daily_year_refused(name); }

int32_t host_data_file_refusal() {
    const DataFileRefusal r = data_file_refusal();
    if (r.code != 0) {
        if (!r.detail.empty()) set_error_detail(r.code, r.detail);
        return r.code;
    }
    if (r.periodicity == 7 && dated_by_name(r.output_name) && daily_year_refused(r.output_name)) return ERR_DAILY_START;
    return 0;
}

namespace {

// The checks of the host's data properties and the flags that follow from them, on every
// pass (a later rolling pass joins at the model counts). Returns Model to go on.
SetupEnd check_data_properties(SetupEntry from) {
    HostArgsRecord& A = HOSTARGS;
    DatsetRecord& s = DATSET;
    if (from == SetupEntry::HostArrays) {
        if (prop(7) > MAXISNU) {
            const int32_t n = prop(1);
            if (n >= 1 && n <= MAXSER) {
                s.NSERIE = n;
                s.SERNAM(n) = A.name(n).str();
            }
            return stop(ERR_TOO_MANY_RETAINED);
        }
        if (s.IPERD == 7) {
            const int32_t n = prop(1);
            const FChar<22> name = [&] {
                FChar<22> f;
                f.blank();
                if (n >= 1 && n <= MAXSER) f = A.name(n).str();
                return f;
            }();
            if (dated_by_name(name.str())) {
                int32_t kind = 1;
                DATESTMP(kind);
                if (daily_year_refused(name.str())) return stop(ERR_DAILY_START);
            }
        }
    }

    // The counts the host receives are preset; MODELP(7) is left as it is.
    const HostVec<int16_t> P = A.modelp();
    for (long i : {1, 2, 3, 4, 5, 8, 9}) P.put(i, 0);
    P.put(6, static_cast<int16_t>(s.NOB));

    if (has_inputs()) {
        bool typed = false;
        for (int32_t k = 1; k <= s.NSERIE - 1; ++k)
            if (A.datatype().get(k) != 0) typed = true;
        if ((prop(6) == 0 && typed) || (prop(6) != 0 && !typed)) {
            s.SERNAM(s.NSERIE) = "REUSE-VIOL";
            return stop(ERR_TYPED_FUTURE);
        }
    }
    CRYPTMODE = 1;
    // On a later rolling pass the data set is in memory already; on the first pass the
    // inputs are removed once the data have been imported.
    if (from == SetupEntry::RollingPass) {
        model_output_alone();
        if (IER != 0) return stop();
    }
    if (s.NOB <= 10 && RUNCTL.INTERM == 0) ITRIGGER(SW_NOSIM) = 1;
    KS = static_cast<int32_t>(0.8f * static_cast<float>(s.NOB));
    // On the first pass "JUSTARMA.KVP" removes the inputs only after the import: the
    // identification is judged on the series that will be modelled.
    const int32_t modelled = from == SetupEntry::HostArrays && on(SW_JUSTARMA) && has_inputs() ? 1 : s.NSERIE;
    if (objective() == 97 && KS < modelled) return stop(ERR_ID_ONLY_ALL_INPUTS);

    MAXLAG = (s.IPERD == 1 || s.IPERD == 12) ? 3 : (s.IPERD == 4 ? 4 : 12);
    if (s.IPERD != 7) ITRIGGER(SW_SATSUN) = 0;
    if ((s.IPERD == 5 || s.IPERD == 7) && s.NOB < 365) ITRIGGER(SW_NODAY) = 0;
    if (s.IPERD == 52 && 52.0 * WEEKPCT >= s.NOB) ITRIGGER(SW_NOWEEKLY) = 1;
    if (objective() == 201) {
        ITRIGGER(SW_OBJECTIVE_201) = 1;
        set_objective(0);
    }
    if (prop(8) == 0) ENTRY.no_forecast = 1;
    if (prop(6) == prop(8) && prop(7) != prop(6) && prop(7) != 0) return stop(ERR_FUTURE_COUNTS);
    return SetupEnd::Model;
}

// The data set from the host's arrays (first pass), or the parts of that import that do not
// read the arrays when the data came from the host's "FAST.DAT".
SetupEnd first_pass_import(bool from_arrays) {
    HostArgsRecord& A = HOSTARGS;
    DatsetRecord& s = DATSET;
    if (on(SW_NODATE) && daily()) {
        const int32_t n = prop(1);
        if (n >= 1 && n <= MAXSER && dated_by_name(A.name(n).str())) A.name(n).sub(1, 8).assign("________");
    }
    if (from_arrays) {
        // The data records are in the state of a freshly loaded library: every call starts
        // from it and nothing before this point has filled them.
        FILEDEL("DETAILS.HTM");
        s.NSERIE = prop(1);
        MFDZ(mfdz_kode::FIRST_PASS, A, QBX_NAME_LEN);
        // The retained-value sentinel is the host's own signal to stop and is named before
        // any refusal of the import.
        if (s.ISNU > 0 && std::fabs(A.retdata().get(s.NSERIE) - kRetainedSentinel) <= 0.01) return stop(ERR_RETAINED_SENTINEL);
        if (IER != 0) return stop();
    } else {
        s.NF = prop(8);
    }
    if (daily() && !on(SW_NOFIXDAY)) ENTRY.fixed_day_rules = 1;
    METHOD = objective();
    if (!on(SW_SIG)) MAS(mas_kode::CURRENT, A, mas_site::IMPORT);
    cut_stem_in_mode_0();
    set_objective(METHOD);
    if ((MODE == 2 || MODE == 3) && METHOD != 0 && !on(SW_ALLOWMOD)) {
        RUNCTL.ISSUF = 0;
        RUNCTL.INEC = 0;
    }
    if (IER != 0) return stop();
    MAS(mas_kode::CURRENT, A, mas_site::IMPORT_SETTINGS);
    if (IER != 0) return stop();
    cut_stem_in_mode_0();
    if (!on(SW_USEMOD)) {
        RDA1(SITE_IMPORT);
        s.ITYPE(0) = s.NSERIE - 1;
        // A calendar refused in the data file written from the host's arrays is the host's
        // DATAPROP: the detail names it so.
        if (IER != 0 && from_arrays && calendar_code(s.IPERD, s.IYEAR0, s.IPER0) == IER)
            set_error_detail(IER, calendar_detail(IER, s.IPERD, s.IYEAR0, s.IPER0, true));
        if (IER != 0) return stop();
    }
    if (objective() == 97) {
        for (long i : {6, 7, 8}) set_prop(i, 0);
        A.datatype().put(1, 0);
        if (from_arrays) s.NSERIE = prop(1);
    }
    PROP0(1) = s.IPERD;
    PROP0(2) = s.IYEAR0;
    PROP0(3) = s.IPER0;
    MAKD(SITE_IMPORT);
    if (IER != 0) return stop();
    if (dated_by_name(output_name().str())) {
        int32_t m = 0, d = 0, yy = 0;
        if (name_date(output_name().str(), m, d, yy) && (yy == 0 || yy > 50)) {
            set_error_detail(ERR_FIRST_YEAR, "DATANAME " + std::string(output_name().sub(1, 8)) + " NAME YEAR NOT IN 01..50");
            return stop(ERR_FIRST_YEAR);
        }
    }
    s.NOBIMP = s.NOB;
    model_output_alone();
    if (IER != 0) return stop();
    return SetupEnd::Model;
}

// The dates of a daily series dated by its output name: the day serial before its first
// observation and its four-digit first year; -1 for every other series.
void daily_dates() {
    const FChar<22>& name = output_name();
    IDAY0 = -1;
    DATEYEAR = -1;
    if (name(3) == '_' || !daily() || !dated_by_name(name.str())) return;
    int32_t month = 0, day = 0, yy = 0;
    if (!name_date(name.str(), month, day, yy)) return;  // no date in the name
    NameDate date;
    if (!read_name_date(name.str(), date)) {
        // A name whose date fields are not a calendar date (month 13, 30 February) dates
        // nothing: the series is modelled as undated daily data.
        uwrite(UNITS.LOGU, "(200A)", {" START DATE IN THE OUTPUT NAME IS NOT A CALENDAR DATE: NO DATES "});
        return;
    }
    DATEYEAR = date.year;
    int32_t serial = 0;
    FINDSE(serial, date.month, date.day, date.year);
    IDAY0 = serial - 1;
    CHECK31();
}

}  // namespace

bool name_date(std::string_view name, int32_t& month, int32_t& day, int32_t& yy) {
    if (name.size() < 8) return false;
    return read_internal(name.substr(2, 2), "(I2)", {month}) == IO_OK &&
           read_internal(name.substr(4, 2), "(I2)", {day}) == IO_OK &&
           read_internal(name.substr(6, 2), "(I2)", {yy}) == IO_OK;
}

int32_t remove_constant_inputs() {
    DatsetRecord& s = DATSET;
    int32_t removed = 0;
    for (int32_t k = s.NSERIE - 1; k >= 1; --k) {
        if (!input_constant(k)) continue;
        if (s.ISNU > 0) {
            drop_retained_block(k);
            if (IER != 0) return removed;
        }
        const int32_t before = s.NSERIE;
        DEL(k, s.SERNAM.view(), SITE_CONSTANT_INPUTS);
        if (IER != 0) return removed;
        if (s.NSERIE < before) ++removed;
    }
    return removed;
}

SetupEnd import_and_check_data(SetupEntry from) {
    HostArgsRecord& A = HOSTARGS;
    DatsetRecord& s = DATSET;
    SetupEnd e = check_data_properties(from);
    if (e != SetupEnd::Model) return e;

    const bool first_pass = from == SetupEntry::HostArrays;
    const bool from_arrays = prop(5) != 0;
    if (first_pass && !from_arrays) {
        // No observations in the arrays: the host's data file is the call's data.
        if (file_exists("FAST.DAT")) {
            keep_host_data_file();
            if (IER == 0) RDA1(SITE_FAST_DAT);
            set_prop(1, s.NSERIE);
            set_prop(5, s.NOB);
        }
        // A data file the reader refused keeps the reader's own code (an unreadable header
        // gives 2157): it says more than "no observations", which is left for a file that
        // is missing or reads as empty.
        if (IER == 0 && MODE >= 2 && MODEIN >= 2 && prop(5) == 0) return no_observations();
    }
    normalise_method_code();
    if (objective() == 0) RUNCTL.ITFID = 1;
    if (IER != 0) return stop();

    if (!first_pass) {
        s.NOBIMP = s.NOB;
        if (!on(SW_SIG)) MAS(mas_kode::CURRENT, A, mas_site::ROLLING_PASS);
        if (IER != 0) return stop();
        if (file_exists("MAKEPAIR.KVP")) {
            // The pairs file is all this pass was for: the call ends with the simulation's
            // return code, which is not an error.
            ENTRY.result_value = RESULT_SIMULATION_ONLY;
            return stop(RESULT_SIMULATION_ONLY);
        }
        cut_stem_in_mode_0();
    } else {
        if (!from_arrays && (s.NOB < 1 || s.NSERIE < 1)) return no_observations();
        e = first_pass_import(from_arrays);
        if (e != SetupEnd::Model) return e;
        // Settled once per call: a later rolling pass keeps what the first pass set.
        if ((s.IPERD == 5 || s.IPERD == 7) && !on(SW_USEARIMA) && !on(SW_NOFIXED))
            ITRIGGER(SW_NOARIMA) = 1;
    }
    // The start of the data as delivered, before any observation is dropped: the per-series
    // files date their value lists, which begin with the delivered first observation, by it.
    ITRIGGER(SW_START_YEAR) = s.IYEAR0;
    ITRIGGER(SW_START_PERIOD) = s.IPER0;
    // An output series named as one of the engine's tables would have its forecast table
    // written over that table (the host's arrays were refused before the call's first file
    // step; a data file's names are known only now).
    // Nor may one of the series' own files take the name of a file the engine keeps (the
    // call history "MEM.TXT", the run log "QUORBEX.TXT" ...): the series' clean-up, which
    // follows, would delete it (the error exit names no file after such a name).
    if (const std::string stem = series_stem(); names_an_engine_table(stem) || names_an_engine_file(stem)) {
        set_error_detail(ERR_TABLE_NAME, stem + (names_an_engine_table(stem) ? " NAMES AN ENGINE TABLE" : " NAMES AN ENGINE FILE"));
        return stop(ERR_TABLE_NAME);
    }
    // So would an input of type 0, whose own model writes "<name>.CSV" as well.
    for (int32_t k = 1; k < s.NSERIE; ++k) {
        if (s.ITYPE(k) != 0) continue;
        const std::string in = cleaned_series_name(s.SERNAM(k).str(), 0, false, MODE == 0);
        if (!names_an_engine_table(in)) continue;
        set_error_detail(ERR_TABLE_NAME, in + " NAMES AN ENGINE TABLE");
        return stop(ERR_TABLE_NAME);
    }

    // The restricted profile ("TWEXO.KVP") allows no review. Its rule runs at the end of the
    // set-up, after the first pass would already have cut the origins and gone on to the
    // first of them: its rolling part is applied here, so that the call models its full data
    // once and the host gets that problem's forecasts.
    if (ROLLSET.IPASS == 0 && ENTRY.twexo == 1) {
        FILEDEL("ROLLING.KVP");
        ITRIGGER(SW_ROLLING) = 0;
    }
    // The rolling review: its origins, and its first pass.
    if (ROLLSET.IPASS == 0 && ENTRY.twexo == 0 && !on(SW_GRANGER)) {
        int32_t window = 0;
        if (file_exists("FINDWIND.KVP") && read_option("FINDWIND.KVP", window) && window > 0) {
            ROLLSET.NORIG = s.NOB - window;
            if (ROLLSET.ROLLSTEP == 0) ROLLSET.ROLLSTEP = 1;
        } else {
            window = 0;
        }
        MAKESCA(window);
        if (IER != 0) return stop();
    }
    if (on(SW_ROLLING)) {
        ITRIGGER(SW_RETAINED) = 0;
        if (ROLLSET.IPASS == 0) return start_rolling_review();
    } else if (on(SW_RETAINED)) {
        return stop(RESULT_REVIEW_FINISHED);
    }

    // What cannot be modelled leaves the data set.
    const int32_t series_before = s.NSERIE;
    remove_constant_inputs();
    if (IER != 0) return stop();
    const bool exchanged = exchange_output_and_input();
    if (exchanged && s.ISNU > 0) {
        // The retained values follow their series: the new output keeps its own hold-out.
        reorder_retained_values([](long b) { return b <= 2 ? 3 - b : b; });
        if (IER != 0) return stop();
    }
    if (exchanged || s.NSERIE != series_before) {
        rewrite_and_reread(SITE_CONSTANT_INPUTS);
        if (IER != 0) return stop();
    }
    if (!on(SW_NODROP)) {
        PROP0(2) = s.IYEAR0;
        PROP0(3) = s.IPER0;
        const int32_t nob_before = s.NOB;
        DROPA(0);  // moves PROP0 to the new start when it drops
        if (IER != 0) return stop();
        NDROPD = nob_before - s.NOB;
        // The series now starts later: a start past the last year the model lines can write
        // is refused as the same year given by the host would be.
        if (s.IYEAR0 > LAST_FIRST_YEAR) {
            set_error_detail(ERR_FIRST_YEAR, "FIRST YEAR " + std::to_string(s.IYEAR0) + " ABOVE " + std::to_string(LAST_FIRST_YEAR) +
                                       " AFTER " + std::to_string(NDROPD) + " LEADING ZEROS");
            return stop(ERR_FIRST_YEAR);
        }
        if (s.NOB <= 2 && ROLLSET.IPASS == 0) {
            // Nothing can be modelled or forecast: the call fails with a code that says so,
            // rather than return 0 with nothing in the outputs, and before the constant
            // forecasts below would leave a forecast table of a call that failed.
            set_error_detail(ERR_TOO_FEW, "OBSERVATIONS LEFT: " + std::to_string(s.NOB) + " AFTER " + std::to_string(NDROPD) +
                                              " LEADING ZEROS, 3 NEEDED");
            return stop(ERR_TOO_FEW);
        }
        if (s.NOB <= 5) {
            constant_forecasts(const_code::CONSTANT_OR_SHORT);
            if (IER != 0) return stop();
        }
        if (s.NOB <= 2 && ROLLSET.IPASS > 0) {
            // An origin of a rolling review ends alone; the review goes on.
            close_log_and_trace();
            if (MODE != 2 && MODE != 3) {
                if (on(SW_MUTE))
                    DELDETL();
                else
                    one_line_report(" TOO FEW OBSERVATIONS ");
            }
            return SetupEnd::Return;
        }
    }
    if (on(SW_REMAIN) && !on(SW_ROLLING)) {
        int32_t remain = 0;
        if (read_option("REMAIN.KVP", remain)) DROPA(s.NOB - remain);
        if (IER != 0) return stop();
        if (s.IYEAR0 > LAST_FIRST_YEAR) {
            set_error_detail(ERR_FIRST_YEAR, "FIRST YEAR " + std::to_string(s.IYEAR0) + " ABOVE " + std::to_string(LAST_FIRST_YEAR) +
                                       " AFTER REMAIN.KVP");
            return stop(ERR_FIRST_YEAR);
        }
    }
    if (on(SW_USEDATE) && daily() && !dated_by_name(output_name().str()) && s.LCURNM <= 6) {
        FChar<200> first;
        first.blank();
        KVPOPEN(1, "USEDATE.KVP");
        const bool read = uread(1, "(200A)", {first}) == IO_OK;
        KVPCLOSE(1, 0);
        if (read) {
            FChar<22> dated;
            dated.blank();
            dated.sub(1, 8) = first.sub(1, 8);
            dated.sub(9, 22) = output_name().trim();
            if (usable_output_name(dated.str())) {
                s.SERNAM(s.NSERIE) = dated;
                rewrite_and_reread(SITE_USEDATE);
                if (IER != 0) return stop();
            } else {
                uwrite(UNITS.LOGU, "(200A)", {" USEDATE.KVP IGNORED: THE DATED NAME IS NOT A USABLE SERIES NAME"});
            }
        }
    }
    // The earlier build writes the input deck of an outside seasonal adjustment here, from the
    // prepared data set; both builds then end the run when the switch is on.
    if constexpr (kEarlierBuild) call_hook(kEarlierHooks.MAKEX11);
    if (on(SW_MAKEX11)) {
        failure_handled(Boundary::Signal);
        one_line_report(" TERMINATED X11 OPTION NORMALLY ");
        return SetupEnd::CommonExit;
    }
    if (MODE == 4 && !file_exists("QBEXDN.EXE")) {
        const std::string stem = series_stem();
        if (!stem.empty()) copy_file("CURRENT.ASC", series_file_name(stem, "ASC"));
    }
    daily_dates();
    if (IER != 0) return stop();  // the daily check could not rewrite or read back the data
    if (daily() && s.NOB <= 185) {
        ITRIGGER(SW_NOFIXDAY) = 1;
        ITRIGGER(SW_NOMONDUM) = 1;
    }
    if (s.NOB <= 3) {
        RUNCTL.IDSUF = 0;
        RUNCTL.ISSUF = 0;
        RUNCTL.INEC = 0;
    }

    // Every series below the largest scale the engine computes with and above the smallest,
    // the output's or an input's (a series of zeros is left to the rules for constant series).
    for (int32_t k = 1; k <= s.NSERIE; ++k) {
        const double m = largest_magnitude(history(k), s.NOB);
        const double smallest = k == s.NSERIE ? SMALLEST_SCALE : SMALLEST_INPUT_SCALE;
        if (m > LARGEST_SCALE || (m > 0.0 && m < smallest)) return stop(ERR_SCALE);
    }

    // Series that need no model.
    s.ITYPE(0) = s.NSERIE - 1;
    KS = static_cast<int32_t>(0.8f * static_cast<float>(s.NOB) + 1.0f);
    METHOD = objective();
    if (!on(SW_USEMOD) && s.NOB >= 1) {
        const FVec<const double> y = history(s.NSERIE);
        double m = 0.0, v = 1.0;
        // Equal values are a constant whatever rounding remainder the variance keeps.
        const bool constant = all_equal(y, s.NOB) || (mean_and_variance(s.NSERIE, m, v) && std::fabs(v) <= 1e-201);
        if (constant) {
            if (!remove_all_inputs(SITE_CONSTANT_OUTPUT)) return stop();
            rewrite_and_reread(SITE_CONSTANT_OUTPUT);
            if (IER != 0) return stop();
            s.IWNU = 0;
            s.ISNU = 0;
            constant_forecasts(const_code::CONSTANT_OR_SHORT);
            if (IER != 0) return stop();
        }
    }
    if (s.NOB == 1) {
        if (has_inputs()) {
            if (!remove_all_inputs(SITE_SINGLE_VALUE)) return stop();
            rewrite_and_reread(SITE_SINGLE_VALUE);
            if (IER != 0) return stop();
        }
        constant_forecasts(const_code::SINGLE_OBSERVATION);
        if (IER != 0) return stop();
    }

    RDA2(SITE_FINAL_READ);
    // Too many forecasts is the host's request that cannot be met, with inputs or without
    // (cut to 600, the host would get fewer than it asked for and nothing to tell it so): it
    // is named before a failed read of the data file.
    if (prop(8) > MAXNF || s.NF > MAXNF) return stop(ERR_TOO_MANY_FORECASTS);
    if (IER != 0) return stop();
    s.ITYPE(0) = s.NSERIE - 1;
    if (!file_exists("STARTMOD.123") && METHOD != 97) RUNCTL.ITFID = 1;
    if (on(SW_OBJECTIVE_201) && has_inputs()) return stop(ERR_OBJECTIVE_INPUTS);
    if (!file_exists("FAST.DAT")) return stop(ERR_NO_DATA_FILE_YET);
    if (IER != 0) return stop();
    return SetupEnd::Model;
}

}  // namespace qbx
