// Routines of the run driver that are not built yet; each is a placeholder in pending.cpp
// that traces itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

#include "records/hostargs.h"
#include "runtime/farray.h"

namespace qbx {

// Rolling-horizon set-up: the origin files and the origin counts of ROLLSET.
void MAKESCA(int32_t WINDOW);
// The file and setting work of starting origin K of a rolling review: the origin's data file
// becomes "ARRAY.API" and the outputs of origin K - 1 are saved under "ROLL" names.
void next_origin(int32_t K);

}  // namespace qbx
