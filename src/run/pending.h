// Routines of the run driver that are not built yet; each is a placeholder in pending.cpp
// that traces itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

#include "records/hostargs.h"
#include "run/entry.h"

namespace qbx {

// Argument echo "PARAMIN.TXT" and the "MAXCOMBO.KVP" letter rules.
void WRPARAM(int32_t ICODE, HostArgsRecord& A);
// End-of-pass wrap-up; K is the call-site code (10 at the normal end).
void DONE(int32_t K);
// Results to the host (call code 1, 2 or 3); writes the output arguments through A's views.
void PARAM(HostArgsRecord& A, int32_t ICODE);
// Rolling-horizon set-up: the origin files and the origin counts of ROLLSET.
void MAKESCA(int32_t WINDOW);
// The run set-up before modelling (data import and checks, start model, settings, calendar
// regressors, identification roads, special runs), entered from the host road or on a later
// rolling pass; says how the pass goes on.
SetupEnd run_setup(SetupEntry from);
// The file and setting work of starting origin K of a rolling review: the origin's data file
// becomes "ARRAY.API" and the outputs of origin K - 1 are saved under "ROLL" names.
void next_origin(int32_t K);

}  // namespace qbx
