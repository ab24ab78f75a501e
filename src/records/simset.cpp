/*
 * Defines the simulation settings; a reset chooses psi-weight limits and no paths.
 */
#include "records/simset.h"

namespace qbx {

SimsetRecord SIMSET;

void SimsetRecord::reset() {
    NSIM = 0;
    PULSEFUT = 0;
    SIMCAST = LimitMethod::psi_weights;
}

}  // namespace qbx
