// Routines of identification and estimation that are not built yet; each is a placeholder in
// pending.cpp that traces itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// Screens many candidate inputs by prewhitened cross-correlation with the output, keeps the
// selected ones ("KITCSNK2.TXT", "STARTMOD.123") and rebuilds the data set.
void KITCHSNK();
// Models the output series with each trial periodicity FIRST..LAST and keeps the one that
// fits best in IPERD; restores "STARTMOD.123" and the run settings. May leave IER set.
void FINDSEAS(HostVec<int16_t> OBJECTIVES, int32_t FIRST, int32_t LAST);

}  // namespace qbx
