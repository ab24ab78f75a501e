/*
 * Defines the report page state and the stage, seasonal-flag and timing values, with resets that
 * return each to its load-time value.
 */
#include "records/rptpage.h"

namespace qbx {

RptpageRecord RPTPAGE;
int32_t ISTAGE;
int32_t ISEASM;
FChar<26> STARTTIME;
int32_t IELAPS;

void RptpageRecord::reset() {
    IREPU = 14;
    RPTFILE = "DETAILS.HTM";
    LINE.blank();
    NSECT = 0;
    NHEAD = 0;
}

void reset_report_values() {
    ISTAGE = 0;
    ISEASM = 0;
    STARTTIME.blank();
    IELAPS = 0;
}

}  // namespace qbx
