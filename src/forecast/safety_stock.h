// The safety-stock table of the output series: for every cycle of L forecast periods the
// standard deviation of the total forecast error over those periods, allowing for the
// residual autocorrelations, and the stock that covers it at the run's service level, in the
// host's comma-separated file "<series>.SAF".
#pragma once

#include <cstdint>

namespace qbx {

// The safety-stock table of series KOUT (its name heads the file) from the period variances
// and autocorrelations of "CANWE.TXT". NAC (in) the autocorrelations available, (out)
// min(NAC, NF) when the table is made; SD receives the standard deviation of the total error
// of the last cycle written (unchanged when none is). Nothing is done under simulated
// forecasts, with 30 observations or fewer, or with the rolling or no-auxiliary-files
// switch; without "<series>.AC3" or "CANWE.TXT" one report line says so. Sets no error.
// True when a cycle line was written, so that SD holds a figure of this table.
bool SAF(int32_t KOUT, int32_t& NAC, double& SD);

}  // namespace qbx
