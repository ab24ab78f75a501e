#include "forecast/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

int32_t IDAYVAR = 0;

void LITESCOR(HostArgsRecord&) { not_built("LITESCOR"); }





void RULE(FVec<double>, FVec<double>) { not_built("RULE"); }

void causal_input_scan(FVec<const int32_t>) { not_built("CAUSAL SCAN"); }

void read_causal_paths() { not_built("CAUSAL PATHS"); }


void BJMAINS() { not_built("BJMAINS"); }

void VEZEDI() { not_built("VEZEDI"); }

void FAMILY() { not_built("FAMILY"); }

}  // namespace qbx
