// The state of the candidate tournament of the modelling driver (TOURNEY): which candidate
// won. The first pass of a call clears it; the tournament sets it.
// Owned by src/modelling/ (the candidate tournament; declared with the fields in use).
#pragma once

#include <cstdint>

namespace qbx {

struct TourneyRecord {
    int32_t IWIN;  // number of the winning candidate, 0 before a tournament

    TourneyRecord() = default;
    TourneyRecord(const TourneyRecord&) = delete;
    TourneyRecord& operator=(const TourneyRecord&) = delete;
    void reset();
};

extern TourneyRecord TOURNEY;

}  // namespace qbx
