// The automatic order search: the factor structure and starting coefficients of one
// lag-polynomial model, chosen by matching the pattern each candidate structure implies with
// the sample pattern, written into the target slot of the current model.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The work vectors of the search (THEO, TFWORK; see IDF).
struct IdfWorkVectors {
    FVec<double> THEO, TFWORK;
};

// The factor columns of one slot of a model record that the search writes: NF(1..2),
// NPF(1..4), LAG(1..51) and PAR(1..51).
struct FactorColumns {
    FVec<int32_t> NF, NPF, LAG;
    FVec<double> PAR;
};

// What the search is for (ITYPMI of IDF).
constexpr int32_t IDF_ARIMA = 1;
constexpr int32_t IDF_TRANSFER_FUNCTION = 2;
constexpr int32_t IDF_SEASONAL_ARIMA = 3;
// Initial identification or modification of a noise model (ITYP of IDF).
constexpr int32_t IDF_INITIAL = 1;
constexpr int32_t IDF_MODIFICATION = 2;
// The calling stage (INOD of IDF).
constexpr int32_t IDF_FROM_EVENT_INPUT = 1;        // transfer-function identification, an event input
constexpr int32_t IDF_FROM_DIAGNOSTIC_CHECKING = 2;
constexpr int32_t IDF_FROM_OTHER_INPUT = 3;        // transfer-function identification, any other input
constexpr int32_t IDF_FROM_UNIVARIATE = 4;         // univariate identification

// ITYPMI 1 ARIMA noise model, 2 transfer function of an input, 3 seasonal ARIMA. X is not
// used by the search; IPER the proposed seasonal period (1 none); WGT(1..INVWT) the sample
// pattern (autocovariances from lag 0, or impulse-response weights from the dead time IDEAD);
// NOBE the observation count of the size rules; YBAR unused; ISIG the caller's per-lag
// significance flags (ISIG(IPER) and ISIG(2) are read). work.THEO and work.TFWORK are work
// vectors (THEO at least max(INVWT, 2 x IPERD + 1) values). slot holds the target slot's
// columns of the model record, written with the result.
// ITYP 1 initial identification, 2 modification of a noise model (set to 1 when the output
// has no coefficients). ISER the series number (debug lines), INOD the calling stage: 4
// univariate identification, 2 diagnostic checking, 1 or 3 transfer-function identification
// (an event input, any other input).
//
// WGT must hold at least max(INVWT, IDEAD + 2, 4) values. A first sample value of 0 with
// others non-zero gives no search (the slot keeps zero factors) instead of a division by 0.
void IDF(int32_t ITYPMI, FVec<const double> X, int32_t IPER, FVec<const double> WGT, int32_t INVWT, int32_t NOBE,
         double YBAR, FVec<const int32_t> ISIG, const IdfWorkVectors& work, const FactorColumns& slot, int32_t& ITYP,
         int32_t ISER, int32_t IDEAD, int32_t INOD);

// The fixed storage of the search. Its content after a call has no meaning for other
// routines; the ranges and the best candidate stay readable until the next call (the tests
// read them).
constexpr int32_t IDF_MAXPAT = 10000;  // values of the sample and candidate patterns

// One candidate structure, laid out as a slot of the model record, with no differencing.
struct IdfCandidate {
    FArray<int32_t, 2> NF;     // denominator and numerator factors
    FArray<int32_t, 4> NPF;    // coefficients per factor, denominator factors first
    FArray<int32_t, 51> LAG;   // lags, factor after factor
    FArray<double, 51> PAR;    // coefficients (preliminary estimates)
    int32_t ND;                // always 0
    FArray<int32_t, 3> DLAG;   // unused (ND 0)
    int32_t IPOL;              // NF(1) + NF(2)
    int32_t INUMP;             // coefficients of the IPOL factors
    int32_t NNUM;              // numerator coefficients of a transfer function, 0 for ARIMA
    int32_t INODE;             // ARIMA candidates: 760 IBOTT ITOPP as five digits
    void clear();
};

// The best candidate so far, with its score S* and coefficient count K*.
struct IdfBest {
    FArray<int32_t, 2> NF;
    FArray<int32_t, 4> NPF;
    FArray<int32_t, 51> LAG;
    FArray<double, 51> PAR;
    double SBEST;   // S*, 1e30 before the first acceptance
    int32_t KBEST;  // K*, 1000 before the first acceptance
    void clear();
};

struct IdfWorkArea {
    FArray<double, IDF_MAXPAT> SPAT;  // sample pattern
    FArray<double, IDF_MAXPAT> TPAT;  // pattern of the candidate
    IdfCandidate IDFCAND;
    IdfBest IDFBEST;
    int32_t ISIUZZ;   // the seasonal period the search uses
    int32_t INVWTZ;   // usable sample values
    int32_t ISTARTD;  // denominator index range (ISTARTD is always 1)
    int32_t IENDD;
    int32_t ISTARTN;  // numerator index range
    int32_t IENDN;

    IdfWorkArea() = default;
    IdfWorkArea(const IdfWorkArea&) = delete;
    IdfWorkArea& operator=(const IdfWorkArea&) = delete;
};

extern IdfWorkArea IDFWORK;

}  // namespace qbx
