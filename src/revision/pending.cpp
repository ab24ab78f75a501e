#include "revision/pending.h"

namespace qbx {

ChowresRecord CHOWRES;
CritvalsRecord CRITVALS;

void ChowresRecord::reset() { IBREAK = 0; }

void CritvalsRecord::reset() { CRITT = 0.0; }

}  // namespace qbx
