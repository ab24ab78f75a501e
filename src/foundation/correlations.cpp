#include "foundation/correlations.h"

#include "foundation/placeholder.h"

namespace qbx {

void XCOVSUM(FVec<const double>, double, FVec<const double>, double, int32_t, int32_t, double& SUM, double& COV) {
    SUM = 0.0;
    COV = 0.0;
}
void SSCCOR(int32_t, FVec<const double>, FVec<const double>, int32_t, int32_t, double, double, double, double,
            FVec<double>, FVec<double>) {
    not_built("SSCCOR");
}
void SSPCOR(int32_t, int32_t&, FVec<const double>, FVec<double>, FVec<double>) { not_built("SSPCOR"); }

}  // namespace qbx
