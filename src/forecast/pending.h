// Forecasting routines that are not built yet; each is a placeholder in pending.cpp that
// traces itself, logs "NOT BUILT: <name>" and returns without setting IER. The records of the
// forecasting stage that other stages already use are declared here with the fields in use;
// they grow when the forecasting stage is built.
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// Scores the stored lite model supplied by the host ("SIMFORE.KVP").
void LITESCOR(HostArgsRecord& A);
// Loads the future values of the inputs from "DATAYOU.123" into the rows after NOB of X.
void GETWU4();
// The baseline pass: every input series modelled on its own and forecast, each input's model
// left in its "PWnnn.123" file. ICALL is the pass code (the call site); MODELP is handed on.
void PRED(int32_t& ICALL, HostVec<int16_t> MODELP);
// The forecasting stage of the final model: the forecasts of the output series into the rows
// after NOB of its column of X and into the forecast files, on the two forecast units the
// stage driver opened (IU1 the retained-values file, IU2 the future-values file); the caller
// opens and closes both. May change NOB, which the caller puts back; failures set IER.
void BJMAINF(int32_t& IU1, int32_t& IU2);
// Simulates the output series from the current model into its column of X.
void BJMAINS();
// The simulation-only run: simulates the series and leaves the draws in "VEZEDI.FUM".
void VEZEDI();
// The family aggregates of "FAMILY.KVP": the members' kept forecasts added up per family.
void FAMILY();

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
