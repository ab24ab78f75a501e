// Tables the first pass of a call fills and later stages read: the version stamp that the
// report header and the table writers print, and the bounds of the Durbin-Watson test with
// which the statistics block judges the residuals' first-order autocorrelation.
// Owned by src/run/ (the first-pass initialisation).
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

extern FChar<30> VERSTAMP;  // "     VERSION: 10/30/2017 12:10"

constexpr int32_t DW_SIZES = 38;      // sample sizes of the table: 15..40, then 45..100 by 5
constexpr int32_t DW_REGRESSORS = 5;  // regressors besides the constant: 1..5

// The lower (DL) and upper (DU) bounds of the Durbin-Watson test at the 1% level: row i for
// the sample size of dw_size_row, column k for k regressors besides the constant. Two-decimal
// values held in single precision (0.81 is 0.8100000023841858).
struct DwtabRecord {
    FArray2<double, DW_SIZES, DW_REGRESSORS> DL;
    FArray2<double, DW_SIZES, DW_REGRESSORS> DU;

    DwtabRecord() = default;
    DwtabRecord(const DwtabRecord&) = delete;
    DwtabRecord& operator=(const DwtabRecord&) = delete;
    void reset();  // all 0 until the first pass fills the table
};

extern DwtabRecord DWTAB;

// The row of sample size N in DWTAB (1..38), or 0 for a size the table has no row for.
int32_t dw_size_row(int32_t N);

// Both back to the state of a freshly loaded library.
void reset_run_tables();

}  // namespace qbx
