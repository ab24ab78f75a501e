// Routines on the current model: constant-only reset and the parameter counts.
#pragma once

#include <cstdint>

#include "records/model.h"

namespace qbx {

// Resets slot 1 to a constant-only model with constant C; changes nothing else.
void ACON1(double C);
// NP := (1 when ICONST = 1) + the coefficients of every factor of slots 1..NSERIE. ICALL, the
// call site, is written "(I3)" into columns 6-8 of the trace name.
void NPAZ(int32_t& NP, int32_t ICALL);
// The same count kept as the current model's parameter count, RSQOUT.NPMOD.
void NPAZ(int32_t ICALL);

// Call sites of NPAZ (ICALL), each the caller that counts the parameters there.
namespace npaz_site {
constexpr int32_t POWER_SEARCH = 1;         // the power search: after a fit, and before an expansion
constexpr int32_t FINAL_RULES = 9;          // the run's closing rules: room left for interventions
constexpr int32_t FINAL_MODEL = 10;         // the final model, after its report
constexpr int32_t DETECTION_PASS = 20;      // a detection pass, before its regression
constexpr int32_t DETECTION_START = 100;    // the detection stage: the model it starts from
constexpr int32_t CLEANUP_BEFORE = 101;     // its clean-up of an over-parameterised model: before a deletion
constexpr int32_t CLEANUP_AFTER = 102;      // and after it
constexpr int32_t DETECTION_BEFORE = 159;   // the count before a detection pass adds interventions
constexpr int32_t DETECTION_AFTER = 161;    // the count after it, to see whether anything was added
constexpr int32_t STEPDOWN_START = 401;     // the necessity stepdown: the count it starts from
constexpr int32_t STEPDOWN_PASS = 402;      // each of its passes
constexpr int32_t STEPDOWN_NOISE = 403;     // after a pass on the noise model alone
constexpr int32_t STEPDOWN_END = 404;       // its end
constexpr int32_t DETECTION_LIMIT = 931;    // the limit on the interventions detection may add
}  // namespace npaz_site

// The same count into RSQOUT.NPMOD, untraced.
void CNTPAR();
// As NPAZ, and lists the count's parts to the run log (a diagnostic).
void NPAY(int32_t& NP);
// The autoregressive gain of slot k: the product over its denominator factors of
// (1 - the sum of the factor's coefficients), 1 for a slot without one. The model carries its
// constant in intercept form, so a series of mean m needs the constant m times this gain.
double ar_gain(const ImmodelRecord& M, int32_t k);

// The factor by which the constant of model M (slots 1..NSER, slot NSER the output) is shown
// when the model is written as an equation: the level its denominators imply. 1 divided by the
// output's autoregressive gain when the output has such a factor and is not differenced, then
// by each input's denominator gain (inputs 1..NSER-1 in order); a gain of magnitude up to 2e-6
// divides as 0.1 (held in single precision), for an input as for the output. 1 when NSER is
// outside 1..MAXSLOT.
double constant_scale(const ImmodelRecord& M, int32_t NSER);

// Whether a coefficient's (or the constant's) standard error SE is one no estimation produced:
// exactly 0, as a model read from a file, a predefined model the run does not estimate and a
// coefficient a stage has just added carry it (an estimate's standard error is never below
// the estimation's floor). Such a coefficient is shown without a standard error, P or T value.
inline bool no_standard_error(double SE) { return SE == 0.0; }

// The standard errors of slots 1..NSER of M that are too small to give a T value replaced in
// place by 0.1 (held in single precision): those up to 1e-5, and for the coefficients of an
// input's first numerator factor (changes of the output) up to 1e-5 carried from output data
// near 100 to the output's units. A standard error no estimation produced (no_standard_error)
// stays 0: a stand-in would show a T value and P value of a test nobody made. Every position
// of a slot is judged, the unused ones too. The stages apply it to a model before the model
// section prints it and before the coefficient table writes it (the model keeps the new
// values), so that both show the same model.
// The positions FIRST..LAST (within slot K of a model of NSER series) of an input's first
// numerator factor, whose coefficients are changes of the output per unit of the input and so
// carry the input's coefficient units; LAST < FIRST when the slot has none (the output's slot,
// an input without a numerator).
struct WeightSpan {
    int32_t first = 1;
    int32_t last = 0;
};
WeightSpan weight_span(int32_t K, int32_t NSER, const ImmodelRecord& M);
void replace_tiny_standard_errors(int32_t NSER, ImmodelRecord& M);

}  // namespace qbx
