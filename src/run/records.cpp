#include "run/records.h"

#include "foundation/clock.h"
#include "foundation/dates.h"
#include "foundation/fmttab.h"
#include "foundation/iounit.h"
#include "foundation/messages.h"
#include "foundation/trace.h"
#include "foundation/units.h"
#include "input/datset.h"
#include "input/runctl.h"
#include "input/switches.h"
#include "report/rptpage.h"

namespace qbx {

void reset_all_records() {
    io_close_all();
    io_set_workdir("");
    TRACESTK.reset();
    IER = 0;
    LINBUF.blank();
    UNITS.reset();
    LEXIST = false;
    MAKEFMTS();
    for (auto& row : MSGTAB) row.blank();
    DTSTAMP.blank();
    DATSET.reset();
    DATVAL.reset();
    reset_switch_state();
    reset_runctl_state();
    RPTPAGE.reset();
}

}  // namespace qbx
