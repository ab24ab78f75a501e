// The input deck of an outside X-11 seasonal-adjustment job: with "MAKEX11.KVP" on, a run of
// monthly, quarterly or weekly data writes the output series as a data deck "<series>.X11"
// and the job's parameter file "XTSESTIM" instead of building a model. The engine neither
// starts that program nor reads its results. Earlier build only.
#pragma once

namespace qbx {

// Writes the deck and the parameter file from the prepared data set (DATSET, XRAW) when the
// switch is on and the periodicity is 12, 4 or 52; otherwise returns at once without a trace
// line. Sets no error code: a file that cannot be opened is passed over (the open's diagnosis
// is in the run log).
void MAKEX11();

}  // namespace qbx
