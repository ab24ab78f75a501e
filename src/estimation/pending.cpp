#include "estimation/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void KITCHSNK() { not_built("KITCHSNK"); }

void BJTFID(int32_t, int32_t, double, int32_t&, int32_t&, int32_t, int32_t&, int32_t, FVec<double>,
            FVec<double>, FVec<double>, FVec<double>, FVec<double>, FVec<double>, FVec<double>,
            FVec<double>, FVec<double>, FVec<double>, FVec<double>, FVec<double>, FVec<int32_t>,
            int32_t) {
    not_built("BJTFID");
}

void IDTFS(int32_t, int32_t, int32_t, FVec<double>, FVec<double>, FVec<double>, FVec<double>, FVec<double>,
           FVec<double>, FVec<double>, FVec<double>, int32_t& ICOMP) {
    not_built("IDTFS");
    ICOMP = 0;
}

void PRTTSS(int32_t, int32_t, int32_t, int32_t, int32_t, FVec<const double>, FVec<const double>,
            FVec<const double>, FVec<double>, FVec<double>) {
    not_built("PRTTSS");
}

}  // namespace qbx
