// The state of one modelling run of the per-series driver that its stages share: which caller
// asked for the estimation, whether the series has been estimated yet, the count of
// estimation passes with its limit, the detection flags, the lag counts of identification
// and diagnostic checking, and the re-run request. The driver sets every field at the start
// of a run; nothing of it is meant to outlive the run.
// Owned by src/modelling/ (the per-series driver; declared with the fields in use).
#pragma once

#include <cstdint>

namespace qbx {

struct SeriesRunRecord {
    // The call-site code of the running estimation, set by every caller of the estimation
    // stage just before the call: 1-92 the per-series driver (91 and 92 the statistics page),
    // 450 + k the calendar generator, 0 the candidate run (also ESTSITE, MODSTEP).
    int32_t ESTCALL;
    // 0 when the driver starts an output series, 1 once it has estimated it (keeps the power
    // search off under intervention detection until then).
    int32_t DRVPASS;
    // Estimation passes of the series (also NESTIM) and their limit (also MAXEST): the driver
    // sets the counter to 1 and the limit to 100 for each series; the estimation stage counts
    // its passes and sets the counter to 1001 to stop the series' estimation.
    int32_t ESTPASS;
    int32_t ESTPLIM;
    // Detect-first flag of the run: the driver's working copy of RUNCTL.IEARLY taken at the
    // start, cleared when no detection is possible; later it asks for detection before the
    // identified model is estimated.
    int32_t KEARLY;
    int32_t IEDONE;   // 1 once intervention detection has run in this run
    // 1 when detection is wanted in this run (IDSUF at the start; set after detection on the
    // raw series).
    int32_t IDSUF0;
    int32_t MAXREV;   // repetitions of the repeated estimate-and-stepdown loops, 5
    // Cross-correlation lags of transfer-function identification and diagnostic checking.
    int32_t KCCF;
    int32_t NPSAVE;   // parameter count saved before a revision step
    // The re-run request: every estimation clears it, a stepdown that changed the model sets
    // 2, diagnostic checking 1 or 2; at the driver's restart points 1 asks for a full pass and
    // 2 for a shortened one.
    int32_t IAGAIN;
    // Residuals of the current model: NOB less the observations lost at the start.
    int32_t NRES;
    // The observations lost at the start of the residuals (NOB - NRES) as the first clean
    // estimation of a pass left them, noted for the residual statistics of the revision.
    int32_t lost_at_start;

    SeriesRunRecord() = default;
    SeriesRunRecord(const SeriesRunRecord&) = delete;
    SeriesRunRecord& operator=(const SeriesRunRecord&) = delete;
    void reset();  // a fresh call: counters and flags 0, the pass limit 100, MAXREV 5
};

extern SeriesRunRecord SERIESRUN;

}  // namespace qbx
