// The work-space limits of the stage driver: before identification and diagnostic checking
// lay their arrays out in the real work area (3,237,213 values) and the integer work area
// (22,952 values), the driver checks that the layout fits and otherwise ends the run with
// the stage's code. Counts are taken in 64 bits, so a huge count never wraps into a small one.
#pragma once

#include <cstdint>

#include "records/detection.h"

namespace qbx {

// Transfer-function identification with M inputs and KCCF cross-correlation lags:
// 2M(KCCF + 2) + 4M KCCF + 2 NOB + 1 real values (IER 52 beyond the real area) and KCCF + 1
// integers (IER 62 beyond the integer area). True, IER untouched, when both fit.
bool tf_identification_fits(int32_t M, int32_t KCCF, int32_t NOB);

// Univariate identification with NLAGS lags at periodicity IPERD: 5 max(NLAGS, IPERD) +
// 20,004 real values (IER 53) and NLAGS integers (IER 63).
bool univariate_identification_fits(int32_t NLAGS, int32_t IPERD);

// Diagnostic checking with M inputs: 6 NLAGS + 4M KCCF + 4M + 2 NOB + EVCAP + 10,057 real
// values (IER 54) and 4 EVCAP + max(NLAGS, KCCF) + 4 NSERIE + IPERD + 7 integers (IER 64).
bool diagnostic_checking_fits(int32_t M, int32_t NLAGS, int32_t KCCF, int32_t NOB, int32_t EVCAP,
                              int32_t NSERIE, int32_t IPERD);

}  // namespace qbx
