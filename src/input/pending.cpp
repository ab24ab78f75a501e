#include "input/pending.h"

#include "foundation/files.h"
#include "foundation/placeholder.h"
#include "foundation/trace.h"
#include "records/runctl.h"
#include "records/switches.h"

namespace qbx {

// The plain part of the scan, which the options of the entry point rely on: entry j is 1 when
// switch file j exists; then IENGIN, the start-model rule, IDEBUG and the clearing of the two
// forecast flags. The derived switch rules are not made yet.
void TRIG() {
    not_built("TRIG");
    for (int32_t j = 1; j <= NSWITCH; ++j) {
        int32_t iex = 0;
        if (!SWTAB.NAME(j).trim().empty()) FILEXIST(SWTAB.NAME(j).str(), iex);
        ITRIGGER(j) = iex;
    }
    if (ITRIGGER(7) == 1) IENGIN = 1;
    if (ITRIGGER(11) == 1 && ITRIGGER(7) == 0) {
        FILEDEL("STARTMOD.123");
        ITRIGGER(11) = 0;
    }
    IDEBUG = ITRIGGER(4);
    RUNCTL.IPOS = 0;
    RUNCTL.IINTEG = 0;
}

void RPTKVP() { not_built("RPTKVP"); }

// When built: copies the switch files of the host's directory (ORIGDIR, the one directory
// besides the working directory that a call reads) into the working directory it is given.
void SWSCAN(std::string_view, int32_t) { not_built("SWSCAN"); }

void RDA3(HostArgsRecord&, int32_t&, int32_t) { not_built("RDA3"); }

void MFDZ(int32_t, HostArgsRecord&, int32_t) { not_built("MFDZ"); }

void MAS(int32_t, HostArgsRecord&, int32_t) { not_built("MAS"); }

}  // namespace qbx
