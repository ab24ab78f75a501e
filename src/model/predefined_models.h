// The predefined model families: a small method code turned into the model request file
// "SPECIAL.MDL", either a whole start model in the model-file layout or one record holding
// the keyword of a family whose inputs the engine generates (see model/special_models.h).
#pragma once

#include <cstdint>

namespace qbx {

// Writes the request of method code CODE to "SPECIAL.MDL", each record the first 79
// characters of its template line (trailing blanks included). Codes 1-9, 12, 15 and 16 are
// start models (constant-only, low-order ARIMA, the two-series time-trend models 8 and 9, the
// airline model 15 ...); 10, 11, 13, 14, 17, 18, 51 and 52 the keywords "FOURIER", "TSF",
// "SES", "WMA", "ARMA0", "ARMA1", "OLS" and "OLSP". Any other code writes no record: an
// existing file keeps its content, a missing one is left empty. IER 2300 (or 2239 when no
// unit is free) when the file cannot be opened.
void MAKEBJ4(int32_t CODE);
// Whether MAKEBJ4 writes a request for CODE.
bool predefined_model(int32_t CODE);

}  // namespace qbx
