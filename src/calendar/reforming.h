// The re-forming of calendar and intervention inputs from their names: over the forecast rows
// at forecasting time, and over history and forecasts when a stored model brings only their
// names. Their rows follow the rule of their names, the same rule that built them
// (generated_inputs.h), and the future-values file is rewritten to match.
#pragma once

#include <cstdint>
#include <vector>

namespace qbx {

// Re-forms the forecast rows NOB + 1 .. NOB + NF + the extra future rows of the intervention,
// "FIXED_DAY" and "FIXED_EFF_EOM" inputs, after the inputs' future values were read from the
// future-values file open on IU; a start model's event inputs are shifted by their leads.
// The file is then rewritten from its start (every input of a type other than 0: its name
// record and its forecast rows) and rewound. Without supplied future values only the
// "FIXED_DAY" inputs are rebuilt. Keeps the output's history.
void RECONB(int32_t& IU, int32_t NF);

// The inputs of a stored model made again over rows 1..NOB + NF, in slot order: an
// intervention ("I~") or seasonal dummy or interaction ("FIXED_EFF_N") takes type 1 and the
// values of its name's rule; every other input takes its values from the saved copy XSAVE
// moved by its lead L (IM_LEAD): row t holds the saved row t + L, the saved row NOB + n
// repeated past the end, where n is NF and the extra rows the future-values readers count
// (future_extra_rows). A name of one of those two forms whose rule cannot be made (an
// unknown kind letter, an interaction whose factor is missing, a field that is not a number)
// is taken as an ordinary input, with a line in the run log. "DATAYOU.123" is then written from
// its start with a block for every input with future values (a type other than 0, but not an
// intervention "I~", which every reader makes again from its name; and the inputs whose names
// begin "FIXED_EFF"), in the model's order: name record, rows NOB + 1 ..
// NOB + n, so that the data's inputs keep theirs beside the fixed effects'; a file that did
// not exist and received nothing is deleted. Finally the
// output's history comes back from YWORK, XRAW is rebuilt, and "FAST.DAT" is written (MAKD)
// and read back with the checks of RDA1. IER as the file helpers, MAKD and RDA1 set it (2157
// for a record of "DATAYOU.123" that cannot be written).
// An input whose values came from the data (slot k with DATA_COLUMN[k] true, the vector
// indexed by slot, missing slots false) is the user's column: it keeps the values it was
// passed, whatever its name, rather than the rule's counted from the data's first row, which
// the user's column need not follow (dummies in the phase of a stored model that starts
// earlier).
void RECONA(int32_t NF, const std::vector<bool>& DATA_COLUMN = {});

// The end-of-month input over rows 1..LAST of column K: 1.0 on the last Friday of every month
// whose last day is a Friday, Saturday or Sunday, dated from DAY0 (the day number before row
// 1). A Friday that would fall before row 1 is not marked.
void end_of_month_rows(int32_t K, int32_t LAST, int32_t DAY0);

}  // namespace qbx
