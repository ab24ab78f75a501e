// Report routines that are not built yet; each is a placeholder in pending.cpp that traces
// itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

#include "records/hostargs.h"
#include "records/model.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// The combined fitted-value and forecast tables.
void TABL();
// The intervention list "INTRVENT.HTM"; with KODE 2 also XINTERV, MODELP(4) and MODELP(7).
void INTEV(int32_t KODE, HostArgsRecord& A);
// The reports of the plain-summary switch "SWISS.KVP": the equation, history-and-forecast and
// intervention files of the output series.
void SWISS();
// The early-signal summary of the output series' forecasts.
void PRTESIG(HostArgsRecord& A);
// The model statistics and equation block of the current model. Until it is built it
// computes what the estimation reads of it and prints nothing: unless the weighted-estimation
// flag is set, N := NOB - MLOST, IFIRST := MLOST + 1 and, when NOB - MLOST - NPMOD > 0, the
// fit record RSQOUT from the residuals E(IFIRST..NOB) and the output values Y(IFIRST..NOB).
void PRTEH(int32_t KIND, int32_t FLAG, int32_t NSER, int32_t& N, int32_t NOB, int32_t NP,
           FVec<double> E, FVec<double> Y, int32_t& IFIRST, int32_t MODE);
// The model section of the report for model M (the current model, or a scratch copy holding
// one slot of the input models): KODE 0 estimated model with standard errors, P and T values,
// 1 and 2 the prewhitening filters, 3 a starting model, 4 a forecast model; NSER series slots,
// the output in slot NSER; ISITE the call site. Replaces tiny standard errors in M.
void PRM(int32_t KODE, int32_t NSER, ImmodelRecord& M, int32_t ISITE);
// A section header of the report for the current stage (IFLAG 1), or only the line buffer's
// first 62 columns blanked (any other IFLAG).
void HTMSECT(int32_t IFLAG);
// The page header of the report on the report unit.
void HEAD(int32_t K);
// The closing banner of the report with the start, end and elapsed times; CODE labels the
// trace only.
void TELL(int32_t CODE);
// The fitted-values report and table of kind KIND: the residuals E, the output series Y and
// the estimation weights W of N observations.
void PRTFAT(int32_t KIND, FVec<double> E, FVec<double> Y, FVec<double> W, int32_t N);

// The R-squared summary "SUMMARY.RSQ": one line for the output series SNAME with its
// R-squared RSQV.
void SAVERSQ(const FChar<22>& SNAME, double RSQV);
// The intervention-count files of the output series.
void THREECSV();

}  // namespace qbx
