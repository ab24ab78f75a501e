// The interfaces of intervention detection that several of its routines share: the search
// for pulses, level shifts, seasonal pulses and local trends, the passes that run it, the
// intervention input series it adds and its report. Owned by src/detection/.
#pragma once

#include <cstdint>

#include "records/intervention_kinds.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// ---- The stage (MAXNV, PREAID) ----
// The limit on the interventions detection may add to the model of the output series, from
// the series length, MAXOUT and the room left in the model and the series table: LIMIT (out)
// and MAXOUT take it; a limit of 0 switches detection and the sufficiency checks off.
// CALLTAG (1, 2 or 3, the stage driver's call sites) only labels the trace.
void MAXNV(int32_t& LIMIT, int32_t CALLTAG);

// Call sites of MAXNV (CALLTAG).
namespace maxnv_site {
constexpr int32_t START_MODEL = 1;          // after the start model, before a detect-first start
constexpr int32_t RAW_DETECTION = 2;        // before detection on the raw series
constexpr int32_t EARLY_DETECTION = 3;      // before early detection after identification
}  // namespace maxnv_site

// The detection stage: cleans the model of inputs that cannot carry a coefficient, runs one
// detection pass (PMODE 1 the residual pass, any other value the pass on the raw series;
// PMODE 2 also takes NOB as the usable residual count), adds the accepted interventions as
// input series, re-estimates and removes what is redundant or not significant. KIND, the
// caller's call site, labels the trace. Results in IMMODEL, the data set, NPMOD and IER
// (21 on the user's stop file); EVCAP is the caller's again on return.
void PREAID(int32_t KIND, int32_t PMODE);
constexpr int32_t PASS_RESIDUALS = 1;  // PMODE: the residual pass
constexpr int32_t PASS_RAW = 2;        // PMODE: the pass on the raw series

// Call sites of PREAID (KIND).
namespace preaid_kind {
constexpr int32_t DETECT_FIRST = 1;         // the detect-first start
constexpr int32_t RAW_SERIES = 3;           // detection on the raw series
constexpr int32_t IDENTIFIED = 4;           // early detection after identification
constexpr int32_t AFTER_REVISION = 5;       // detection after the revision stepdowns
constexpr int32_t TRIMMED = 6;              // detection on the recent segment after a parameter break
constexpr int32_t TRANSFORMED = 7;          // detection after the power transformation's estimate
constexpr int32_t VARIANCE_CHECKS = 7;      // detection before the variance and power checks
}  // namespace preaid_kind

// ---- The search (BBFOUT) ----
// Modes of the search (MODE).
constexpr int32_t SEARCH_FULL = 1;         // every kind switched on, each candidate tested
constexpr int32_t SEARCH_QUICK_PULSE = 2;  // the quick pulse search

// The event list the search fills: at most MAXOUT events (in/out: the search lowers it to the
// room for parameters), NEV entries of EVPOS, EVKIND, EVCOEF, EVPROB, EVPERD, each with room
// for MAXOUT + 2.
struct SearchEvents {
    int32_t& MAXOUT;
    int32_t& NEV;
    FVec<int32_t> EVPOS, EVKIND;
    FVec<double> EVCOEF, EVPROB;
    FVec<int32_t> EVPERD;
};

// What the search leaves besides its events, as its callers read it: TRSTAT the trend status
// of the last winning trend, KINDTOP the highest kind examined (the trend on entry), RESVAR
// the final residual variance (kept when the search ends before its passes), TRCONST the trend
// constant, TRREFSS the reference sum of squares of the trend re-estimation, TRFLAG and
// ADJFLAG the trend-won and residuals-adjusted flags. The defaults are the entry values.
struct SearchOutcome {
    int32_t TRSTAT = 0;
    int32_t KINDTOP = KIND_TREND;
    double RESVAR = 0.0;
    double TRCONST = 0.0;
    double TRREFSS = 0.0;
    int32_t TRFLAG = 0;
    int32_t ADJFLAG = 0;
};

// Searches the N residuals RES (adjusted in place as events are accepted) pass after pass for
// the most telling intervention among the kinds switched on in KINDSW (IPULSE, ISTEP, ISPULS,
// ITREND), tests it at ALPHA and appends accepted ones to the event list EV. MODE is
// SEARCH_FULL or SEARCH_QUICK_PULSE. IFILT non-zero filters the pattern columns with the
// weights FILTW. PATTERN is a work area of at least 3 x NOB values (three columns of NOB rows).
// OUT takes what the search leaves besides the events. NST and NST3 (in/out) are the minimum
// group size and trend span. MAXTNP is the parameter capacity (150). IER 21 on the user's
// stop file.
void BBFOUT(int32_t MODE, FVec<double> RES, int32_t N, int32_t IPERD, int32_t IFILT, FVec<double> FILTW,
            double& ALPHA, FVec<int32_t> KINDSW, const SearchEvents& EV, FVec<double> PATTERN, SearchOutcome& OUT,
            int32_t MAXTNP, int32_t& NST, int32_t& NST3);

// ---- Intervention input series (ADDDE, BDDDE) ----
// Adds the NEV events (observations EVOBS, kinds EVKIND, start values EVVAL) as intervention
// input series in front of the output series (MODE 1), or the one local trend at observation
// 1 that diagnostic checking asks for (MODE 2: the output loses its differencing). NAMES is
// the series-name table; WORK at least NOB values. NEV (in/out) is the number added, clamped
// to the room left in the data set. ICODE labels the trace.
void ADDDE(int32_t ICODE, FVec<double> WORK, FVec<FChar<22>> NAMES, int32_t MODE, FVec<int32_t> EVOBS,
           FVec<int32_t> EVKIND, FVec<double> EVVAL, int32_t& NEV);

// Call sites of ADDDE (ICODE).
namespace addde_site {
constexpr int32_t DIAGNOSTIC_TREND = 2;     // the local trend that diagnostic checking asks for
constexpr int32_t DETECTED = 3;             // a detection pass's accepted events
constexpr int32_t DETECTED_TREND = 7;       // a detection pass's trend from the series' start
}  // namespace addde_site

// Adds one pulse at observation IOBS with start value VAL in front of the output series.
void BDDDE(int32_t ICODE, FVec<double> WORK, FVec<FChar<22>> NAMES, int32_t IOBS, double VAL);

// Adds one level shift from observation IOBS with start value VAL in front of the output
// series (nothing when the data set is full).
void add_level_shift(FVec<double> WORK, FVec<FChar<22>> NAMES, int32_t IOBS, double VAL);

// Call sites of BDDDE (ICODE).
namespace bddde_site {
constexpr int32_t PULSE_REEXAMINATION = 1;  // a pulse the re-examination adds
}  // namespace bddde_site

// ---- The detection report (PRTAID) ----
// Prints diagnostic check #3 of the report page for one pass: the critical value CRIT, the
// NEV events (observations, kinds, effects, p-values, cycles), the explanation when IRESULT is
// non-zero. IDUP (out) is 1, and nothing is printed, when a single event repeats an
// intervention input the model already has. ICALL labels the trace.
void PRTAID(int32_t ICALL, double CRIT, int32_t NEV, FVec<const int32_t> EVOBS, FVec<const int32_t> EVKIND,
            FVec<const double> EVCOEF, FVec<const double> EVPROB, int32_t IRESULT, FVec<const int32_t> EVCYCLE,
            int32_t NSERIE, int32_t& IDUP);

// Call sites of PRTAID (ICALL).
namespace prtaid_site {
constexpr int32_t DETECTION_PASS = 1;       // a detection pass's accepted events
}  // namespace prtaid_site

}  // namespace qbx
