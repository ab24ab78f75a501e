// The exported entry point QUORBEX: one call runs one modelling problem to the end. The call
// start runs once; then one pass per rolling-horizon origin; every road ends in an exit that
// settles IRESULT. Whatever happens inside, the host gets its result code back: an exception
// that escapes the engine becomes result 2402, all units are closed and the engine's working
// directory is set back to the host's.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/messages.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "search/output_run.h"
#include "quorbex.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/host_inputs.h"
#include "records/hostargs.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "run/entry.h"
#include "run/data_import.h"
#include "run/first_pass.h"
#include "run/records.h"
#include "run/rolling_review.h"
#include "run/setup.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

std::string g_call_directory;  // tests only; empty for every real host

// The file that marks a call whose result files are not results: written once the call holds
// its directory's lock, before its first file step, and removed only when the call ends well
// (result 0, 2350 or 9800). A call killed or ended with an error leaves it for the host to
// see; the next call that takes the lock writes it anew.
constexpr const char* UNFINISHED_CALL_MARK = "QUORBEX.RUN";
constexpr const char* UNFINISHED_CALL_TEXT =
    " A CALL IN THIS DIRECTORY HAS NOT ENDED WELL (IT RUNS, WAS KILLED OR ENDED WITH AN ERROR):\n"
    " THE RESULT FILES HERE ARE NOT THE RESULTS OF A FINISHED CALL\n";
bool g_call_marked = false;

// The start model "STARTMOD.123" is a request of the host that a call reads, and a file that
// several roads of a call write for themselves (a stored model taken up with "USEMOD.KVP", the
// host's model lines, the screening of many inputs, the special models). A call that ends
// removes a start model of its own; one that is killed cannot, and the next call (with a
// settings file) would take it as the host's and forecast another series' model. So each call
// marks, before its first step that may write the start model, what the host left there: the
// mark file, and the host's start model kept under a second name (a hard link, which no write
// of the call goes through). The next call that finds the mark puts the host's file back, or
// removes the killed call's when the host had none; a call that ends removes both marks.
constexpr const char* HOST_START_MODEL = "STARTMOD.123";
constexpr const char* START_MODEL_KEPT = "STARTMOD.KEP";
constexpr const char* START_MODEL_MARK = "STARTMOD.RUN";
constexpr const char* START_MODEL_MARK_TEXT =
    " A CALL RUNS HERE, OR WAS KILLED: \"STARTMOD.123\" AS THE HOST LEFT IT IS \"STARTMOD.KEP\" (NONE WITHOUT IT)\n";

// The start model an earlier call left after it was killed: the host's comes back as the host
// left it, a file the killed call made for itself goes.
void settle_start_model_of_killed_call() {
    if (!io_exists(START_MODEL_MARK)) return;
    if (io_exists(START_MODEL_KEPT)) {
        if (io_same_file(HOST_START_MODEL, START_MODEL_KEPT)) io_remove(START_MODEL_KEPT);
        else io_rename(START_MODEL_KEPT, HOST_START_MODEL);
    } else {
        io_remove(HOST_START_MODEL);
    }
    io_remove(START_MODEL_MARK);
}

// Marks the start model as this call finds it; false when the mark cannot be written.
bool mark_start_model() {
    if (io_exists(HOST_START_MODEL) && !io_keep_as(HOST_START_MODEL, START_MODEL_KEPT)) return false;
    if (io_write_whole(START_MODEL_MARK, START_MODEL_MARK_TEXT)) return true;
    io_remove(START_MODEL_KEPT);
    return false;
}

// At the end of a call that marked its start model: a start model the call made for itself
// (or the host's rewritten by the call) goes with the call, and so do the marks.
void end_start_model_mark() {
    if (!io_exists(START_MODEL_MARK)) return;
    if (io_exists(HOST_START_MODEL) && !(io_exists(START_MODEL_KEPT) && io_same_file(HOST_START_MODEL, START_MODEL_KEPT)))
        io_remove(HOST_START_MODEL);
    io_remove(START_MODEL_KEPT);
    io_remove(START_MODEL_MARK);
}

// A call of the process runs (in some thread): another call is refused meanwhile.
std::atomic<bool> g_call_running{false};

// A child forked while a call ran in another thread of its parent holds a copy of that call
// halfway: its records, and the work areas and kept results that the engine carries from one
// step to the next (estimations kept for a repeat, the filter's column facts held through an
// estimation, the format table), each as the other thread left it at the fork, possibly in the
// middle of an update. A call of the child would start from them and could end with another
// model than a lone call's. So the call stays running in the child: every call there is
// refused with 2416, touching no file, as a call that overlaps another is (a child that
// wants to call the engine execs a fresh process first). The call's files, units and lock are
// the parent's; the child forgets them untouched, so that nothing the child does or leaves
// at its exit writes the parent's files or holds the parent's lock.
void after_fork_in_child() {
    if (!g_call_running.load(std::memory_order_acquire)) return;
    io_abandon_after_fork();
}
[[maybe_unused]] const int g_fork_handler = ::pthread_atfork(nullptr, nullptr, after_fork_in_child);

}  // namespace

