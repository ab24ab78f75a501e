// The first-pass initialisation INIT. Its steps run in a fixed order; the comments name
// what each step is for.
#include "run/first_pass.h"

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/dates.h"
#include "foundation/earlier_hooks.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/messages.h"
#include "foundation/notes.h"
#include "foundation/trace.h"
#include "input/array_file.h"
#include "input/datafile.h"
#include "input/maxlag_file.h"
#include "input/switch_scan.h"
#include "model/short_series_rule.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/run_tables.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/report_template.h"
#include "run/dwtab_values.h"
#include "run/entry.h"
#include "run/rolling_review.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// Units the initialisation opens directly (the pool units of FIOGTU are not used for these).
constexpr int32_t SCRATCH_UNIT = 1;
constexpr int32_t HISTORY_OLD_UNIT = 91;  // "MEMOLD.TXT"
constexpr int32_t HISTORY_UNIT = 92;      // "MEM.TXT"
constexpr int32_t SETTINGS_IN_UNIT = 95;  // "ENGINE.GO"

constexpr int32_t SETTINGS_LINES = 45;    // records of a settings file
constexpr int32_t SETTINGS_WIDTH = 120;   // characters of a settings record that are copied

constexpr std::string_view VERSION_STAMP = "     VERSION: 10/30/2017 12:10";

static_assert(MAXLAG_LIMIT + 1 == MAXNP, "a lag file may not ask for more lags than a factor holds");

// The unit numbers of the work-file table, in its order.
constexpr int32_t WORK_FILE_UNITS[10] = {42, 43, 44, 45, 56, 46, 47, 48, 49, 50};

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

// PREFIX, N in three digits with leading zeros, SUFFIX: "PW" 7 ".123" is "PW007.123".
std::string numbered(std::string_view prefix, int32_t n, std::string_view suffix) {
    FChar<3> digits;
    write_internal(digits, "(I3.3)", {n});
    return std::string(prefix) + std::string(digits.str()) + std::string(suffix);
}

// The first error code a step leaves. The steps after a failed file step still run, and a
// later successful open clears IER, so the first failure is held here and given back when
// the initialisation ends.
class FirstError {
public:
    void note() {
        if (code_ == 0 && IER != 0) code_ = IER;
    }
    void give_back() const {
        if (code_ != 0) IER = code_;
    }

private:
    int32_t code_ = 0;
};

// A marker for parameter runs: "ZANTHORP.000" holding 1 unless the host gave "ZANTHORP.KVP".
// That the host's file is there goes to the run log: a library does not write to its host's
// standard error, which may carry the host's own output.
void parameter_file_marker() {
    if (file_exists("ZANTHORP.KVP")) {
        log_line(" ZANTHORP.KVP EXSTS ");
        return;
    }
    if (open_plain_whole(SCRATCH_UNIT, "ZANTHORP.000")) uwrite_list(SCRATCH_UNIT, {int32_t{1}});
    KVPCLOSE(SCRATCH_UNIT, 0);
}

// Units an earlier call may have left open; the run log (17) and the trace file (18) stay.
void close_stray_units() {
    for (int32_t u = 7; u <= 99; ++u)
        if (u != 17 && u != 18 && io_connected(u)) KVPCLOSE(u, 0);
}

// The counter of a call-history record; false for a record that is not two whole numbers.
bool history_counter(std::string_view record, int32_t& counter) {
    int32_t seconds = 0;
    return read_list_internal(record, {counter, seconds}) == IO_OK;
}

// The first n bytes of a regular file of the working directory; false when it is shorter or
// cannot be read.
bool read_head(std::string_view name, long n, std::string& text) {
    text.assign(static_cast<std::size_t>(n), '\0');
    std::FILE* f = std::fopen(io_path(name).c_str(), "rb");
    if (f == nullptr) return false;
    const bool read = std::fread(text.data(), 1, text.size(), f) == text.size();
    std::fclose(f);
    return read;
}

