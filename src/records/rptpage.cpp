#include "records/rptpage.h"

namespace qbx {

RptpageRecord RPTPAGE;
int32_t ISTAGE;
int32_t IDFRES;
int32_t ISEASM;

void RptpageRecord::reset() {
    IREPU = 14;
    RPTFILE = "DETAILS.HTM";
    LINE.blank();
    NSECT = 0;
    NHEAD = 0;
}

void reset_report_values() {
    ISTAGE = 0;
    IDFRES = 0;
    ISEASM = 0;
}

}  // namespace qbx
