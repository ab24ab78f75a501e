// The lead search of event inputs (type 3: holidays, promotions, any 0/1 occurrence series):
// an event often acts on the output before it happens, so every event input in turn is tried
// at leads 0 .. L (L = RUNCTL.MAXLED) by a trial that shifts the inputs by their leads, sets
// up a regression with a numerator window per input, estimates it and scores it with
// 2k + n ln(v). A trial beats the best model so far only with a strictly lower score, so ties
// keep the smaller lead and a later input moves off lead 0 only when the whole model improves.
// The chosen model is estimated once more; it stays in IMMODEL, and the data, every input
// shifted by its lead, are written to "FAST.DAT" and saved as the data set's backup (DA2).
// The search's report goes to a log named after the output, "<name>.LED", kept only in debug
// mode.
//
// Shift of an input with lead L: row t takes the value of row t + L. In a trial the sample is
// shortened to n = NOB - LEADMAX rows; after the final estimation it is the full NOB again,
// and rows n + 1 .. NOB of a shifted input take rows t + L from its future rows, so each
// event sits once in the shifted column.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The fixed scores of a trial that was not estimated and accepted (the search never takes one
// of them for a lead): some series has mean 0 in the shortened sample, or the single input's
// coefficient is not significant; the lead coefficient cannot be judged (the single-precision
// 99999.99); some coefficient's standard error is above 1.1e20.
constexpr double LEAD_REJECTED = 1e30;
const double LEAD_UNJUDGED = static_cast<double>(99999.99f);
constexpr double LEAD_BAD_MODEL = 1e100;

// The search; nothing without "NOLEAD.KVP" or with "2SEASON.KVP", and nothing estimated when
// L is below 1 or no input has type 3 (L and MAXLED then become 0). IER 21 when the user's
// stop file ends it; the final estimation's error otherwise.
void FINDLEAD();

// One estimation: MODE 1 a trial (input K at lead I - 1), 2 the final estimation. LEADS holds
// the chosen lead of every series (1..NSERIE); IU is the log's unit. Leaves the score in
// LEADSET.AICVAL and the estimated model in IMMODEL; the data set is DA2's backup shifted and
// shortened. A trial that fails in the estimation returns with IER set.
void FINDL1(int32_t MODE, int32_t K, int32_t I, FVec<int32_t> LEADS, int32_t IU);

// The number of trials of an event input: L + 1, or 1 when fewer than three of its N values
// X(1..N) exceed 1e-6 in magnitude (the earlier build: always L + 1). A trial is skipped when
// the model already has 150 parameters (the earlier build: 145).
int32_t lead_trial_count(int32_t L, FVec<const double> X, int32_t N);

// True for a score that an estimated and accepted trial gives (none of the fixed scores).
bool lead_trial_scored(double C);

// The numerator window of input K at lead LEAD: its coefficient count, at lags 0, 1, ...
// LEAD + 1, plus the extras of daily holiday names and of an event input in a data set of at
// most five series; one for an input of type 1 (lead 0) or with fewer than three values
// beyond 1e-6; "DYNcc" and "M_DYNcc" names add their lag count cc; capped by the observations
// per input and by MAXLAG + 1 + LEAD (not for "DYN" names) and by a slot's capacity. N is the
// shortened observation count; MAXLAG becomes 1 with four or fewer observations per input.
// LEAD is the lead the input carries: weekly memorial days take 1, "NYD" names and inputs of
// type 1 take 0.
int32_t lead_window(int32_t K, int32_t& LEAD, int32_t N);

// After the final estimation: rows N + 1 .. NOB (NOB the full count) of every input with a
// positive lead in IMMODEL take the value of row t + lead, which lies in the input's later
// history or its future rows.
void fill_shifted_rows(int32_t N);

}  // namespace qbx
