// Diagnostic checking of the current model: after every estimation of the per-series loop the
// stage driver lays out the work space with PREBJDCS and calls DC, again and again, until DC
// switches the sufficiency setting RUNCTL.ISSUF off. One call examines the residuals of the
// current model, reports their autocorrelations and their cross-correlations with the
// inputs, repairs noise factors that are not admissible, adds ARIMA structure the residual
// correlations still show, adds a constant for a significant residual mean and asks, through
// IAGAIN, for a new estimation when the model changed.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Lays out the partitions of the real work area (RWORK, 3,237,213 values) and the integer
// work area (IWORK) for one DC call, and clears them (IWORK(1..Q(29)), RWORK(1..P(20))).
// Only while RUNCTL.ISSUF is 1; otherwise nothing is done. KCCF is the number of
// cross-correlation lags; P(2..20) (out) are the start indices of the real partitions in the
// order of DC's real arguments (P(20) one past the last), Q(21..29) (out) those of the
// integer partitions (Q(29) one past the last); P needs 20 places and Q 29 (the places
// before 2 and 21 are not used). C (in) is not read; (out) EVCAP + 1, the length of the
// intervention values, which DC takes back as its argument EVCAP1.
void PREBJDCS(int32_t& KCCF, FVec<int32_t> P, FVec<int32_t> Q, int32_t& C);

// The work partitions of one DC call, as views into RWORK and IWORK at the start indices
// PREBJDCS lays out, in the order of the layout. Real partitions: ACF, SEACF the residual
// autocorrelations and standard errors (NLAGS); CCF, SECCF the residual cross-correlations
// and standard errors (KCCF per input); PACF the partial autocorrelations and ACF2 a second
// autocorrelation set (NLAGS + 1 each); STWORK statistics work (2 NLAGS); TFW1, TFW2
// cross-correlation work (KCCF per input each); TFV1..TFV4 per-input values of the
// prewhitening (TFV2 the prewhitened input variance, TFV4 the output's); IDW1, IDW2
// identification work (NOB each); START the start values proposed by identification (51);
// NEWCOL a new intervention input's data column (10000); EVVAL intervention values
// (EVCAP + 1). Integer partitions: FFLAG flags per noise factor (4 NSERIE); ISIG the
// significant-lag marks (max(KCCF, NLAGS)); NFID the proposed numbers of autoregressive and
// moving-average factors (2); NPFID the proposed coefficient counts per factor (4); LAGID the
// proposed lags, EVPER, EVKIND, EVFLAG intervention periods, kinds and flags (EVCAP each).
struct DcWork {
    FVec<double> ACF, SEACF, CCF, SECCF, PACF, ACF2, STWORK, TFW1, TFW2, TFV1, TFV2, TFV3, TFV4, IDW1, IDW2, START,
        NEWCOL, EVVAL;
    FVec<int32_t> FFLAG, ISIG, NFID, NPFID, LAGID, EVPER, EVKIND, EVFLAG;
};

// The partitions whose start indices PREBJDCS returned in P(2..20) and Q(21..29). Before a
// layout every start is 1, so a layout that was not made gives empty views.
DcWork dc_work(FVec<const int32_t> P, FVec<const int32_t> Q);

// One diagnostic-checking call. Arguments, all owned by the stage driver for one run:
// ICCFADD (out) 1 when the input cross-correlation phase ended with IAGAIN 2; NLAGS (in/out)
// the residual autocorrelation lags (raised to 2 IPERD + 2 for later calls on long series);
// KCCF the cross-correlation lags; NRES (in/out) the number of residuals; NPEST the number
// of estimated parameters; IAGAIN (out) 0 model unchanged, 1 estimate again, 2 the
// structure changed: estimate and check again; IDCFIRST(1..6) the once-per-run flags of the
// noise rules (near-unit moving average found, near-unit autoregression found, lag-1 and
// other-lag over-differencing handled, lag-1 and other-lag differencing added); W the work
// partitions (see DcWork).
// EVCAP1 EVCAP + 1 as PREBJDCS returned it; KINDDC (in/out) 1 statistics, reports and the
// phase-2 admissibility rules only, 2 full checking (set to 1 on a perfect fit); ICALLDC the
// number of this call within the run.
// Results in IMMODEL, RUNCTL.ISSUF (0: checking is finished for the run), RUNCTL.MAXOUT,
// EVCAP and DCSTATE (and the data set, when an ARMA(1,1) noise model of two lag-1 coefficients
// of at least 0.8 is replaced by a local-trend input from observation 1 while sufficiency
// testing is on: EVCAP 1, the output keeps no differencing). Errors come from the routines DC
// calls.
void DC(int32_t& ICCFADD, int32_t& NLAGS, int32_t& KCCF, int32_t& NRES, int32_t& NPEST, int32_t& IAGAIN,
        FVec<int32_t> IDCFIRST, const DcWork& W, int32_t& EVCAP1, int32_t& KINDDC, int32_t& ICALLDC);

}  // namespace qbx
