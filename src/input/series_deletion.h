// Deleting one series from the data set and the model: the slot move (DEZ) and the deletion
// of an input with its protections and baseline files (DEL). Both work on the records alone,
// and the data preparation and the host-array import delete inputs with DEL, so they stand on
// the input floor.
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// Deletes series P (1..NSERIE) by moving every later series down one place, in ascending
// order: its XRAW block (NOB values), its whole column of X (all rows, future values
// included), NAMES(i) (the caller's name list, normally DATSET.SERNAM), SERNAM2(i),
// ISERNO(i), ITYPE(i), IM_LEAD(i), its IMMODEL slot (factors, coefficients, standard errors,
// differencing, power) and its IPMODEL slot. Then NSERIE := NSERIE - 1 and
// ITYPE(0) := NSERIE - 1. NPMOD is not recounted (the caller calls NPAZ); the slot that was
// last keeps its contents beyond the new count. P = NSERIE moves nothing. The trace name
// carries ICALL "(I2)" in columns 4-5 and P "(I3)" in columns 6-8. A P outside 1..NSERIE,
// or a NAMES list shorter than NSERIE, is a fault of the caller: IER 2402, nothing changes.
void DEZ(int32_t P, FVec<FChar<22>> NAMES, int32_t ICALL);

// Deletes input series K (1..NSERIE-1) from the data set and the model: every later series
// moves down one slot (DEZ) and, outside tournament candidates and input baseline runs, the
// series' baseline files "<name>.ORP" and "<name>.QUE" are deleted. Refused, with
// RUNCTL.INEC := 0 and nothing changed (files included): a "FIXED_EFF" input while
// "RETFIXED.KVP" is set, a single-coefficient input listed in "CONSTRAN.KVP" while that
// switch is set, and a K that is not an input slot (logged in the run log). ICALL labels the
// trace. Built in input_deletion.cpp.
void DEL(int32_t K, FVec<FChar<22>> NAMES, int32_t ICALL);

// Call sites of DEL (ICALL). The detection stage's sites follow its report lines "(Pn>DELETING".
namespace del_site {
constexpr int32_t OVERPARAMETERIZED = 1;    // detection (P1): an over-parameterised model
constexpr int32_t ZERO_EFFECT = 2;          // detection (P2): an intervention with no effect
constexpr int32_t REDUNDANT = 3;            // detection (P3): an input that repeats another
constexpr int32_t INSIGNIFICANT_ADDED = 5;  // detection (P5): an added intervention not significant
constexpr int32_t FIXED_EFFECT_PULSE = 6;   // detection (P6): a fixed effect confounded with a pulse
constexpr int32_t OVERPARAMETERIZED_D = 7;  // detection (P8): an over-parameterised model, case D
constexpr int32_t INSIGNIFICANT = 9;        // detection (P9): an input not significant
constexpr int32_t NO_VARIANCE = 11;         // data preparation: a series without variance
constexpr int32_t CONSTANT_INPUT = 71;      // data preparation: a constant input it could not remove before
constexpr int32_t SERIES_END = 73;          // the final block: a pulse at the series' end it does not keep
constexpr int32_t LEVEL_START = 74;         // the final block: late pulses that start the last level
constexpr int32_t STEPDOWN = 1;             // the necessity stepdown: an input it deletes
constexpr int32_t STEPDOWN_EMPTY = 3;       // the necessity stepdown: an input left without factors
}  // namespace del_site

}  // namespace qbx
