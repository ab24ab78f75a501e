// Values of intervention detection that the other stages share (the detection's own routines
// are in the other files of this folder).
#pragma once

#include <cstdint>

namespace qbx {

// The working outlier limit of the detection limits DETLIMS (a view of RUNCTL plus this
// word): the most interventions one detection call may add. The stage driver sets it, the
// detection routines only lower it, and the settings restore (STO2) writes the restored
// MAXOUT into it. Other names: the intervention cap, the working copy of MAXOUT.
extern int32_t EVCAP;

void reset_detection_state();

// The limit on the interventions detection may add to the model of the output series, from
// the series length, MAXOUT and the room left in the model and the series table: LIMIT (out)
// and MAXOUT take it; a limit of 0 switches detection and the sufficiency checks off.
// CALLTAG (1, 2 or 3, the stage driver's call sites) only labels the trace.
void MAXNV(int32_t& LIMIT, int32_t CALLTAG);

// The detection stage: cleans the model of inputs that cannot carry a coefficient, runs one
// detection pass (PMODE 1 the residual pass, any other value the pass on the raw series;
// PMODE 2 also takes NOB as the usable residual count), adds the accepted interventions as
// input series, re-estimates and removes what is redundant or not significant. KIND, the
// caller's call site, labels the trace. Results in IMMODEL, the data set, NPMOD and IER
// (21 on the user's stop file); EVCAP is the caller's again on return.
void PREAID(int32_t KIND, int32_t PMODE);

}  // namespace qbx
