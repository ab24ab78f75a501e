// The estimation stage: every stage that changes the model calls it. It estimates the model
// (BJEST: power search and full estimation), removes inputs that cannot be estimated or whose
// effect contradicts a sign the user prescribed, re-estimating after each removal, and stops a
// series' estimation when the same model keeps coming back (a revision cycle).
#pragma once

#include <cstdint>

#include "records/fit.h"

namespace qbx {

// IWT    the weighting flag of the variance-change test, handed to the estimation.
// N, NP  residual and parameter counts of the last estimation (out).
// KIND   the call site: 7 is the main estimation after identification; 16 and 31 return at
//        once.
// IOUT   an output flag, set to 0.
// The pass counter SERIESRUN.ESTPASS counts the passes of the series; 1001 stops them.
// RSQOUT.R := 1e30 when the sample is too short for the model. Errors of the estimation stay
// in IER (21 for the stop file; 3 from the power search is cleared with the power set to 1).
// True when input k after its own differencing is one value throughout (to 1e-9 of its scale):
// its term is then a constant, which the model's constant already is.
bool constant_after_differencing(int32_t k);
// The start of a constant that a new difference calls for: START in the output's units, or
// nothing when an input that the difference makes a constant other than 0 (a differenced time
// trend) is already that effect, so that the input keeps it.
double differenced_constant_start(double START);

void BJES(int32_t IWT, int32_t& N, int32_t& NP, int32_t KIND, int32_t& IOUT);
// The same for a stage that estimates the current model: the parameter count is the one the
// estimation itself keeps in RSQOUT.NPMOD (it counts the model where it starts), so the stage
// hands none and receives none.
void BJES(int32_t IWT, int32_t& N, int32_t KIND, int32_t& IOUT);
// The same for a model whose fit the caller keeps in FIT rather than in RSQOUT (a report's
// estimate of a model beside the current one): the parameter count is taken from FIT and kept
// there, the statistics of the estimate are stored there (R := 1e30 for too short a sample),
// and RSQOUT is neither read nor written.
void BJES(int32_t IWT, int32_t& N, int32_t& NP, int32_t KIND, int32_t& IOUT, Fit& FIT);
void BJES(int32_t IWT, int32_t& N, int32_t KIND, int32_t& IOUT, Fit& FIT);

// The call sites of BJES (KIND) that it treats in its own way, and its own callers' sites.
namespace bjes_kind {
constexpr int32_t IDENTIFIED = 7;           // the main estimation after identification
constexpr int32_t SKIPPED = 16;             // returns at once
constexpr int32_t SKIPPED_CHANGING = 31;    // returns at once
constexpr int32_t POWER_CHECK = 81;         // the power check's estimate of the transformed model
}  // namespace bjes_kind

// Clears the structure signature kept for the current estimation pass, so that the next
// estimation cannot count as a repetition of it in the cycle test (a deliberate re-estimate
// of the same structure under other settings).
void forget_pass_signature();

// Clears the pass tables and the count of stage calls (a fresh call of the engine).
void reset_estimation_stage();
// Clears the pass tables only: the recurring-model guard starts again when the stage driver
// sets the pass counter back to 1 within a run (the banners keep counting).
void clear_estimation_passes();

}  // namespace qbx
