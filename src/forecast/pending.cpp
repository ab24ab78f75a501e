#include "forecast/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

FutvalRecord FUTVAL;

void FutvalRecord::reset() { NEXTRA = 0; }

void LITESCOR(HostArgsRecord&) { not_built("LITESCOR"); }

void GETWU4() { not_built("GETWU4"); }

void PRED(int32_t&, HostVec<int16_t>) { not_built("PRED"); }

void BJMAINF(int32_t&, int32_t&) { not_built("BJMAINF"); }

void BJMAINS() { not_built("BJMAINS"); }

void VEZEDI() { not_built("VEZEDI"); }

void FAMILY() { not_built("FAMILY"); }

}  // namespace qbx
