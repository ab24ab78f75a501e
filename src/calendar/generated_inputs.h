// The values of generated calendar and intervention inputs, from their names alone. One rule
// per name form gives the value at any row, so that the inputs are built, and later re-formed
// over the forecast rows, by the same rule: the forecast rows of an input always follow the
// rule it was fitted with.
//
//   FIXED_EFF_N1ppss   block-1 seasonal dummy: 1.0 on the rows t with t mod s = p
//   FIXED_EFF_N2ppss   block-2 seasonal dummy (digit 3 alike). When s is the periodicity, the
//                      position within one period, as in block 1: 1.0 on the rows t with
//                      t mod s = p (the day of the week of daily data whose first season is
//                      52 or the user's length, the week of the year of weekly data). Any
//                      other s counts cycles of the first season: 1.0 on runs of s1 rows,
//                      the run of rows (p - 1) s1 + 1 .. p s1 and every s x s1 rows after it,
//                      s1 being the season length of the last block-1 dummy before it in slot
//                      order (the periodicity when there is none)
//   FIXED_EFF_N4aabb   product of the first block-1 dummy of position aa and the first block-2
//                      dummy of position bb
//   FIXED_EFF_N5mmpp   product of the first input "MONTH_EFFmm" (its column as it stands) and
//                      the first block-1 dummy of position pp
//   I~Xttttt...        intervention of the kind whose letter is X, from row t on: the column
//                      of its kind (records/intervention_kinds.h), e.g. a pulse 1.0 at row t,
//                      a level shift 1.0 from row t on, a seasonal pulse 1.0 at rows t,
//                      t + p, t + 2p, ... (p the periodicity), a local time trend 1, 2, 3, ...
//                      from row t on
// Positions p and s are read with "(I2)", t with "(I5)".
#pragma once

#include <cstdint>

#include "records/intervention_kinds.h"

namespace qbx {

// How the value of one input follows from its name.
struct GeneratedRule {
    enum Kind : int32_t {
        NONE,        // no generated form: an ordinary input
        BLOCK1,      // t mod S = P
        RUN,         // ((t - 1) / S1) mod S = P - 1
        COLUMN,      // the values of column SLOT (a month effect), 0 beyond the data matrix
        PRODUCT,     // FACTOR1 x FACTOR2
        INTERVENTION,  // the column of intervention kind IV from row T0, S the periodicity
    };
    Kind kind = NONE;
    int32_t P = 0, S = 0, S1 = 0, T0 = 0;
    const InterventionKind* IV = nullptr;
    // The two factors of a product, each a BLOCK1, RUN or COLUMN rule.
    struct Factor {
        Kind kind = NONE;
        int32_t P = 0, S = 0, S1 = 0, SLOT = 0;
    };
    Factor f1, f2;
};

// The rule of input K (1..NSERIE - 1) from its name and the names before and around it.
// NONE for a name of no generated form, for an intervention whose kind letter no kind has,
// for an interaction whose factor input is missing, and for a field that is not
// a number: such an input is ordinary and its values stay as they are.
GeneratedRule generated_rule(int32_t K);

// The value of a rule at row T (1-based).
double generated_value(const GeneratedRule& R, int32_t T);

// Rows FIRST..LAST (within the data matrix) of column K set from K's rule. False, and nothing
// written, when K has no rule.
bool generate_rows(int32_t K, int32_t FIRST, int32_t LAST);

}  // namespace qbx
