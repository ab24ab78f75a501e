#include "foundation/polynomial.h"

#include <cmath>

#include "foundation/trace.h"

namespace qbx {

namespace {

// The divisor's leading term, the first of its ND terms that is not taken as zero (normally
// D(1) = 1); 0 when none can divide.
int32_t leading_term(FVec<const double> D, int32_t ND) {
    for (int32_t k = 1; k <= ND; ++k)
        if (std::fabs(D(k)) > 1e-41) return k;
    return 0;
}

}  // namespace

void POLYMUL(FVec<double> A, int32_t NA, FVec<double> B, int32_t NB, int32_t MAXN,
             FVec<double> C, int32_t& NC) {
    NC = NA + NB - 1 < MAXN ? NA + NB - 1 : MAXN;
    for (int32_t k = 1; k <= NC; ++k) C(k) = 0.0;
    for (int32_t i = 1; i <= NA && i <= MAXN; ++i) {
        const double a = A(i);
        // Row i reaches at most MAXN: the rest of the row would fall beyond the kept terms.
        const int32_t jmax = NB < MAXN - i + 1 ? NB : MAXN - i + 1;
        for (int32_t j = 1; j <= jmax; ++j) C(i + j - 1) = C(i + j - 1) + B(j) * a;
    }
}

void RMPDIV(FVec<double> D, int32_t ND, FVec<double> N, int32_t NN, int32_t NOUT,
            FVec<double> Q) {
    Trace t("RMPDIV");
    for (int32_t k = 1; k <= NOUT; ++k) Q(k) = 0.0;
    // The numerator is the starting remainder; Q holds NOUT places, so a longer numerator
    // keeps only what fits.
    const int32_t ncopy = NN < NOUT ? NN : NOUT;
    for (int32_t k = 1; k <= ncopy; ++k) Q(k) = N(k);

    const int32_t i0 = leading_term(D, ND);
    if (i0 == 0) {
        // A divisor without a usable term: nothing can be divided; Q keeps the numerator.
        IER = 37;
        return;
    }

    const int32_t m = NOUT == ND ? NOUT : NOUT - ND;
    for (int32_t j = 1; j <= m; ++j) {
        if (std::fabs(Q(j)) < 1e-41)
            Q(j) = 0.0;
        else
            Q(j) = Q(j) / D(i0);
        if (ND == 1 || ND <= i0) continue;
        for (int32_t r = i0 + 1; r <= ND; ++r) {
            const int32_t s = j + r - i0;
            if (s > NOUT) continue;
            if (std::fabs(Q(s)) > 1e300) {
                IER = 32;
                return;
            }
            if (std::fabs(Q(j)) > 1e300) {
                IER = 36;
                return;
            }
            if (std::fabs(D(r)) > 1e300) {
                IER = 37;
                return;
            }
            const double p = Q(j) * D(r);
            if (std::fabs(p) > 1e-5) Q(s) = Q(s) - p;
        }
    }
}

int32_t quotient_terms(FVec<const double> D, int32_t ND, FVec<const double> N, int32_t NN, int32_t NOUT,
                       int32_t NEED, FVec<double> Q) {
    constexpr double kHuge = 1e300;
    const int32_t need = NEED < NOUT ? NEED : NOUT;
    // The numerator's terms that RMPDIV takes as its starting remainder.
    const int32_t ncopy = NN < NOUT ? NN : NOUT;

    const int32_t i0 = leading_term(D, ND);
    if (i0 == 0) {
        for (int32_t k = 1; k <= need; ++k) Q(k) = k <= ncopy ? N(k) : 0.0;
        IER = 37;
        return need;
    }
    const bool reduces = !(ND == 1 || ND <= i0);
    for (int32_t r = i0 + 1; reduces && r <= ND; ++r)
        if (std::fabs(D(r)) > kHuge) return -1;  // overflows with the first product

    // RMPDIV divides and passes on terms 1..m only; the terms after m keep what the earlier
    // ones subtracted from them. Term s takes, in increasing j, the products Q(j) D(s - j + i0)
    // that RMPDIV subtracts from it, so each term is the same sum in the same order.
    const int32_t m = NOUT == ND ? NOUT : NOUT - ND;
    const int32_t span = reduces ? ND - i0 : 0;  // earlier terms that reach a term
    const double lead = D(i0);

    // Model divisors are products of factors at a few lags: most of their terms are 0. A zero
    // term's product is 0 (the terms it multiplies are finite) and changes nothing, so only
    // the other terms are visited, by their offsets o = r - i0 in decreasing order (j = s - o
    // increasing, the order of the sums). A divisor with many nonzero terms is visited whole.
    constexpr int32_t kSparse = 64;
    int32_t offsets[kSparse];
    int32_t nonzero = 0;
    for (int32_t r = ND; reduces && r > i0 && nonzero <= kSparse; --r)
        if (D(r) != 0.0) {
            if (nonzero < kSparse) offsets[nonzero] = r - i0;
            ++nonzero;
        }
    const bool sparse = nonzero <= kSparse;

    int32_t zeros = 0;  // zero terms in a row up to the last one written
    for (int32_t s = 1; s <= NOUT; ++s) {
        if (s > need && s > ncopy && zeros >= span) return s - 1;
        double q = s <= ncopy ? N(s) : 0.0;
        if (reduces) {
            const int32_t j1 = s - span > 1 ? s - span : 1;
            const int32_t j2 = s - 1 < m ? s - 1 : m;
            if (!sparse) {
                for (int32_t j = j1; j <= j2; ++j) {
                    if (std::fabs(q) > kHuge) return -s;
                    const double p = Q(j) * D(s - j + i0);
                    if (std::fabs(p) > 1e-5) q = q - p;
                }
            } else if (j1 <= j2) {
                // The sum tests the running term before each product; q changes at the nonzero
                // terms only, so it is tested before each of them, and once more after the
                // last when zero terms follow it.
                int32_t last = j1 - 1;
                for (int32_t k = 0; k < nonzero; ++k) {
                    const int32_t j = s - offsets[k];
                    if (j < j1) continue;
                    if (j > j2) break;
                    if (std::fabs(q) > kHuge) return -s;
                    const double p = Q(j) * D(offsets[k] + i0);
                    if (std::fabs(p) > 1e-5) q = q - p;
                    last = j;
                }
                if (last < j2 && std::fabs(q) > kHuge) return -s;
            }
        }
        if (s <= m) q = std::fabs(q) < 1e-41 ? 0.0 : q / lead;
        if (!(std::fabs(q) <= kHuge)) return -s;
        Q(s) = q;
        zeros = q == 0.0 ? zeros + 1 : 0;
    }
    return NOUT;
}

void DIFFLAG(FVec<double> X, int32_t N, int32_t ND, FVec<int32_t> LAGS, FVec<double> Y,
             int32_t& NOUT) {
    if (Y.data() != X.data())
        for (int32_t j = 1; j <= N; ++j) Y(j) = X(j);
    int32_t n = N;
    for (int32_t i = 1; i <= ND; ++i) {
        const int32_t d = LAGS(i);
        // A lag below 1 is no difference: 0 would clear the series and a negative lag would
        // read before its start. Nothing reports it (callers do not look at IER here), so the
        // lag is passed over.
        if (d < 1) continue;
        n -= d;
        // Ascending order reads Y(j + d) before it is overwritten.
        for (int32_t j = 1; j <= n; ++j) Y(j) = Y(j + d) - Y(j);
    }
    NOUT = n;
}

}  // namespace qbx
