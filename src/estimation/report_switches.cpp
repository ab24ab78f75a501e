/*
 * Writes print switches of the shared RUNCTL record, which the report routines read afterwards;
 * each routine changes only the fields it names and leaves the rest as earlier calls set them.
 */
#include "estimation/report_switches.h"

#include "records/runctl.h"
#include "records/switches.h"
#include "report/correlation_report.h"
#include "report/model_section.h"

namespace qbx {

void model_section_switches(int32_t ISITE) {
    RunctlRecord& r = RUNCTL;
    if (ISITE == prm_site::FINAL_MODEL) {
        r.IPRTA = 1;
        r.IPRES2 = 1;
        r.IPRSWC = 1;
    }
    // Independent of ISITE: with IDEBUG 1 every site gets the full set, which includes the final
    // model's three switches.
    if (IDEBUG == 1) {
        r.IPRTA = 1;
        r.IPRES2 = 1;
        r.IPRSWA = 1;
        r.IPRSWB = 1;
        r.IPRSWC = 1;
        r.IPRSWD = 1;
        r.IPRES3 = 1;
        r.IPRSWF = 1;
        r.IPRSWG = 1;
        r.IPRFOR = 1;
    }
}

void correlation_switches() {
    if (correlations_printed()) RUNCTL.IPRTA = 1;
}

void quiet_report_switches() {
    RunctlRecord& r = RUNCTL;
    r.IPRTA = 0;
    r.IPREST = 0;
    r.IPRFOR = 0;
    r.IPRES2 = 0;
    r.IPRFO1 = 0;
}

void debug_report_switches() {
    RunctlRecord& r = RUNCTL;
    r.IPRTA = 1;
    r.IPREST = 1;
    r.IPRFOR = 1;
    r.IPRES2 = 1;
}

void set_detection_report(int32_t on) { RUNCTL.IPRSWD = on; }

}  // namespace qbx
