// The forecasting stage of one modelling run: the forecast arrays, the retained and future
// values the engine needs, the engine, and the forecast table.
#pragma once

#include <cstdint>

namespace qbx {

// The forecasting stage of the final model: the forecasts of the output series into the rows
// after NOB of its column of X and into the forecast files, on the two forecast units the
// stage driver opened (IU1 the retained-values file, IU2 the future-values file); the caller
// opens and closes both. May change NOB, which the caller puts back; failures set IER.
void BJMAINF(int32_t& IU1, int32_t& IU2);

}  // namespace qbx
