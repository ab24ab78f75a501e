// Routines of identification and estimation that are not built yet; each is a placeholder in
// pending.cpp that traces itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

#include "records/hostargs.h"
#include "runtime/farray.h"

namespace qbx {

// The statistics of the output series as read (autocorrelations and their standard errors)
// into the series' ".AC3" file, for the forecasting stage's safety-stock and variance steps.
void BJMMM();

// Screens many candidate inputs by prewhitened cross-correlation with the output, keeps the
// selected ones ("KITCSNK2.TXT", "STARTMOD.123") and rebuilds the data set.
void KITCHSNK();
// Models the output series with each trial periodicity FIRST..LAST and keeps the one that
// fits best in IPERD; restores "STARTMOD.123" and the run settings. May leave IER set.
void FINDSEAS(HostVec<int16_t> OBJECTIVES, int32_t FIRST, int32_t LAST);

// Univariate statistics of X(1..N): mean XBAR, sum of squares SS (about the mean when
// ICENT = 1, about 0 otherwise), VAR = SS / (N - 1), autocorrelations R(1..NLAG) with their
// standard errors SE (room for NLAG + 1 values), and, only when NPMOD + 1 < N, the partial
// autocorrelations PACF(1..NLAG) and the autocovariances ACOV(1..NLAG + 1) of lags 0..NLAG.
// WORK holds 2 x NLAG values. A value above 1e100 in magnitude leaves IER 28.
void IDUS(FVec<const double> X, int32_t N, int32_t NLAG, int32_t ICENT, double& XBAR, double& SS,
          double& VAR, FVec<double> R, FVec<double> SE, FVec<double> PACF, FVec<double> ACOV,
          FVec<double> WORK);

// Lists the autocorrelations R, their standard errors SE and the partial autocorrelations
// PACF of lags 1..NLAG on the report and in the output series' ".ACF" file. N is the number
// of observations behind them, NPAR the number of estimated parameters (taken off the lag for
// the degrees of freedom of the portmanteau statistic; 0 for an identification listing).
// IFLAG has no effect. Nothing is done in a default run.
void PRTUSS(int32_t IFLAG, FVec<const double> R, FVec<const double> SE, FVec<const double> PACF,
            int32_t NLAG, int32_t N, int32_t NPAR);

// The univariate identification stage of the output series: with one series the differencing
// decision, the autocorrelations and the ARMA structure chosen by the order search, written
// into the output's slot of IMMODEL with ICONST and CONVAL. IDENT is ITFID, IESTF IEST, NLAG
// the number of lags, CRIT the identification critical value, N (in/out) the effective
// observation count NEFF; WORK (the order search's, two parts of N values), R, SE (NLAG + 1
// values), PACF, ACOV (NLAG + 1), WORK2 and the per-lag significance flags ISIG are work
// partitions the caller lays out. IER 1 when differencing leaves no observation.
void BJUID(int32_t IDENT, int32_t IESTF, int32_t NLAG, double CRIT, int32_t& N, FVec<double> WORK,
           FVec<double> R, FVec<double> SE, FVec<double> PACF, FVec<double> ACOV, FVec<double> WORK2,
           FVec<int32_t> ISIG);

// The transfer-function identification stage: the first form of every input's transfer
// function (delay, orders and start values) from the cross-correlations of the prewhitened
// input and output. ITFID and IADOPT (adopt the prewhitening transforms) steer it, CRIT is the
// identification critical value, K (in/out) the number of cross-correlation lags, NRES (out)
// the residual count afterwards, IESTF IEST, IDIFF (in/out) IDIFTF, IPRT the print control of
// the model listing. MX, VX, MY, VY (one value per input), CCF, CCFSE, RCCF, RCCFSE, IRW,
// IRWSE (K values per input) and W1, W2 (NOB values each) are the caller's work partitions,
// ISIGX(0..K) the significance flags; KIND 1 from the stage driver, 2 from the input screening.
void BJTFID(int32_t ITFID, int32_t IADOPT, double CRIT, int32_t& K, int32_t& NRES, int32_t IESTF,
            int32_t& IDIFF, int32_t IPRT, FVec<double> MX, FVec<double> VX, FVec<double> MY,
            FVec<double> VY, FVec<double> CCF, FVec<double> CCFSE, FVec<double> RCCF,
            FVec<double> RCCFSE, FVec<double> IRW, FVec<double> IRWSE, FVec<double> W1,
            FVec<double> W2, FVec<int32_t> ISIGX, int32_t KIND);

}  // namespace qbx
