// Before the simulation of a forecast origin: the forecast inflation factors and the daily
// model statistics.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The daily model statistics and the forecast inflation factors of series NSER from its psi
// weights PSI2 ("FOREMUL.TXT", "IRF.TXT"); flags, the input types, are not read.
void SSFVAZ(int32_t NSER, FMat<double> PSI2, FVec<const int32_t> flags);

}  // namespace qbx
