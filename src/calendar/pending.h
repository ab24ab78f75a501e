// Calendar and event regressors that are not built yet; each is a placeholder in pending.cpp
// that traces itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

namespace qbx {

// The lead search of the event inputs (type 3) up to MAXLED: leaves the estimated model with
// the chosen leads in IMMODEL and rewrites "FAST.DAT"; IER 21 when the user's stop file ends it.
void FINDLEAD();

}  // namespace qbx
