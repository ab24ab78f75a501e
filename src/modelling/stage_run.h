// The stage blocks of the stage driver (BJMAIN) and the interface the driver runs them
// through: what the driver hands every block of one run (StageRun) and where it goes after a
// block (StageNext). The blocks are built in start_stage.cpp, revision_stage.cpp,
// constancy_stage.cpp and final_stage.cpp.
#pragma once

#include <cstdint>

#include "records/hostargs.h"
#include "runtime/farray.h"

namespace qbx {

// Where the driver goes after a stage block.
enum class StageNext : int32_t {
    Next,                // on to the next stage of the pass
    FullRestart,         // a new pass from the top: full, unless a shortened restart came before
    ShortRestart,        // a shortened pass while the estimation count is below its limit,
                         // else the final block
    ShortRestartAlways,  // a shortened pass whatever the estimation count is
    FinalBlock,          // straight to the final block
    Return,              // the run ends: scratch files closed, IER as it stands
    ReturnKeepScratch,   // the run ends with the scratch files left open
};

// What the driver hands every stage block of one run: the call, the pass, and the settings
// as they stood at the end of the set-up, which the stages put back at their restore points.
// It lives for one run of the driver.
struct StageRun {
    int32_t KIND = 0;             // the driver's call kind
    int32_t* IUSCR = nullptr;     // the caller's scratch and forecast units, for BJM2
    int32_t* IUFORE = nullptr;
    HostVec<int16_t> MODELP{nullptr, 0};
    bool full = true;             // this pass is a full pass (start and identification run)
    int32_t IDFLAG = 1;           // identification flag handed to transfer-function identification
    int32_t ISSUF0 = 0;           // ISSUF at the set-up (also the saved sufficiency setting)
    int32_t IDSUF_SETUP = 0;      // IDSUF at the set-up
    int32_t INEC_SETUP = 0;       // INEC at the set-up
    int32_t IPULSE_SETUP = 0;     // IPULSE at the set-up
    int32_t ESTMOD1_SETUP = 0;    // the estimation-mode flags at the set-up, for BJM2
    int32_t ESTMOD2_SETUP = 0;
    int32_t NSERIE_SETUP = 0;     // the data set's series count as read
    double YMEAN = 0.0;           // mean of the output series at the set-up (intermittent demand)
    // The diagnostic checking of the run: its once-per-run flags of the noise rules
    // (IDCFIRST), the number of its calls (ICALLDC); whether the first pulse
    // re-examination has scanned the residuals, and whether detection ran on the raw series.
    FArray<int32_t, 6> IDCFIRST{};
    int32_t ICALLDC = 0;
    bool pulses_scanned = false;
    bool raw_detection = false;
};

// Built in start_stage.cpp: the start model, the detect-first start, identification and
// early detection of a full pass (not run on shortened passes).
StageNext start_and_identification(StageRun& run);
// The estimation of the current model with its error-driven input deletions, where every
// pass arrives.
StageNext first_estimation(StageRun& run);
// Built in revision_stage.cpp: stepdowns, diagnostic checking, detection after revision,
// the constant test, the unit-root rules and the first pulse re-examination.
StageNext revision_loop(StageRun& run);
namespace testing_hooks {
// The revision's clean-up of a fit beyond the perfect-fit limit: each coefficient with the
// stand-in standard error or a nil t value takes its input out. False when the run ends.
bool overfit_cleanup();
}  // namespace testing_hooks
// One diagnostic check of the current model (KIND 2 full checking, 1 without the sufficiency
// additions), on the work areas it lays out; Return when they do not fit or IER is set.
StageNext diagnostic_check(StageRun& run, int32_t kind);

// The kinds of diagnostic_check.
namespace diagnostic_check_kind {
constexpr int32_t WITHOUT_ADDITIONS = 1;    // checking without the sufficiency additions
constexpr int32_t FULL = 2;                 // full checking
}  // namespace diagnostic_check_kind

// Built in constancy_stage.cpp: the parameter-constancy test of the final run with the
// trimming at a break (a new pass on the recent segment follows), then the variance-test
// decision and the variance test.
StageNext constancy_and_variance_decision(StageRun& run);
// Built in final_stage.cpp: the collapse of a useless transfer-function model to the output
// alone and the significance re-examination of pulse interventions with the final stepdowns;
// and the final block every normal run ends in, which estimates the final model once more
// where it must and hands it to the second half of the stage (BJM2 kinds 7 and 10).
StageNext significance_reexamination(StageRun& run);
void final_block(StageRun& run);

}  // namespace qbx
