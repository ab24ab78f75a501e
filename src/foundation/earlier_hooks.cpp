#include "foundation/earlier_hooks.h"

#include "foundation/build_flavour.h"

namespace qbx {

// The current build's table: no hook set. The earlier build defines its own beside its
// routines.
#if !QBX_EARLIER_BUILD
const EarlierHooks kEarlierHooks{};
#endif

}  // namespace qbx
