// The forecasting stage's headers that the other stages use, gathered for the files that
// include them through this one, and the declaration of SSFVAZ. No routine here is a
// stand-in: every forecasting routine is built.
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
