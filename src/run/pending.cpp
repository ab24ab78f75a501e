#include "run/pending.h"

#include "foundation/placeholder.h"
#include "foundation/trace.h"

namespace qbx {


void MAKESCA(int32_t) { not_built("MAKESCA"); }

void next_origin(int32_t) { not_built("NEXTORIG"); }

void INITIAM() { not_built("INITIAM"); }

// ---- The results step's echo file, history-and-forecast file, result copies and clean-up ----

void delete_input_model_files() { not_built("INPMODDEL"); }

void copy_final_model() { not_built("MODCOPY"); }

void delete_setup_leftovers() { not_built("SETUPDEL"); }

void write_residual_file(FVec<const double>, int32_t) { not_built("RESFILE"); }

void copy_lite_model() { not_built("LITECOPY"); }

void protect_files() { not_built("PROTECT"); }

void suppress_reports() { not_built("SUPPRESS"); }

void mute_deletions() { not_built("MUTEDEL"); }

}  // namespace qbx
