// The identification stage of the output series' noise model: the differencing decision from
// the sample autocorrelations, the listing of the statistics, the lags that count as
// significant and the ARMA structure the order search chooses for the output's slot of the
// current model.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// One differencing step decided from the statistics R, SE, PACF (lags 1..NLAG) of a series of
// NOB observations at periodicity P (taken as 1 under "NOSEASAR.KVP"): a regular difference
// (lag 1) for a slowly decaying autocorrelation with a large first partial autocorrelation, a
// short series with R(1) above 0.78, else a seasonal one (lag P) for a significant and
// persistent seasonal autocorrelation, at most one at periods below 12 and two from 12 on
// (a first seasonal difference replaces the factors the list held). Monthly data with strong
// lag-3 statistics take lag 3 instead, hourly data of period 168 with strong lag-24 ones lag
// 24. The new lag is entered in DLAG(1..ND) and returned in LAG; LAG = 0 when no step is
// made, and always when ND already holds MAXD factors. CRIT is the critical value of the
// seasonal test.
void IDUDIF(int32_t P, double CRIT, int32_t NLAG, FVec<const double> R, FVec<const double> SE,
            FVec<const double> PACF, int32_t MAXD, int32_t& ND, FVec<int32_t> DLAG, int32_t& LAG,
            int32_t NOB);

// The univariate identification stage of the output series (slot NSERIE of IMMODEL). With one
// series: the power-transformed (and already differenced) history in YW, its statistics
// listed, and, when IDENT = 1, the differencing decision (up to two steps, never more than
// three factors). With inputs the noise series the driver left in the last N positions of YW
// is listed. Then, when IDENT = 1, the per-lag significance flags ISIG(1..NLAG) and, when a
// lag is significant, the ARMA structure: one moving-average coefficient 0.05 at lag 1 when
// NLAG = 1, else (with IESTF = 1) the order search's choice; ICONST := 1 and CONVAL the mean.
// IESTF is IEST, CRIT the identification critical value, N (in/out) the effective observation
// count NEFF. WORK (the order search's: its candidate pattern first, max(N, NLAG + 1,
// 2 IPERD + 1) values, then the search's own work; 2 max(NOB, NLAG + 1, 2 IPERD + 1) values
// leave both whole), R, SE (NLAG + 1 values), PACF, ACOV (NLAG + 1), WORK2 (2 NLAG) and ISIG
// are the caller's work partitions. Every statistics run starts from R, SE, PACF and ACOV
// cleared, so the lags a differenced series cannot carry have autocorrelation and
// autocovariance 0. "NOARIMA.KVP" leaves the statistics cleared and the model as it is.
// IER 1 when differencing leaves no observation (or the inputs' noise series has none).
void BJUID(int32_t IDENT, int32_t IESTF, int32_t NLAG, double CRIT, int32_t& N, FVec<double> WORK,
           FVec<double> R, FVec<double> SE, FVec<double> PACF, FVec<double> ACOV, FVec<double> WORK2,
           FVec<int32_t> ISIG);

}  // namespace qbx
