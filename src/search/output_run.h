// The modelling run of the output series (BOTH1): the baseline forecasts of the inputs, then
// one run of the stage driver, the simulation road, or the candidate tournament with its
// final run; and the run of the stage driver for one candidate or the final run (GAMBIT).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "estimation/report_switches.h"  // the report switches the modelling run sets and clears
#include "foundation/error_codes.h"
#include "foundation/trace.h"
#include "records/hostargs.h"

namespace qbx {

// The modelling run of one call. KIND: 1 on entry enables the baseline pass of the
// start-model road; holds the call kind of each stage-driver call. MODELP is handed on,
// OBJECTIVES(1) is the method code that selects the start-model handling, DATAPROP is not
// used, WORK is the stage driver's work integer, WORK2 is not used, FAMFLAG is 1 when the
// start model came from a predefined family. The outcome is left in the model record, the
// fit record, the forecast file and IER. Under "ECM.KVP" (kept only with one input) nothing is
// modelled and IER is ERR_ECM_NOT_MODELLED.
// "ECM.KVP" with one input: that road leaves the modelling to an error-correction model that
// the engine does not build, so the call models nothing and says so.
constexpr int32_t ERR_ECM_NOT_MODELLED = 2487;

void BOTH1(int32_t& KIND, HostVec<int16_t> MODELP, HostVec<int16_t> OBJECTIVES,
           HostVec<int16_t> DATAPROP, int32_t& WORK, int32_t& WORK2, int32_t& FAMFLAG);

// One run of the stage driver for the tournament: a candidate while the tournament switch
// (RUNCTL.IDEFRUN) is 1, with scratch copies of the data files and a report page of its own
// ("<name>nnn.RRR", kept only with the debug switch), or the final run, with the real data
// files and "DETAILS.HTM". The model is cleared first, so that every run starts from
// identification. Traced "GAMBIT" with TOURNEY.ICAND in columns 7-8.
void GAMBIT(HostVec<int16_t> MODELP);

// The values BOTH1 takes on entry that the tournament gives back to the final run.
struct RunEntry {
    int32_t NF = 0;      // forecasts asked for
    int32_t NF2 = 0;     // the second copy of NF, for the final run
    int32_t IFORE = 0;
    int32_t NSERIE = 0;
    int32_t ITREND0 = 0; // local trends as the run was set up
};

// Runs one candidate or the final run (GAMBIT in the engine).
using CandidateRun = std::function<void(HostVec<int16_t>)>;

// The candidate tournament and the final run with the winner's settings, as BOTH1 runs it
// when the tournament switch is on; IER 21 when the user's stop file ends it.
void candidate_tournament(const RunEntry& entry, HostVec<int16_t> MODELP, const CandidateRun& run = GAMBIT);

// The report page of candidate N of output series NAME: the first characters of the trimmed
// name (at most 5), N as three digits, ".RRR".
std::string candidate_report_name(std::string_view name, int32_t n);

// The lag count n of a distributed-lag input: a name of six characters beginning "DYN" reads
// it from characters 5-6, one of eight characters beginning "M_DYN" from characters 7-8. Any
// other name, or digits that do not read as a number, give -1. The count is capped at 50.
int32_t distributed_lag_count(std::string_view name);
// The same for the plain start model of the final run: any name beginning "DYN" or "M_DYN";
// six characters read characters 5-6, any other length characters 7-8.
int32_t distributed_lag_count_any(std::string_view name);
// Slot K gets one numerator factor of n + 1 coefficients at lags 0..n with the start values
// 0.01 k + 0.01 (single precision), k = 1 .. n + 1.
void set_distributed_lag_start(int32_t K, int32_t n);

// ---- Shared by the modelling run, the tournament and the candidate run ----
namespace output_run {

// The work units of the run's work-file table (WFUNIT) used here.
constexpr int32_t WU_STARTIN = 3;   // the start model is read on it (44)
constexpr int32_t WU_THIRD = 4;     // the third work unit of the single run (45)
constexpr int32_t WU_FOURTH = 5;    // the fourth work unit of the tournament's runs (56)
constexpr int32_t WU_SCRATCH = 6;   // the scratch unit (46, then a unit from the pool)
constexpr int32_t WU_FORECAST = 7;  // the forecast unit (47, then a unit from the pool)
constexpr int32_t WU_STARTOUT = 9;  // the start model is written on it (49)


// Closes the unit NAME is open on, keeping the file.
void close_if_open(std::string_view name);
// Runs a file step and keeps an error that was set before it: an open that succeeds clears
// IER, and a failed step must still be reported.
template <typename Step>
void keeping_error(Step step);

// A forecast file the run opened but did not write is not left behind empty: the results
// step would take it for a damaged one.
void drop_empty_forecast_file();

// The baseline pass of the inputs with pass code CODE (baseline_code): model, data set and
// settings saved, PRED, then all three restored with ITFID as before (the model with the
// constant's standard error, which EQ2 does not hold). SET_IDIFTF makes IDIFTF
// 1 between the saves of the data set and of the settings, so that it survives the pass.
// False when the user's stop file ended the pass (IER 21, nothing restored).
bool baseline_pass(int32_t CODE, HostVec<int16_t> MODELP, bool SET_IDIFTF = false);
// Pass codes of baseline_pass (CODE), handed on to PRED.
namespace baseline_code {
constexpr int32_t START_MODEL = 1;            // the start-model road
constexpr int32_t ESTIMATION = 2;             // the estimation road
constexpr int32_t TOURNAMENT = 3;             // the candidate tournament
constexpr int32_t STORED_MODEL_FORECAST = 4;  // a stored model used only to forecast
}  // namespace baseline_code
// Every input of a type other than 1 whose "PWnnn.123" exists gets that univariate model in
// its slot of IPMODEL.
void read_input_models();
// The output's own univariate model from the baseline pass, "PWnnn.123" with nnn = NSERIE, read
// back into its slot of IPMODEL (when the file exists and there are inputs). Identification
// adopts its differencing for the output; an intervention added in front of the output takes
// that slot in a candidate run, so a later run on the restored data set needs it again.
void read_output_model();

template <typename Step>
void keeping_error(Step step) {
    const int32_t before = IER;
    step();
    if (before != 0) IER = before;
}

}  // namespace output_run

}  // namespace qbx
