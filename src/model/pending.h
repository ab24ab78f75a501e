// Routines of the model representation and persistence that are not built yet; each is a
// placeholder in pending.cpp that traces itself, logs "NOT BUILT: <name>" and returns without
// setting IER.
#pragma once

#include <cstdint>
#include <string_view>

namespace qbx {

// Writes the predefined model of family CODE (1-52) to "SPECIAL.MDL" and marks the start
// model as predefined (PREDEF).
void MAKEBJ4(int32_t CODE);
// Writes the current model in the model-file layout on the open unit IU under the header
// NAME: FORM 1 the single-series form, FORM 2 the all-series form of NSER series.
void PUTMOD(int32_t IU, std::string_view NAME, int32_t FORM, int32_t NSER);

}  // namespace qbx
