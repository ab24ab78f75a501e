// The results step of a pass: the output arguments of the host filled from the result files.
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// Results to the host (call code ICODE, one of param_code); writes the output arguments
// through A's views.
void PARAM(HostArgsRecord& A, int32_t ICODE);

// Call codes of PARAM (ICODE).
namespace param_code {
constexpr int32_t SPARSE_EXIT = 1;    // the sparse-data exit: no limits are returned
constexpr int32_t RESULTS = 2;        // the results stage of a modelled series
constexpr int32_t MEAN_FALLBACK = 3;  // the mean model of a run whose data could not be rewritten
}  // namespace param_code

}  // namespace qbx
