// Routines of the model representation and persistence that are not built yet; each is a
// placeholder in pending.cpp that traces itself, logs "NOT BUILT: <name>" and returns without
// setting IER.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/model_file.h"  // the model file routines, once placeholders here
#include "records/hostargs.h"
#include "runtime/farray.h"

namespace qbx {

// Writes the predefined model of family CODE (1-52) to "SPECIAL.MDL" and marks the start
// model as predefined (PREDEF).
void MAKEBJ4(int32_t CODE);
// The short-series rule: MODE 1 (one season), 2 (two seasons) or 3 (a series that hardly
// moves), with NCHANGE the count of observations that differ from the one before. A short
// single series gets a preset seasonal model (PREDEF set, the method code in OBJECTIVES(1)
// changed); sets IER on failure.
void HARD(int32_t MODE, int32_t NCHANGE, int32_t& PREDEF, HostVec<int16_t> OBJECTIVES);
// Prepares the predefined model of "SPECIAL.MDL" for the run: the data file, the future
// values it needs and the start model "STARTMOD.123"; sets IER on failure.
void PRESPEC(HostVec<int16_t> OBJECTIVES);
// Writes the lite model of the final model with the forecast variances FVAR.
void LITE(FVec<double> FVAR);

}  // namespace qbx
