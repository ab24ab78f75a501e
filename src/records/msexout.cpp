#include "records/msexout.h"

#include <algorithm>
#include <cstring>

#include "runtime/memory.h"

namespace qbx {

MsexoutRecord MSEXOUT;

void MsexoutRecord::clear_polynomials() {
    const auto rows = static_cast<std::size_t>(std::min(p_rows, MAXTERM));
    if (p0_extent > 0) std::memset(P0.data(), 0, static_cast<std::size_t>(std::min(p0_extent, MAXTERM)) * sizeof(double));
    for (int32_t k = 1; k <= std::min(p_columns, MAXSLOT) && rows > 0; ++k) std::memset(&P(1, k), 0, rows * sizeof(double));
    p0_extent = 0;
    p_rows = 0;
    p_columns = 0;
}

void MsexoutRecord::reset() {
    // Tens of megabytes sized for the largest model: cleared over what the expansions wrote.
    // The work polynomials are written by several routines, up to their capacity: cleared
    // page by page (160 kB).
    clear_polynomials();
    L0 = 0;
    LS.fill(0);
    MLOST = 0;
    zero_bytes(W1.data(), sizeof W1);
    zero_bytes(W2.data(), sizeof W2);
    register_array_name(P0.data(), sizeof P0, "P0");
    register_array_name(P.data(), sizeof P, "P");
    register_array_name(LS.data(), sizeof LS, "LS");
    register_array_name(W1.data(), sizeof W1, "W1");
    register_array_name(W2.data(), sizeof W2, "W2");
}

}  // namespace qbx
