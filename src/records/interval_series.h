// The intermittent-demand form of a data set: the conversion of an intermittent output names
// its interval series "INTERVAL", and every rule that treats that series apart (the set-up,
// the stepdown, detection, forecasting and the reports) recognises it by that name.
#pragma once

#include "runtime/fchar.h"

namespace qbx {

// Whether NAME is the interval series' name: "INTERVAL" as the whole (blank-padded) name. A
// host's series whose name only begins with those letters ("INTERVALS") is an ordinary series.
inline bool interval_series_name(const FChar<22>& name) { return name.trim() == "INTERVAL"; }

}  // namespace qbx
