// The report page state: the current report unit and file, and the report line buffer.
// Owned by src/report/.
#pragma once

#include <cstdint>

#include "runtime/fchar.h"

namespace qbx {

struct RptpageRecord {
    int32_t IREPU;        // the current report unit (14 while "DETAILS.HTM" is the report)
    FChar<12> RPTFILE;    // the name of the current report file
    FChar<251> LINE;      // the report line buffer

    RptpageRecord() = default;
    RptpageRecord(const RptpageRecord&) = delete;
    RptpageRecord& operator=(const RptpageRecord&) = delete;
    void reset();
};

extern RptpageRecord RPTPAGE;

}  // namespace qbx
