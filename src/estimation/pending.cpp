#include "estimation/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void BJMMM() { not_built("BJMMM"); }

void KITCHSNK() { not_built("KITCHSNK"); }

void FINDSEAS(HostVec<int16_t>, int32_t, int32_t) { not_built("FINDSEAS"); }

void IDUS(FVec<const double>, int32_t, int32_t, int32_t, double&, double&, double&, FVec<double>,
          FVec<double>, FVec<double>, FVec<double>, FVec<double>) {
    not_built("IDUS");
}

void PRTUSS(int32_t, FVec<const double>, FVec<const double>, FVec<const double>, int32_t, int32_t,
            int32_t) {
    not_built("PRTUSS");
}

void BJUID(int32_t, int32_t, int32_t, double, int32_t&, FVec<double>, FVec<double>, FVec<double>,
           FVec<double>, FVec<double>, FVec<double>, FVec<int32_t>) {
    not_built("BJUID");
}

void BJTFID(int32_t, int32_t, double, int32_t&, int32_t&, int32_t, int32_t&, int32_t, FVec<double>,
            FVec<double>, FVec<double>, FVec<double>, FVec<double>, FVec<double>, FVec<double>,
            FVec<double>, FVec<double>, FVec<double>, FVec<double>, FVec<double>, FVec<int32_t>,
            int32_t) {
    not_built("BJTFID");
}

}  // namespace qbx