// The history grows by one record per call, and "MEMOLD.TXT" holds it as it was before the
// call. When "MEMOLD.TXT" is byte for byte "MEM.TXT" without its last record, as the last
// call left them, and every record reads as two whole numbers (so the full rewrite would keep
// them all), both are brought forward by appending one record each: the call writes no more
// than two records however long the history. False, with neither file changed, when they are
// not in that state.
bool extend_history(int32_t now) {
    std::vector<std::string> mem;  // the last record
    long last_start = 0;           // where it starts: the size "MEMOLD.TXT" must have
    if (!TAILRECS("MEM.TXT", 1, mem, last_start)) return false;
    int32_t last = 0;
    if (!history_counter(mem.back(), last)) return false;
    if (io_file_size("MEMOLD.TXT") != last_start || io_unit_of("MEMOLD.TXT") != 0) return false;
    std::string head, old;
    if (!read_head("MEM.TXT", last_start, head) || !read_head("MEMOLD.TXT", last_start, old) || head != old)
        return false;
    for (std::size_t from = 0; from < head.size();) {
        const std::size_t nl = head.find('\n', from);  // the head ends with a line end
        int32_t counter = 0;
        if (!history_counter(std::string_view(head).substr(from, nl - from), counter)) return false;
        from = nl + 1;
    }
    if (!APPENDREC("MEMOLD.TXT", mem.back())) return false;
    if (APPENDREC("MEM.TXT", list_text({last < INT32_MAX ? last + 1 : last, now}))) return true;
    // "MEMOLD.TXT" is whole and "MEM.TXT" as it was (an append that fails writes nothing
    // or a broken last record): the full rewrite below makes them agree again.
    return false;
}

// The call history: one record (counter, seconds after midnight) per call. Without the
// files as the last call left them, the history as it was is copied to "MEMOLD.TXT" and
// written back into "MEM.TXT" record by record; the record of this call follows with the
// last counter plus 1 (1 for an empty history). A record that does not read as two whole
// numbers ends the history read.
void call_history() {
    int32_t kind = 1;
    DATESTMP(kind);
    STARTTIME = DTSTAMP;  // the call's start, which the report's closing banner shows
    int32_t h = 0, m = 0, s = 0;
    read_internal(DTSTAMP.sub(16, 17), "(I2)", {h});
    read_internal(DTSTAMP.sub(19, 20), "(I2)", {m});
    read_internal(DTSTAMP.sub(22, 23), "(I2)", {s});
    const int32_t now = 3600 * h + 60 * m + s;

    // The history is written whole: a write that fails leaves it as it was.
    if (!file_exists("MEM.TXT")) {
        if (open_plain_whole(HISTORY_UNIT, "MEM.TXT")) uwrite_list(HISTORY_UNIT, {int32_t{1}, now});
        KVPCLOSE(HISTORY_UNIT, 0);
        return;
    }
    if (extend_history(now)) return;
    FILECOPY("MEM.TXT", "MEMOLD.TXT");
    if (IER != 0) return;  // without the copy the history would be lost: "MEM.TXT" stays
    KVPOPEN(HISTORY_OLD_UNIT, "MEMOLD.TXT");
    open_plain_whole(HISTORY_UNIT, "MEM.TXT");
    int32_t last = 0;
    for (;;) {
        int32_t counter = 0, seconds = 0;
        const int st = uread_list(HISTORY_OLD_UNIT, {counter, seconds});
        if (st != IO_OK) {
            if (st != IO_END) log_line(" MEM.TXT: A RECORD THAT IS NOT TWO WHOLE NUMBERS ENDS THE HISTORY");
            break;
        }
        uwrite_list(HISTORY_UNIT, {counter, seconds});
        last = counter;
    }
    uwrite_list(HISTORY_UNIT, {last < INT32_MAX ? last + 1 : last, now});
    KVPCLOSE(HISTORY_OLD_UNIT, 0);
    KVPCLOSE(HISTORY_UNIT, 0);
}

// The report switches of the three groups start on, except the simulation tables and the
// settings report, which a stage or the settings reader turns on; the configuration step
// sets most of them again.
void preset_report_switches(RunctlRecord& r) {
    for (int32_t* on : {&r.IPRTA, &r.IPRTB, &r.IPRSWA, &r.IPRSWB, &r.IPRSWC, &r.IPRSWD, &r.IPRSWF,
                        &r.IPRSWG, &r.IPREST, &r.IPRES2, &r.IPRES3, &r.IPRES4, &r.effect_report,
                        &r.IPRFOR, &r.IPRFO1, &r.IPRFO2, &r.IPRFOX, &r.IAUX, &r.residual_report,
                        &r.predictor_report})
        *on = 1;
    r.IPRSIM = 0;
    r.settings_report = 0;
}

