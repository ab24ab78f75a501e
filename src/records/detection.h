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
    // The regular differences (lag 1) of the output's model whose residuals a pass searches,
    // kept by the pass while the search works on the model without them. With two or more the
    // search takes no pulse or level shift at the last residual.
    int32_t ENDDIFF;
    // 1 while a pass searches residuals that end at the series' last observation: the search
    // then leaves the last residual to the noise model and takes no pulse there (unless
    // RUNCTL.IPLSTP turns that pulse into a level shift, under fewer than two differences).
    int32_t SERIESEND;
    void reset();
};
extern DetectionState DETECT;

// The regular differences (lag 1) of the output series' model in IMMODEL: with two or more
// the last residual is the series' latest change of slope, and no pulse or level shift is
// taken there (by the search or by the re-examination of pulses).
int32_t output_regular_differences();
constexpr int32_t END_BARRING_DIFFERENCES = 2;

// EVCAP and DETECT back to the state of a freshly loaded library.
void reset_detection_state();

}  // namespace qbx
