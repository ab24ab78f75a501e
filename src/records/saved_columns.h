// The saved copy of the data columns that the quick forecast from a stored model hands to the
// re-forming of its inputs: laid out like the data matrix X (columns of MAXROW rows, one per
// series). The quick forecast fills the rows of the history and the forecasts of the data's
// series before the stored model's names replace the data set's; the re-forming reads an
// ordinary input's values from it. Scratch storage: it holds nothing between calls, and its
// reader reads only what its filler wrote in the same call.
// Owned by src/model/ (the quick forecast).
#pragma once

#include "records/datset.h"
#include "runtime/farray.h"

namespace qbx {

// Also sized like X, not only for the first 10000 rows: a lead moves an input's values up to
// the last forecast row, which lies past row 10000 when the history is long.
extern FArray2<double, MAXROW, MAXSER> XSAVE;

}  // namespace qbx
