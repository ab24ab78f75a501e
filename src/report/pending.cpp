#include "report/pending.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"
#include "records/model.h"

namespace qbx {

void SWISS() { not_built("SWISS"); }

void PRTF(int32_t, int32_t, int32_t, int32_t, FVec<double>, FVec<double>, FVec<double>, int32_t, FVec<double>,
          int32_t, double, int32_t&, double&, int32_t, int32_t, int32_t, int32_t, double&, double&) {
    not_built("PRTF");
}

void SUMMAPE(double&, double&, double&) { not_built("SUMMAPE"); }

void MAPC(double, double, double) { not_built("MAPC"); }

void SAVERSQ(const FChar<22>&, double) { not_built("SAVERSQ"); }

void PRTP(int32_t&, int32_t, int32_t, double, int32_t, FVec<const double>, FVec<const double>,
          FVec<const double>) {
    not_built("PRTP");
}

void HIST(int32_t, FVec<const double>, int32_t, int32_t, int32_t, double&) { not_built("HIST"); }

void PLTLINA(int32_t, FVec<const double>, int32_t, int32_t, int32_t, int32_t, double&, double&,
             FVec<const FChar<22>>, int32_t, int32_t&, FChar<600>&, int32_t, int32_t&, int32_t, int32_t,
             FVec<const double>, int32_t, int32_t) {
    not_built("PLTLINA");
}

void PRTRST(int32_t, FVec<const double>, int32_t, FVec<const double>, FVec<const int32_t>, int32_t, double) {
    not_built("PRTRST");
}




}  // namespace qbx
