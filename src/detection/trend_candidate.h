// One local-trend candidate of the intervention search, judged by re-estimation: the output
// series regressed on its inputs, a constant, the events accepted so far and one or two trend
// columns, as a temporary extension of the data set and the model that is undone before the
// routine returns.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The sum of squares MODQ returns for a candidate that has no fit (its estimation failed, it
// was not estimated, or the model has no room for its columns): such a candidate cannot win.
constexpr double NO_TREND_FIT = HUGE_VAL;

// The events a trend candidate is estimated with: NEV entries of EVPOS, EVKIND and EVVAL.
struct CandidateEvents {
    int32_t NEV;
    FVec<int32_t> EVPOS, EVKIND;
    FVec<double> EVVAL;
};

// A trend candidate's fit: its coefficient B, the reduction R and the sum of squares C.
struct TrendFit {
    double& B;
    double& R;
    double& C;
};

// Re-estimates the model of the output series over the first N observations extended by the
// NEV events (positions EVPOS, kinds EVKIND 1 pulse, 2 level shift, 3 seasonal pulse of
// spacing S, 4 trend; start values EVVAL) and a trend from observation P. FORM 0 (no trend
// accepted yet) adds a trend pair, a trend from observation 1 and the one from P; any other
// FORM adds the trend from P alone, and FORM 1 starts the constant from CONST0. The new
// columns take the slots after the inputs, events first, the candidate last; every column is
// filled over all N observations as the intervention inputs are.
//
// FIT.B, FIT.R := 0 first; then B is the candidate's coefficient, C the residual sum of squares
// about the mean of the extended model and R = REFSS - C. Its residuals are left in the estimation
// residual series YW (1..N) and its estimation vector in PARAM (1 the constant, 1 + k the
// coefficient of slot k, the event columns from slot NSERIE on). TRSTAT := 0 before an
// estimation with events. KINDSW are the search's kind switches (a candidate at observation 1
// with no events is estimated only while level shifts are searched); K and MAXTNP are the
// input count and the parameter capacity.
//
// FIT.C := NO_TREND_FIT, and the candidate cannot win, when it is not estimated (a trend event
// already at P, the case above, no room for the columns) or when its estimation fails; a
// failed estimation is the candidate's, not the run's, and leaves IER 0. The user's stop (IER
// 21) is kept. A failure pending on entry is kept and nothing is done. The data set, the
// model and the observation count are as before the call when it returns.
void MODQ(int32_t N, int32_t FORM, int32_t P, const CandidateEvents& EV, const TrendFit& FIT, double CONST0,
          double REFSS, int32_t& TRSTAT, FVec<int32_t> KINDSW, int32_t K, int32_t S, int32_t MAXTNP,
          FVec<double> PARAM);

// The corner test of local trends: the residuals E(1..N) below their median in the first half
// and below and above it in the second are compared with a quarter of N each by a chi-square
// test with 3 degrees of freedom. Trends are worth searching in a long series only when the
// balance is disturbed: for N > 300 and a p-value above 0.02 ITREND := 0. Runs only while
// ITREND is 1 and N >= 10; writes its verdict to the run log.
void corner_test(FVec<const double> E, int32_t N, int32_t& ITREND);

}  // namespace qbx
