// The set-up phase after the road split: the future values of the cause series when no
// identification runs; the fixed-effect inputs, the lead search and the day-type inputs when
// it runs; the shortcut models of outputs that need no search (a single observation, a
// constant, a straight line, a flat series); and the reconciliation of a stored model with
// the inputs at hand.
#pragma once

#include <cstdint>

#include "run/entry.h"

namespace qbx {

// Runs the phase; says how the set-up goes on (SetupEnd::ErrorExit with IER set for a stop).
SetupEnd identification_roads();

}  // namespace qbx
