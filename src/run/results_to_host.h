// The results step of a pass: the output arguments of the host filled from the result files.
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// Results to the host (call code 1, 2 or 3); writes the output arguments through A's views.
void PARAM(HostArgsRecord& A, int32_t ICODE);

}  // namespace qbx
