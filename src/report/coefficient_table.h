// The coefficient table file "EQUATION.CSV": the final model's estimated parameters for the
// host, one record per parameter.
#pragma once

#include <cstdint>

#include "records/model.h"

namespace qbx {

// Writes "EQUATION.CSV" for model M with NSER series slots (slot NSER the output): the header
// "VARIABLE NAME,LAG,COEFFICIENT,STD ERR,P VALUE,T VALUE", then the columns of the report's
// parameter table: the output series' block (power, differencing, constant, autoregressive
// and moving-average factors), then a block per input headed by its number and name (the
// kind and date of an intervention input), each parameter with its running number, factor
// number, lag, coefficient, standard error, P value and T value. KODE 0 writes the constant's
// standard error, P and T values too; ISITE (the caller's site) is not read.
// Nothing is written with "TWEXO.KVP" (the earlier build writes regardless), the NOAUX, NOCSV
// or MUTE switch, in a trial run or a run of an input series on its own, or in run modes
// above 4. M is only read: the stage replaces the standard errors too small to give a T value
// first (write_coefficient_table), as it does before the model printer.
void PRTMOZ(int32_t KODE, int32_t NSER, const ImmodelRecord& M, int32_t ISITE);

// True when PRTMOZ writes its file for a model of NSER slots (the conditions above, and the
// template's model block filled).
bool coefficient_table_writes(int32_t NSER);

// The kinds of table PRTMOZ writes (KODE).
namespace prtmoz_kode {
constexpr int32_t ESTIMATED = 0;            // an estimated model: the constant's statistics too
}  // namespace prtmoz_kode
// Callers' sites of PRTMOZ (ISITE).
namespace prtmoz_site {
constexpr int32_t FINAL_MODEL = 101;        // the final model's "EQUATION.CSV"
}  // namespace prtmoz_site

}  // namespace qbx
