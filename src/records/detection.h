// The state of intervention detection that the other stages share: the working outlier limit
// and the detection state of the current model. Owned by src/detection/.
#pragma once

#include <cstdint>

namespace qbx {

// The working outlier limit of the detection limits DETLIMS (a view of RUNCTL plus this
// word): the most interventions one detection call may add. The stage driver sets it, the
// detection routines only lower it, and the settings restore (STO2) writes the restored
// MAXOUT into it. Other names: the intervention cap, the working copy of MAXOUT.
extern int32_t EVCAP;

// Detection state shared by the stage driver, the detection stage, the passes, the search and
// the candidate comparison. Reset with the call's records.
struct DetectionState {
    // Usable residuals of the current model (identification sets it to NOB; the detection
    // stage to NOB less the parameters when it is 0). Also the residual degrees of freedom
    // the candidate comparison reads.
    int32_t NOBR;
    int32_t NTREND;    // local-trend events the search accepted in this call of the search
    int32_t PASSKIND;  // 1 while the residual pass reports, 2 while the raw-series pass reports
    // The intervention switch of the report switches: set by every detection report printed;
    // it travels with IDSUF (the residual pass runs when either is on).
    int32_t IVSWITCH;
    void reset();
};
extern DetectionState DETECT;

// EVCAP and DETECT back to the state of a freshly loaded library.
void reset_detection_state();

}  // namespace qbx
