// The residuals of the current model (IMMODEL), with its own coefficients or with those of an
// estimation vector: the one place where a vector of estimates and the model record are
// exchanged. The model is expanded (MSEX into MSEXOUT) and the model filter (MSFILT) runs
// over the sample, group by group. Every residual computation of the estimation passes here,
// so this is also where the user's stop request ("KILLFREE.KVP") is noticed.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// MODE  0: coefficients of IMMODEL;  1: coefficients of the vector B;
//       2: IMMODEL's coefficients copied into B (B(1) := CONVAL when ICONST is 1) and used;
//       3: B and the standard errors S copied into IMMODEL (CONVAL, CONSE, IM_PAR, IM_SE)
//          and used.
// B, S  the estimation vector (the constant first when there is one, then slot after slot
//       the coefficients in IM_PAR order) and its standard errors (read in mode 3 only).
// NS    the number of series expanded and filtered (every caller passes NSERIE).
// E     the residuals e(1..NOB): 0 for the first MLOST observations of every group and for
//       the observations after the last group, the model residual elsewhere.
// N     NOB - MLOST, whatever the group count (also when it is not positive).
// NP    the length of the estimation vector of the model's structure.
//
// The sample is RUNCTL.IEST2 groups of NOB / IEST2 observations, each filtered on its own
// and each losing MLOST observations at its start; while RUNCTL.IDEFRUN or the baseline flag
// RUNCTL.DOITAFLAG is 1 every group covers MLOST + 1 .. NOB, which gives the one-group
// result. With IEST2 below 1 nothing is filtered and the residuals stay 0.
//
// IER 21 when the stop file exists (E, N and NP not set); the expansion's codes (6, 66,
// 2221) and the filter's (67, 29) end the routine with E partly written. Allocates nothing.
void EFFIT(int32_t MODE, FVec<double> B, FVec<double> S, int32_t NS, FVec<double> E,
           int32_t& N, int32_t& NP);

// EFFIT(1, B, ...) when the last expansion into MSEXOUT was EFFIT's (mode 1) of a vector that
// differs from B at most in positions MOVED1 and MOVED2 (0: none), and nothing has written
// MSEXOUT since: the same residuals, N and NP, to the last bit, with only the polynomials that
// the moved positions reach multiplied out again (MSEX_moved; KEPT as there).
void EFFIT_moved(FVec<double> B, int32_t MOVED1, int32_t MOVED2, int32_t KEPT, int32_t NS, FVec<double> E,
                 int32_t& N, int32_t& NP);

}  // namespace qbx
