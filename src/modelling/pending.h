// Routines of the per-series modelling driver that are not built yet; each is a placeholder in
// pending.cpp that traces itself, logs "NOT BUILT: <name>" and returns without setting IER.
// The stage blocks of the stage driver are declared here with the interface the driver runs
// them through.
#pragma once

#include <cstdint>

#include "records/hostargs.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// The comparison of a tournament candidate with the best candidate so far: ICOUNT candidates
// started, the candidate's sum of squares ASOS (rescaled in place), parameter count NP and
// residual variance VARRES; the best sum of squares, parameter count and residual variance
// (updated when the candidate wins); the series names; IWINNER 1 when the candidate is the
// new best.
void NASH(int32_t& ICOUNT, double& ASOS, int32_t& NP, double& VARRES, double& BESTSS, int32_t& BESTNP,
          double& BESTVAR, FVec<FChar<22>> NAMES, int32_t& IWINNER);
// Forecasts a non-stochastic output series as a constant: CODE 3 a constant or too short
// output, 4 a single observation, 5 fewer than 3 observations.
void CONST(int32_t CODE);

// The second half of the stage, by KIND: 6 the variance-change test and the power-transform
// check, 7 the partial-residual plots of the inputs, 10 the final model's reports, fitted
// values and forecasts, any other value (1) the statistics of the output series before
// identification. IU1 and IU2 are the driver's two forecast units, ISSUFS the sufficiency
// setting the driver saved, IEXIST an existence flag (out), ESTMOD2S and ESTMOD1S the
// estimation-mode flags the driver saved; MODELP is passed through. Traced as "BJM2" with the
// kind in columns 6-8 ("BJM2 010"); with switch UCM it does nothing.
void BJM2(int32_t& KIND, int32_t& IU1, int32_t& IU2, int32_t& ISSUFS, int32_t& IEXIST,
          int32_t& ESTMOD2S, int32_t& ESTMOD1S, HostVec<int16_t> MODELP);

// ---- The stage blocks of the stage driver ----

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
};

// The start model, the detect-first start, identification and early detection of a full
// pass (not run on shortened passes).
StageNext start_and_identification(StageRun& run);
// The estimation of the current model with its error-driven input deletions, where every
// pass arrives.
StageNext first_estimation(StageRun& run);
// Stepdowns, diagnostic checking, detection after revision, the constant test, the unit-root
// rules and the first pulse re-examination.
StageNext revision_loop(StageRun& run);
// The parameter-constancy test with the trimming at a break, then the variance-test decision
// and the variance test.
StageNext constancy_and_variance_decision(StageRun& run);
// The collapse of a useless transfer-function model and the significance re-examination of
// pulse interventions with the final stepdowns.
StageNext significance_reexamination(StageRun& run);
// The final block every normal run ends in: the final model estimated and handed to the
// second half of the stage (BJM2 kinds 7 and 10). Until it is built it only calls BJM2 kind
// 7 (two or more series, not a trial or a baseline run) and kind 10.
void final_block(StageRun& run);

}  // namespace qbx
