// Deleting one coefficient or one factor from the packed model of one series.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Removes one coefficient (KIND 0, a partial deletion) or one whole factor (KIND 1, a total
// deletion) from the packed model of one series and closes the gap, so that the series'
// coefficient list stays contiguous: the list holds exactly the coefficients of the factors
// NF counts, factor after factor, and no count is negative.
//
//   IPOLY  the factor, denominator factors first;
//   IPAR   the position in the series' coefficient list of the coefficient to remove (0 is
//          read as 1); it must be a position of factor IPOLY;
//   NF     the series' two factor counts (IM_NF(1..2,k)), updated;
//   ICALL  the caller's call site, shown in the trace name ("MSDELM" and ICALL "(I2)");
//   SE, NPF, LAG, PAR  the series' standard errors, coefficient counts per factor, lags and
//          coefficients (the series' columns of IMMODEL), updated;
//   ISER   the series (the output series when it is DATSET.NSERIE);
//   SPARE  not read (callers pass ICONST).
//
// A partial deletion lowers the factor's count by one and moves the later coefficients up one
// place with their lags and standard errors; a factor may be left empty. A total deletion
// removes the factor with its coefficients (the one at IPAR when it holds one, none when it
// is empty) and its entry in the counts: its group in NF loses one factor and the counts of
// the later factors move up one place. Places vacated at the end keep their stale values; they
// lie beyond the new counts.
//
// When the output series is left with exactly two autoregressive factors and no moving-
// average factor, each one coefficient at lag 1, they become one autoregressive factor of
// lags 1 and 2 with the start values 0.3 and 0.4 (standard errors left as they are).
//
// The slices may be passed from a later element, as a caller working on one factor does:
// an NPF view shorter than the four factors is read as starting at factor 5 - its length, and
// IPOLY and IPAR then count from that factor and from the first coefficient PAR shows. The
// merge of two autoregressive factors is made only through views of the whole series.
//
// A request that names no coefficient of the series (a factor outside its factors, a position
// outside the factor, a partial deletion in an empty factor, a KIND other than 0 or 1, counts
// that do not fit the slices) changes nothing and is noted in the run log; MSDELM sets no
// error. With IDEBUG 1 it lists the deletion on the report unit.
void MSDELM(int32_t KIND, int32_t IPOLY, int32_t IPAR, FVec<int32_t> NF, int32_t ICALL, FVec<double> SE,
            FVec<int32_t> NPF, FVec<int32_t> LAG, FVec<double> PAR, int32_t ISER, int32_t SPARE);

// What MSDELM removes (KIND).
namespace msdelm_kind {
constexpr int32_t COEFFICIENT = 0;          // one coefficient: a partial deletion
constexpr int32_t FACTOR = 1;               // one whole factor: a total deletion
}  // namespace msdelm_kind

}  // namespace qbx
