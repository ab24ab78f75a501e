// The critical-value check of the earlier build: each forecast period of the output series
// against the request in "LIMITVAL.XXX", the copy that the initialisation makes of the user's
// "LIMITVAL.KVP". The first period whose one-sided bound crosses the critical value is
// recorded in "EXCEED.CSV", its report row marked "**", and the copy and the request removed,
// so no later row, pass or call checks it again. Only the earlier build defines these routines;
// the forecast report and the import of the host's arrays reach them through the hook table
// (foundation/earlier_hooks.h).
#pragma once

#include <cstdint>

namespace qbx {

// Checks one period: point forecast F, its upper limit U at the report's multiplier Z0, the
// period IT of the table and the offset IOFF to the data as delivered. The request holds the
// confidence in whole percent (1 to 99) and the critical value, one record each: a positive
// value asks whether F + z (U - F) / Z0 rises above it, any other whether F - z (U - F) / Z0
// falls below its magnitude. Without limits (|Z0| <= 1e-6) or with a request that cannot be
// read the period is not checked and the copy stays. No trace lines, no error code.
void LIMCHK(double F, double U, int32_t IT, int32_t IOFF, double Z0);

// Removes "LIMITVAL.XXX" by closing it with deletion (the earlier build's file delete spares
// that name).
void drop_limit_copy();

}  // namespace qbx
