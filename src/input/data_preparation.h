// Data preparation before modelling: filling runs of zero values of a single series by
// straight lines (the interpolation switch "INTERP.KVP").
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// Fills the runs of zero values (magnitude at most 1e-6) of the one series in the host's
// history HIST, in place. Acts only while switch 45 ("INTERP.KVP") is on and DATAPROP(1) is
// 1 with 1 <= DATAPROP(5) <= 10000; it then sets IPERD, NSERIE, ITYPE(0) and NOB of DATSET
// from DATAPROP and turns switch 45 off (the filling is done once per call). Otherwise it
// changes nothing (two series or more leave the switch on).
//   - An interior run is replaced by the straight line from the value before it to the first
//     good value after it (4, 0, 0, 10 gives 4, 6, 8, 10).
//   - A run at the end is drawn down to the series' last value (0 when the series ends in
//     zeros), from the value before it.
//   - A run at the start has no value before it and is left as it is: leading zeros are
//     dropped, not invented, by the data set-up later.
//   - The scan stops after the run whose next good value is followed only by values that sum
//     to at most 0.1; later zeros are left to the last rule.
//   - Last rule: among observations 2 to 60, a value exactly 0 takes the value before it.
// FILLED := 1 when a run was filled, else 0. Every value examined and every fill is written
// to the run log. No error code.
void INTERP(HostVec<double> HIST, HostVec<int16_t> DATAPROP, int32_t& FILLED);

}  // namespace qbx
