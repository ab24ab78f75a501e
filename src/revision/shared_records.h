// Records of model revision and the diagnostic tests that the other stages share (the
// revision's own routines are in the other files of this folder).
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
// DCSTATE and PULSEMARK back to the state of a freshly loaded library.
void reset_revision_state();

// Deletes input series K (1..NSERIE-1) from the data set and the model: every later series
// moves down one slot (DEZ) and, outside tournament candidates and input baseline runs, the
// series' baseline files "<name>.ORP" and "<name>.QUE" are deleted. Refused, with
// RUNCTL.INEC := 0 and nothing changed (files included): a "FIXED_EFF" input while
// "RETFIXED.KVP" is set, a single-coefficient input listed in "CONSTRAN.KVP" while that
// switch is set, and a K that is not an input slot (logged in the run log). ICALL labels the
// trace. Built in input_deletion.cpp.
void DEL(int32_t K, FVec<FChar<22>> NAMES, int32_t ICALL);

}  // namespace qbx
