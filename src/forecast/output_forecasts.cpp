#include "forecast/output_forecasts.h"

#include "foundation/placeholder.h"

namespace qbx {

void finish_output_forecasts(ForecastOrigin&) { not_built("BJFOR OUTPUT"); }

}  // namespace qbx
