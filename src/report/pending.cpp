#include "report/pending.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"
#include "records/model.h"

namespace qbx {

void SWISS() { not_built("SWISS"); }

void PRTESIG(HostArgsRecord&) { not_built("PRTESIG"); }


void THREECSV() { not_built("THREECSV"); }

void PRTP(int32_t&, int32_t, int32_t, double, int32_t, FVec<const double>, FVec<const double>,
          FVec<const double>) {
    not_built("PRTP");
}

void PRTRST(int32_t, FVec<const double>, int32_t, FVec<const double>, FVec<const int32_t>, int32_t, double) {
    not_built("PRTRST");
}




}  // namespace qbx
