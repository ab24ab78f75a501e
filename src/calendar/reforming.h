// The re-forming of calendar and intervention inputs over the forecast rows at forecasting
// time: their rows after the history follow the rule of their names, the same rule that built
// them (generated_inputs.h), and the open future-values file is rewritten to match.
#pragma once

#include <cstdint>

namespace qbx {

// Re-forms the forecast rows NOB + 1 .. NOB + NF + the extra future rows of the intervention,
// "FIXED_DAY" and "FIXED_EFF_EOM" inputs, after the inputs' future values were read from the
// future-values file open on IU; a start model's event inputs are shifted by their leads.
// The file is then rewritten from its start (every input of a type other than 0: its name
// record and its forecast rows) and rewound. Without supplied future values only the
// "FIXED_DAY" inputs are rebuilt. Keeps the output's history.
void RECONB(int32_t& IU, int32_t NF);

// The end-of-month input over rows 1..LAST of column K: 1.0 on the last Friday of every month
// whose last day is a Friday, Saturday or Sunday, dated from DAY0 (the day number before row
// 1). A Friday that would fall before row 1 is not marked.
void end_of_month_rows(int32_t K, int32_t LAST, int32_t DAY0);

}  // namespace qbx
