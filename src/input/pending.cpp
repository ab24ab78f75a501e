#include "input/pending.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"

namespace qbx {

// When built: copies the switch files of the host's directory (ORIGDIR, the one directory
// besides the working directory that a call reads) into the working directory it is given.
void SWSCAN(std::string_view, int32_t) { not_built("SWSCAN"); }

void RDA3(HostArgsRecord&, int32_t&, int32_t) { not_built("RDA3"); }

void CRYPT(int32_t) { not_built("CRYPT"); }

}  // namespace qbx
