/*
 * Defines TOURNEY and FBLIM; reset_tourney_state() clears both, TOURNEY through reset(), which
 * also blanks the recorded winner's field.
 */
#include "records/tourney.h"

namespace qbx {

TourneyRecord TOURNEY;
double FBLIM;

void TourneyRecord::reset() {
    ICAND = 0;
    IWIN = 0;
    NCOUNT = 0;
    BESTSS = 1e30;
    BESTNP = 999999;
    BESTVAR = 0.0;
    RECVAR = 0.0;
    WINREC = 0;
    WINFLD.blank();
    WINTREND = 0;
    NOBWIN = 0;
}

void reset_tourney_state() {
    TOURNEY.reset();
    FBLIM = 0.0;
}

}  // namespace qbx
