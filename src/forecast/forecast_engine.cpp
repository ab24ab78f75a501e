#include "forecast/forecast_engine.h"

#include "foundation/placeholder.h"

namespace qbx {

void BJFOR(int32_t&, int32_t&, int32_t, FMat<double>, FMat<double>, FMat<double>, FVec<double>, FVec<double>,
           FVec<double>, FVec<double>) {
    not_built("BJFOR");
}

}  // namespace qbx