// The presets of the shared records. Every record was put back into the fresh-load state
// at the start of the call; the presets here are the values a call starts modelling from.
// The observation arrays X and XRAW (24 MB) are not cleared again: nothing has written
// them since that reset, and writing zeros over untouched pages would only cost the first
// call of a process time and memory.
void preset_records() {
    // The model records start empty with every power 1 (no transform); their resets clear
    // only the pages a model wrote.
    ImmodelRecord& m = IMMODEL;
    m.reset();
    m.IM_PWR.fill(1.0);
    IpmodelRecord& p = IPMODEL;
    p.reset();
    p.IP_PWR.fill(1.0);

    DatsetRecord& d = DATSET;
    d.NSERIE = 1;
    d.NOB = 0;
    d.NF = 0;
    d.IWNU = 0;
    d.ISNU = 0;
    for (int32_t k = 1; k <= MAXSER; ++k) d.ITYPE(k) = 0;
    d.ISERNO(0) = 0;
    d.LCURNM = 0;
    d.CURNAM.blank();
    for (auto& name : d.SERNAM) name.blank();

    NDROPD = 0;
    IAAPTR = 0;
    failure_handled(Boundary::Start);
    IENGIN = 0;

    RunctlRecord& r = RUNCTL;
    for (int32_t* off : {&r.ISIM, &r.INTERM, &r.ICAUS, &r.IDSUF, &r.MAXOUT, &r.IPULSE, &r.ISTEP,
                         &r.ISPULS, &r.ITREND, &r.IFIXUP, &r.IVARCH, &r.IFORE})
        *off = 0;
    r.IEST2 = 1;
    // Necessity testing starts on: the defaults of the configuration step leave it as it is,
    // so a run without a settings file tests necessity unless a rule switches it off.
    r.INEC = 1;
    r.ALAMB(1) = 1.0;  // the first trial power: no transform
    preset_report_switches(r);
    r.IDEFRUN = 0;  // the automatic-method flag (IAUTOP): the configuration step decides it
    r.IEARLY = 0;
    IPRESET = 0;
    IPREFLG = 0;
    ESTSKIP = 0;

    CIBOUND = 0.98;
    SIMSET.set_limits(LimitMethod::simulation);
    ISNUC = 0;
    FUTVAL.NEXTRA = 0;
    TSAYRES.NVCHG = 0;
    TSAYRES.GLSFLAG = 0;
    for (int32_t t = 1; t <= MAXNOB; ++t) TSAYRES.WEIGHT(t) = 1.0;
    RSQOUT.store_statistics(0.0, 0.0, 0.0);
    LEADSET.AICVAL = 0.0;
    TOURNEY.IWIN = 0;
    SEASDUM.reset();
    ISTAGE = 1;
    WFEXT = "123";  // the forecast work file is "QB50PRO.123"
    UNITS.IUSED.fill(0);
    RPTPAGE.NSECT = 1;
    ROLLSET.IARRAY = 0;
    RSQOUT.store_df(0);
    ISEASM = 0;
    // The real work area of the stages: only what a stage declared since the last clear is
    // cleared, the rest already reads zero.
    clear_rwork();

    m.IM_PWR(1, 1) = 1.0;
    m.IM_PWR(1, 2) = 0.0;
}

// Rolling-origin outputs of earlier calls: ROLL0001.TXT to ROLL0010.SCA.
void delete_rolling_outputs() {
    IoDirectoryBatch batch;  // seventy names, usually none of them there
    for (int32_t n = 1; n <= 10; ++n)
        for (std::string_view ext : {".TXT", ".DET", ".SNP", ".EQU", ".INT", ".PRO", ".SCA"})
            FILEDEL(numbered("ROLL0", n, ext));
}

