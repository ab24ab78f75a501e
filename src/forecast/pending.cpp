#include "forecast/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

FutvalRecord FUTVAL;

void FutvalRecord::reset() { NEXTRA = 0; }

void LITESCOR(HostArgsRecord&) { not_built("LITESCOR"); }

void GETWU4() { not_built("GETWU4"); }

void PRED(int32_t&, HostVec<int16_t>) { not_built("PRED"); }

void SSFVAZ(int32_t, FMat<double>, FVec<const int32_t>) { not_built("SSFVAZ"); }

void forecast_input_series(ForecastOrigin&, int32_t) { not_built("BJFOR INPUT"); }

void RULE(FVec<double>, FVec<double>) { not_built("RULE"); }

void PRTFH(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, FVec<const double>,
           FVec<const double>, double) {
    not_built("PRTFH");
}

void BJMAINS() { not_built("BJMAINS"); }

void VEZEDI() { not_built("VEZEDI"); }

void FAMILY() { not_built("FAMILY"); }

}  // namespace qbx
