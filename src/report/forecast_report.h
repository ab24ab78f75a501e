// The forecast report of one series: a table row per forecast period with its date, limits,
// point forecast and, where a retained value is known, the actual value and the errors; the
// TOTAL line over the horizon and the mean absolute percent errors. Beside the model's
// limits it prints the simulated ones of "SIPLIM.TXT" when the simulation left them, and then
// hands the simulated limits and point forecasts back to the caller.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The forecast report of series KSER (output KOUT) from origin IORG:
//  KMET   1 original metric, 2 transformed metric;
//  NF     forecasts FC with limits FLO and FUP; NRET retained values ACT;
//  ICONF  confidence of the limits in percent, ZMULT their normal multiplier;
//  MULTI  set to 0 for one period; VARTOT the variance of the total (replaced by the residual
//         variance when it vanishes or for one period);
//  KTYPE  series type: limits for type 0 only, accuracy for every type but 1;
//  NOLIM  1: no limits printed;
//  SUMF, SUMA grow by the absolute forecast and actual totals (original metric, output).
// Changes the caller's arrays: small forecasts and upper limits to 0, weekend forecasts to 0
// ("SATSUN.KVP"), retained values near 0 to 1e-5, and with simulated limits FLO, FUP and FC
// become the simulated lower and upper limits and point forecasts (floored at 0 under
// positive forecasts, whole numbers, halves away from zero, under whole-number forecasts).
// Runs the safety-stock table, the critical-value test per period ("LIMITVAL.KVP" without
// simulation) and the accuracy summary ("SUMMAPE.CSV") of the output series. The earlier build
// starts with the promotion elasticity step and checks its copied request "LIMITVAL.XXX" on
// every row instead.
void PRTF(int32_t ICALL, int32_t KMET, int32_t IORG, int32_t NF, FVec<double> FC, FVec<double> FLO,
          FVec<double> FUP, int32_t NRET, FVec<double> ACT, int32_t ICONF, double ZMULT, int32_t& MULTI,
          double& VARTOT, int32_t KTYPE, int32_t KSER, int32_t KOUT, int32_t NOLIM, double& SUMF,
          double& SUMA);

}  // namespace qbx
