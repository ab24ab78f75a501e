/*
 * Defines the shared season and lead-search records; each reset sets every field to zero.
 */
#include "records/calendar.h"

namespace qbx {

SeasdumRecord SEASDUM;
LeadsetRecord LEADSET;

void SeasdumRecord::reset() {
    NSEAS = 0;
    L1 = 0;
    L2 = 0;
    L3 = 0;
}

void LeadsetRecord::reset() {
    AICVAL = 0.0;
    LEADFLAG = 0;
}

}  // namespace qbx
