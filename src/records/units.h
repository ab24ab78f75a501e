// The unit numbers shared by all writers: the run log, the trace file, the allocator's marks
// and the audit count. Owned by the file utilities of src/foundation/.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Fixed unit numbers several subsystems write on.
constexpr int32_t REPORT_UNIT = 14;  // "DETAILS.HTM" while the report is written
constexpr int32_t UNIT_STDERR = 0;   // the process's standard error

struct UnitsRecord {
    int32_t LOGU;                 // the run log "QUORBEX.TXT", 17 for the whole call
    int32_t ISNOOP;               // the trace file "SNOOPOUT.TXT": 18 while open, else 0
    FArray<int32_t, 40> IUSED;    // allocator marks; slot i stands for unit 59 + i
    int32_t NSESAM;               // records in "SESAME.TXT"

    UnitsRecord() = default;
    UnitsRecord(const UnitsRecord&) = delete;
    UnitsRecord& operator=(const UnitsRecord&) = delete;
    void reset();
};

extern UnitsRecord UNITS;
extern bool LEXIST;  // the answer of the latest existence or connection inquiry

}  // namespace qbx
