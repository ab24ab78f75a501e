/*
 * When the MAXLAG switch is on, reads one number from "MAXLAG.KVP" and sets both MAXLAG and
 * MAXLAG_FILE to it if maxlag_in_range accepts it; otherwise it logs why and the default stays.
 */
#include "input/maxlag_file.h"

#include "foundation/files.h"
#include "records/model.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

}  // namespace

void read_maxlag_file() {
    if (ITRIGGER(SW_MAXLAG) != 1) return;
    int32_t iu = 0;
    FIOGTU(iu);
    // No free unit: the file is not read and nothing is logged.
    if (iu < 1) return;
    KVPOPEN(iu, "MAXLAG.KVP");
    int32_t v = 0;
    const bool ok = io_connected(iu) && uread_list(iu, {v}) == IO_OK;
    // Closed before the checks, so the unit is released on every path.
    FILECLOSE(iu, 0);
    if (!ok)
        log_line(" NO NUMBER IN MAXLAG.KVP : THE DEFAULT IS KEPT");
    else if (!maxlag_in_range(v))
        log_line(" MAXLAG.KVP OUT OF RANGE 0 TO 50 : THE DEFAULT IS KEPT");
    else
        MAXLAG = MAXLAG_FILE = v;
}

}  // namespace qbx
