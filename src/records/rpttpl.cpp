/*
 * Defines the template table and the parsed field positions; reset_report_template blanks every
 * row and then resets RPTFLD.
 */
#include "records/rpttpl.h"

namespace qbx {

FArray<FChar<RPTTPL_WIDTH>, RPTTPL_ROWS> RPTTPL;
RptfldRecord RPTFLD;

void RptfldRecord::reset() {
    FIRSTC.fill(0);
    LASTC.fill(0);
    for (auto& f : FMTS) f.blank();
}

void reset_report_template() {
    for (auto& row : RPTTPL) row.blank();
    RPTFLD.reset();
}

}  // namespace qbx
