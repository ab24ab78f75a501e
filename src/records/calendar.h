// The state the calendar regressors share with the other stages: the season scheme of the
// seasonal dummies (SEASDUM) and the state of the lead and lag search for event inputs
// (LEADSET). The set-up decides the season scheme; the first pass of a call clears both.
// Owned by src/calendar/ (declared with the fields in use).
#pragma once

#include <cstdint>

namespace qbx {

struct SeasdumRecord {
    int32_t NSEAS;  // seasons of the dummy scheme, 0 to 2 (3 while the set-up decides it)
    int32_t L1;     // periods per cycle of the first season
    int32_t L2;     // of the second season, 0 with one season
    // of a third season, only while the set-up decides the scheme (the identification road
    // keeps at most two)
    int32_t L3;

    SeasdumRecord() = default;
    SeasdumRecord(const SeasdumRecord&) = delete;
    SeasdumRecord& operator=(const SeasdumRecord&) = delete;
    void reset();
};

struct LeadsetRecord {
    // The score of the latest lead trial, smaller is better (or one of the lead search's
    // rejection marks). The fit's own Akaike value is RSQOUT.AICVAL.
    double AICVAL;
    // Non-zero once the lead search of event inputs has run: the transfer-function
    // identification then takes every delay as 0.
    int32_t LEADFLAG;

    LeadsetRecord() = default;
    LeadsetRecord(const LeadsetRecord&) = delete;
    LeadsetRecord& operator=(const LeadsetRecord&) = delete;
    void reset();
};

extern SeasdumRecord SEASDUM;
extern LeadsetRecord LEADSET;

}  // namespace qbx
