// The power-transformation check of the final model: the model is estimated again with the
// output taken as it is and in logarithms (or the powers "BOX-COX.KVP" asks for), the power
// search keeps the power that fits clearly better, and one sentence says which
// transformation the data need.
#pragma once

namespace qbx {

// Runs the check when the variance test switch is on (RUNCTL.IVARCH). Output values below
// 1e-6 are raised to 1e-6 first; a mean above 600 is refused with a note. Leaves the chosen
// power in the model and the output column transformed with it; RUNCTL.NLAMB 0 when no
// transformation is needed, PCTPAR 0.001.
void GOLOG();

}  // namespace qbx
