// The report page state: the current report unit and file, the report line buffer, the HTML
// section counter and the modelling stage printed as the section number; and the values the
// report writers keep for the other stages (the seasonal-model flag of the combined table),
// which the results step returns.
// Owned by src/report/.
#pragma once

#include <cstdint>

#include "runtime/fchar.h"

namespace qbx {

constexpr int32_t LINE_WIDTH = 251;  // characters of a report line

struct RptpageRecord {
    int32_t IREPU;        // the current report unit (14 while "DETAILS.HTM" is the report)
    FChar<12> RPTFILE;    // the name of the current report file
    FChar<LINE_WIDTH> LINE;  // the report line buffer
    int32_t NSECT;        // HTML sections of the page: 1 after the header, one more per section
    int32_t NHEAD;        // page headers written for the current run; the modelling driver clears it

    RptpageRecord() = default;
    RptpageRecord(const RptpageRecord&) = delete;
    RptpageRecord& operator=(const RptpageRecord&) = delete;
    void reset();
};

extern RptpageRecord RPTPAGE;

// The current modelling stage, 1 to 7, printed as the report section number.
extern int32_t ISTAGE;
// 1 once the combined table found a seasonal model; the results step returns it as
// STATISTICS(12).
extern int32_t ISEASM;
// The time stamp of the call's start ("          Time=hh:mm:ss   "), kept by the first pass's
// initialisation for the closing banner, and the seconds elapsed from it to that banner.
extern FChar<26> STARTTIME;
extern int32_t IELAPS;

// The values above back to the state of a freshly loaded library.
void reset_report_values();

}  // namespace qbx
