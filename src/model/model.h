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
// The same count into NPMOD, untraced.
void CNTPAR();
// As NPAZ, and lists the count's parts to the run log (a diagnostic).
void NPAY(int32_t& NP, int32_t ICALL);
// Does nothing.
void NOOP();
// The autoregressive gain of slot k: the product over its denominator factors of
// (1 - the sum of the factor's coefficients), 1 for a slot without one. The model carries its
// constant in intercept form, so a series of mean m needs the constant m times this gain.
double ar_gain(const ImmodelRecord& M, int32_t k);

}  // namespace qbx
