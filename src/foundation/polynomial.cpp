#include "foundation/polynomial.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "foundation/error_codes.h"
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

using Complex = std::complex<double>;

// q(z) / q'(z) for the monic q(z) = z**n + a[1] z**(n-1) + ... + a[n]. Outside the unit circle
// the reversal R(w) = a[n] w**n + ... + a[0] at w = 1/z gives it as z R / (n R - w R'), so no
// power of z beyond 1 in modulus is formed.
Complex newton_ratio(const std::vector<double>& a, int32_t n, Complex z) {
    Complex p, dp;
    if (std::abs(z) <= 1.0) {
        p = 1.0;
        for (int32_t k = 1; k <= n; ++k) {
            dp = dp * z + p;
            p = p * z + a[static_cast<std::size_t>(k)];
        }
        return p == 0.0 ? Complex() : p / dp;
    }
    const Complex w = 1.0 / z;
    p = a[static_cast<std::size_t>(n)];
    for (int32_t k = n - 1; k >= 0; --k) {
        dp = dp * w + p;
        p = p * w + a[static_cast<std::size_t>(k)];
    }
    return p == 0.0 ? Complex() : z * p / (static_cast<double>(n) * p - w * dp);
}

}  // namespace

double largest_inverse_root(FVec<const double> P, int32_t L) {
    if (L <= 1 || P(1) == 0.0) return 0.0;
    // Zero terms at P's end lower its degree: each is a reciprocal root at 0, dropped.
    int32_t n = L - 1;
    while (n > 0 && P(n + 1) == 0.0) --n;
    if (n == 0) return 0.0;
    std::vector<double> a(static_cast<std::size_t>(n) + 1);
    a[0] = 1.0;
    double r = 0.0;  // every root lies within 2 r (Fujiwara)
    for (int32_t k = 1; k <= n; ++k) {
        const double v = P(k + 1) / P(1);
        if (!std::isfinite(v)) return std::numeric_limits<double>::infinity();
        a[static_cast<std::size_t>(k)] = v;
        if (v != 0.0) r = std::max(r, std::pow(std::fabs(v), 1.0 / k));
    }
    if (n == 1) return std::fabs(a[1]);

    // Starting points spread on the circle of radius r, turned off the real axis so that no
    // two start on a conjugate pair's symmetry line.
    std::vector<Complex> z(static_cast<std::size_t>(n));
    std::vector<char> done(static_cast<std::size_t>(n), 0);
    const double turn = 8.0 * std::atan(1.0) / n;
    for (int32_t i = 0; i < n; ++i) z[static_cast<std::size_t>(i)] = std::polar(r, turn * i + 0.4);
    // A root is final once its correction is below 1e-13 of its modulus. A cluster of multiple
    // roots never gets there (its corrections stay at the rounding noise of the cluster):
    // the iteration also ends after 20 sweeps that bring no new smallest correction.
    constexpr int32_t kMaxSweeps = 500;
    constexpr int32_t kStale = 20;
    double best = std::numeric_limits<double>::infinity();
    int32_t stale = 0;
    for (int32_t sweep = 0; sweep < kMaxSweeps; ++sweep) {
        double largest = 0.0;
        bool open = false;
        for (std::size_t i = 0; i < z.size(); ++i) {
            if (done[i]) continue;
            const Complex ratio = newton_ratio(a, n, z[i]);
            Complex s;
            for (std::size_t j = 0; j < z.size(); ++j)
                if (j != i) s += 1.0 / (z[i] - z[j]);
            const Complex w = ratio / (1.0 - ratio * s);
            if (!std::isfinite(w.real()) || !std::isfinite(w.imag())) continue;
            z[i] -= w;
            const double step = std::abs(w);
            if (step <= 1e-13 * std::abs(z[i])) {
                done[i] = 1;
            } else {
                open = true;
                largest = std::max(largest, step / std::max(std::abs(z[i]), 1e-300));
            }
        }
        if (!open) break;
        if (largest < best) {
            best = largest;
            stale = 0;
        } else if (++stale >= kStale) {
            break;
        }
    }
    // A multiple root comes out as a cluster about its place (a double root some 1e-8 away
    // from it), whose centroid is accurate: each root counts as the centroid of the roots
    // within 1e-5 of it.
    double m = 0.0;
    for (const Complex& v : z) {
        Complex sum;
        int32_t count = 0;
        for (const Complex& u : z)
            if (std::abs(u - v) <= 1e-5 * std::max(1.0, std::abs(v))) {
                sum += u;
                ++count;
            }
        m = std::max(m, std::abs(sum / static_cast<double>(count)));
    }
    return m;
}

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

namespace {

// The product of the division's running remainder and a divisor term below which it is not
// subtracted: 1e-5 of the numerator's largest term, so that a quotient in any units keeps the
// terms it keeps for a numerator of terms near 1 (the operators of a model).
double negligible_product(FVec<const double> N, int32_t n) {
    double largest = 0.0;
    for (int32_t k = 1; k <= n; ++k) largest = std::fmax(largest, std::fabs(N(k)));
    return 1e-5 * largest;
}

}  // namespace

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
        IER = ERR_DIVISION_DIVISOR;
        return;
    }
    const double negligible = negligible_product(N, ncopy);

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
                IER = ERR_DIVISION_REMAINDER;
                return;
            }
            if (std::fabs(Q(j)) > 1e300) {
                IER = ERR_DIVISION_QUOTIENT;
                return;
            }
            if (std::fabs(D(r)) > 1e300) {
                IER = ERR_DIVISION_DIVISOR;
                return;
            }
            const double p = Q(j) * D(r);
            if (std::fabs(p) > negligible) Q(s) = Q(s) - p;
        }
    }
}

int32_t quotient_terms(FVec<const double> D, int32_t ND, FVec<const double> N, int32_t NN, int32_t NOUT,
                       int32_t NEED, FVec<double> Q) {
    constexpr double kHuge = 1e300;
    const int32_t need = NEED < NOUT ? NEED : NOUT;
    // The numerator's terms that RMPDIV takes as its starting remainder.
    const int32_t ncopy = NN < NOUT ? NN : NOUT;

    const double negligible = negligible_product(N, ncopy);
    const int32_t i0 = leading_term(D, ND);
    if (i0 == 0) {
        for (int32_t k = 1; k <= need; ++k) Q(k) = k <= ncopy ? N(k) : 0.0;
        IER = ERR_DIVISION_DIVISOR;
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
                    if (std::fabs(p) > negligible) q = q - p;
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
                    if (std::fabs(p) > negligible) q = q - p;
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
