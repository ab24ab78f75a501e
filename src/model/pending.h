// Routines of the model representation and persistence that are not built yet; each is a
// placeholder in pending.cpp that traces itself, logs "NOT BUILT: <name>" and returns without
// setting IER.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/hostargs.h"

namespace qbx {

// Writes the predefined model of family CODE (1-52) to "SPECIAL.MDL" and marks the start
// model as predefined (PREDEF).
void MAKEBJ4(int32_t CODE);
// Writes the current model in the model-file layout on the open unit IU under the header
// NAME: FORM 1 the single-series form, FORM 2 the all-series form of NSER series.
// The short-series rule: MODE 1 (one season), 2 (two seasons) or 3 (a series that hardly
// moves), with NCHANGE the count of observations that differ from the one before. A short
// single series gets a preset seasonal model (PREDEF set, the method code in OBJECTIVES(1)
// changed); sets IER on failure.
void HARD(int32_t MODE, int32_t NCHANGE, int32_t& PREDEF, HostVec<int16_t> OBJECTIVES);
// Prepares the predefined model of "SPECIAL.MDL" for the run: the data file, the future
// values it needs and the start model "STARTMOD.123"; sets IER on failure.
void PRESPEC(HostVec<int16_t> OBJECTIVES);
void PUTMOD(int32_t IU, std::string_view NAME, int32_t FORM, int32_t NSER);
// Reads the all-series model form from the open unit IU into IMMODEL (with one series the
// single-series form); IER 2190 when the file's series count differs from NSERIE. ICALL is
// the call site.
void GETMOD(int32_t ICALL, int32_t IU);
// Reads one single-series model from the open unit IU into slot K of IPMODEL.
void GETAPW(int32_t IU, int32_t K);
// Writes the current model to "PASS2MOD.123" (the model lines returned to the host). ICALL,
// the call site, is written "(I1)" into column 8 of the trace name.
void PASS2MO(int32_t ICALL);

}  // namespace qbx
