/*
 * Defines the argument-free SWISS overload, which only passes its own name to not_built.
 */
#include "report/pending.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"
#include "records/model.h"

namespace qbx {

// Distinct from SWISS(NOB0, A), which writes the per-series files.
void SWISS() { not_built("SWISS"); }

}  // namespace qbx