namespace testing_hooks {
void set_call_directory(std::string_view dir) { g_call_directory.assign(dir); }
}  // namespace testing_hooks

const std::string& call_directory_setting() { return g_call_directory; }

void copy_file(std::string_view src, std::string_view dst) {
    const int32_t kept = IER;
    FILECOPY(src, dst);
    IER = kept;
}

void checkpoint(Checkpoint c) { copy_file("CURRENT.INP", MONDAYT(c).trim()); }

namespace {

template <typename T>
bool read_first_value(std::string_view name, T& value) {
    if (!file_exists(name)) return false;  // an option file is read, never created
    KVPOPEN(1, name);
    T v{};
    const bool ok = uread_list(1, {v}) == IO_OK;
    KVPCLOSE(1, 0);
    if (ok) value = v;
    return ok;
}

}  // namespace

bool read_option(std::string_view name, int32_t& value) { return read_first_value(name, value); }
bool read_option(std::string_view name, double& value) { return read_first_value(name, value); }

namespace {
void close_log_and_trace();
}  // namespace

Flow setup_section(SetupEntry from) {
    const SetupEnd end = run_setup(from);
    limit_rolling_counts();
    switch (end) {
        case SetupEnd::Model:
            return Flow::Next;
        case SetupEnd::Restart:
            return Flow::Restart;
        case SetupEnd::ErrorExit:
            return error_exit();
        case SetupEnd::ReportExit:
            // The error report at once, then the run log and the trace file are closed
            // before the common exit.
            ER(ER_SETUP);
            close_log_and_trace();
            return common_exit();
        case SetupEnd::CommonExit:
            return common_exit();
        case SetupEnd::SparseExit:
            return sparse_data_exit();
        case SetupEnd::Return:
            // An origin of a review left with too few observations ends that origin only: the
            // review goes on with the next origin and ends as every review does.
            // The host's forecasts are zeros after every origin, as the results step leaves them.
            if (ROLLSET.IPASS >= 1 && ITRIGGER(SW_ROLLING) == 1) {
                const int32_t nf = std::clamp<int32_t>(DATSET.NF, 0, QBX_FORECASTS_LEN / 3);
                HOSTARGS.forecasts().fill(0.0, 1, 3L * nf);
                return after_rolling_pass();
            }
            HOSTARGS.set_result(0);
            return Flow::Return;
    }
    return Flow::Next;
}

// After a pass of a rolling review: the next origin, or the end of the review once every
// origin has run. The origin count is bounded (MAXORIG), so the pass loop always ends.
Flow after_rolling_pass() {
    limit_rolling_counts();
    const int32_t k = ROLLSET.IPASS + 1;
    ROLLSET.IPASS = k;
    next_origin(k);
    if (IER != 0) return error_exit();
    if (k > ROLLSET.NORIG) return rolling_review_end(k);
    ROLLSET.IARRAY = 1;
    return Flow::Restart;
}

namespace {

void close_log_and_trace() {
    KVPCLOSE(UNITS.LOGU, 0);
    if (UNITS.ISNOOP != 0) {
        KVPCLOSE(UNITS.ISNOOP, 0);
        UNITS.ISNOOP = 0;
    }
}

Flow run_pass() {
    pass_start();
    if (ROLLSET.IPASS == 0) {
        INIT(HOSTARGS);
        first_pass_simulation_count();
    }
    checkpoint(MONDAY_025);
    Flow f = options_and_switch_scan();
    if (f != Flow::Next) return f;

    SetupEntry from = SetupEntry::HostArrays;
    f = host_arguments(from);
    if (f != Flow::Next) return f;
    f = setup_section(from);
    if (f != Flow::Next) return f;

    checkpoint(MONDAY_035);
    int32_t work1 = 0, work2 = 0;
    ENTRY.itfid_at_run_start = RUNCTL.ITFID;
    BOTH1(CRYPTMODE, HOSTARGS.modelp(), HOSTARGS.objectives(), HOSTARGS.dataprop(), work1, work2, PREDEF);
    if (IER != 0) return error_exit();
    f = results_stage();
    if (f != Flow::Next) return f;

    if (ITRIGGER(SW_ROLLING) == 1) return after_rolling_pass();
    close_log_and_trace();
    return common_exit();
}

bool required_arguments_present() {
    const HostArgsRecord& A = HOSTARGS;
    return A.MODE && A.PATH && A.OBJECTIVES && A.DATAPROP && A.MODELP && A.MODLINES && A.FORECASTS &&
           A.STATISTICS && A.IRESULT;
}

std::string canonical_call_directory() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = g_call_directory.empty() ? fs::current_path(ec) : fs::path(g_call_directory);
    if (ec) return std::string();
    fs::path c = fs::canonical(dir, ec);
    return ec ? std::string() : c.string();
}

