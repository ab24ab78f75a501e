// Routines of the run driver that are not built yet; each is a placeholder in pending.cpp
// that traces itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

#include "records/hostargs.h"
#include "runtime/farray.h"

namespace qbx {

// ---- The results step ----

// The per-series copies of the lite model and the deletion of its work files.
void copy_lite_model();

}  // namespace qbx
