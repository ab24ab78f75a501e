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
// The forecast report of series KSER (output KOUT) from origin IORG: metric KMET, NF
// forecasts FC with limits FLO and FUP, NRET retained values ACT, confidence ICONF with
// multiplier ZMULT, the cumulative flag MULTI and variance VARTOT, type KTYPE, NOLIM 1 for no
// limits; SUMF and SUMA grow by the absolute totals. May change the arrays (small-value and
// weekend rules, simulated limits).
void PRTF(int32_t ICALL, int32_t KMET, int32_t IORG, int32_t NF, FVec<double> FC, FVec<double> FLO,
          FVec<double> FUP, int32_t NRET, FVec<double> ACT, int32_t ICONF, double ZMULT, int32_t& MULTI,
          double& VARTOT, int32_t KTYPE, int32_t KSER, int32_t KOUT, int32_t NOLIM, double& SUMF,
          double& SUMA);
// Appends the accuracy of the output's forecasts against its retained values to "SUMMAPE.CSV":
// the weighted mean absolute percent error WMAPE (set to 0 when SUMA < 1e-6), the actual total
// SUMA and the forecast total SUMFC.
void SUMMAPE(double& WMAPE, double& SUMA, double& SUMFC);
// Appends the mean absolute percent errors of the model, a random walk and the average, in
// percent, to "MAPECOMP.CSV".
void MAPC(double PMOD, double PRW, double PAVG);

// The R-squared summary "SUMMARY.RSQ": one line for the output series SNAME with its
// R-squared RSQV.
void SAVERSQ(const FChar<22>& SNAME, double RSQV);

// The finishing reports of the second half of the stage.
// The correlation report with significance bands CRIT times the standard errors: KIND 0 the
// autocorrelations R of lags 1..NLAG with their standard errors SE and the partial
// autocorrelations R2, any other KIND cross-correlations of lags 0..NLAG-1. ITRC (in) the call
// site, 9 (out) after a report was written; SPARE goes to the template walk.
void PRTP(int32_t& ITRC, int32_t KIND, int32_t SPARE, double CRIT, int32_t NLAG, FVec<const double> R,
          FVec<const double> SE, FVec<const double> R2);
// The histogram of X(1..N) on IUNIT (1: the run log): MODE 1 the output series ("BEGHIST.TXT"),
// 2 residuals ("ENDHIST.TXT"), 3 simulated values; XMEAN receives their mean when N > 1.
void HIST(int32_t MODE, FVec<const double> X, int32_t N, int32_t IUNIT, int32_t FLAG, double& XMEAN);
// A character line plot of NSER series of NPTS values (series s from element 1 + (s - 1) LDY
// of Y) with the first LNAME characters of NAMES as labels, on IUNIT, built in the line buffer
// LBUF of which LMAX characters may be used: KPLOT the plot kind (6 the final residuals);
// IFIX 1 takes the range YMIN..YMAX as given, else it is computed and returned; NF forecasts
// FC shown from row NFC (0: none); ISYMB 2 labels every series "R"; IOFF is added to the
// year of annual labels; ISTAT := 0.
void PLTLINA(int32_t KPLOT, FVec<const double> Y, int32_t LDY, int32_t NPTS, int32_t NSER, int32_t IFIX,
             double& YMIN, double& YMAX, FVec<const FChar<22>> NAMES, int32_t LNAME, int32_t& IUNIT,
             FChar<600>& LBUF, int32_t LMAX, int32_t& ISTAT, int32_t NFC, int32_t NF, FVec<const double> FC,
             int32_t ISYMB, int32_t IOFF);
// The right-hand side of the model of the output in slot K ("RHSIDE.TXT"): the output-side
// polynomial P0 of N0 terms and the per-series polynomials P (leading dimension LDP) with
// their lengths LS; the constant is taken from IMMODEL (CONST is not read).
void PRTRST(int32_t K, FVec<const double> P0, int32_t N0, FVec<const double> P, FVec<const int32_t> LS,
            int32_t LDP, double CONST);

}  // namespace qbx
