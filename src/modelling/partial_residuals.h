// The partial-residual plots, kind 7 of the second half of the stage.
#pragma once

namespace qbx {

// Kind 7 of the second half of the stage (BJM2, modelling/second_half.h): under "YESPLOT.KVP",
// for every input in turn, the final model's residuals with that input's own contribution
// added back (DATVAL.YWORK) are plotted on the report, an intervention input's plot under a
// caption with its date and kind.
void partial_residual_plots();

}  // namespace qbx
