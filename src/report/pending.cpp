#include "report/pending.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"
#include "records/model.h"

namespace qbx {

void SWISS() { not_built("SWISS"); }

void PRTESIG(HostArgsRecord&) { not_built("PRTESIG"); }

void THREECSV() { not_built("THREECSV"); }

}  // namespace qbx
