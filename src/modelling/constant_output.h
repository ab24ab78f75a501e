// The constant model of an output series that is not worth modelling: constant forecasts, the
// report note, the model file and the lite-model file of the constant model.
#pragma once

#include <cstdint>

namespace qbx {

// Forecasts a non-stochastic output series as a constant: CODE 3 a constant or too short
// output, 4 a single observation, 5 fewer than 3 observations (the code names the trace and
// is kept in "CONSTANT.ZZZ"). The number of forecasts is the host's DATAPROP(8).
//
// Any input series leave the data set first (with their future and retained values, and the
// data file is written again without them), so that the output stands in slot 1 and the
// model, the forecasts and the per-series files ("<name>.PRO", ".MOD", ".QBL") are the
// output's. The forecasts and both limits are the mean of the output's history, in
// "QB50PRO.123", in the rows after NOB of X and in the lite model "QBEXLITE.QBL"; the model
// left in IMMODEL is the constant alone at that mean. IEST is 0 afterwards. An output without
// observations gets zero forecasts. CONST always runs to its end: an error of a file step
// (2239, 2300, the data file's codes) stays in IER for the caller, and a file that cannot be
// opened is not written.
void CONST(int32_t CODE);

// Codes of CONST (CODE).
namespace const_code {
constexpr int32_t CONSTANT_OR_SHORT = 3;   // a constant or too short output
constexpr int32_t SINGLE_OBSERVATION = 4;  // a single observation
constexpr int32_t UNDER_THREE = 5;         // fewer than 3 observations
}  // namespace const_code

}  // namespace qbx
