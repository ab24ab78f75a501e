#include "forecast/recomputation.h"

#include "foundation/placeholder.h"

namespace qbx {

void MSFILI(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, FVec<const double>, int32_t, FVec<const double>,
            FVec<const int32_t>, int32_t, double, FVec<double>, int32_t, FVec<double>) {
    not_built("MSFILI");
}

}  // namespace qbx
