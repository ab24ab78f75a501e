/*
 * Defines the run settings record and the work-file tables; reset_runctl_state zeroes or blanks
 * all of them and resets RUNCTL through its own reset.
 */
#include "records/runctl.h"

#include <cstring>

namespace qbx {

RunctlRecord RUNCTL;
int32_t IPRESET;
int32_t IPREFLG;
int32_t IFUTV;
FArray<FChar<12>, 12> WFNAME;
FArray<int32_t, 10> WFUNIT;
FChar<3> WFEXT;
FArray<FChar<12>, 150> PWNAME;

void RunctlRecord::reset() {
    // Clears every field at once by zeroing the record's bytes, so a field added to the struct
    // needs no line here.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    register_array_name(ALAMB.data(), sizeof ALAMB, "ALAMB");
}

void reset_runctl_state() {
    RUNCTL.reset();
    IPRESET = 0;
    IPREFLG = 0;
    IFUTV = 0;
    for (auto& n : WFNAME) n.blank();
    WFUNIT.fill(0);
    WFEXT.blank();
    for (auto& n : PWNAME) n.blank();
    register_array_name(WFNAME.data(), sizeof WFNAME, "WFNAME");
    register_array_name(WFUNIT.data(), sizeof WFUNIT, "WFUNIT");
    register_array_name(PWNAME.data(), sizeof PWNAME, "PWNAME");
}

}  // namespace qbx