// The first 45 records of the host's "ENGINE.GO", each cut to 120 characters and without its
// trailing blanks, into RECORDS; false when it holds fewer (RECORDS then has those it holds).
bool read_host_settings(std::vector<std::string>& records) {
    records.clear();
    KVPOPEN(SETTINGS_IN_UNIT, "ENGINE.GO");
    FChar<251>& line = RPTPAGE.LINE;
    for (int32_t i = 1; i <= SETTINGS_LINES; ++i) {
        line.blank();
        if (uread(SETTINGS_IN_UNIT, "(200A)", {line.sub(1, SETTINGS_WIDTH)}) != IO_OK) break;
        const int32_t L = lentrm(line.str(), SETTINGS_WIDTH);
        records.emplace_back(line.str().substr(0, static_cast<std::size_t>(L)));
    }
    KVPCLOSE(SETTINGS_IN_UNIT, 0);
    return records.size() == static_cast<std::size_t>(SETTINGS_LINES);
}

// The settings file from the host's "ENGINE.GO": its first 45 records. False (IER 2202, the
// detail naming "ENGINE.GO") when it has fewer: "ENGINE.KVP" is then not written at all, so
// that no later call reads a part of the host's settings as a settings file of its own.
bool settings_from_host() {
    if (!file_exists("ENGINE.GO")) return true;
    std::vector<std::string> records;
    if (!read_host_settings(records)) {
        IER = ERR_ENGINE_GO;
        set_error_detail(ERR_ENGINE_GO, "ENGINE.GO HOLDS " + std::to_string(records.size()) + " OF THE 45 LINES");
        return false;
    }
    write_file_whole("ENGINE.KVP", records);
    return true;
}

// The maximum lag of transfer-function identification from the periodicity the data set
// holds now, the per-series model files of the series slots (the slots themselves were
// emptied with the presets), and the tables.
void slots_and_tables() {
    const int32_t f = DATSET.IPERD;
    MAXLAG = f == 1 || f == 12 ? 3 : f == 4 ? 4 : 12;
    {
        IoDirectoryBatch batch;  // a file per series slot, usually none of them there
        for (int32_t n = 1; n <= MAXSER; ++n) FILEDEL(numbered("PW", n, ".123"));
    }
    VERSTAMP = VERSION_STAMP;
    for (int32_t i = 1; i <= DW_SIZES; ++i)
        for (int32_t k = 1; k <= DW_REGRESSORS; ++k) {
            DWTAB.DL(i, k) = static_cast<double>(DW_LOWER_1PCT[i - 1][k - 1]);
            DWTAB.DU(i, k) = static_cast<double>(DW_UPPER_1PCT[i - 1][k - 1]);
        }
    for (int32_t j = 1; j <= 10; ++j) WFUNIT(j) = WORK_FILE_UNITS[j - 1];
    for (auto& name : WFNAME) name.blank();
    RPTPAGE.IREPU = 14;
}

// The work files of earlier calls. The data file "FAST.DAT" is among them, but when the host
// passes no observations it is the call's input and is kept, unless it is still the file an
// earlier call wrote from its host's arrays: modelling that would answer another call's
// question, so it goes and the call finds no data. The stamp of such a file goes in any case.
void delete_stale_work_files(bool keep_data_file) {
    recover_host_data_file(keep_data_file);
    if (keep_data_file && array_data_file_left()) {
        keep_data_file = false;
        log_line(" FAST.DAT WAS WRITTEN BY AN EARLIER CALL FROM ITS ARRAYS: DELETED");
    }
    FILEDEL(ARRAY_DATA_STAMP);
    IoDirectoryBatch batch;
    for (std::string_view name : STALE_WORK_FILES) {
        if (keep_data_file && name == "FAST.DAT") continue;
        FILEDEL(name);
    }
    if (keep_data_file && file_exists("FAST.DAT")) log_line(" FAST.DAT IS THE HOST'S DATA FILE: KEPT");
}

