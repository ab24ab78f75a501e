// The forecast counts of the forecasting stage that are not fields of the data set: the
// forecasting copy of the retained-value count. (The other counts the stage works with are
// DATSET's NF, IWNU and ISNU and FUTVAL's NEXTRA.)
// Owned by src/forecast/ (the forecast stage; declared with the fields in use).
#pragma once

#include <cstdint>

namespace qbx {

// The forecasting copy of ISNU: set by the forecast stage before the forecasting engine runs
// and cleared after it; 0 outside the forecast stage.
extern int32_t ISNUC;
// 1 once the forecast stage has met the intermittent-demand model: the first series of the
// data set is the interval series whose name begins "INTERVAL". The results step then returns
// the intermittent-demand counts. Never cleared within a call.
extern int32_t ISPFORE;

}  // namespace qbx
