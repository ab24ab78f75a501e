// The special models: the request in "SPECIAL.MDL" (a method keyword, or a model in the
// model-file layout) turned into a start model "STARTMOD.123" and, for the keywords whose
// inputs the engine generates, into a rewritten data file "FAST.DAT" and the generated inputs'
// future values in "DATAYOU.123" (and their retained-value rows in "DATARET.123").
//
// Keywords, tested on the request's first record in this order, a prefix matching any record
// that begins with it:
//   "YTIME"   (a model whose name is YTIME) one series: the input "TIME" is added; the model
//             is the request itself
//   "FOURIER" one series, periodicity not 1: the Fourier inputs "TRIGC01" .. "TRIGS06" that
//             are regressors at the periodicity (distinct_fourier_series) and "TIME"; method
//             code 10
//   "TSF"     periodicity s not 1: the inputs kept, then "TIME" (unless "NOTREND.KVP") and
//             the s - 1 seasonal fixed effects "FIXED_EFF_N1jjss"; method code 11
//   "OLS"/"OLSP" at least one input: a regression on every input at lag 0 (OLSP with an AR
//             factor on the output); method codes 51 and 52
//   "SES", "WMA", "ARMA0", "ARMA1" one series: noise models, the ARMA ones started from the
//             data; codes 13, 14, 17, 18
// Anything else is a model, copied to "STARTMOD.123" under the output series' name.
//
// Every generated input is of type 1. Its future values are written for the forecast count
// and for the rows the forecasts of the retained values use as well, the count the readers of
// "DATAYOU.123" expect per block. A refused request leaves "FAST.DAT" as it was and writes no
// start model.
#pragma once

#include <cstdint>
#include <vector>

#include "records/hostargs.h"
#include "runtime/fchar.h"

namespace qbx {

// Requests that need exactly one series (or a periodicity from 2 to 12 for "SES" and "WMA").
constexpr int32_t ERR_SPECIAL_ONE_SERIES = 2159;
// "FOURIER" or "TSF" on annual data.
constexpr int32_t ERR_SPECIAL_SEASONALITY = 2163;
// "OLS" or "OLSP" without inputs.
constexpr int32_t ERR_SPECIAL_NO_INPUTS = 2164;
// "TSF" would make more series than the data set holds (150), or a periodicity above 99
// whose fixed effects cannot be told apart by their two-digit names.
constexpr int32_t ERR_TSF_SERIES = 2465;
// "TSF" on a series that dropping its leading zeros left shorter than 1.5 seasons.
constexpr int32_t ERR_TSF_SHORT = 2466;

// The Fourier model's inputs, in their order: input k (1..6) is the cosine (odd k) or the
// sine (even k) of harmonic (k + 1) / 2.
constexpr const char* FOURIER_NAMES[6] = {"TRIGC01", "TRIGS02", "TRIGC03", "TRIGS04", "TRIGC05", "TRIGS06"};

// The value of Fourier input K (1..6) of periodicity S at row T (1 the first observation), in
// single precision as the model was built.
double fourier_value(int32_t K, int32_t S, int32_t T);

// The Fourier inputs (numbers 1..6, rising) that are regressors at periodicity S: at whole t a
// harmonic aliases to h mod S, so an input that is 0 at every row (the sine of a harmonic that
// is a multiple of S / 2), 1 at every row (the cosine of a multiple of S: it repeats the
// constant) or equal to an earlier input or its negative (the harmonics h and S - h) is left
// out. Periodicity 4 keeps 1, 2, 3; 2 keeps 1; 3 keeps 1, 2; 5 keeps 1 to 4; 6 keeps 1 to 5;
// 7 and above keep all six.
std::vector<int32_t> distinct_fourier_series(int32_t S);

// Prepares the run's predefined or special model: drops the output's leading zeros (and
// rewrites "FAST.DAT"), builds the request through SPECIAL, points the run at the future
// values and the start model (IFUTV, WFNAME(3), WFNAME(4)) and recognises the predefined
// codes 2-5 and 7-9 from the shape of a model request. The method code is OBJECTIVES(1),
// read and rewritten. Ends by writing " LVNG PRESPEC" and ISSUF to the run log.
void PRESPEC(HostVec<int16_t> OBJECTIVES);

// Builds the request of "SPECIAL.MDL" (see above); CODE becomes the keyword's method code,
// NAME is the output series' whole name. After a build the data set is read again from
// "FAST.DAT", NLAMB is 1 and every series' power is 1.0 with offset 0.0.
void SPECIAL(int16_t& CODE, const FChar<22>& NAME);

}  // namespace qbx
