// The detection stage and its two passes: the stage driver's entry (PREAID, declared with the
// shared detection values), the pass selection with its work areas (AID), the raw-series pass
// (DETAID), the residual pass (BJAID) and the tidy rules both passes apply to the events the
// search accepted.
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// The codes AID ends with when the pass's work areas do not fit the shared work arrays.
constexpr int32_t ERR_DETECT_REAL_SPACE = 55;     // "EXCEEDS MAXRWS IN BJMAIN (BJAID)"
constexpr int32_t ERR_DETECT_INDEX_SPACE = 65;    // "EXCEEDS MAXIWS IN BJMAIN (BJAID)"

// One accepted event list as the passes hold it: the search's positions (1 = the first
// searched value), kinds, effects, p-values and seasonal cycles, and the observation numbers
// the report and the new input series use. NEV entries are in use.
struct EventList {
    int32_t* NEV;
    FVec<int32_t> POS;
    FVec<int32_t> KIND;
    FVec<double> COEF;
    FVec<double> PROB;
    FVec<int32_t> CYCLE;
    FVec<int32_t> OBS;
};

// The tidy rules, in the order the passes apply them.
// A local trend at position 1 moves to position 2; then, with a pulse at the last searched
// position L: a level shift from there when RUNCTL.IPLSTP is on; otherwise, with seasonal
// pulses on (RUNCTL.ISPULS), RUNCTL.IPLSPL on and a periodicity above 1, every event in the
// last period (position > L - IPERD) becomes a seasonal pulse of that periodicity.
void tidy_positions(EventList ev, int32_t L);
// OBS := POS + FIRST - 1 (FIRST: the observation of the first searched value).
void events_to_observations(EventList ev, int32_t FIRST);
// A local trend in second place becomes a level shift; FLAG (the search's trend-to-level
// flag) is cleared. Does nothing while FLAG is 0.
void trend_to_level(EventList ev, int32_t& FLAG);
// A first local trend followed by a level shift at observation 2: the second becomes a
// pulse at observation 1.
void trend_level_pair_to_pulse(EventList ev);
// A first local trend is added from observation 1.
void trend_from_start(EventList ev);

// Runs one detection pass with its work areas carved from the shared work arrays: PMODE 1
// the residual pass, any other value the raw-series pass. KIND labels the report banner.
// IER 55 / 65 when the work areas do not fit.
void AID(int32_t PMODE, int32_t KIND);

// The passes. MAXOUT entries of the event arrays (MAXOUT + 2 of room); IRESULT (out) is 2
// when events were accepted and detection is on.
struct PassWork {
    FVec<double> SERIES;     // NOB: the searched series
    FVec<double> WORK1;      // NOB
    FVec<double> WORK2;      // NOB: the pattern filter weights
    FVec<double> PATTERN;    // 4 NOB: the search's pattern matrix
    FVec<double> RESWORK;    // NOB
    FVec<double> XCOPY;      // NOB x NSERIE: the data matrix kept by the raw-series pass
    EventList search;        // the search's list
    EventList report;        // the list reported and added
};
void DETAID(int32_t PMODE, double CLDS, int32_t& IRESULT, PassWork& w);
void BJAID(int32_t PMODE, double CLDS, int32_t& IRESULT, PassWork& w, int32_t& MAXOUT,
           FVec<FChar<22>> NAMES);

}  // namespace qbx
