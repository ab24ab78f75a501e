#include "records/rptpage.h"

namespace qbx {

RptpageRecord RPTPAGE;

void RptpageRecord::reset() {
    IREPU = 14;
    RPTFILE = "DETAILS.HTM";
    LINE.blank();
}

}  // namespace qbx
