// Text histograms with summary statistics, printed on a report unit and into the histogram
// file of their kind, which the executive summary page copies later.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The histogram of X(1..N) on IUNIT (1: the run log) and into its file: MODE 1 the output
// series ("BEGHIST.TXT"), 2 residuals ("ENDHIST.TXT"), 3 simulated values ("SIMHIST.TXT").
// Eleven classes of equal width from the smallest to the largest value, each with its bounds,
// cumulative fraction, count and a bar scaled between the smallest and largest count; then the
// mean, the median (element int((N + 1) / 2) of the sorted values), the standard deviation
// (divisor N - 1), the extremes and N. XMEAN receives the mean when N > 1 and the values are
// not all equal. Values that span at most 1e-6, or that are not all finite, print nothing and
// leave the file empty. Nothing at all under "ROLLING.KVP", nor for MODE 0 on unit 14 with
// FLAG 1; a MODE other than 1 to 3 opens no file and prints nothing.
void HIST(int32_t MODE, FVec<const double> X, int32_t N, int32_t IUNIT, int32_t FLAG, double& XMEAN);

}  // namespace qbx
