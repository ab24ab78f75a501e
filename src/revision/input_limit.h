// The limit on the user's input series: "LIMIT.KVP" names how many of them the model keeps.
#pragma once

namespace qbx {

// Keeps at most L user input series, L from "LIMIT.KVP" (a negative L keeps none), and only
// while the BREAK switch is on. Interventions ("I~" names) are neither counted nor deleted,
// nor is the output series; the L user inputs in the highest slots stay. Each deletion is
// reported with " DELETE " and the name. Without a deletion the report says "NO RESTRICTIONS ON
// # OF INPUT SERIES"; otherwise the restricted model's residuals are computed with the
// coefficients it has, its statistics, equation and fitted values reported, and the model
// (save tag 502) and data set (tag 201) saved as the restricted state. No file, or a file
// without a whole number, restricts nothing and says so in the run log. The user's stop file
// leaves IER 21 with the scratch files closed.
void LIMIT();

}  // namespace qbx
