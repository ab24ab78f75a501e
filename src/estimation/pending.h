// Routines of identification and estimation that are not built yet; each is a placeholder in
// pending.cpp that traces itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// Screens many candidate inputs by prewhitened cross-correlation with the output, keeps the
// selected ones ("KITCSNK2.TXT", "STARTMOD.123") and rebuilds the data set.
void KITCHSNK();

}  // namespace qbx
