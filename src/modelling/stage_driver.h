// The stage driver of one output series: from the current data set and model to a final,
// estimated and revised model, then the forecasting and reporting half of the stage.
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// One modelling run. IUSCR and IUFORE are the scratch and forecast units the caller opened,
// IUWORK and IWORK a further work unit and work integer of the caller (not used); all four
// and MODELP are handed on to the second half of the stage. KIND names the call: 1 and 2 the
// runs on a simulated series, 3 the single run, 4 an input's baseline run, 5 a seasonality
// trial, 6 the final run of the tournament, 7 a tournament trial. The outcome is left in the
// shared records and IER.
void BJMAIN(int32_t& IUSCR, int32_t& IUFORE, int32_t& IUWORK, int32_t& IWORK, int32_t& KIND,
            HostVec<int16_t> MODELP);

}  // namespace qbx
