// The steps of one call of the entry point QUORBEX and its exits. One call runs the call start
// once and then one pass per rolling-horizon origin: pass start, first-pass initialisation,
// options, host arguments, set-up, modelling, results; every road ends in one of the exits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "records/runstate.h"

namespace qbx {

// What the caller of a step does next: go on with the next step, start the pass again
// (rolling horizons), or return to the host (the step has taken an exit).
enum class Flow { Next, Restart, Return };

// Where the set-up before modelling begins: after the host's arrays were accepted, or at the
// entry of the later passes of a rolling review (data already read from "ARRAY.API").
enum class SetupEntry { HostArrays, RollingPass };

// How the set-up before modelling ends.
enum class SetupEnd {
    Model,        // hand over to the modelling driver
    Restart,      // start the next pass (the first pass of a rolling review)
    ErrorExit,    // the error exit, with ENTRY.result_value carried
    ReportExit,   // the error report alone, then the common exit
    CommonExit,   // the common exit (an early successful end)
    SparseExit,   // the return after the intermittent-demand results
    Return,       // an immediate return with result 0
};

// Call-site numbers of the error report of the argument checks.
constexpr int32_t ER_PAGE_ONLY = 1;
constexpr int32_t ER_HOST_COUNTS = 2;
constexpr int32_t ER_MODE = 4;
constexpr int32_t ER_ARRAY_READ = 5;
constexpr int32_t ER_ARRAY_ARGS = 6;
constexpr int32_t ER_ARRAY_ECHO = 7;
constexpr int32_t ER_ERROR_EXIT = 12;
constexpr int32_t ER_SETUP = 32;

// Codes of the message table that belong to the entry point.
constexpr int32_t ERR_PATH = 2401;           // the working directory cannot be entered
constexpr int32_t ERR_BUSY = 2416;           // another call holds the working directory
constexpr int32_t ERR_NOT_FINITE = 2424;     // a NaN or infinity in the host's data arrays
constexpr int32_t ERR_TOO_FEW = 2425;        // too few observations left to model
constexpr int32_t ERR_STORED_MODEL_CODE = 2479;  // method code 199 without "USEMOD.KVP"
constexpr int32_t ERR_TABLE_NAME = 2434;     // the output series is named as an engine table

// File helpers of the entry point.
// FILECOPY that leaves the run's error code as it was (an open clears it otherwise).
void copy_file(std::string_view src, std::string_view dst);
void checkpoint(Checkpoint c);
// Reads the first list-directed value of an option file; false when it cannot be read.
bool read_option(std::string_view name, int32_t& value);
bool read_option(std::string_view name, double& value);

// The checks of the host's arguments that need no file. A call refuses what they find before
// its first file step, so a refused call leaves the working directory as it found it.
// Whether MODE is a run mode: 0 to 6, or 99 (run as 4).
bool host_mode_in_range();
// The counts of DATAPROP and the values of the data arrays they cover: the code of the first
// that is refused, 0 when all pass. ARRAY_ROAD: the data come from the array file, so a call
// may give observations without series.
int32_t check_host_counts(bool array_road);
// The series the host passed (types, names, calendar, rows), as far as they can be checked
// before the data are read: the code of the first refusal, 0 when none. ARRAY_ROAD: the data
// come from an array file, which the call reads later.
int32_t check_host_series(bool array_road);

// Steps.
Flow resolve_working_directory();
void call_start();
void pass_start();
void first_pass_simulation_count();
Flow options_and_switch_scan();
Flow host_arguments(SetupEntry& from);
Flow setup_section(SetupEntry from);
Flow results_stage();
Flow after_rolling_pass();

// The error report and the report deletion.
void ER(int32_t K);
void DELDETL();

// Exits. Each performs the whole exit and returns Flow::Return.
Flow error_exit();
Flow early_error_exit(int32_t site);
Flow page_only_report();
Flow common_exit();
Flow rolling_review_end(int32_t k);
Flow sparse_data_exit();
Flow directory_exit();
// A host argument refused before the call's first file step (a run mode out of range, a count
// of DATAPROP, a value of the data arrays): nothing was touched and nothing is; the host gets
// the presets, the code and its message.
Flow argument_exit(int32_t code);
// Another call holds the working directory's lock (busy), or the lock file cannot be opened:
// nothing was touched and nothing is; the host gets the presets, 2416 or 2415 and its message.
Flow lock_exit(bool busy);
// A file of the call could not be written: whatever the call returned (a result of 0, the end
// of a rolling review, simulated paths, or the code of a later step that read the file back)
// is not given to the host. The outputs go back to their presets and the result is 2415 with
// its message, which names the first such file. Touches no file.
void unwritten_exit() noexcept;
// A call that failed (a result that is not a success) hands back nothing of its work: the
// output arguments hold their presets, so no count covers a value the call did not finish,
// and the input arguments hold what the host passed. The result and its message stay.
void failed_call_arguments() noexcept;
// The outputs a host may leave out (EQULINES, XINTERV, FIT, RESIDUALS, ADJUSTED as null
// pointers) received nothing, whichever step counted them: their counts, MODELP(3) to (7),
// are 0, so that a count never covers values the call did not write.
void count_only_passed_outputs() noexcept;
// Whether the result of a call is not an error: 0, the end of a rolling review, simulated paths.
bool result_is_success(int32_t result);
// The last line of defence: anything that escaped the engine becomes result ERR_INTERNAL.
void internal_failure() noexcept;

namespace testing_hooks {
// Tests only: the directory that later calls treat as the host's current directory (empty:
// the process's own). Lets a test stand for a host running in a given directory without
// moving the test process.
void set_call_directory(std::string_view dir);
}  // namespace testing_hooks

// The unit layer's directory setting at the start of every call ("" = the process's current
// directory, or the test's stand-in).
const std::string& call_directory_setting();

}  // namespace qbx
