#include "report/pending.h"

#include "foundation/fit_statistics.h"
#include "foundation/placeholder.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/model.h"
#include "records/tsayres.h"

namespace qbx {

void TABL() { not_built("TABL"); }

void INTEV(int32_t, HostArgsRecord&) { not_built("INTEV"); }

void SWISS() { not_built("SWISS"); }

void PRTESIG(HostArgsRecord&) { not_built("PRTESIG"); }

void PRTEH(int32_t, int32_t, int32_t, int32_t& N, int32_t NOB, int32_t, FVec<double> E,
           FVec<double> Y, int32_t& IFIRST, int32_t) {
    not_built("PRTEH");
    if (TSAYRES.GLSFLAG == 1) return;
    const int32_t mlost = MSEXOUT.MLOST;
    N = NOB - mlost;
    IFIRST = mlost + 1;
    if (NOB - mlost - NPMOD <= 0) return;
    double var = 0.0, ssr = 0.0, se = 0.0, varr = 0.0, meanr = 0.0, sst = 0.0;
    RSQ(N, NPMOD, var, ssr, se, varr, meanr, sst, E.from(IFIRST), Y.from(IFIRST));
}

void PRM(int32_t, int32_t, ImmodelRecord&, int32_t) { not_built("PRM"); }

void HTMSECT(int32_t) { not_built("HTMSECT"); }

void PRTFAT(int32_t, FVec<double>, FVec<double>, FVec<double>, int32_t) { not_built("PRTFAT"); }

void SAVERSQ(const FChar<22>&, double) { not_built("SAVERSQ"); }

void THREECSV() { not_built("THREECSV"); }

void HEAD(int32_t) { not_built("HEAD"); }

void TELL(int32_t) { not_built("TELL"); }

}  // namespace qbx
