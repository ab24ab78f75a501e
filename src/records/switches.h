// The switch files: the numbered table of the 150 file names whose existence turns an
// option on, the switch array the scans fill from it, and the flags derived from it.
// Owned by src/input/ (the switch scans).
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

constexpr int32_t NSWITCH = 150;   // switches backed by a file
constexpr int32_t NTRIGGER = 160;  // with the internal flags 151..160
constexpr int32_t MAXFOREMON = 10000;  // values "FORE-MON.KVP" can hand over

struct SwtabRecord {
    FArray<FChar<12>, NSWITCH> NAME;  // entry j: the file of switch j, blank when it has none

    SwtabRecord() = default;
    SwtabRecord(const SwtabRecord&) = delete;
    SwtabRecord& operator=(const SwtabRecord&) = delete;
    void reset();  // fills the fixed table
};

extern SwtabRecord SWTAB;
// Entries 1..150: 1 when the file SWTAB.NAME(j) existed at the last scan (then as changed by
// the run); 151..160 internal flags: 153 first objective code 201, 155 leading zeros dropped,
// 156 and 157 the data set's start year and period.
extern FArray<int32_t, NTRIGGER> ITRIGGER;
extern int32_t IDEBUG;  // 1 with the snoop switch: extra trace lines, work files kept
extern int32_t IENGIN;  // 1 when the settings file "ENGINE.KVP" exists
// 1 once the data import prepared the future and retained values without smoothing or
// interpolation ("SMOOTHY.KVP", "INTERP.KVP"): the character plots then omit their scale line.
extern int32_t NOPLTSCL;
// Values of "FORE-MON.KVP"; also a work area of the forecasting and report routines.
extern FArray<double, MAXFOREMON> FOREMON;
extern int32_t NFOREMON;  // values read into FOREMON, at most MAXFOREMON

void reset_switch_state();

}  // namespace qbx
