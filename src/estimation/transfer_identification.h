// The transfer-function identification stage: for every input series the first form of its
// transfer function (delay, numerator and denominator orders, start values), found from the
// cross-correlations of the prewhitened input and output. Each input is filtered by its own
// univariate model (its slot of IPMODEL), the output by the same filter; the lags at which
// the filtered input moves the filtered output give the delay and the pattern the order
// search matches. Also the prewhitened cross-correlations of diagnostic checking (the
// residuals in place of the output), their listing, and the screening's entry.
#pragma once

#include <cstdint>

#include "input/maxlag_file.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/msexout.h"
#include "runtime/farray.h"

namespace qbx {

constexpr int32_t PWSER_BLOCK = 10000;  // values of one prewhitened series
constexpr int32_t CCFSAV_LAGS = 12;     // cross-correlations kept per series

// The work area of the stage, used by nothing outside this subsystem.
// The most cross-correlation lags kept past the identification window (lags 0..50: the
// longest lag "MAXLAG.KVP" may give).
constexpr int32_t PAST_LAGS = MAXLAG_LIMIT + 1;

struct TfidWorkArea {
    // The prewhitened series, one block per series (block NSERIE: the prewhitened residuals
    // of diagnostic checking).
    FArray2<double, PWSER_BLOCK, MAXSLOT> PWSER;
    // 1 for a regression input handled as a distributed lag (a "DYN" name).
    FArray<int32_t, MAXSLOT> IDYN;
    // The first cross-correlations of every input, kept after the prewhitening pass.
    FArray2<double, CCFSAV_LAGS, MAXSLOT> CCFSAV;
    // Every input's cross-correlations with the output (input leading) and their standard
    // errors past the identification window, from the prewhitening pass: lags 0..NPAST(j)-1
    // (NPAST 0 when none were computed), read when the window shows no delay.
    FArray2<double, PAST_LAGS, MAXSLOT> CCFPAST;
    FArray2<double, PAST_LAGS, MAXSLOT> SEPAST;
    FArray<int32_t, MAXSLOT> NPAST;
    // Observations each series' prewhitening filter loses at the start, and the count of the
    // latest expansion (shared with the model expansion's count in the original design).
    FArray<int32_t, MAXSLOT> NLOSTPW;
    int32_t MLOSTPW;
    // The series the filter reads (a copy, so that the data matrix is never touched).
    FArray<double, MAXROW> PWSRC;
    // One prewhitening filter expanded: the output side (differencing and autoregressive
    // factors) and the noise side (moving-average factors).
    FArray<double, MAXTERM> P0;
    FArray<double, MAXTERM> PY;
    // A one-slot model for the listing of a prewhitening filter.
    ImmodelRecord LISTING;
    // Rows and blocks of PWSER written since the last reset (a reset clears only those).
    int32_t pwser_rows;
    int32_t pwser_blocks;

