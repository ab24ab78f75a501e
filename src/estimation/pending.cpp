/*
 * Holds the placeholder body of KITCHSNK, which only calls not_built with its own name.
 */
#include "estimation/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void KITCHSNK() { not_built("KITCHSNK"); }

}  // namespace qbx
