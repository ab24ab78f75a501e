// The places where the run's error word goes back to 0 after a failure (or before a fresh
// start). Every such place says which kind it is through failure_handled, so that a reader can
// tell a failure handled on purpose from one that is lost; anywhere else a failure reaches the
// host with its code.
#pragma once

#include "foundation/trace.h"

namespace qbx {

enum class Boundary {
    Start,       // a call, a pass, a routine or one round of its loop starts with a clean word:
                 // whatever the steps before it left was judged where it happened
    Success,     // the routine did its work and says so: its result is 0 whatever the word held
    Candidate,   // a candidate of a search failed: it cannot win, and the search goes on
    Trial,       // a trial (a power, a lead, an iteration step) failed: only the trial is lost
    Optional,    // an optional step (a report, a listing, a setting file, a search the run can
                 // do without) failed: the run goes on without what it would have given
    Fallback,    // the failure is answered by a simpler result: a mean or constant model, white
                 // noise, a refused deletion that leaves the series, a default value
    Superseded,  // a later step does the failed work again (a new estimation, a fresh data file)
    Cleanup,     // the code is kept aside (to be put back or reported later) while a clean-up runs
    Signal,      // the code signalled an outcome that has now been acted upon (a forecast already
                 // made, the user's stop, an option that ends the run normally)
};

inline void failure_handled(Boundary) { IER = 0; }

}  // namespace qbx