    TfidWorkArea() = default;
    TfidWorkArea(const TfidWorkArea&) = delete;
    TfidWorkArea& operator=(const TfidWorkArea&) = delete;
    void reset();
};

extern TfidWorkArea TFIDWORK;

// The results of the prewhitening pass (see IDTFS), the caller's partitions: the means and
// variances of the filtered input (MX, VX) and output (MY, VY), one value per input; the
// cross-correlations, input leading, with their standard errors (CCF, CCFSE) and those of the
// feedback direction (RCCF, RCCFSE), K values per input, input after input.
struct CrossCorrelations {
    FVec<double> MX, VX, MY, VY, CCF, CCFSE, RCCF, RCCFSE;
};

// The stage's partitions (see BJTFID): the pass's results, the impulse-response weights and
// their standard errors (IRW, IRWSE, laid out as CCF), two work vectors of NOB values (W1, W2)
// and the per-lag significance flags (ISIGX, indices 0..K).
struct TfidPartitions {
    CrossCorrelations cc;
    FVec<double> IRW, IRWSE, W1, W2;
    FVec<int32_t> ISIGX;
};

// The stage's partitions for E inputs, K lags and NOB observations, laid out one after the
// other from the start of RWORK (4 E + 6 K E + 2 NOB values, which the caller has reserved)
// and ISIGX from the start of IWORK (K + 1 values).
TfidPartitions tfid_partitions(int64_t E, int64_t K, int64_t NOB);

// Who calls the stage (KIND of BJTFID).
constexpr int32_t TFID_FROM_DRIVER = 1;     // the per-series driver
constexpr int32_t TFID_FROM_SCREENING = 2;  // the screening (IDTF)

// The stage (kind 1 from the per-series driver, 2 from the screening). ITFID 1 identifies,
// 0 keeps a given start model; IADOPT non-zero adopts the prewhitening models' power
// transforms (and, with IDIFF 1, their differencing) into the model and computes the
// residuals (their count in NRES). CRIT is the identification critical value, K (in/out)
// the number of cross-correlation lags (lowered to MAXLAG + 1), IESTF IEST, IDIFF (in/out)
// IDIFTF, IPRT the print control of the model listing. The partitions (TfidPartitions; K as
// passed is the leading dimension of the K-value ones) are the caller's.
//
// Shape of what it leaves, per input j of IMMODEL:
//   - type 0, 2 (and 3): the order search's choice on the impulse-response weights from the
//     delay on: a numerator, or a numerator with one denominator coefficient at lag 1; the
//     delay is added to the numerator lags. The delay is the first strong lag of the window
//     (lags 0..K-1, at most MAXLAG); when the window holds none, the first strong lag past it,
//     up to one seasonal period or the longest lag of "MAXLAG.KVP" when that is longer;
//   - type 1: one weight at lag 0; a name "DYNxdd" / "M_DYNxdd" whose two count characters
//     are digits a distributed lag at lags 0..dd (at most 50); letters there give no
//     distributed lag.
void BJTFID(int32_t ITFID, int32_t IADOPT, double CRIT, int32_t& K, int32_t& NRES, int32_t IESTF,
            int32_t& IDIFF, int32_t IPRT, const TfidPartitions& parts, int32_t KIND);

// The kinds of the prewhitening pass (KIND of IDTFS).
constexpr int32_t IDTFS_ALIGN_START = 1;      // alignment of a start model estimated as it stands
constexpr int32_t IDTFS_PREWHITEN = 2;        // inputs and output prewhitened, correlations
constexpr int32_t IDTFS_PREWHITEN_AGAIN = 3;  // the same after the series count changed
constexpr int32_t IDTFS_ALIGN_END = 4;        // the stage's closing alignment
constexpr int32_t IDTFS_RESIDUALS = 5;        // the residuals in place of the output

// Prewhitening and cross-correlations into CC. KIND 1 and 4: alignment only; 2 and 3: the inputs and
// (IPWY 1) the output filtered by each input's model (PWSER block j; the output into YW);
// 5: the same with the residuals of the current model (YW, the first LOSTY observations
// lost) in place of the output, filtered into PWSER block NSERIE. Inputs of type 0, 2 and 3
// are prewhitened; type 1 is not. For every input not of type 1: the means and variances
// (divisor n) of the filtered input (MX, VX) and output (MY, VY) over the observations both
// filters leave; with ICCF 1 and a type 0 or 2 input the cross-correlations of lags
// 0..K-1, input leading, into CCF with standard errors 1/sqrt(n - lag) in CCFSE, and the
// feedback direction into RCCF, RCCFSE (not while the screening runs). IALIGN 1 shifts every
// block and YW to a common start. LOSTY: out, the output filter's loss (in for KIND 5: the
// residuals' offset); N (out) the common length; OK (out) 0 when a filter and K lags need
// more observations than there are. The filter's failure on the output is forgiven (that
// input gets a single weight 0.1); on an input it ends the routine with its IER.
void IDTFS(int32_t KIND, int32_t IALIGN, int32_t IPWY, int32_t ICCF, int32_t K, int32_t& LOSTY, int32_t& N,
           const CrossCorrelations& CC, int32_t& OK);

// One input's results for the listing (see PRTTSS): its means and variances and its columns of
// the correlations and of the impulse-response weights.
struct InputCorrelations {
    double MX, VX, MY, VY;
    FVec<const double> CCF, CCFSE, RCCF, RCCFSE, IRW, IRWSE;
};

// The kinds of the listing (KIND of PRTTSS).
constexpr int32_t PRTTSS_IDENTIFICATION = 1;
constexpr int32_t PRTTSS_DIAGNOSTIC_CHECKING = 2;

// The listing of input J (of type ITYPE, NSERIE series) against the output: the mean,
// variance and standard deviation of both prewhitened series, the table of K
// cross-correlations both ways with standard errors and t-ratios and (KIND 1 only) M
// impulse-response weights (one for a regression input). KIND 1 identification (printed
// while RUNCTL.IPRTA and IPRSWA are set), 2 diagnostic checking (IPRTA and IPRSWB); nothing
// under "ROLLING.KVP". X holds the input's results; its IRW and IRWSE are not read for KIND 2.
void PRTTSS(int32_t KIND, int32_t ITYPE, int32_t J, int32_t NSERIE, int32_t K, int32_t M, const InputCorrelations& X);

// The screening's entry: K (out) lags from the series length and periodicity, the work area
// checked (IER 52 beyond MAXRWS, 62 beyond MAXIWS), every prewhitening model reduced to the
// series' mean, then the stage with kind 2 without adopting transforms. Only with ITFID 1
// and inputs.
void IDTF(int32_t& K);

// The lag count of a distributed-lag input from its name ("DYN" or "M_DYN" at the start, the
// count in the two characters at position 5, or 7 for a trimmed name of 8 characters), at
// most 50; -1 for a name without that form or whose count characters are not digits.
int32_t distributed_lag_count(const FChar<22>& name);

}  // namespace qbx
