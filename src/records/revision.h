// Records of model revision and the diagnostic tests that the other stages share: the
// parameter-constancy result, the critical values, the state of diagnostic checking, the pulse
// marks and the simplification count. Owned by src/revision/.
#pragma once

#include <cstdint>

#include "records/datset.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// Result of the parameter-constancy test.
struct ChowresRecord {
    int32_t IBREAK;  // first observation kept after a parameter break; 1 = no break
    int32_t NOBFULL; // observations before a break trimmed the sample

    ChowresRecord() = default;
    ChowresRecord(const ChowresRecord&) = delete;
    ChowresRecord& operator=(const ChowresRecord&) = delete;
    void reset();
};

// Critical values of revision and detection.
struct CritvalsRecord {
    double CRITT;    // stepdown critical |t| value
    // Critical value of the stochastic sufficiency tests: the normal quantile of the
    // sufficiency confidence (ZCRIT, the identification's critical value, takes the same).
    double CRITSUF;

    CritvalsRecord() = default;
    CritvalsRecord(const CritvalsRecord&) = delete;
    CritvalsRecord& operator=(const CritvalsRecord&) = delete;
    void reset();
};

// State of diagnostic checking that later stages read.
struct DcstateRecord {
    // Lag-1 autocorrelation of the residuals of the latest checked (or final) model, kept for
    // the early-signal summary.
    double R1RES;

    // Diagnostic-checking calls in this modelling run; with full checking a count above 20
    // ends checking. Back to 0 at the start of every run of the stage driver (each candidate
    // of a tournament and the final run) and with the call's records.
    int32_t NDCPASS;
    // Full-checking calls of the run (the stage driver clears it at set-up, after trimming
    // and for every candidate); shown in the stage line.
    int32_t DC2CNT;
    // Critical t value of the residual correlations and the residual mean: 1.0 at every call,
    // halved by the input cross-correlation phase.
    double CRITR;

    DcstateRecord() = default;
    DcstateRecord(const DcstateRecord&) = delete;
    DcstateRecord& operator=(const DcstateRecord&) = delete;
    void reset();
};

extern ChowresRecord CHOWRES;
extern CritvalsRecord CRITVALS;
extern DcstateRecord DCSTATE;

// The observations the pulse re-examination may give a pulse (also MARK): the stage driver
// clears the array and sets 1 for every observation whose standardised residual passes its
// threshold (the absolute standardised residuals themselves go to DATVAL.YWORK).
extern FArray<int32_t, MAXNOB> PULSEMARK;
// Mode-3 calls of SIMP (the ARMA(1,1) simplification) in this modelling run; mode 3 acts only
// while the count is at most 3. Back to 0 at the start of every run of the stage driver and
// with the call's records.
extern int32_t NSIMP3;
void reset_simplification_state();

// DCSTATE and PULSEMARK back to the state of a freshly loaded library.
void reset_revision_state();

}  // namespace qbx
