// The switch scans: the start-up scan TRIG, the report scan RPTKVP with its lists "KVP.RPT"
// and "KVPA.RPT", the record echo ECHOSW, and the derived switch rules that every scan
// applies after it has copied the existence of the switch files into ITRIGGER.
//
// The rules are one routine for all three scans (the start-up scan, the report scan and the
// directory-change scan); the few places where the scans differ are the fields of
// SwitchRuleSet.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/files.h"
#include "records/switches.h"
#include "runtime/iounit.h"

namespace qbx {

// Which of the varying rules a scan applies. Every other rule applies to every scan.
struct SwitchRuleSet {
    // NUMBINT clears MININT; MAKEALLI sets ALLIN and copies "MAKEALLI.KVP" to "ALLIN.KVP";
    // "AGGPARAMS.RWF" and "POOLPARAMS.RWF" are copied to "AGG.KVP" and "POOL.KVP".
    bool first_scan_rules;
    // "POOLPARAMS.RWF" clears IDSUF, PALUNEK clears IPCON, and IINTEG and IPOS are cleared.
    bool presets_settings;
    // "ENGINE.KVP" sets IENGIN.
    bool sets_iengin;
    // "POOLPARAMS.RWF" also sets NOARIMA (33).
    bool pool_sets_noarima;
    // The count of "FORE-MON.KVP" is stored in NFOREMON (else only the values are read).
    bool stores_foremon_count;
    // A start model without a settings file is deleted only when the directory also holds
    // no "ENGINE.GO" to make one from. The directory-change scan takes its switches from the
    // host's directory but deletes in the working directory, where the settings file that
    // decides whether the start model is used may come from either file.
    bool keeps_start_model_for_settings_here;
};

// The start-up scan of run initialisation.
constexpr SwitchRuleSet STARTUP_SWITCH_RULES{true, true, true, false, true, false};
// The report scan after run initialisation.
constexpr SwitchRuleSet REPORT_SWITCH_RULES{false, true, false, true, false, false};
// The scan made when the call works in the directory that "SPATH.TXT" names.
constexpr SwitchRuleSet DIRECTORY_SWITCH_RULES{true, false, false, false, true, true};

// Sets ITRIGGER(1..150) from the existence of the switch files (entry 145 has none and stays
// 0; entries 151..160 are not touched) and calls found(j) for every switch j whose file
// exists, in switch order.
template <class Found>
void scan_switch_files(Found found) {
    // The directory is read once for the scan: most switch files are not there.
    IoDirectoryBatch listing;
    for (int32_t j = 1; j <= NSWITCH; ++j) {
        ITRIGGER(j) = 0;
        if (j == 145) continue;
        int32_t iex = 0;
        FILEXIST(SWTAB.NAME(j).str(), iex);
        ITRIGGER(j) = iex;
        if (iex == 1) found(j);
    }
}

// Applies the derived switch rules, in their fixed order, to the switch array as the scan
// left it; each rule sees what the rules before it left.
void apply_switch_rules(const SwitchRuleSet& rules);

// The start-up scan (first pass of a call, before the settings are read).
void TRIG();
// The report scan: ITRIGGER again, with the report-scan rules, "KVP.RPT" and "KVPA.RPT".
void RPTKVP();
// Counts the records of the file name (at most 101) into count and, with mode 1, copies them
// without their trailing blanks to unit; count is 0 for a missing file. Whenever
// "MAXCOMBO.KVP" exists it also writes to the report unit which restricting switch files are
// in force.
void ECHOSW(int32_t mode, int32_t unit, std::string_view name, int32_t& count);

}  // namespace qbx
