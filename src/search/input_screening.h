// The screening of many candidate inputs: when a data set offers more inputs than its
// observations can support, every candidate is prewhitened by its mean, scored by the
// largest of its first cross-correlations with the output, and the weakest are deleted
// from the data set; the survivors enter a start model ("STARTMOD.123") of one weight each at
// the lag of their largest correlation. The report goes to "KITCSNK2.TXT".
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The screening as a whole (once per call, before any modelling). Afterwards the data set
// ("FAST.DAT" included) holds the retained inputs, "DATAYOU.123" the future values of those
// of them that have any, "STARTMOD.123" their start model and "<series>.ARI" every
// candidate's own model. The settings are those at entry (ITFID included, so the run still
// identifies its transfer functions); the switches NOSIM and ROLLING, which a screening of
// candidates sets on and off, stay so for the rest of the call. Errors of the baseline pass,
// of the identification, of the files or of the rewritten data file end it with their code,
// the settings restored and the report kept as far as written.
void KITCHSNK();

// Score and lag of one input from its first KP cross-correlations CCF(1..KP) (lags 0 .. KP -
// 1): the largest magnitude, the earliest of equal largest values counting, and its lag as
// the delay; a row without a correlation above 0 in magnitude scores 0 with delay 0.
struct ScreeningScore {
    double score;
    int32_t delay;
};
ScreeningScore screening_score(FVec<const double> CCF, int32_t KP);

// RANK(1..E) of the E inputs with scores SCORE(1..E): 1 for the weakest, E for the strongest,
// every input a rank of its own; equal scores take their ranks in series order.
void screening_ranks(FVec<const double> SCORE, int32_t E, FVec<int32_t> RANK);

// How many of the weakest inputs go: int(NSERIE - 0.7 NOB) with the product and the
// difference in single precision, truncated towards zero.
int32_t screening_deletions(int32_t NSERIE, int32_t NOB);

// The deletion: every input whose RANK is at most D goes from the data set and the model,
// from the last input down to the first, except one named in "CONSTRAN.KVP" while that
// switch is on (whole trimmed names). The future values of the inputs (ITYPE not 0) are read
// into the data set first when "DATAYOU.123" exists, and the file is then written again with
// the blocks of the retained inputs alone, found by name, each as it stood, in their new
// order. IER from the deletion or from the file's open.
void delete_weakest_inputs(FVec<const int32_t> RANK, int32_t D);

}  // namespace qbx
