// The summary files a host collects across calls, one line per series: "SUMMAPE.CSV" (the
// accuracy of the forecasts against the retained values), "MAPECOMP.CSV" (the model's
// in-sample mean absolute percent error beside a random walk's and the average's) and
// "SUMMARY.RSQ" (the R-squared). Each routine appends its line, or starts the file (with its
// header) when it is absent; a file that already holds more records than its limit is started
// afresh with its header and the new line, and the restart is logged.
#pragma once

#include <cstdint>

#include "runtime/fchar.h"

namespace qbx {

// Appends the accuracy of the output's forecasts against its retained values to "SUMMAPE.CSV"
// (and copies the file to "MAPE.DAT"): the weighted mean absolute percent error WMAPE (set to
// 0 when SUMA < 1e-6), the actual total SUMA and the forecast total SUMFC. Only with retained
// values, and not on the first pass of a rolling-origin run.
void SUMMAPE(double& WMAPE, double& SUMA, double& SUMFC);
// Appends the mean absolute percent errors of the model, a random walk and the average, in
// percent, to "MAPECOMP.CSV"; nothing under "NOAUX.KVP", "AGG.KVP" or "NOCSV.KVP". Its caller
// asks for it in run mode 4 only.
void MAPC(double PMOD, double PRW, double PAVG);
// The R-squared summary "SUMMARY.RSQ": one line for the output series SNAME with its
// R-squared RSQV (two for a name beginning "__", the second without the date the name
// carries); only in run modes above 3.
void SAVERSQ(const FChar<22>& SNAME, double RSQV);

// Records a file may hold before the next line starts it afresh.
constexpr int32_t SUMMAPE_LIMIT = 99999;
constexpr int32_t MAPECOMP_LIMIT = 3999;
constexpr int32_t SUMMARY_LIMIT = 99;

}  // namespace qbx
