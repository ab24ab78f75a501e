// Forecasting routines that are not built yet; each is a placeholder in pending.cpp that
// traces itself, logs "NOT BUILT: <name>" and returns without setting IER. The records of the
// forecasting stage that other stages already use are declared here with the fields in use;
// they grow when the forecasting stage is built.
#pragma once

#include <cstdint>

#include "forecast/forecast_engine.h"
#include "forecast/forecast_stage.h"
#include "records/forecast_counts.h"  // FUTVAL, which most of its includers use
#include "records/hostargs.h"
#include "runtime/farray.h"

namespace qbx {

// Scores the stored lite model supplied by the host ("SIMFORE.KVP").
void LITESCOR(HostArgsRecord& A);
// Built in inflation_factors.cpp: the daily model statistics and the forecast inflation
// factors of series NSER from its psi weights PSI2 ("FOREMUL.TXT", "IRF.TXT"); flags, the
// input types, are not read.
void SSFVAZ(int32_t NSER, FMat<double> PSI2, FVec<const int32_t> flags);
// The rule-based overrides of daily forecasts and their limits FUPP and FLOW.
void RULE(FVec<double> FUPP, FVec<double> FLOW);
// Simulates the output series from the current model into its column of X.
void BJMAINS();
// The simulation-only run: simulates the series and leaves the draws in "VEZEDI.FUM".
void VEZEDI();
// The family aggregates of "FAMILY.KVP": the members' kept forecasts added up per family.
void FAMILY();

// The causal inputs of the simulation-based limits (src/forecast/simulation.h draws the
// paths): until these are built no input's paths move the output's.
//
// 1 when the shocks of a forecast period are drawn from the residuals of the same weekday.
extern int32_t IDAYVAR;
// Scans the inputs that qualify for causal simulation (their expanded polynomials have NP
// terms) for their path files and checks their lengths against the horizon; counts them in
// SIMWORK.NCAUS and may switch the simulation off.
void causal_input_scan(FVec<const int32_t> NP);
// Reads the causal inputs' simulated paths; an inconsistent path file switches the
// simulation off.
void read_causal_paths();


}  // namespace qbx
