// The state the forecasting engine's steps share at one forecast origin, kept apart from the
// engine so that the steps it calls (the input series, the output's last steps) read it
// without depending on the engine.
#pragma once

#include <cstdint>

#include "records/datset.h"
#include "runtime/farray.h"

namespace qbx {

constexpr int32_t MAXPSI = 10600;  // weights per series in each weight block

// What the engine's steps share at one forecast origin: the forecast arrays the stage driver
// carved from the work area, and the engine state of the origin.
struct ForecastOrigin {
    int32_t IU1 = 0;       // the open retained-values file
    int32_t IU2 = 0;       // the open future-values file
    int32_t NF = 0;        // the caller's forecast count (the retained-value step may lower it)
    FMat<double> FCS;      // per series: retained values, then the forecasts the reports use
    FMat<double> PSI1;     // inverted-form weights per series, row j = lag j - 1 (ld MAXPSI)
    FMat<double> PSI2;     // psi and response weights per series, row j = lag j - 1 (ld MAXPSI)
    FVec<double> SIG2;     // one-step error variance per series
    FVec<double> FVAR;     // forecast variance per period
    FVec<double> FLOW;     // lower prediction limit per period
    FVec<double> FUPP;     // upper prediction limit per period
    int32_t o = 0;         // the forecast origin (NOB for the first)
    int32_t r = 0;         // retained values not yet passed by the origin
    int32_t TR = 1;        // 2 while the output is forecast in its power-transformed metric
    int32_t nolimits = 0;  // 1 when no prediction limits are wanted
    int32_t cumflag = 0;   // 1 when the variance of the cumulative forecast is reported
    double cumvar = 0.0;   // that variance
    // The output's variances of the sums of the forecast errors of periods 1..L, L = 1..nlead
    // (0 when they are not available): cumvar's figure for every lead time, for the
    // safety-stock table.
    FArray<double, MAXNF> LEADVAR{};
    int32_t nlead = 0;
    int32_t skiplabel = 0; // 1 when the hold-out report leaves out its labels
    // "DATAYOU.123" while the led inputs of this origin read it (0 when not open); closed
    // before the output is forecast.
    int32_t IUFUT = 0;
    // 1 once the supplied future values of the inputs have been read from IU2 in this call.
    int32_t future_loaded = 0;
    // 1 once the reading of an input's stored baseline forecasts was echoed to standard error.
    int32_t stored_echoed = 0;
};

}  // namespace qbx
