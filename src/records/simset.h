// The simulation settings: how many paths the simulation-based limits draw, whether future
// pulses may be drawn, and whether simulated limits are wanted at all. The entry point sets
// them at the start of a call and from "KVP2SIP.KVP" on its first pass; the simulation reads
// them and may switch itself off.
// Owned by src/forecast/ (the simulation-based limits).
#pragma once

#include <cstdint>

namespace qbx {

struct SimsetRecord {
    int32_t NSIM;      // simulated paths, 0..1000 (500 at most in run mode 0)
    int32_t PULSEFUT;  // 1 when future pulses may be drawn
    int32_t SIMCAST;   // 1 when simulation-based limits are wanted

    SimsetRecord() = default;
    SimsetRecord(const SimsetRecord&) = delete;
    SimsetRecord& operator=(const SimsetRecord&) = delete;
    void reset();
};

extern SimsetRecord SIMSET;

}  // namespace qbx
