#include "foundation/admissibility.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "foundation/polynomial.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/msexout.h"

namespace qbx {

namespace {

// Reciprocal roots up to B (1 + kBoundaryMargin) count as on the boundary: the root finder
// places a root on the unit circle within rounding of it. The margin is no wider, so that an
// estimation kept inside the region does not drift outside it.
constexpr double kBoundaryMargin = 1e-13;

// 1 when the factor with NP coefficients p at lags l lies outside the region scaled by B.
int32_t inadmissible(int32_t NP, const int32_t* l, const double* p, double B) {
    if (NP < 1) return 0;
    if (NP == 1) return std::fabs(p[0]) > B ? 1 : 0;
    int32_t g = 0;
    int32_t last = 0;
    for (int32_t j = 0; j < NP; ++j) {
        if (l[j] < 1) return 0;
        g = std::gcd(g, l[j]);
        last = std::max(last, l[j]);
    }
    // 1 - p1 y**(l1/g) - ... with y = B**g, terms at equal lags added.
    std::vector<double> poly(static_cast<std::size_t>(last / g) + 1, 0.0);
    poly[0] = 1.0;
    for (int32_t j = 0; j < NP; ++j) poly[static_cast<std::size_t>(l[j] / g)] -= p[j];
    const double rho =
        largest_inverse_root(FVec<const double>(poly.data(), static_cast<long>(poly.size())),
                             static_cast<int32_t>(poly.size()));
    return rho > B * (1.0 + kBoundaryMargin) ? 1 : 0;
}

}  // namespace

void MSCI(int32_t NF, FVec<const int32_t> NPF, FVec<const int32_t> LAG, FVec<const double> PAR,
          FVec<int32_t> FLAG, FVec<double> W, FVec<double> /*W2*/, int32_t /*LD*/, int32_t ICALL) {
    Trace t("MSCI", 5, 8, "(BN,I4)", {ICALL});
    if (NF < 1 || NF > 4) return;

    const double B = CIBOUND;
    long c = 1;  // first coefficient of the factor
    for (int32_t f = 1; f <= NF; ++f) {
        const int32_t np = NPF(f);
        // A factor whose coefficients would run past the slot's columns is not tested.
        const bool inside = np >= 1 && c + np - 1 <= LAG.size() && c + np - 1 <= PAR.size();
        FLAG(f) = inside ? inadmissible(np, &LAG(c), &PAR(c), B) : 0;

        if ((np == 2 || np == 3) && inside) {
            // The factor's polynomial 1 + p1 B**l1 + ... in W(1..l_last + 1), kept within W.
            const long len = static_cast<long>(LAG(c + np - 1)) + 1;
            for (long i = 1; i <= len && i <= W.size(); ++i) W(i) = 0.0;
            if (len >= 1 && W.size() >= 1) W(1) = 1.0;
            for (int32_t j = 0; j < np; ++j) {
                const long pos = static_cast<long>(LAG(c + j)) + 1;
                if (pos >= 2 && pos <= len && pos <= W.size()) W(pos) = PAR(c + j);
            }
        }
        if (np > 0) c += np;
    }
}

void check_in_region(int32_t NF, FVec<const int32_t> NPF, FVec<const int32_t> LAG, FVec<const double> PAR,
                     FArray<int32_t, MAXFAC>& FLAGS, int32_t SITE) {
    const double bound = CIBOUND;
    CIBOUND = 1.0;
    MSCI(NF, NPF, LAG, PAR, FLAGS.view(), MSEXOUT.W1.view(), MSEXOUT.W2.view(), MAXTERM, SITE);
    CIBOUND = bound;
}

int32_t first_rejected_output_factor(FArray<int32_t, MAXFAC>& FLAGS, int32_t SITE) {
    const ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    const int32_t nf = m.IM_NF(1, ns) + m.IM_NF(2, ns);
    for (int32_t g = 1; g <= MAXFAC; ++g) FLAGS(g) = 0;
    if (nf < 1) return 0;
    check_in_region(nf, FVec<const int32_t>(&m.IM_NPF(1, ns), MAXFAC), FVec<const int32_t>(&m.IM_LAG(1, ns), MAXNP),
                    FVec<const double>(&m.IM_PAR(1, ns), MAXNP), FLAGS, SITE);
    for (int32_t g = 1; g <= nf && g <= MAXFAC; ++g)
        if (FLAGS(g) == 1) return g;
    return 0;
}

}  // namespace qbx
