#include "report/pending.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"
#include "records/model.h"

namespace qbx {

void TABL() { not_built("TABL"); }

void INTEV(int32_t, HostArgsRecord&) { not_built("INTEV"); }

void SWISS() { not_built("SWISS"); }

void PRTESIG(HostArgsRecord&) { not_built("PRTESIG"); }

void EQUA(int32_t, int32_t, int32_t, ImmodelRecord&, int32_t) { not_built("EQUA"); }

void PRTF(int32_t, int32_t, int32_t, int32_t, FVec<double>, FVec<double>, FVec<double>, int32_t, FVec<double>,
          int32_t, double, int32_t&, double&, int32_t, int32_t, int32_t, int32_t, double&, double&) {
    not_built("PRTF");
}

void MAPC(double, double, double) { not_built("MAPC"); }

void SAVERSQ(const FChar<22>&, double) { not_built("SAVERSQ"); }

void THREECSV() { not_built("THREECSV"); }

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


void ADJVAL(int32_t, FVec<FChar<22>>, int32_t) { not_built("ADJVAL"); }

void PRTMOZ(int32_t, int32_t, ImmodelRecord&, int32_t) { not_built("PRTMOZ"); }

void MODQ(int32_t, int32_t, int32_t, int32_t, FVec<int32_t>, FVec<int32_t>, FVec<double>, double& B, double& R,
          double, double, double&, int32_t&, FVec<int32_t>, int32_t, int32_t, int32_t, FVec<double>) {
    B = 0.0;
    R = 0.0;
    not_built("MODQ");
}

}  // namespace qbx
