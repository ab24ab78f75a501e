/*
 * Holds the CHOWRES and CRITVALS records, whose resets zero IBREAK and CRITT, and DEL, which
 * passes its arguments to DEZ.
 */
#include "revision/pending.h"

#include "foundation/placeholder.h"
#include "model/series_deletion.h"

namespace qbx {

ChowresRecord CHOWRES;
CritvalsRecord CRITVALS;

void ChowresRecord::reset() { IBREAK = 0; }

void CritvalsRecord::reset() { CRITT = 0.0; }

void DEL(int32_t K, FVec<FChar<22>> NAMES, int32_t ICALL) {
    not_built("DEL");
    DEZ(K, NAMES, ICALL);
}

}  // namespace qbx
