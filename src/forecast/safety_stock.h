// The safety-stock table of the output series: for every cycle of L forecast periods the
// standard deviation of the total forecast error over those periods, allowing for the
// correlation of the errors of different periods, and the stock that covers it at the run's
// service level, in the host's comma-separated file "<series>.SAF".
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The safety-stock table of series KOUT (its name heads the file): cycle L takes LEADVAR(L),
// the variance of the sum of the forecast errors of periods 1..L as the forecast stage formed
// it from the psi weights (the variance of the forecast total is the same routine's figure
// for the whole horizon). NAC (in) the autocorrelations available, (out) min(NAC, NF) when
// the table is made; the cycles run to that count, to the records of "CANWE.TXT" and to the
// variances LEADVAR holds, whichever is fewest. SD receives the standard deviation of the
// total error of the last cycle written (unchanged when none is). The deviation and the stock
// are whole numbers in twelve columns, or "(E12.4)" where twelve digits do not hold one or it
// rounds to 0 though it is not (a series in large or small units); a deviation in that form
// gives a stock in it too, taken from the deviation itself. Nothing is done under
// simulated forecasts, with 30 observations or fewer, or with the rolling or
// no-auxiliary-files switch; without "<series>.AC3" or "CANWE.TXT" one report line says so.
// Sets no error.
void SAF(int32_t KOUT, FVec<const double> LEADVAR, int32_t& NAC, double& SD);

}  // namespace qbx
