#include "forecast/forecast_table.h"

#include "foundation/placeholder.h"

namespace qbx {

void WRF(int32_t, FVec<const double>, FVec<const double>, int32_t, int32_t, int32_t, const FChar<22>&, int32_t) {
    not_built("WRF");
}

}  // namespace qbx
