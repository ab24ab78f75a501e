#include "revision/simplification.h"

#include <algorithm>
#include <cmath>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "revision/structure_deletion.h"

namespace qbx {

namespace {

constexpr int32_t NOTHING_DONE = 51;  // call site reported when nothing was simplified
constexpr int32_t MAX_CANCELLATIONS = 3;
constexpr double CANCEL_BOUND = 0.8f;    // both ARMA(1,1) coefficients at least this
constexpr double EQUAL_FRACTION = 0.1f;  // relative closeness of the two MA coefficients

// Removes the ARMA(1,1) lag-1 pair of the output series when both coefficients are large.
bool cancel_arma11() {
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    if (m.IM_NF(1, ns) != 1 || m.IM_NF(2, ns) != 1 || m.IM_NPF(1, ns) != 1 || m.IM_NPF(2, ns) != 1) return false;
    if (m.IM_LAG(1, ns) != 1 || m.IM_LAG(2, ns) != 1) return false;
    if (m.IM_PAR(1, ns) < CANCEL_BOUND || m.IM_PAR(2, ns) < CANCEL_BOUND) return false;
    m.IM_NF(1, ns) = 0;
    m.IM_NF(2, ns) = 0;
    for (int32_t f = 1; f <= MAXFAC; ++f) m.IM_NPF(f, ns) = 0;
    return true;
}

// Replaces a moving-average factor of two nearly equal coefficients at consecutive lags of
// series k by a lag-1 difference and its first coefficient.
bool difference_equal_ma2(int32_t k, int32_t& NFAC, int32_t& ICOEF, int32_t ICALL) {
    ImmodelRecord& m = IMMODEL;
    if (k < 1 || k > DATSET.NSERIE || m.IM_NF(2, k) != 1) return false;
    const int32_t f = m.IM_NF(1, k) + 1;
    if (f > MAXFAC || m.IM_NPF(f, k) != 2) return false;
    int32_t p = 1;
    for (int32_t g = 1; g < f; ++g) p += m.IM_NPF(g, k);
    if (p + 1 > MAXNP || m.IM_LAG(p + 1, k) != m.IM_LAG(p, k) + 1) return false;
    NFAC = f;
    ICOEF = p;
    const double t1 = m.IM_PAR(p, k);
    const double t2 = m.IM_PAR(p + 1, k);
    if (t1 < 0.0) return false;
    if (std::fabs(t1 - t2) > std::max(EQUAL_FRACTION * std::fabs(t1), EQUAL_FRACTION * std::fabs(t2)))
        return false;
    // A series that already has every differencing factor it can hold keeps its model.
    if (m.IM_ND(k) >= MAXDIF) return false;
    m.IM_ND(k) += 1;
    m.IM_DLAG(m.IM_ND(k), k) = 1;
    MSDELM(msdelm_kind::COEFFICIENT, f, p + 1, m.IM_NF.col(k), ICALL, m.IM_SE.col(k), m.IM_NPF.col(k), m.IM_LAG.col(k),
           m.IM_PAR.col(k), k, m.ICONST);
    return IER == 0;
}

}  // namespace

void SIMP(int32_t IMODE, int32_t ISER, int32_t IFAC, int32_t& NFAC, const FChar<22>&, int32_t& ICOEF,
          int32_t& IDONE, FVec<double>, int32_t& ICALL) {
    Trace t("SIMP", 5, 7, "(I3)", {ICALL});
    IDONE = 0;
    if (RUNCTL.INEC == 1 && DATSET.NSERIE >= 1) {
        if (IMODE == 3) {
            ++NSIMP3;
            if (NSIMP3 <= MAX_CANCELLATIONS && cancel_arma11()) IDONE = 1;
        } else if (IMODE == 4 && IFAC < IMMODEL.IM_NF(2, DATSET.NSERIE)) {
            if (difference_equal_ma2(ISER, NFAC, ICOEF, ICALL)) IDONE = 1;
        }
    }
    if (IDONE == 0) ICALL = NOTHING_DONE;
}

}  // namespace qbx