// The refusal of a call that overlaps another call of the process: the presets of the
// outputs, the message of 2416 and the code, in the caller's own arguments only.
void overlapping_call_refused(char* MODLINES, int16_t* MODELP, double* FORECASTS, double* STATISTICS,
                              int16_t* IRESULT) {
    HostArgsRecord A;
    A.reset();
    A.MODLINES = MODLINES;
    A.MODELP = MODELP;
    A.FORECASTS = FORECASTS;
    A.STATISTICS = STATISTICS;
    A.IRESULT = IRESULT;
    preset_host_outputs(A);
    A.message().assign(listed_host_message(ERR_BUSY));
    A.set_result(ERR_BUSY);
}

void run_call() {
    if (!required_arguments_present()) {
        preset_host_outputs(HOSTARGS);  // those of the outputs that the host did pass
        MAKEBJ1C();
        FChar<81> row;
        row.blank();
        if (msg_lookup(ERR_NULL_ARGUMENT, row)) HOSTARGS.message().assign(row.sub(1, 60));
        HOSTARGS.set_result(ERR_NULL_ARGUMENT);
        return;
    }
    keep_host_inputs(HOSTARGS);
    io_set_workdir(g_call_directory);
    CALLDIR = canonical_call_directory();
    // Every argument is checked before the call's first file step: a refused call touches
    // nothing. The run mode first, since it decides which directory the call works in. The
    // counts wait for the directory only to learn whether the host's array file "ARRAY.APP"
    // is there, which lets a call give observations without series.
    if (!host_mode_in_range()) {
        argument_exit(ERR_RUN_MODE);
        return;
    }
    // The model-reuse switch in the host's directory, which the switch scan copies into the
    // working directory.
    const bool reuse_switch_at_host = file_exists("USEMOD.KVP");
    if (resolve_working_directory() != Flow::Next) return;
    if (const int32_t code = check_host_counts(file_exists("ARRAY.APP")); code != 0) {
        argument_exit(code);
        return;
    }
    // The series themselves, unless an array file brings the data: "ARRAY.APP", or in run
    // modes 0 and 1 an "ARRAY.API" that the call reads in place of the host's arrays.
    const int16_t mode = *HOSTARGS.MODE;
    const bool array_file = file_exists("ARRAY.APP") ||
                            ((mode == 0 || mode == 1) && (file_exists("ARRAY.API") || file_exists("array.api")));
    if (const int32_t code = check_host_series(array_file); code != 0) {
        argument_exit(code);
        return;
    }
    // The host's data file is checked as the host's arrays were, before the clean-up would
    // delete the results of an earlier call, and before the lock (it reads only; every step
    // that writes the data file replaces it whole, stamped while the host's file is kept
    // aside): a file an earlier call wrote, or a host's file a killed call left aside, is left
    // to the call's own steps.
    if (HOSTARGS.dataprop().get(5) == 0 && !array_file && !file_exists("FASTDAT.KEP") && !array_data_file_left()) {
        if (const int32_t code = host_data_file_refusal(); code != 0) {
            argument_exit(code);
            return;
        }
    }
    // Method code 199, the stored model as it stands, is the road "USEMOD.KVP" opens; without
    // the switch the code would be cleared and the series modelled afresh under result 0.
    if (HOSTARGS.objectives().get(1) == 199 && !array_file && !reuse_switch_at_host && !file_exists("USEMOD.KVP")) {
        argument_exit(ERR_STORED_MODEL_CODE);
        return;
    }
    // One call at a time in a working directory: two calls on one directory would read each
    // other's work files. The lock is taken once the directory is settled and before the
    // call's first file step, so a call that finds it held leaves every file as it was.
    const int lock = io_lock_workdir();
    if (lock != IO_OK) {
        if (lock != IO_ERR_BUSY) io_note_unwritten(IO_LOCK_FILE);
        lock_exit(lock == IO_ERR_BUSY);
        return;
    }
    // From here the call's own steps are the only ones that change its directory: what it
    // has seen there it knows, except the user's stop file, which is looked for afresh.
    io_presence_begin({STOP_FILE});
    // A call that cannot mark its directory as unfinished writes nothing else there.
    if (!io_write_whole(UNFINISHED_CALL_MARK, UNFINISHED_CALL_TEXT)) {
        lock_exit(false);
        return;
    }
    g_call_marked = true;
    settle_start_model_of_killed_call();
    if (!mark_start_model()) {
        lock_exit(false);
        return;
    }
    call_start();
    // Each restart is a further origin of a rolling review; a review ends after at most
    // MAXORIG origins, so more restarts than that mean a step keeps restarting by mistake.
    for (int32_t restarts = 0;; ++restarts) {
        if (restarts > MAXORIG + 1) {
            IER = ERR_INTERNAL;
            error_exit();
            return;
        }
        if (run_pass() != Flow::Restart) return;
    }
}

}  // namespace

}  // namespace qbx

