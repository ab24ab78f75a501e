// The small tables of the modelling stages, each laid out by its block of the report
// template: the head of the identification output with the statistics of the differenced and
// transformed output series, the summary of the sufficiency test of diagnostic checking, and
// the listing of a simulated series.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The identification table of the output series (slot NS) on the report: the variable head
// (left out when ISKIP is non-zero) and, for a model without inputs (NS 1), the series
// statistics: the ND differencing lags DLAG, the power PWR, the number of effective
// observations NEFF, the mean XMEAN and variance XVAR of the transformed and differenced
// series with its standard deviation, the standard error of the mean and the mean over it.
// Prints nothing while the identification report switch RUNCTL.IPRTA is 0.
void PRTIH(int32_t NS, int32_t ISKIP, int32_t ND, FVec<const int32_t> DLAG, double PWR, int32_t NEFF,
           double XMEAN, double XVAR);

// The summary of the sufficiency test of diagnostic checking ("DIAGNOSTIC CHECK #2"):
//  KIND   0 the noise model (residual autocorrelations, lags from 1), 1 nothing at all, any
//         other value input series IINP (cross-correlations, lags from 0), labelled "X" and
//         its number;
//  CRIT   the critical value of the test; LAGFLG(1..NLAG) 1 where the lag is significant;
//  IADD   whether the check added structure; ISS the sufficiency fix-up switch, which picks
//         the closing text;
//  IMODE  0 the lags only; 1 the lags, the recommendation that goes with them (parameters to
//         add when a lag is significant, else a sufficient model) and the closing text;
//         2 the closing text only;
//  ICALL  the caller's site, in the trace name.
// Sets no report switch: the caller turns the estimation and identification reports on.
void PRTDCS(int32_t KIND, double CRIT, FVec<const int32_t> LAGFLG, int32_t NLAG, int32_t IADD, int32_t ISS,
            int32_t IINP, int32_t IMODE, int32_t ICALL);

// What PRTDCS summarises (KIND); any other value names an input series.
namespace prtdcs_kind {
constexpr int32_t NOISE = 0;                // the noise model's residual autocorrelations
constexpr int32_t NOTHING = 1;              // nothing at all
}  // namespace prtdcs_kind

// The listing of the N simulated values X with the seed SEED (truncated to an integer), while
// the simulation report switch RUNCTL.IPRSIM is 1.
void PRTSS(FVec<const double> X, int32_t N, double SEED);

}  // namespace qbx