// The random seed: the whole number of "SEED.KVP" when that switch is on (IER 2408 when the
// file holds none: a run asked to be repeatable must not fall back on the clock), else one
// drawn from the clock and kept in "SEED.SFA". The run log gets the seed in columns 40-49.
void random_seed() {
    FChar<251>& line = RPTPAGE.LINE;
    int32_t seed = 0;
    int32_t u = 0;
    const bool from_file = ITRIGGER(SW_SEED) == 1;
    if (from_file) {
        FIOGTU(u);
        SESAME(u, "SEED.KVP");
        const bool opened = IER == 0;
        const bool read = opened && uread_list(u, {seed}) == IO_OK;
        FILECLOSE(u, 0);
        if (!opened) return;
        if (!read) {
            IER = ERR_SEED_FILE;
            log_line(" SEED.KVP DOES NOT HOLD A WHOLE-NUMBER SEED");
            return;
        }
        line = "USER READS SEED DROM SEED.KVP ";
    } else {
        int32_t h = 0, m = 0, s = 0;
        HMSNOW(h, m, s);
        seed = clock_seed_of(h, m, s);
        line = "USER DRAWS SEED RANDOMLY ";
    }
    write_internal(line.sub(40, 49), "(I10)", {seed});
    log_line(line.sub(1, 60).str());
    RUNCTL.ISEED = static_cast<double>(seed);
    if (from_file) return;
    FIOGTU(u);
    SESAME(u, "SEED.SFA", OpenedAs::Whole);
    uwrite_list(u, {seed});
    FILECLOSE(u, 0);
}

// With the settings file in force, the switch files that the settings replace are removed,
// so that the switch scan after the initialisation no longer finds them.
void drop_switches_of_settings() {
    if (IENGIN != 1) return;
    for (std::string_view name : {"CONVERGE.KVP", "STEPUPDE.KVP", "NOARIMA.KVP", "NOTREND.KVP"})
        FILEDEL(name);
}

// Array interface: from run mode 2 on a file "ARRAY.API" left by the host is removed; in
// modes 0 and 1 the host's "ARRAY.API" (or "array.api") makes the pass read its data from it
// when the host passes no observations. An "ARRAY.API" that is still the copy an earlier call
// wrote (a review's data, an origin) is not the host's: another call's data would answer this
// call's question, so it is not read. This call's own copy of "ARRAY.APP" carries the same
// stamp but is the host's file: a restarted first pass finds it so and keeps its stamp.
void array_interface(const HostArgsRecord& A) {
    if (MODEIN >= 2) {
        FILEDEL("ARRAY.API");
        FILEDEL(ARRAY_FILE_STAMP);
        ITRIGGER(SW_ARRAY_API) = 0;
        return;
    }
    const bool stamped = file_exists("ARRAY.API") && engine_array_file_left();
    const bool engine_copy = stamped && ENTRY.array_file_copied == 0;
    if (!stamped) FILEDEL(ARRAY_FILE_STAMP);
    const bool host_file = (file_exists("ARRAY.API") && !engine_copy) || file_exists("array.api");
    if (host_file && A.dataprop().get(5) == 0) {
        ROLLSET.IARRAY = 1;
        ITRIGGER(SW_ARRAY_API) = 1;
        return;
    }
    if (engine_copy) log_line(" ARRAY.API WAS WRITTEN BY AN EARLIER CALL: NOT READ");
    if (host_file) log_line(" ARRAY.API NOT READ: THE HOST PASSES OBSERVATIONS");
    ITRIGGER(SW_ARRAY_API) = ROLLSET.IARRAY;
}

// The outputs of the previous early-signal run, named after the source file that "LAST.INP"
// names (its last four characters replaced by each extension). A name of four characters or
// fewer has no stem and deletes nothing.
void previous_early_signal_outputs() {
    if (!file_exists("LAST.INP") || ITRIGGER(SW_SIG) != 1 || MODE < 4) return;
    FChar<22> name;
    name.blank();
    KVPOPEN(SCRATCH_UNIT, "LAST.INP");
    uread(SCRATCH_UNIT, "(200A)", {name});
    KVPCLOSE(SCRATCH_UNIT, 1);
    const int32_t L = lentrm(name.str(), 22);
    if (L <= 4) return;
    const std::string stem(name.str().substr(0, static_cast<std::size_t>(L - 4)));
    for (std::string_view ext : {".HTM", ".EQU", ".RHS", ".PRO", ".CSV", ".XML", ".MOD"})
        delete_whole_name(stem + std::string(ext));
}

}  // namespace

