#include "modelling/pending.h"

#include "foundation/placeholder.h"

namespace qbx {

void CONST(int32_t) { not_built("CONST"); }

// The kinds of the second half of the stage that are not built yet carry the kind in their
// name, as the entry traces it.

void partial_residual_plots() { not_built("BJM2 007"); }

namespace {

// A stage placeholder: on to the next stage (so every pass reaches the final block), or the
// pass a test asked for.
StageNext stage_placeholder(std::string_view name) {
    switch (not_built_restart(name)) {
        case 1: return StageNext::FullRestart;
        case 2: return StageNext::ShortRestart;
        default: return StageNext::Next;
    }
}

}  // namespace

StageNext constancy_and_variance_decision(StageRun&) {
    return stage_placeholder("constancy_and_variance_decision");
}

}  // namespace qbx
