// Intervention detection is not built yet. What the stages built so far need of it lives
// here: the values they share, declared as far as they are in use (they grow when their owner
// is built).
#pragma once

#include <cstdint>

namespace qbx {

// The working outlier limit of the detection limits DETLIMS (a view of RUNCTL plus this
// word): the most interventions one detection call may add. The stage driver sets it, the
// detection routines only lower it, and the settings restore (STO2) writes the restored
// MAXOUT into it. Other names: the intervention cap, the working copy of MAXOUT.
extern int32_t EVCAP;

void reset_detection_state();

}  // namespace qbx
