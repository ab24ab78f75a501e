/*
 * Defines the working outlier limit and detection state, their reset, and the count of lag-1
 * differences in the output's model.
 */
#include "records/detection.h"

#include <algorithm>

#include "records/datset.h"
#include "records/model.h"

namespace qbx {

int32_t EVCAP;
DetectionState DETECT;

void DetectionState::reset() {
    NOBR = 0;
    NTREND = 0;
    PASSKIND = 0;
    IVSWITCH = 0;
    ENDDIFF = 0;
    SERIESEND = 0;
}

int32_t output_regular_differences() {
    const ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    // An output slot outside the model table counts no differences.
    if (ns < 1 || ns > MAXSLOT) return 0;
    int32_t count = 0;
    // Only the first min(IM_ND, MAXDIF) lags are read; lags 1, 1, 12 count 2.
    for (int32_t i = 1; i <= std::min(m.IM_ND(ns), MAXDIF); ++i)
        if (m.IM_DLAG(i, ns) == 1) ++count;
    return count;
}

void reset_detection_state() {
    EVCAP = 0;
    DETECT.reset();
}

}  // namespace qbx
