#include "estimation/normal_equations.h"

#include <cmath>
#include <cstring>

#include "records/model.h"

namespace qbx {

namespace {

// Two doubles side by side: each operation on a pair is the operation on each of its two
// elements (a rounded product, a rounded sum), so two sums kept in a pair are each the same
// sequence of operations as alone.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));

// Whether z[from..to] are all finite numbers: v - v is +0 for a finite v and not a number
// for any other, and a sum of +0s stays +0 while a value that is not a number stays one.
bool all_finite(const double* z, int32_t from, int32_t to) {
    Pair acc = {0.0, 0.0}, acc2 = {0.0, 0.0};
    int32_t t = from;
    for (; t + 3 <= to; t += 4) {
        Pair v, v2;
        std::memcpy(&v, z + t, sizeof v);
        std::memcpy(&v2, z + t + 2, sizeof v2);
        acc = acc + (v - v);
        acc2 = acc2 + (v2 - v2);
    }
    acc = acc + acc2;
    for (; t + 1 <= to; t += 2) {
        Pair v;
        std::memcpy(&v, z + t, sizeof v);
        acc = acc + (v - v);
    }
    double last = acc[0] + acc[1];
    if (t <= to) last = last + (z[t] - z[t]);
    return last == 0.0;
}

// The first place from `from` on (up to to) whose value is not 0 (to + 1 when there is none),
// four values to a test while they are all 0 (a value that is not a number is not 0).
int32_t first_nonzero(const double* z, int32_t from, int32_t to) {
    const Pair zero = {0.0, 0.0};
    for (; from + 3 <= to; from += 4) {
        Pair v0, v1;
        std::memcpy(&v0, z + from, sizeof v0);
        std::memcpy(&v1, z + from + 2, sizeof v1);
        const auto both = (v0 == zero) & (v1 == zero);
        if (!(both[0] & both[1])) break;
    }
    while (from <= to && z[from] == 0.0) ++from;
    return from;
}

// The last place down to `from` whose value is not 0 (from - 1 when there is none).
int32_t last_nonzero(const double* z, int32_t from, int32_t to) {
    const Pair zero = {0.0, 0.0};
    for (; to - 3 >= from; to -= 4) {
        Pair v0, v1;
        std::memcpy(&v0, z + to - 3, sizeof v0);
        std::memcpy(&v1, z + to - 1, sizeof v1);
        const auto both = (v0 == zero) & (v1 == zero);
        if (!(both[0] & both[1])) break;
    }
    while (to >= from && z[to] == 0.0) --to;
    return to;
}

}  // namespace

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
    ranged = ranged && all_finite(&E(1) - 1, FIRST, NOB);
    for (int32_t j = 1; j <= NP && ranged; ++j) {
        const double* z = &Zm(1, j) - 1;  // z[t] is the value at time t
        const int32_t from = first_nonzero(z, FIRST, NOB);
        const int32_t to = last_nonzero(z, from, NOB);
        ranged = ranged && all_finite(z, from, to);
        from_of[j] = from;
        to_of[j] = to;
    }

    // Each product of column j is summed in its own accumulator in the order of t; eight
    // or four of them (in pairs) share one pass over column j, so the sums run side by side
    // instead of one after another (each sum is the same sequence of operations as alone).
    const double* e = &E(1);
    for (int32_t j = 1; j <= NP; ++j) {
        const double* zj = &Zm(1, j);
        const int32_t t0 = (ranged ? from_of[j] : FIRST) - 1;
        const int32_t t1 = ranged ? to_of[j] : NOB;
        int32_t k = 1;
        for (; k + 7 <= j; k += 8) {
            const double* z0 = &Zm(1, k);
            const double* z1 = &Zm(1, k + 1);
            const double* z2 = &Zm(1, k + 2);
            const double* z3 = &Zm(1, k + 3);
            const double* z4 = &Zm(1, k + 4);
            const double* z5 = &Zm(1, k + 5);
            const double* z6 = &Zm(1, k + 6);
            const double* z7 = &Zm(1, k + 7);
            Pair s01 = {0.0, 0.0}, s23 = {0.0, 0.0}, s45 = {0.0, 0.0}, s67 = {0.0, 0.0};
            for (int32_t t = t0; t < t1; ++t) {
                const Pair x = {zj[t], zj[t]};
                s01 = s01 + x * Pair{z0[t], z1[t]};
                s23 = s23 + x * Pair{z2[t], z3[t]};
                s45 = s45 + x * Pair{z4[t], z5[t]};
                s67 = s67 + x * Pair{z6[t], z7[t]};
            }
            const double sums[8] = {s01[0], s01[1], s23[0], s23[1], s45[0], s45[1], s67[0], s67[1]};
            for (int32_t q = 0; q < 8; ++q) {
                Am(j, k + q) = sums[q];
                Am(k + q, j) = sums[q];
            }
        }
        for (; k + 3 <= j; k += 4) {
            const double* z0 = &Zm(1, k);
            const double* z1 = &Zm(1, k + 1);
            const double* z2 = &Zm(1, k + 2);
            const double* z3 = &Zm(1, k + 3);
            Pair s01 = {0.0, 0.0}, s23 = {0.0, 0.0};
            for (int32_t t = t0; t < t1; ++t) {
                const Pair x = {zj[t], zj[t]};
                s01 = s01 + x * Pair{z0[t], z1[t]};
                s23 = s23 + x * Pair{z2[t], z3[t]};
            }
            const double s0 = s01[0], s1 = s01[1], s2 = s23[0], s3 = s23[1];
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
        Pair s01 = {0.0, 0.0}, s2g = {0.0, 0.0};
        if (rest == 0) {
            // The gradient's product alone.
            double g = 0.0;
            for (int32_t t = t0; t < t1; ++t) g += e[t] * zj[t];
            G(j) = g;
            D(j) = std::sqrt(Am(j, j));
            continue;
        }
        for (int32_t t = t0; t < t1; ++t) {
            const double x = zj[t];
            s01 = s01 + Pair{x, x} * Pair{z0[t], z1[t]};
            s2g = s2g + Pair{x, e[t]} * Pair{z2[t], x};
        }
        const double g = s2g[1];
        const double sums[3] = {s01[0], s01[1], s2g[0]};
        for (int32_t r = 0; r < rest; ++r) {
            Am(j, k + r) = sums[r];
            Am(k + r, j) = sums[r];
        }
        G(j) = g;
        D(j) = std::sqrt(Am(j, j));
    }
}

}  // namespace qbx
