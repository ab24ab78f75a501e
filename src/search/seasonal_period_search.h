// The search for the seasonal period of an output series whose periodicity is in doubt.
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// Models the output series alone with each trial period FIRST..LAST (the whole per-series
// modelling, five forecasts, every intervention kind, no variance or constancy test) and
// keeps the period whose model leaves the smallest residual variance (sum of squares over
// NOB - 1); on a tie the earlier period wins, and with no usable trial the periodicity stays
// as it was. The report "FINDSEAS.HTM" lists every trial. Afterwards IPERD and "FAST.DAT"
// carry the chosen period, the data set is otherwise as before (its inputs included), the
// run settings are those saved before the search with MAXLED and INTERM at 0, and
// OBJECTIVES(1) is 0. A constant output gets periodicity 1 without trials or report. A trial
// that fails counts as no fit at all (score 1e32) and its error is cleared, so the trials
// after it run as usual; the user's stop file (IER 21) ends the search at once with IER 21.
void FINDSEAS(HostVec<int16_t> OBJECTIVES, int32_t FIRST, int32_t LAST);

}  // namespace qbx
