// The model section of the report as the stages print a model.
#pragma once

#include <cstdint>

#include "records/model.h"

namespace qbx {

// Prints model M through the model section of the report (PRM, with the same arguments). First,
// when PRM is going to look at the model (no "TWEXO.KVP", which silences it, and NSER within
// 1..MAXSLOT), the standard errors too small to give a T value are replaced in M
// (replace_tiny_standard_errors), whether or not anything prints: the model keeps them, so the
// later stages, the coefficient table and the stored model see the values the report shows;
// and the report switches that showing the model implies are turned on (model_section_switches).
// NPMOD is the model's parameter count (PRM's); without it, the current model's.
void print_model_section(int32_t KODE, int32_t NSER, ImmodelRecord& M, int32_t ISITE, int32_t NPMOD);
void print_model_section(int32_t KODE, int32_t NSER, ImmodelRecord& M, int32_t ISITE);

// Writes the coefficient table "EQUATION.CSV" of model M (PRTMOZ, with the same arguments).
// When the table is written (coefficient_table_writes), the standard errors too small to give a
// T value are replaced in M first, as for the model section: the model keeps them.
void write_coefficient_table(int32_t KODE, int32_t NSER, ImmodelRecord& M, int32_t ISITE);

}  // namespace qbx
