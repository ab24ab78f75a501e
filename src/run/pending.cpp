#include "run/pending.h"

#include "foundation/files.h"
#include "foundation/messages.h"
#include "foundation/notes.h"
#include "foundation/placeholder.h"
#include "foundation/trace.h"
#include "input/pending.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/work_areas.h"

namespace qbx {

// Besides the placeholder's trace, the effects every exit and the options of the pass rely
// on, made from routines that exist: the switch scan, the message and note tables, the
// report file name and unit, run mode 5 read as 4, the array-interface flag (in modes 0
// and 1 a file "ARRAY.API" left by the host is read in place of the host's arrays; from mode
// 2 on it is removed), and the presets the estimation relies on (one group of the sample,
// no first residual yet, estimation not skipped).
void INIT() {
    not_built("INIT");
    IENGIN = 0;
    RUNCTL.IEST2 = 1;
    IAAPTR = 0;
    ESTSKIP = 0;
    TRIG();
    MAKEBJ1C();
    MAKEBJ1B();
    RPTPAGE.RPTFILE = "DETAILS.HTM";
    RPTPAGE.IREPU = 14;
    if (MODE == 5) MODE = 4;
    if (MODEIN >= 2) {
        FILEDEL("ARRAY.API");
        ITRIGGER(2) = 0;
    } else if (file_exists("ARRAY.API") || file_exists("array.api")) {
        ROLLSET.IARRAY = 1;
        ITRIGGER(2) = 1;
    } else {
        ITRIGGER(2) = ROLLSET.IARRAY;
    }
}

void WRPARAM(int32_t, HostArgsRecord&) { not_built("WRPARAM"); }

void DONE(int32_t) { not_built("DONE"); }

void PARAM(HostArgsRecord&, int32_t) { not_built("PARAM"); }

void MAKESCA(int32_t) { not_built("MAKESCA"); }

SetupEnd run_setup(SetupEntry) {
    not_built("RUNSETUP");
    return IER != 0 ? SetupEnd::ErrorExit : SetupEnd::Model;
}

void next_origin(int32_t) { not_built("NEXTORIG"); }

}  // namespace qbx
