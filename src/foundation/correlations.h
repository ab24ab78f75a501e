// Sample auto- and cross-correlations and partial autocorrelations: the statistics the
// identification of a model rests on. The callers of XCOVSUM, SSCCOR and SSPCOR compute each
// series' mean and variance and pass them in; these routines read and write only their
// arguments. IDUS gathers them for one series.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// SUM := sum over i = 1..M of (X(i) - XBAR)(Y(i) - YBAR), 0 when M <= 0; COV := SUM / (N - 1).
// The caller chooses the lag by where the view Y starts.
void XCOVSUM(FVec<const double> X, double XBAR, FVec<const double> Y, double YBAR, int32_t M, int32_t N,
             double& SUM, double& COV);

// Statistics of X (and Y) over NLAG lags into R(1..NLAG), with standard errors in SE(1..NLAG):
// KIND 1 autocorrelations of lags 1..NLAG with Bartlett standard errors; KIND 2 auto- or
// cross-covariances of lags 0..NLAG-1 (SE not set); KIND 3 cross-correlations of lags
// 0..NLAG-1 (X leads) with standard errors 1/sqrt(N - lag). XVAR and YVAR carry the divisor
// N - 1. A degenerate X leaves R as it was and sets SE to 1/sqrt(N).
void SSCCOR(int32_t KIND, FVec<const double> X, FVec<const double> Y, int32_t N, int32_t NLAG, double XBAR,
            double XVAR, double YBAR, double YVAR, FVec<double> R, FVec<double> SE);

// The statistics of SSCCOR (KIND).
namespace ssccor_kind {
constexpr int32_t AUTOCORRELATIONS = 1;     // autocorrelations of lags 1..NLAG, Bartlett standard errors
constexpr int32_t COVARIANCES = 2;          // auto- or cross-covariances of lags 0..NLAG-1
constexpr int32_t CROSS_CORRELATIONS = 3;   // cross-correlations of lags 0..NLAG-1, X leading
}  // namespace ssccor_kind

// Partial autocorrelations PACF(1..NLAG) from the autocorrelations R(1..NLAG) by the
// Durbin-Levinson recursion; NLAG is lowered to MAXK in place when MAXK is smaller. WORK holds
// 2 x NLAG values.
void SSPCOR(int32_t MAXK, int32_t& NLAG, FVec<const double> R, FVec<double> PACF, FVec<double> WORK);

// Univariate statistics of X(1..N): mean XBAR, sum of squares SS (about the mean when
// ICENT = 1, about 0 otherwise), VAR = SS / (N - 1), autocorrelations R(1..NLAG) with their
// Bartlett standard errors SE (room for NLAG + 1 values), and, only when NPMOD + 1 < N, the
// partial autocorrelations PACF(1..NLAG) and the autocovariances ACOV(1..NLAG + 1) of lags
// 0..NLAG (otherwise both are left as they were). WORK holds 2 x NLAG values. A value above
// 1e100 in magnitude leaves IER 28 with R, SE, PACF and ACOV untouched (XBAR and SS then hold
// the sums of the values before it). A series of fewer than two values has no variance: VAR
// is 0 and R keeps what it held, with standard errors 1/sqrt(N).
void IDUS(FVec<const double> X, int32_t N, int32_t NLAG, int32_t ICENT, double& XBAR, double& SS,
          double& VAR, FVec<double> R, FVec<double> SE, FVec<double> PACF, FVec<double> ACOV,
          FVec<double> WORK);

}  // namespace qbx
