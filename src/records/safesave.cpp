/*
 * Defines the save area and its reset, which clears what saves wrote, the slot structure, the
 * counts and the names, then registers the two large arrays by name.
 */
#include "records/safesave.h"

#include <cstring>

#include "runtime/memory.h"

namespace qbx {

SafesaveRecord SAFESAVE;

void SafesaveRecord::reset() {
    // Static storage starts zeroed: only what a save has written needs clearing.
    for (int32_t k = 1; k <= data_cols && k <= MAXSER; ++k) {
        const int32_t rows = data_rows < MAXROW ? data_rows : MAXROW;
        if (rows > 0) std::memset(&X(1, k), 0, static_cast<std::size_t>(rows) * sizeof(double));
    }
    // The base-class reference limits zero_bytes to the slot arrays, leaving the fields after them
    // untouched.
    SavedSlots& slots = *this;
    zero_bytes(&slots, sizeof slots);
    NSERIE = 0;
    NPMOD = 0;
    NOB = 0;
    IAAPTR = 0;
    ICONST = 0;
    CONVAL = 0.0;
    CONSE = 0.0;
    for (auto& s : SERNAM) s.blank();
    IM_LEAD.fill(0);
    LS.fill(0);
    data_rows = 0;
    data_cols = 0;
    register_array_name(X.data(), sizeof X, "SAFESAVE.X");
    register_array_name(SERNAM.data(), sizeof SERNAM, "SAFESAVE.SERNAM");
}

}  // namespace qbx