extern "C" void QUORBEX(int16_t* MODE, char* PATH, int16_t* OBJECTIVES, int16_t* DATAPROP,
                        char* DATANAME, int16_t* DATATYPE, double* HISTDATA, double* FUTDATA,
                        double* RETDATA, int16_t* MODELP, char* MODLINES, char* EQULINES,
                        double* FORECASTS, double* FIT, double* RESIDUALS, double* ADJUSTED,
                        double* XINTERV, double* STATISTICS, int16_t* IRESULT) {
    using namespace qbx;
    if (IRESULT == nullptr) return;
    // The engine's records and its file table are the process's: a call made while another
    // call of the process runs (from another thread) is refused as a call that finds its
    // directory's lock held is, touching no file and no record the running call uses.
    std::atomic<bool>& running = g_call_running;
    if (running.exchange(true, std::memory_order_acquire)) {
        overlapping_call_refused(MODLINES, MODELP, FORECASTS, STATISTICS, IRESULT);
        return;
    }
    struct CallEnds {
        std::atomic<bool>& flag;
        ~CallEnds() { flag.store(false, std::memory_order_release); }
    } ends{running};
    g_call_marked = false;
    io_clear_unwritten();
    try {
        // Every call starts from the state of a freshly loaded library.
        reset_all_records();
        HostArgsRecord& A = HOSTARGS;
        A.MODE = MODE;
        A.PATH = PATH;
        A.OBJECTIVES = OBJECTIVES;
        A.DATAPROP = DATAPROP;
        A.DATANAME = DATANAME;
        A.DATATYPE = DATATYPE;
        A.HISTDATA = HISTDATA;
        A.FUTDATA = FUTDATA;
        A.RETDATA = RETDATA;
        A.MODELP = MODELP;
        A.MODLINES = MODLINES;
        A.EQULINES = EQULINES;
        A.FORECASTS = FORECASTS;
        A.FIT = FIT;
        A.RESIDUALS = RESIDUALS;
        A.ADJUSTED = ADJUSTED;
        A.XINTERV = XINTERV;
        A.STATISTICS = STATISTICS;
        A.IRESULT = IRESULT;
        run_call();
    } catch (...) {
        HOSTARGS.MODLINES = MODLINES;
        HOSTARGS.MODELP = MODELP;
        HOSTARGS.FORECASTS = FORECASTS;
        HOSTARGS.STATISTICS = STATISTICS;
        HOSTARGS.IRESULT = IRESULT;
        internal_failure();
    }
    io_presence_end();
    // Nothing stays open after the call (the last records go out at the closes). A call that
    // could not write a file of its own ends with 2415, whatever it would have returned: a
    // later step that read such a file back reports a fault of the file, not its cause. A
    // failed call gives back no partial results and the host's inputs as they came. The
    // working directory is free for the next call, and the engine works in the host's
    // directory again.
    io_close_all();
    // The settings file is a request of this call alone, whichever way the call ended: the
    // results step removes it at a normal end, but a refusal, an error exit or a return before
    // that step (a refused stored model, a data check, the sparse-data and intermittent-demand
    // ends) would leave it to set the next call's options without a word. A call refused
    // before it took its directory has touched no file and removes none.
    if (g_call_marked) FILEDEL("ENGINE.KVP");
    if (g_call_marked) end_start_model_mark();
    // A file that a failed write cut short would read as a complete result (a table short of
    // its last rows): it goes, before the host's data file comes back, so that a cut data
    // file of the call's is never taken for the host's. A read-only file is never among them.
    if (!io_unwritten().empty())
        for (const std::string& name : io_cut()) io_remove(name);
    give_back_host_data();
    if (!io_unwritten().empty()) unwritten_exit();
    if (!result_is_success(*IRESULT)) failed_call_arguments();
    // Every result file is in place: the directory no longer marks an unfinished call.
    else if (g_call_marked) io_remove(UNFINISHED_CALL_MARK);
    count_only_passed_outputs();
    drop_host_inputs();
    io_unlock_workdir();
    io_set_workdir(call_directory_setting());
}
