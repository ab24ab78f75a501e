/*
 * Defines the switch table, trigger array and flags with their reset, which refills the table,
 * clears the triggers, flags and FOREMON, and registers two arrays by name.
 */
#include "records/switches.h"

#include <cstring>

#include "runtime/memory.h"

namespace qbx {

SwtabRecord SWTAB;
FArray<int32_t, NTRIGGER> ITRIGGER;
int32_t IDEBUG;
int32_t IENGIN;
int32_t NOPLTSCL;
FArray<double, MAXFOREMON> FOREMON;
int32_t NFOREMON;

void reset_switch_state() {
    SWTAB.reset();
    ITRIGGER.fill(0);
    IDEBUG = 0;
    IENGIN = 0;
    NOPLTSCL = 0;
    zero_bytes(FOREMON.data(), sizeof FOREMON);
    NFOREMON = 0;
    register_array_name(ITRIGGER.data(), sizeof ITRIGGER, "ITRIGGER");
    register_array_name(FOREMON.data(), sizeof FOREMON, "FOREMON");
}

}  // namespace qbx
