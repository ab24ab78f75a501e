#include "estimation/order_search.h"

#include "foundation/placeholder.h"

namespace qbx {

void IDF(int32_t, FVec<const double>, int32_t, FVec<const double>, int32_t, int32_t, double, FVec<const int32_t>,
         FVec<double>, FVec<double>, FVec<int32_t>, FVec<int32_t>, FVec<int32_t>, FVec<double>, int32_t&, int32_t,
         int32_t, int32_t) {
    not_built("IDF");
}

}  // namespace qbx
