// The combined history-and-forecast table of the output series, "<series>.TRA", and the
// seasonal-model flag of the results.
#pragma once

#include <cstdint>

namespace qbx {

// The seasonal flag of the output series' model: 1 when the periodicity is not 1 and a series
// name begins with "I~S", or one of the output's differencing lags or model lags equals the
// periodicity; else 0. The results stage sets ISEASM from it where it makes the table.
int32_t seasonal_model();

// Joins "FITTED.CSV" (one line per
// observation), "ADJUSTED.TXT" (the cleansed values, when present) and the forecast file
// "<output series>.CSV" (one line per forecast period) into the fixed-column comma-separated
// table "<series>.TRA": values in three decimals (three significant digits in exponent form,
// "(E10.3)", from 100000 on), or, for a series whose largest actual value is below 1 in
// magnitude, every value but 0 in that exponent form (" 0.123E-04", "-0.905E-01"; a value whose
// exponent has three digits keeps the letter with two digits, " 0.12E-100"). Writes nothing unless both the fitted-value and the forecast file
// exist; a file that ends early or holds a value that cannot be read ends the table after its
// last complete line, with a line in the run log. Sets no IER.
void TABL();

}  // namespace qbx
