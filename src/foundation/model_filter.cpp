#include "foundation/model_filter.h"

#include <cmath>

#include "foundation/trace.h"
#include "records/runctl.h"

namespace qbx {

void MSFILT(int32_t MODE, int32_t NS, int32_t T1, int32_t T2, int32_t TLAST, FVec<double> P0,
            int32_t L0, FVec<double> P, FVec<int32_t> LS, int32_t LDP, double C,
            FVec<double> X, int32_t LDX, FVec<double> A) {
    Trace trace("MSFILT");
    // The caller's arrays seen with their leading dimensions (the matrices are passed from
    // their first element, as one sequence).
    const FMat<double> PM(P.data(), LDP, LDP > 0 ? P.size() / LDP : 0);
    const FMat<double> XM(X.data(), LDX, LDX > 0 ? X.size() / LDX : 0);
    const bool one_group = RUNCTL.IEST2 == 1;

    // Time points start at 1: nothing exists before it, so the clearing ranges start there.
    if (one_group && MODE == 1 && T1 > 0)
        for (int32_t t = 1; t <= T1; ++t) A(t) = 0.0;
    if (TLAST < T2) {
        const int32_t from = TLAST + 1 > 1 ? TLAST + 1 : 1;
        for (int32_t t = from; t <= T2; ++t) XM(t, NS) = 0.0;
        if (one_group && MODE == 1)
            for (int32_t t = from; t <= T2; ++t) A(t) = 0.0;
    }

    const int32_t tfirst = T1 > 1 ? T1 : 1;
    const int32_t LY = LS(NS);
    for (int32_t t = tfirst; t <= T2; ++t) {
        // Output part; lags reaching before time 1 meet zeros.
        double S0 = 0.0;
        const int32_t n0 = L0 < t ? L0 : t;
        for (int32_t i = 1; i <= n0; ++i) S0 += P0(i) * XM(t - i + 1, NS);

        // Input part; a coefficient is checked only when its term is used.
        double SX = 0.0;
        for (int32_t j = 1; j <= NS - 1; ++j) {
            const int32_t nj = LS(j) < t ? LS(j) : t;
            for (int32_t i = 1; i <= nj; ++i) {
                const double p = PM(i, j);
                if (std::fabs(p) > 1e100) {
                    IER = 67;
                    return;
                }
                SX += p * XM(t - i + 1, j);
            }
        }

        // Noise part, in increasing lag order, up to the lag that reaches time 1.
        double SA = 0.0;
        bool overflow = false;
        const int32_t na = LY < t ? LY : t;
        for (int32_t i = MODE + 1; i <= na; ++i) {
            const double a = A(t - i + 1);
            if (std::fabs(a) > 1e100) {
                overflow = true;
                break;
            }
            SA += PM(i, NS) * a;
        }
        if (overflow) {
            // The point keeps its previous value; the later points are still computed.
            IER = 29;
            continue;
        }

        if (t <= TLAST)
            A(t) = S0 - C - SX - SA;
        else
            XM(t, NS) = C - S0 + SX + SA;
    }
}

}  // namespace qbx
