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

// Built in inflation_factors.cpp: the daily model statistics and the forecast inflation
// factors of series NSER from its psi weights PSI2 ("FOREMUL.TXT", "IRF.TXT"); flags, the
// input types, are not read.
void SSFVAZ(int32_t NSER, FMat<double> PSI2, FVec<const int32_t> flags);

}  // namespace qbx
