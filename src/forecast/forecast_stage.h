// The forecasting stage of one modelling run: the forecast arrays, the retained and future
// values the engine needs, the engine, and the forecast table.
#pragma once

#include <cstdint>

namespace qbx {

// The stored input models "PW001.123" .. "PW150.123": one file per input series at most.
constexpr int32_t MAX_INPUT_MODELS = 150;

// The forecasting stage of the final model: the forecasts of the output series into the rows
// after NOB of its column of X and into the forecast files, on the two forecast units the
// stage driver opened (IU1 the retained-values file, IU2 the future-values file); the caller
// opens and closes both. May change NOB, which the caller puts back; failures set IER.
void BJMAINF(int32_t& IU1, int32_t& IU2);

// The forecast arrays carved from the start of the real work area (RWORK) for N series, F
// forecasts and R retained values per series: the first position of each array, the last
// position the stage uses, and whether that lies within the work area.
struct ForecastLayout {
    int64_t FCS, PSI1, PSI2, SIG2, FVAR, FLOW, FUPP;
    int64_t extent;
    bool fits;
};
ForecastLayout forecast_layout(int32_t N, int32_t F, int32_t R);

}  // namespace qbx
