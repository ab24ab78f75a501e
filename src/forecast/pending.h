// Forecasting routines that are not built yet; each is a placeholder in pending.cpp that
// traces itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include "records/hostargs.h"

namespace qbx {

// Scores the stored lite model supplied by the host ("SIMFORE.KVP").
void LITESCOR(HostArgsRecord& A);

}  // namespace qbx
