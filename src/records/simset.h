// The simulation settings: how many paths the simulation-based limits draw, whether future
// pulses may be drawn, and the method that gives the forecasts their prediction limits. The
// entry point sets them at the start of a call and from "KVP2SIP.KVP" on its first pass; the
// simulation reads them and may switch itself off.
// Owned by src/forecast/ (the simulation-based limits).
#pragma once

#include <cstdint>

namespace qbx {

// The method that gives each forecast period its prediction limits.
enum class LimitMethod : int32_t {
    psi_weights = 0,  // symmetric limits from the model's psi weights and error variance
    simulation = 1,   // percentiles of simulated paths, the point forecast their mean
};

struct SimsetRecord {
    int32_t NSIM;      // simulated paths, 0..1000 (500 at most in run mode 0)
    int32_t PULSEFUT;  // 1 when future pulses may be drawn

    SimsetRecord() = default;
    SimsetRecord(const SimsetRecord&) = delete;
    SimsetRecord& operator=(const SimsetRecord&) = delete;
    void reset();

    // The method of the limits the run wants: the call starts with the simulation, and every
    // rule that keeps the simulation off moves it to the psi weights for the rest of the run.
    LimitMethod limits() const { return SIMCAST; }
    bool simulated() const { return SIMCAST == LimitMethod::simulation; }
    // The one place that sets it.
    void set_limits(LimitMethod m) { SIMCAST = m; }

private:
    // The documents' 0/1 flag SIMCAST (1: simulation-based limits wanted).
    LimitMethod SIMCAST;
};

extern SimsetRecord SIMSET;

}  // namespace qbx
