// The state of the candidate tournament of the modelling driver (TOURNEY): the candidate being
// run, the best candidate so far and the winner the final run takes its settings from. The
// first pass of a call clears it, the set-up clears it again before modelling, the tournament
// sets it.
// Owned by src/modelling/ (the candidate tournament).
#pragma once

#include <cstdint>

#include "runtime/fchar.h"

namespace qbx {

struct TourneyRecord {
    int32_t ICAND;     // candidate being run, 1..5; 0 outside the loop and in the final run
    int32_t IWIN;      // number of the winning candidate, 0 before a tournament
    int32_t NCOUNT;    // candidates started, skipped ones included (the comparison's count)
    double BESTSS;     // sum of squares of the best candidate, 1e30 before the first
    int32_t BESTNP;    // its parameter count, 999999 before the first
    double BESTVAR;    // its residual variance (the comparison keeps it)
    double RECVAR;     // residual variance of the candidate last recorded as winner
    int32_t WINREC;    // 1 once a candidate has been recorded (also the first-record flag)
    FChar<2> WINFLD;   // number of the recorded winner, "(I2)"; blank before a tournament
    int32_t WINTREND;  // the ITREND the recorded winner ran with
    int32_t NOBWIN;    // residual count of the best candidate, 0 before the first (the comparison's)

    TourneyRecord() = default;
    TourneyRecord(const TourneyRecord&) = delete;
    TourneyRecord& operator=(const TourneyRecord&) = delete;
    void reset();
};

extern TourneyRecord TOURNEY;

// The bound the final block of the stage driver tests against 3.0 before it repairs a
// unit-root factor: 0 until a candidate loop runs in the call, 9.0 from then on. Not part of
// TOURNEY's reset (the set-up clears TOURNEY within the call); every call starts at 0.
extern double FBLIM;

// TOURNEY and FBLIM back to the state of a freshly loaded library.
void reset_tourney_state();

}  // namespace qbx
