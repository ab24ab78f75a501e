/*
 * Defines the revision and diagnostic records and their resets; reset_revision_state clears
 * DCSTATE and PULSEMARK together, while CHOWRES, CRITVALS and NSIMP3 each have their own reset.
 */
#include "records/revision.h"

#include "runtime/memory.h"

namespace qbx {

ChowresRecord CHOWRES;
CritvalsRecord CRITVALS;
DcstateRecord DCSTATE;
FArray<int32_t, MAXNOB> PULSEMARK;
int32_t NSIMP3 = 0;

void ChowresRecord::reset() {
    IBREAK = 0;
    NOBFULL = 0;
}

void CritvalsRecord::reset() { CRITT = 0.0; }

void DcstateRecord::reset() {
    R1RES = 0.0;
    NDCPASS = 0;
    DC2CNT = 0;
    CRITR = 0.0;
}

void reset_simplification_state() { NSIMP3 = 0; }

void reset_revision_state() {
    DCSTATE.reset();
    zero_bytes(PULSEMARK.data(), sizeof PULSEMARK);  // costs only the pages a call wrote
}

}  // namespace qbx
