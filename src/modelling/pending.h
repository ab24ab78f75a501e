// Routines of the per-series modelling driver that are not built yet; each is a placeholder in
// pending.cpp that traces itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

namespace qbx {

// The modelling run of the output series: KIND is the scrambling mode in and out, then the
// host's MODELP, OBJECTIVES and DATAPROP, two work words and the predefined-model flag.
void BOTH1(int32_t& KIND, int16_t* MODELP, int16_t* OBJECTIVES, int16_t* DATAPROP,
           int32_t& WORK1, int32_t& WORK2, int32_t& FAMFLAG);
// Forecasts a non-stochastic output series as a constant: CODE 3 a constant or too short
// output, 4 a single observation, 5 fewer than 3 observations.
void CONST(int32_t CODE);

}  // namespace qbx
