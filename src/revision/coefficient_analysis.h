// The choice of the one deletion candidate of a stepdown pass.
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

constexpr double SE_FLOOR = 1e-6;  // a smaller standard error gives no t value

// Chooses the least significant coefficient of the current model (IMMODEL, DATSET) below the
// critical |t| value TCRIT, or applies one of three direct rules.
//
//   ICALL  the caller's call site (not read);
//   IRET   (in/out) 1 after the near-unit denominator or the small level-shift rule, 0 when
//          there is neither an ARIMA candidate nor any predictor coefficient; otherwise left
//          as it came;
//   NAMES  the series names, one per slot, the output series in slot NSERIE;
//   ICAUS  1 keeps every series that came from the data file (ISERNO non-zero, the output
//          included) out of reach;
//   ISER   (out) the candidate's series slot, -1 when no coefficient is below TCRIT; left as it
//          came when the constant rule fired;
//   IPOLY  (out) the candidate's factor, denominator (autoregressive) factors first;
//   IPAR   (out) the candidate's place within that factor, 1 for its first coefficient
//          (coefficient_position turns it into the place in the series' coefficient list);
//   IFLAG  (out) 1 when the constant was removed, else 0.
//
// The rules, in order:
// 1. A differenced output series with a constant: the constant leaves the model (ICONST 0,
//    IFLAG 1) when |CONVAL/CONSE| <= TCRIT; a standard error of 1e-6 or less counts as
//    |t| 9999.99 (in single precision).
// 2. Slot by slot: an input with one denominator factor of one coefficient d beyond +-0.95 is
//    the candidate (factor 1, place 1, IRET 1) whatever its |t|; with "MINSTEP.KVP" set, a
//    level-shift input ("I~L...") whose first coefficient is smaller in size than the file's
//    minimum is the candidate (IRET 1); a local-trend input ("I~T...") is never a candidate.
//    Every other coefficient gets |t| = |PAR/SE| (9999.99 for a standard error of 1e-6 or
//    less; 99.99 when protected: a series named "INTERVAL", or ICAUS 1 and a series from the
//    data file).
// 3. The output series' (ARIMA) coefficient of least |t| is the candidate when that |t| is
//    strictly below TCRIT; otherwise the input (predictor) coefficient of least |t|, when
//    strictly below TCRIT. Among equal |t| values the later coefficient (later series, factor,
//    place) is taken.
// It changes the model only in rule 1.
void ACAN(int32_t ICALL, double TCRIT, int32_t& IRET, FVec<const FChar<22>> NAMES, int32_t ICAUS, int32_t& ISER,
          int32_t& IPOLY, int32_t& IPAR, int32_t& IFLAG);

// The place in the coefficient list of slot K of IMMODEL of coefficient J of factor F.
int32_t coefficient_position(int32_t K, int32_t F, int32_t J);

}  // namespace qbx
