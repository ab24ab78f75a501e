#include "estimation/preliminary_estimates.h"

#include "foundation/placeholder.h"

namespace qbx {

void ESTPSV(int32_t, FVec<const double>, FVec<const int32_t>, FVec<const int32_t>, FVec<const int32_t>,
            FVec<double>, int32_t& IFAIL) {
    not_built("ESTPSV");
    IFAIL = 1;
}
void MSBJS2(int32_t, int32_t, int32_t, FVec<const double>, FVec<double>, FVec<double>, int32_t& IFAIL) {
    not_built("MSBJS2");
    IFAIL = 1;
}
void MSBJS1(int32_t, int32_t, int32_t, FVec<const double>, FVec<double>, FVec<double>, int32_t& IFAIL) {
    not_built("MSBJS1");
    IFAIL = 1;
}

}  // namespace qbx
