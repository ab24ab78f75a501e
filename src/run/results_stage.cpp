// The results stage after modelling: per-series copies of the output files, the output
// arguments through PARAM, the intervention list and tables, the wrap-up and the deletion of the
// run's work files; and the one fallback of the run driver, a constant-mean model.
#include <string>

#include "forecast/pending.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "report/pending.h"
#include "run/entry.h"
#include "run/pending.h"
#include "run/results_to_host.h"
#include "runtime/iounit.h"

namespace qbx {

Flow results_stage() {
    HostArgsRecord& A = HOSTARGS;
    const int32_t scratch = io_unit_of("KVPSCR.W1");
    if (scratch != 0) FILECLOSE(scratch, 1);
    const std::string n = series_stem();
    // A per-series copy that fails (its target cannot be opened) ends the call with its error.
    if (!n.empty()) {
        if (MODE >= 4) FILECOPY("QB50PRO.123", n + ".PRO");
        if (IER == 0 && ITRIGGER(106) == 1 && ITRIGGER(109) == 0) {
            FILECOPY("QBEXLITE.QBL", n + ".QBL");
            if (IER == 0) FILECOPY("QBEXLITE.FUT", n + ".FUT");
        }
    }
    if (IER != 0) return error_exit();
    A.modelp().fill(0, 1, 9);
    if (RUNCTL.IEST == 1 && ITRIGGER(87) == 0) INTEV(2, A);
    if (ITRIGGER(128) == 0) TABL();
    PARAM(A, 2);
    if (IER != 0) return common_exit();  // the host keeps what the results step wrote
    if (DATSET.NOB > 0 && !(DATSET.SERNAM(1).sub(1, 8) == "INTERVAL") && RUNCTL.IEST == 1) PRTESIG(A);
    if (ITRIGGER(149) == 1) LITESCOR(A);
    DONE(10);
    checkpoint(MONDAY_040);
    if (MODE != 2 && MODE != 3 && ITRIGGER(15) == 1) DELDETL();
    checkpoint(MONDAY_040);
    if (HOSTNAME.sub(9, 14) == "GROUPT" && file_exists("QB50PRO.123")) copy_file("QB50PRO.123", "GROUPT.PRO");
    A.set_result(IER);
    if (MODE == 2 || MODE == 3) FILEDEL("ENGINE.GO");
    for (const char* f : {"STARTMOD.123", "TEMP.KVP", "TEST.KVP", "TEST1.KVP", "ENGINE.KVP", "STARTMOD.999"})
        FILEDEL(f);
    if (IDEBUG == 0) {
        FILEDEL("ZZZZ.CHK");
        FILEDEL("TEST.110");
    }
    if (ITRIGGER(23) == 1 && !n.empty()) copy_file("INTRVENT.HTM", n + ".INT");
    checkpoint(MONDAY_050);
    return Flow::Next;
}

}  // namespace qbx
