// The state of the entry point: the run mode, the rolling-horizon state, the checkpoint
// names, the working directories of the call and the values the entry point keeps for later
// steps. Everything here is set up again by every call (reset_run_state at the call start).
// Owned by src/run/ (the entry point).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// The run mode in force: argument 1 at the call start and again at every pass start (so 4
// after a host mode of 99 was rewritten); the first-pass initialisation turns 5 into 4.
extern int32_t MODE;
// Argument 1 exactly as the host passed it (keeps 99).
extern int32_t MODEIN;

constexpr int32_t MAXORIG = 999;  // origins of a rolling review: saved outputs carry three digits

struct RollsetRecord {
    int32_t IPASS;     // pass counter: 0 on the first pass, then the origin being run
    int32_t NORIG;     // origins to run (at most MAXORIG)
    int32_t NORIG1;    // origins as first established
    int32_t ROLLSTEP;  // observations between consecutive origins, at least 1
    int32_t IARRAY;    // 1 when the pass reads its data from "ARRAY.API"

    RollsetRecord() = default;
    RollsetRecord(const RollsetRecord&) = delete;
    RollsetRecord& operator=(const RollsetRecord&) = delete;
    void reset();
};

extern RollsetRecord ROLLSET;

// Keeps the rolling-review counts usable: a step below 1 counts as 1 and no more origins than
// MAXORIG are run. Applied wherever the entry point reads them.
void limit_rolling_counts();

// 1 when the current pass changed the working directory.
extern int32_t ICHG;

// The checkpoint files, in the order of the call; a checkpoint is a copy of "CURRENT.INP".
enum Checkpoint : int32_t {
    MONDAY_001 = 1,
    MONDAY_010,
    MONDAY_020,
    MONDAY_021,
    MONDAY_025,
    MONDAY_028,
    MONDAY_030,
    MONDAY_035,
    MONDAY_040,
    MONDAY_050,
    MONDAY_060,
    MONDAY_070,
    MONDAY_080,
    MONDAY_090,
};
extern FArray<FChar<12>, 14> MONDAYT;

// The host's directory, from which the call's working directory was resolved (a canonical
// absolute path): "SPATH.TXT" is read there and the directory-change scan copies the switch
// files found there into the working directory.
extern std::string ORIGDIR;
// The working directory of the call when it differs from ORIGDIR, else empty. Resolved once,
// before the call's first file step; the first pass start reports the change (ICHG = 1).
extern std::string WORKDIR;
// The host's current directory when the call began, as a canonical absolute path: a relative
// PATH is taken from it, and every exit gives the engine this directory back.
extern std::string CALLDIR;

extern FChar<22> HOSTNAME;  // the output series' name as the host passed it (also RAWNAME)
extern double WEEKPCT;      // share of weeks for the weekly rules, 1.5 or "WEEKPCT.KVP"
extern int32_t ISWISS;      // 1 when "SWISS.KVP" existed at the pass start
// The run's method code, the objective copy read by the set-up and the modelling driver
// (other names: IOBJ, "the objective copy").
extern int32_t METHOD;
constexpr int32_t METHOD_MEAN = 97;  // method code: the mean as the constant model, no search
// Method code: the stored model as it stands, forecast without estimation (the simulation runs
// its model so too).
constexpr int32_t METHOD_STORED_MODEL = 199;
// 1 when the start model comes from a predefined family or a special model (other names:
// IPREDEF, FAMFLAG).
extern int32_t PREDEF;
// 1 once the run settings of the pass have been read from the settings file or set to their
// defaults (also when a stored model brought its own settings).
extern int32_t SETREAD;
extern int32_t CRYPTMODE;   // mode of the data scrambling and first argument of BOTH1
extern int32_t IDAY0;       // day serial before observation 1 of a dated daily series, else -1
// The four-digit first year of a daily series dated by its output name "__MMDDYY" (other
// name: IYEARD).
extern int32_t DATEYEAR;
// The kitchen-sink threshold: with more inputs than this the inputs are screened before
// modelling.
extern int32_t KS;
// 1 once the future values of the inputs were prepared for the input screening, or once the
// inputs that do not vary were removed before identification; 0 at the start of a call.
extern int32_t DETDONE;
// Trailing zeros the output may end with and still be looked at for local trends: a fifth of
// the observations, or "DEADCUST.KVP", or 10000 under "SWISS.KVP" (a 16-bit count).
extern int16_t DEADWIN;
extern int32_t NDROPD;      // leading observations removed from the data set
// The data set's periodicity, start year and start period as the report and forecast writers
// date it: saved as imported, and moved with the start when leading observations are
// dropped (other names: SAVCAL, DATASTART, "the saved data-set description").
extern FArray<int32_t, 3> PROP0;
extern int32_t ISAVMD;      // 1 when the final model is to be kept

