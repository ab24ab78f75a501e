// Forecasting routines that are not built yet; each is a placeholder in pending.cpp that
// traces itself, logs "NOT BUILT: <name>" and returns without setting IER. The records of the
// forecasting stage that other stages already use are declared here with the fields in use;
// they grow when the forecasting stage is built.
#pragma once

#include <cstdint>

#include "forecast/forecast_engine.h"
#include "forecast/forecast_stage.h"
#include "records/hostargs.h"
#include "runtime/farray.h"

namespace qbx {

// Scores the stored lite model supplied by the host ("SIMFORE.KVP").
void LITESCOR(HostArgsRecord& A);
// Loads the future values of the inputs from "DATAYOU.123" into the rows after NOB of X.
void GETWU4();
// The baseline pass: every input series modelled on its own and forecast, each input's model
// left in its "PWnnn.123" file. ICALL is the pass code (the call site); MODELP is handed on.
void PRED(int32_t& ICALL, HostVec<int16_t> MODELP);
// Built in inflation_factors.cpp: the daily model statistics and the forecast inflation
// factors of series NSER from its psi weights PSI2 ("FOREMUL.TXT", "IRF.TXT"); flags, the
// input types, are not read.
void SSFVAZ(int32_t NSER, FMat<double> PSI2, FVec<const int32_t> flags);
// Forecasts and reports input series k at the engine's current origin (its own model or its
// supplied future values into the rows after the origin of X); sets IER on failure.
void forecast_input_series(ForecastOrigin& S, int32_t k);
// The rule-based overrides of daily forecasts and their limits FUPP and FLOW.
void RULE(FVec<double> FUPP, FVec<double> FLOW);
// Simulates the output series from the current model into its column of X.
void BJMAINS();
// The simulation-only run: simulates the series and leaves the draws in "VEZEDI.FUM".
void VEZEDI();
// The family aggregates of "FAMILY.KVP": the members' kept forecasts added up per family.
void FAMILY();

// The simulation road of the simulation-based limits. The limits file "SIPLIM.TXT" is deleted
// before the road starts and only the road writes it, so while these stand in for it no
// limits file exists after a forecast and the report keeps the weight-based limits.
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
// The residual bootstrap of forecast period SIMWORK.KPER: draws the period's shocks from the
// history residuals A and advances the seed.
void BJSS(FVec<const double> A);
// The simulated values of forecast period q around the point forecast FC: opens the
// simulation files at q = 1, writes the period's limits (sorted ranks LO, HI, MED), path and
// sample records.
void SIPSIM(int32_t q, double FC, int32_t LO, int32_t HI, int32_t MED);
// After the last period: the summed paths summarised, "SIPLIM.TXT" closed and kept, the
// debug file's tail written.
void close_simulation(int32_t LO, int32_t HI);
// The critical-value test of one simulated period: forecast F, simulated limit L, confidence
// percentage P, critical value V (cleared after a crossing), period A of the data plus B
// dropped observations.
void LIM1(double F, double L, int32_t P, double& V, int32_t A, int32_t B);
// The critical-value test of one forecast period without simulation: forecast F, upper limit
// U at the run's confidence with multiplier Z, period A of the data plus B.
void LIM(double F, double U, int32_t A, int32_t B, double Z);

// The future values of the input series.
struct FutvalRecord {
    int32_t NEXTRA;  // future rows beyond NF that the inputs carry (also FUTEXTRA)

    FutvalRecord() = default;
    FutvalRecord(const FutvalRecord&) = delete;
    FutvalRecord& operator=(const FutvalRecord&) = delete;
    void reset();
};

extern FutvalRecord FUTVAL;

}  // namespace qbx
