#include "forecast/forecast_stage.h"

#include "foundation/placeholder.h"

namespace qbx {

void BJMAINF(int32_t&, int32_t&) { not_built("BJMAINF"); }

}  // namespace qbx
