// The pulse re-examination: a second look at the largest residuals of the current model, which
// adds pulse inputs there one at a time, re-estimating after each, removes pulses whose
// estimates explode, and runs the necessity stepdown on the enlarged model.
#pragma once

#include <cstdint>


namespace qbx {

// Adds pulse inputs ("I~P" and the observation, in front of the output series), one at a time
// from the largest, at the observations the stage driver marked in PULSEMARK, whose absolute
// standardised residuals it left in DATVAL.YWORK (0 before the first residual and where a
// pulse input already sits). The sizes are sorted in place. KIND 1 or 2 names the call (the
// report line and the trace). IFLAG (in/out) is 1 when the last check of the pulse estimates
// removed an exploding coefficient; the caller then estimates again.
//
// The iteration limit and both convergence criteria, and the number of power-transform values
// (1 while pulses are added), are the run's again on every return but a user stop. Every
// estimation of the routine has a call site from 451 up (77 for the closing one), so none is
// one the estimation stage returns from without estimating. IER 21 on the user's stop file;
// an estimation error ends the routine with its code.
void BJMAIN5(int32_t KIND, int32_t& IFLAG);

// Call sites of BJMAIN5 (KIND).
namespace bjmain5_kind {
constexpr int32_t REVISION = 1;             // the first re-examination, in the revision loop
constexpr int32_t FINAL = 2;                // the re-examination of the final stage
}  // namespace bjmain5_kind

// The check of the pulse inputs' estimates after a pulse was added, from the last input down
// to the first: a coefficient estimated (value and standard error above 1e-6 in magnitude)
// with a standard error above 1e9 or a value above 1e31 in magnitude has exploded; for the
// coefficients of a pulse's effect (its first numerator factor) these bounds hold for output
// data near 100 and are carried to the output's units (output_units_ratio). A pulse
// whose first numerator factor has a single coefficient is then removed whole (" DELETING "
// and its name on the report) and the check ends (true: the additions stop); otherwise the
// coefficient is removed and the check looks again at the coefficient that moved into its
// place. IFLAG is set for every pulse input checked: 1 when its check ended on a removed
// coefficient, else 0.
bool check_pulse_estimates(int32_t& IFLAG);

}  // namespace qbx
