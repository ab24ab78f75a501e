#include "modelling/pending.h"

#include "foundation/placeholder.h"
#include "records/datset.h"
#include "records/runctl.h"
#include "runtime/format.h"

namespace qbx {

void NASH(int32_t&, double&, int32_t&, double&, double&, int32_t&, double&, FVec<FChar<22>>, int32_t&) {
    not_built("NASH");
}

void CONST(int32_t) { not_built("CONST"); }

void BJM2(int32_t& KIND, int32_t&, int32_t&, int32_t&, int32_t& IEXIST, int32_t&, int32_t&,
          HostVec<int16_t>) {
    IEXIST = 0;
    FChar<8> name;
    name = "BJM2";
    write_internal(name.sub(6, 8), "(I3.3)", {KIND});
    not_built(name.str());
}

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

StageNext start_and_identification(StageRun&) { return stage_placeholder("start_and_identification"); }

StageNext first_estimation(StageRun&) { return stage_placeholder("first_estimation"); }

StageNext revision_loop(StageRun&) { return stage_placeholder("revision_loop"); }

StageNext constancy_and_variance_decision(StageRun&) {
    return stage_placeholder("constancy_and_variance_decision");
}

StageNext significance_reexamination(StageRun&) {
    return stage_placeholder("significance_reexamination");
}

void final_block(StageRun& run) {
    not_built("final_block");
    int32_t issuf = run.ISSUF0;
    int32_t iexist = 0;
    int32_t estmod2 = run.ESTMOD2_SETUP;
    int32_t estmod1 = run.ESTMOD1_SETUP;
    if (DATSET.NSERIE >= 2 && RUNCTL.IDEFRUN == 0 && RUNCTL.DOITAFLAG == 0) {
        int32_t kind = 7;
        BJM2(kind, *run.IUSCR, *run.IUFORE, issuf, iexist, estmod2, estmod1, run.MODELP);
    }
    int32_t kind = 10;
    BJM2(kind, *run.IUSCR, *run.IUFORE, issuf, iexist, estmod2, estmod1, run.MODELP);
}

}  // namespace qbx
