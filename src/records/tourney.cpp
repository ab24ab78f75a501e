#include "records/tourney.h"

namespace qbx {

TourneyRecord TOURNEY;

void TourneyRecord::reset() { IWIN = 0; }

}  // namespace qbx
