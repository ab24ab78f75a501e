// The reset of the switch table, which fills SWTAB.NAME from the table of switch files; kept
// beside the table so that the switch record does not stand on it.
#include "records/switch_table.h"

#include "records/switches.h"
#include "runtime/memory.h"

namespace qbx {

void SwtabRecord::reset() {
    for (auto& n : NAME) n.blank();
    for (const SwitchFile& s : SWITCH_FILES) NAME(s.number) = s.name;
    register_array_name(NAME.data(), sizeof NAME, "SWTAB");
}

}  // namespace qbx
