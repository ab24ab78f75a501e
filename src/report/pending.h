// Report routines that are not built yet; each is a placeholder in pending.cpp that traces
// itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

#include "records/hostargs.h"
#include "records/model.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"
#include "report/fitted_values.h"

namespace qbx {

// The reports of the plain-summary switch "SWISS.KVP": the equation, history-and-forecast and
// intervention files of the output series.
void SWISS();
// The early-signal summary of the output series' forecasts.
void PRTESIG(HostArgsRecord& A);
// The intervention-count files of the output series.
void THREECSV();

// The finishing reports of the second half of the stage.
// The correlation report with significance bands CRIT times the standard errors: KIND 0 the
// autocorrelations R of lags 1..NLAG with their standard errors SE and the partial
// autocorrelations R2, any other KIND cross-correlations of lags 0..NLAG-1. ITRC (in) the call
// site, 9 (out) after a report was written; SPARE goes to the template walk.
void PRTP(int32_t& ITRC, int32_t KIND, int32_t SPARE, double CRIT, int32_t NLAG, FVec<const double> R,
          FVec<const double> SE, FVec<const double> R2);
// The right-hand side of the model of the output in slot K ("RHSIDE.TXT"): the output-side
// polynomial P0 of N0 terms and the per-series polynomials P (leading dimension LDP) with
// their lengths LS; the constant is taken from IMMODEL (CONST is not read).
void PRTRST(int32_t K, FVec<const double> P0, int32_t N0, FVec<const double> P, FVec<const int32_t> LS,
            int32_t LDP, double CONST);

}  // namespace qbx
