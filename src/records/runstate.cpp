/*
 * Defines the state of a call: the mode flags, the rolling-origin settings, the directory strings,
 * the calendar file table, the entry flags and the list of baseline file stems. reset_run_state
 * returns all of it, and HOSTARGS too, to its load-time values, and limit_rolling_counts clamps
 * the rolling counts into range.
 */
#include "records/runstate.h"

#include "records/hostargs.h"

namespace qbx {

int32_t MODE;
int32_t MODEIN;
RollsetRecord ROLLSET;
int32_t ICHG;
FArray<FChar<12>, 14> MONDAYT;
std::string ORIGDIR;
std::string WORKDIR;
std::string CALLDIR;
FChar<22> HOSTNAME;
double WEEKPCT;
int32_t ISWISS;
int32_t METHOD;
int32_t PREDEF;
int32_t SETREAD;
int32_t CRYPTMODE;
int32_t IDAY0;
int32_t DATEYEAR;
int32_t KS;
int32_t DETDONE;
int16_t DEADWIN;
int32_t NDROPD;
FArray<int32_t, 3> PROP0;
int32_t ISAVMD;
EntryRecord ENTRY;
BaselineFilesRecord BASEFILES;

void BaselineFilesRecord::reset() {
    COUNT = 0;
    for (auto& n : STEM) n.blank();
}

// Keeps each stem once: a stem that is empty, longer than 22 characters or already held is
// ignored, and so is any stem once CAPACITY entries are held; noting "A" twice leaves COUNT at 1.
void BaselineFilesRecord::note(std::string_view stem) {
    if (stem.empty() || stem.size() > 22) return;
    for (int32_t i = 1; i <= COUNT; ++i)
        if (STEM(i).trim() == stem) return;
    if (COUNT >= CAPACITY) return;
    // The pre-increment puts the first stem in STEM(1), matching the 1-based search above.
    STEM(++COUNT) = stem;
}

void RollsetRecord::reset() {
    IPASS = 0;
    NORIG = 0;
    NORIG1 = 0;
    // ROLLSTEP starts at 1, not 0, because limit_rolling_counts treats a step below 1 as out of
    // range.
    ROLLSTEP = 1;
    IARRAY = 0;
}

// Raises ROLLSTEP to at least 1 and caps both origin counts at MAXORIG; lower values of NORIG and
// NORIG1, negatives included, pass unchanged.
void limit_rolling_counts() {
    if (ROLLSET.ROLLSTEP < 1) ROLLSET.ROLLSTEP = 1;
    if (ROLLSET.NORIG > MAXORIG) ROLLSET.NORIG = MAXORIG;
    if (ROLLSET.NORIG1 > MAXORIG) ROLLSET.NORIG1 = MAXORIG;
}

void EntryRecord::reset() {
    result_value = 0;
    fixed_method = 0;
    no_model_by_code = 0;
    series_for_calendar = 0;
    series_for_simulation = 0;
    any_typed = 0;
    twexo = 0;
    spath = 0;
    spath_text.blank();
    change_pending = 0;
    no_forecast = 0;
    start_stamp.blank();
    constant_output = 0;
    fixed_day_rules = 0;
    output_not_line = 0;
    stepdown_count = 0;
    itfid_at_run_start = 0;
    model_lines_in = 0;
    array_file_copied = 0;
    review_of_host_file = 0;
    host_data_file_kept = 0;
    start_model_from_host = 0;
    stored_model_file.blank();
}

void reset_run_state() {
    // The host arguments are reset here too, so one call restores them along with the run state.
    HOSTARGS.reset();
    BASEFILES.reset();
    MODE = 0;
    MODEIN = 0;
    ROLLSET.reset();
    ICHG = 0;
    const char* names[] = {"MONDAY.001", "MONDAY.010", "MONDAY.020", "MONDAY.021", "MONDAY.025",
                           "MONDAY.028", "MONDAY.030", "MONDAY.035", "MONDAY.040", "MONDAY.050",
                           "MONDAY.060", "MONDAY.070", "MONDAY.080", "MONDAY.090"};
    // names[i - 1] goes to the 1-based slot i, so the fourteen calendar file names fill MONDAYT in
    // order.
    for (int32_t i = 1; i <= 14; ++i) MONDAYT(i) = names[i - 1];
    register_array_name(MONDAYT.data(), sizeof MONDAYT, "MONDAYT");
    ORIGDIR.clear();
    WORKDIR.clear();
    CALLDIR.clear();
    HOSTNAME.blank();
    WEEKPCT = 1.5;
    ISWISS = 0;
    METHOD = 0;
    PREDEF = 0;
    SETREAD = 0;
    CRYPTMODE = 0;
    IDAY0 = -1;
    DATEYEAR = -1;
    KS = 0;
    DETDONE = 0;
    DEADWIN = 0;
    NDROPD = 0;
    PROP0.fill(0);
    ISAVMD = 0;
    ENTRY.reset();
}

}  // namespace qbx