bool host_settings_whole() {
    if (!file_exists("ENGINE.GO")) return false;
    std::vector<std::string> records;
    return read_host_settings(records);
}

int32_t clock_seed_of(int32_t H, int32_t M, int32_t S) {
    if (H == 0) return M * S + S + 7653;
    return (M * S) / H + S + 7653;
}

void INIT(const HostArgsRecord& A) {
    Trace t("INIT");
    FirstError first;
    first.note();  // a failure of the pass start (its trace file) is not lost either
    failure_handled(Boundary::Start);
    parameter_file_marker();
    first.note();
    close_stray_units();
    call_history();
    first.note();
    preset_records();
    delete_rolling_outputs();
    if (MODE == 5) MODE = 4;
    if (!settings_from_host()) {
        // The initialisation stops here; the error report still needs its message row.
        MAKEBJ1C();
        return;
    }
    first.note();
    if (MODE == 2 || MODE == 3) FILEDEL("QBEXLITE.KVP");
    slots_and_tables();
    delete_stale_work_files(A.dataprop().get(5) == 0);
    if (!file_exists("POOL.KVP")) FILEDEL("POOLCOEF.CSV");
    if constexpr (flavour::kElasticityBaseDroppedAtStart) {
        // A base forecast left by earlier runs does not survive a run without the switch.
        if (!file_exists("ELASTIC.KVP")) FILEDEL("ELAST.PRO");
    }
    if constexpr (flavour::kLimitRequestCopiedAtStart) {
        // The host's critical-value request becomes this call's working copy, which the
        // forecast report checks; modes 2 and 3 take no request. A copy that an earlier call
        // left is that call's request: it goes first, so that a request is checked only in
        // the calls whose host asked for it (and in every pass of such a call).
        if (file_exists("LIMITVAL.XXX")) {
            call_hook(kEarlierHooks.drop_limit_copy);
            log_line(" LIMITVAL.XXX OF AN EARLIER CALL DELETED");
        }
        if (MODE == 2 || MODE == 3)
            FILEDEL("LIMITVAL.KVP");
        else
            FILECOPY("LIMITVAL.KVP", "LIMITVAL.XXX");
        first.note();
    }

    ITRIGGER(SW_OBJECTIVE_201) = 0;
    ITRIGGER(SW_ZEROS_DROPPED) = 0;
    TRIG();
    random_seed();
    first.note();
    MAKEBJ1A();
    MAKEBJ1B();
    MAKEBJ1C();
    drop_switches_of_settings();

    RPTPAGE.RPTFILE = "DETAILS.HTM";
    if (file_exists("QBEXLITE.DYN")) FILECOPY("QBEXLITE.DYN", "QBEXLITE.KVP");
    first.note();
    FILECOPY("OTHER.MDL", "OTHER.BUP");
    first.note();
    array_interface(A);
    read_maxlag_file();  // "MAXLAG.KVP" replaces the preset maximum lag
    for (auto& name : PWNAME) name.blank();
    if (ITRIGGER(SW_ROLLING) == 1) FILEDEL("STARTMOD.123");
    previous_early_signal_outputs();
    FILECOPY("CURRENT.INP", "LAST.INP");
    first.note();
    if (file_exists("ARRAY.APP")) {
        // The host's file is the call's input: it goes only once its copy stands whole. The
        // copy is this call's input only: stamped, a later call does not take it for its
        // host's file.
        FILECOPY("ARRAY.APP", "ARRAY.API");
        const bool copied = IER == 0 && io_file_size("ARRAY.API") >= 0 && mark_engine_array_file();
        first.note();
        if (copied) {
            ENTRY.array_file_copied = 1;
            ROLLSET.IARRAY = 1;
            ITRIGGER(SW_ARRAY_API) = 1;
            FILEDEL("ARRAY.APP");
        } else {
            uwrite(UNITS.LOGU, "(200A)", {" ARRAY.APP COULD NOT BE COPIED TO ARRAY.API: KEPT"});
        }
    }
    if (IDEBUG == 1) ITRIGGER(SW_NOMGMT) = 0;
    ISWISS = file_exists("SWISS.KVP") ? 1 : 0;
    first.give_back();
}

}  // namespace qbx
