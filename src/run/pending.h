// Routines of the run driver that are not built yet; each is a placeholder in pending.cpp
// that traces itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

#include "records/hostargs.h"
#include "runtime/farray.h"

namespace qbx {

// Rolling-horizon set-up: the origin files and the origin counts of ROLLSET.
void MAKESCA(int32_t WINDOW);
// The file and setting work of starting origin K of a rolling review: the origin's data file
// becomes "ARRAY.API" and the outputs of origin K - 1 are saved under "ROLL" names.
void next_origin(int32_t K);

// Deletes the outputs that earlier runs left for the output series.
void INITIAM();

// ---- The results step's echo file, history-and-forecast file, result copies and clean-up ----

// The result copies and clean-up of the results step.
// The ".ORP", ".ARI" and ".QUE" work files of the series of the series list.
void delete_input_model_files();
// The copy of the final model "PASS2MOD.123" to the output series' ".MOD" file (and SAVEMOD
// off for method codes 98 and 10).
void copy_final_model();
// The work files of the set-up that the host must not see.
void delete_setup_leftovers();
// The output series' ".RES" file: RESIDUALS(1..N), one quoted value a record.
void write_residual_file(FVec<const double> RESIDUALS, int32_t N);
// The per-series copies of the lite model and the deletion of its work files.
void copy_lite_model();
// The deletion of the files "QUILDERN.KVP" protects, between the echo's trace markers.
void protect_files();
// The report suppression of "TWEXO.KVP": the reports and per-series files deleted and the
// report page reduced to one line.
void suppress_reports();
// The deletions of the MUTE switch.
void mute_deletions();

}  // namespace qbx