// Values of the entry point that the documents describe but do not name.
struct EntryRecord {
    int32_t result_value;         // result carried into the error exit (9800, or a set-up's)
    int32_t fixed_method;         // 1: a method code other than 0 without "ALLOWMOD.KVP" (also FIXMETH)
    int32_t no_model_by_code;     // 1 when the method code, not "NOMOD.KVP", turned the no-model switch on
    int32_t series_for_calendar;  // the host's series count, kept for the calendar steps
    int32_t series_for_simulation;  // the same for the simulation step
    int32_t any_typed;            // 1 when some series has a type other than 0
    int32_t twexo;                // 1 when "TWEXO.KVP" existed at the pass start
    int32_t spath;                // 1 when "SPATH.TXT" in the host's directory named the working directory
    FChar<64> spath_text;         // the record read from it
    int32_t change_pending;       // 1 until the first pass start has reported the change of directory
    int32_t no_forecast;          // 1 when no forecasts and no forecasting are asked for
    FChar<26> start_stamp;        // time stamp taken when the host's arguments were accepted
    int32_t constant_output;      // 1 when the set-up forecast the output series as a constant (CONST)
    int32_t fixed_day_rules;      // 1 when the fixed-day rules apply to a daily series
    int32_t output_not_line;      // 1 when the output series is not a straight line
    int32_t stepdown_count;       // the stepdown count of "STEPDOWN.KVP", 0 when none was given
    // RUNCTL.ITFID as it stood when the modelling run began, for the early-signal summary
    // (the modelling stages change the setting as they go).
    int32_t itfid_at_run_start;
    // MODELP(2) as the host passed it on the first pass: the number of model lines in MODLINES
    // for method code 99 (the presets of the outputs clear MODELP before the start model is
    // read).
    int32_t model_lines_in;
    // 1 once this call has copied the host's "ARRAY.APP" to "ARRAY.API": the copy carries the
    // engine's stamp, so that no later call reads it as its host's file, yet it is this call's
    // own input.
    int32_t array_file_copied;
    // 1 when a rolling review's data is the host's own "ARRAY.API" (or this call's copy of
    // its "ARRAY.APP"), which the end of the call puts back as it was.
    int32_t review_of_host_file;
    // 1 when the host's "FAST.DAT" is kept as "FASTDAT.KEP" (the call reads it, or writes an
    // array file's data over it), which the end of the call puts back.
    int32_t host_data_file_kept;
    // 1 while "STARTMOD.123" holds the model lines the host passed in MODLINES (method code
    // 99): a refusal of that file is a refusal of the host's lines.
    int32_t start_model_from_host;
    // The series' stored model ("SALES.MOD") that "STARTMOD.123" was copied from under
    // "USEMOD.KVP", blank when none was: a refusal of that file names the stored model.
    FChar<26> stored_model_file;

    EntryRecord() = default;
    EntryRecord(const EntryRecord&) = delete;
    EntryRecord& operator=(const EntryRecord&) = delete;
    void reset();
};

extern EntryRecord ENTRY;

// The series (by the trimmed name their baseline files carry) whose baseline run this call
// made, in the order of the runs. The end of the call removes the ".ORP" and ".QUE" files of
// those the final data set no longer holds, so no input forecast of a dropped series stays.
struct BaselineFilesRecord {
    static constexpr int32_t CAPACITY = 150;
    int32_t COUNT;
    FArray<FChar<22>, CAPACITY> STEM;

    BaselineFilesRecord() = default;
    BaselineFilesRecord(const BaselineFilesRecord&) = delete;
    BaselineFilesRecord& operator=(const BaselineFilesRecord&) = delete;
    void reset();
    // Notes STEM once; a blank stem or one past the capacity is not noted.
    void note(std::string_view stem);
};

extern BaselineFilesRecord BASEFILES;

void reset_run_state();

}  // namespace qbx
