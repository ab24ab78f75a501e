// The forecast report of one series as the forecast stage makes it: the table of
// report/forecast_report.h, with the simulated limits read for it, and the safety-stock table
// and the critical-value test of the output series run at their places in it.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The forecast report of series KSER (output KOUT) from origin IORG; the arguments are those
// of the table (report/forecast_report.h). Beside the model's limits it prints the simulated
// ones of "SIPLIM.TXT" when the simulation left them (floored at 0 under positive forecasts,
// whole numbers, halves away from zero, under whole-number forecasts), and hands them and
// the simulated point forecasts back in FLO, FUP and FC. Runs the safety-stock table before
// the heading and the critical-value test on every row ("LIMITVAL.KVP" without simulation)
// of the output series. The earlier build starts with the promotion elasticity step and
// checks its copied request "LIMITVAL.XXX" on every row instead.
void PRTF(int32_t ICALL, int32_t KMET, int32_t IORG, int32_t NF, FVec<double> FC, FVec<double> FLO,
          FVec<double> FUP, int32_t NRET, FVec<double> ACT, int32_t ICONF, double ZMULT, int32_t& MULTI,
          double& VARTOT, int32_t KTYPE, int32_t KSER, int32_t KOUT, int32_t NOLIM, double& SUMF,
          double& SUMA);

}  // namespace qbx
