// The printed bounds of the Durbin-Watson test at the 1% level from which the first pass of
// a call fills DWTAB: row i for the sample size of dw_size_row (15..40, then 45..100 by 5),
// column k - 1 for k regressors besides the constant.
#pragma once

#include "records/run_tables.h"

namespace qbx {

extern const float DW_LOWER_1PCT[DW_SIZES][DW_REGRESSORS];
extern const float DW_UPPER_1PCT[DW_SIZES][DW_REGRESSORS];

}  // namespace qbx
