// Report routines that are not built yet; each is a placeholder in pending.cpp that traces
// itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

#include "records/hostargs.h"
#include "records/model.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"
#include "report/fitted_values.h"

namespace qbx {

// The reports of the plain-summary switch "SWISS.KVP": the equation, history-and-forecast and
// intervention files of the output series.
void SWISS();

}  // namespace qbx
