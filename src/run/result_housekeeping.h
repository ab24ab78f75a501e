// The result copies and work-file clean-up of the results step: the input-model files of the
// series list, the output series' model copy and residual file, and the deletions that keep
// work files and (on request) reports and echoes away from the host.
#pragma once

#include <cstdint>

#include "foundation/call_files.h"
#include "runtime/farray.h"

namespace qbx {

// The ".ORP", ".ARI" and ".QUE" work files of the series of the series list (the file the
// first record of "CURRENT.INP" names, else "CURRENT.ASC"; nothing without "CURRENT.ASC").
// Names beginning with "VEZEDI" are passed over. A list that is missing, or whose count or a
// name cannot be read, ends the deletions there, and the run log says so.
void delete_input_model_files();
// The copy of the final model "PASS2MOD.123" to "<output series>.MOD" under the SAVEMOD
// switch (not on the interval-data road, not with USEMOD); method codes 98 and 10 switch
// SAVEMOD off and copy nothing.
void copy_final_model();
// The per-series copies of the lite model, "<output series>.QBL", ".HIS" and ".FUT", made
// in run modes 2 and 3 and under the SAVELITE switch; outside modes 2 and 3 the "QBEXLITE"
// files are deleted afterwards (without the switch, deleted uncopied).
void copy_lite_model();
// The work files of the set-up that the host must not see: "STARTMOD.ASD", "STEPUPDE.KVP"
// (with "SWISS.KVP"), "PMODEL.TFM", "KVPSCR.W1", "QB50RES.123".
void delete_setup_leftovers();
// Under the PALUNEK switch (not with POOL or AGG): "<stem>.RES" holding RESIDUALS(1..N), one
// record a value, a double quote, the value "(F20.6)" and a double quote.
void write_residual_file(FVec<const double> RESIDUALS, int32_t N);
// The files "QUILDERN.KVP" protects ("ZYKA.992", "PREFILT.003", "CURRENT.INP",
// "SUMMARY.RSQ"), deleted unless that file exists, between the echo file's trace markers.
void protect_files();
// The report suppression of "TWEXO.KVP": the report and work files deleted, the report page
// reduced to one line, and the output series' report files deleted.
void suppress_reports();
// The lists of the results step's deletions, made from the registry of the call's files: the
// set-up's work files, the lite model's work files, the files "QUILDERN.KVP" protects, the report and work files of the
// report suppression and the endings of the output series' report files it removes, the
// echoes, audits and report files of the MUTE switch, and the work files that go after the
// wrap-up at the normal end of a pass.
inline constexpr auto SETUP_LEFTOVERS = call_file::names_removed_by<false, call_file::SETUP_LEFTOVER>();
inline constexpr auto LITE_WORK_FILES = call_file::names_removed_by<false, call_file::LITE>();
inline constexpr auto PROTECTED = call_file::names_removed_by<false, call_file::PROTECT>();
inline constexpr auto SUPPRESSED = call_file::names_removed_by<false, call_file::SUPPRESS>();
inline constexpr auto SUPPRESSED_SERIES = call_file::names_removed_by<true, call_file::SUPPRESS>();
inline constexpr auto MUTED = call_file::names_removed_by<false, call_file::MUTE_RESULTS>();
inline constexpr auto RESULTS_END_FILES = call_file::names_removed_by<false, call_file::RESULTS_END>();
// The deletions of the MUTE switch: the echoes, audits and report files.
void mute_deletions();

}  // namespace qbx
