/*
 * Placeholders: THEORYA ignores its arguments and hands its own name to not_built; ARSTAT1,
 * ARSTAT2 and ARSTAT3 return 0 whatever they are given.
 */
#include "foundation/theoretical_acf.h"

#include "foundation/placeholder.h"

namespace qbx {

void THEORYA(int32_t, int32_t, int32_t, FVec<double>, int32_t, int32_t, FVec<const int32_t>, int32_t,
             FVec<const int32_t>, FVec<const int32_t>, FVec<const int32_t>, FVec<const double>, int32_t) {
    not_built("THEORYA");
}
int32_t ARSTAT1(double) { return 0; }
int32_t ARSTAT2(double, double) { return 0; }
int32_t ARSTAT3(double, double, double) { return 0; }

}  // namespace qbx
