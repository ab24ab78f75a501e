// The counters of the per-series modelling driver that the estimation reads and writes: which
// caller asked for the estimation, whether the series has been estimated yet, and the count
// of estimation passes with its limit.
// Owned by src/modelling/ (the per-series driver; declared with the fields in use).
#pragma once

#include <cstdint>

namespace qbx {

struct SeriesRunRecord {
    // The call-site code of the running estimation, set by every caller of the estimation
    // stage just before the call: 1-92 the per-series driver (91 and 92 the statistics page),
    // 450 + k the calendar generator, 0 the candidate run (also ESTSITE, MODSTEP).
    int32_t ESTCALL;
    // 0 when the driver starts an output series, 1 once it has estimated it (keeps the power
    // search off under intervention detection until then).
    int32_t DRVPASS;
    // Estimation passes of the series (also NESTIM) and their limit (also MAXEST): the driver
    // sets the counter to 1 and the limit to 100 for each series; the estimation stage counts
    // its passes and sets the counter to 1001 to stop the series' estimation.
    int32_t ESTPASS;
    int32_t ESTPLIM;

    SeriesRunRecord() = default;
    SeriesRunRecord(const SeriesRunRecord&) = delete;
    SeriesRunRecord& operator=(const SeriesRunRecord&) = delete;
    void reset();  // a fresh call: counters 0, the pass limit 100
};

extern SeriesRunRecord SERIESRUN;

}  // namespace qbx
