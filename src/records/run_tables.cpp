/*
 * Defines the version stamp, the Durbin-Watson bounds and the row lookup.
 */
#include "records/run_tables.h"

namespace qbx {

FChar<30> VERSTAMP;
DwtabRecord DWTAB;

void DwtabRecord::reset() {
    DL.fill(0.0);
    DU.fill(0.0);
    register_array_name(DL.data(), sizeof DL, "DWTAB.DL");
    register_array_name(DU.data(), sizeof DU, "DWTAB.DU");
}

// For example, N=15 gives row 1, N=40 row 26, N=45 row 27 and N=100 row 38, while N=14, N=41 or
// N=42 gives 0.
int32_t dw_size_row(int32_t N) {
    if (N >= 15 && N <= 40) return N - 14;
    if (N > 40 && N <= 100 && N % 5 == 0) return 26 + (N - 40) / 5;
    return 0;
}

void reset_run_tables() {
    VERSTAMP.blank();
    DWTAB.reset();
}

}  // namespace qbx
