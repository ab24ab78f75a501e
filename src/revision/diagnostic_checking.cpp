#include "revision/diagnostic_checking.h"

#include "foundation/placeholder.h"

namespace qbx {

void PREBJDCS(int32_t&, FVec<int32_t>, FVec<int32_t>, int32_t&) { not_built("PREBJDCS"); }

void DC(int32_t&, int32_t&, int32_t&, int32_t&, int32_t&, int32_t& IAGAIN, FVec<int32_t>, FVec<double>,
        FVec<double>, FVec<double>, FVec<double>, FVec<double>, FVec<double>, FVec<double>, FVec<double>,
        FVec<double>, FVec<double>, FVec<double>, FVec<double>, FVec<double>, FVec<double>, FVec<double>,
        FVec<double>, FVec<double>, FVec<double>, FVec<int32_t>, FVec<int32_t>, FVec<int32_t>, FVec<int32_t>,
        FVec<int32_t>, FVec<int32_t>, FVec<int32_t>, FVec<int32_t>, int32_t&, int32_t&, int32_t&) {
    not_built("DC");
    IAGAIN = 0;
}

}  // namespace qbx
