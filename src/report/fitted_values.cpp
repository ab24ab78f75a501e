#include "report/fitted_values.h"

#include "foundation/placeholder.h"

namespace qbx {

void PRTFAT(int32_t, FVec<const double>, FVec<const double>, FVec<const double>, int32_t) { not_built("PRTFAT"); }

void FITTY(int32_t, int32_t, int32_t) { not_built("FITTY"); }

}  // namespace qbx
