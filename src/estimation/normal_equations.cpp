#include "estimation/normal_equations.h"

#include <cfloat>
#include <cmath>

#include "records/model.h"

namespace qbx {

void normal_equations(int32_t NOB, int32_t NP, int32_t FIRST, FVec<double> Z, FVec<double> E,
                      FVec<double> A, FVec<double> G, FVec<double> D) {
    const FMat<double> Zm(Z.data(), NOB, NP);
    const FMat<double> Am(A.data(), NP, NP);

    // Each column's non-zero stretch (from > to when it is zero throughout), when every
    // value in range is a finite number (0 x a value that is not is no longer 0); else, and
    // beyond the parameter limit, every column runs over the whole range.
    int32_t from_of[MAXTNP + 1];
    int32_t to_of[MAXTNP + 1];
    bool ranged = NP <= MAXTNP;
    for (int32_t t = FIRST; t <= NOB && ranged; ++t) ranged = std::fabs(E(t)) <= DBL_MAX;
    for (int32_t j = 1; j <= NP && ranged; ++j) {
        const double* z = &Zm(1, j) - 1;  // z[t] is the value at time t
        int32_t from = FIRST;
        while (from <= NOB && z[from] == 0.0) ++from;
        int32_t to = NOB;
        while (to >= from && z[to] == 0.0) --to;
        for (int32_t t = from; t <= to; ++t) ranged &= std::fabs(z[t]) <= DBL_MAX;
        from_of[j] = from;
        to_of[j] = to;
    }

    // Each product of column j is summed in its own accumulator in the order of t; four
    // of them share one pass over column j, so the sums run side by side instead of one
    // after another (each sum is the same sequence of operations as alone).
    const double* e = &E(1);
    for (int32_t j = 1; j <= NP; ++j) {
        const double* zj = &Zm(1, j);
        const int32_t t0 = (ranged ? from_of[j] : FIRST) - 1;
        const int32_t t1 = ranged ? to_of[j] : NOB;
        int32_t k = 1;
        for (; k + 3 <= j; k += 4) {
            const double* z0 = &Zm(1, k);
            const double* z1 = &Zm(1, k + 1);
            const double* z2 = &Zm(1, k + 2);
            const double* z3 = &Zm(1, k + 3);
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (int32_t t = t0; t < t1; ++t) {
                const double x = zj[t];
                s0 += x * z0[t];
                s1 += x * z1[t];
                s2 += x * z2[t];
                s3 += x * z3[t];
            }
            Am(j, k) = s0;
            Am(k, j) = s0;
            Am(j, k + 1) = s1;
            Am(k + 1, j) = s1;
            Am(j, k + 2) = s2;
            Am(k + 2, j) = s2;
            Am(j, k + 3) = s3;
            Am(k + 3, j) = s3;
        }
        // The last columns (none to three) and the gradient's product in one pass; a
        // sum without a column of its own reads column j and is not kept.
        const int32_t rest = j - k + 1;
        const double* z0 = rest > 0 ? &Zm(1, k) : zj;
        const double* z1 = rest > 1 ? &Zm(1, k + 1) : z0;
        const double* z2 = rest > 2 ? &Zm(1, k + 2) : z0;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, g = 0.0;
        for (int32_t t = t0; t < t1; ++t) {
            const double x = zj[t];
            s0 += x * z0[t];
            s1 += x * z1[t];
            s2 += x * z2[t];
            g += e[t] * x;
        }
        const double sums[3] = {s0, s1, s2};
        for (int32_t r = 0; r < rest; ++r) {
            Am(j, k + r) = sums[r];
            Am(k + r, j) = sums[r];
        }
        G(j) = g;
        D(j) = std::sqrt(Am(j, j));
    }
}

}  // namespace qbx
