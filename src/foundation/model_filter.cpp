#include "foundation/model_filter.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "foundation/error_codes.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/runctl.h"

namespace qbx {

namespace {

// The lags of a polynomial's non-zero terms, polynomial after polynomial. Most expanded
// polynomials are sparse (a seasonal factor of period s has s - 1 zero terms between its
// lags), and the filter runs every polynomial once per time point: only the non-zero terms
// are visited. A term 0 x v adds nothing to a sum that starts at +0 whenever v is a finite
// number, so the sums are those of the full polynomials to the last bit; where a value in
// reach is not finite (or, for the residuals, beyond the overflow bound) the full polynomial
// is run as it stands.
constexpr std::size_t kListCapacity = static_cast<std::size_t>(MAXROW) * (MAXSER + 1);
int32_t g_lags[kListCapacity];
// The input part of every time point, when it is formed column by column before the recursion.
double g_input_part[MAXROW + 1];

struct TermList {
    const int32_t* lag = nullptr;  // ascending
    int32_t count = 0;
    bool listed = false;  // false: the list did not fit, the full polynomial is run
};

// Lists the non-zero terms among 1..n of v into the shared store from position used.
TermList list_terms(const double* v, int32_t n, std::size_t& used) {
    TermList list;
    if (n < 0) n = 0;
    if (used + static_cast<std::size_t>(n) > kListCapacity) return list;
    list.lag = g_lags + used;
    for (int32_t i = 1; i <= n; ++i)
        if (v[i - 1] != 0.0) g_lags[used + static_cast<std::size_t>(list.count++)] = i;
    used += static_cast<std::size_t>(list.count);
    list.listed = true;
    return list;
}

int32_t smaller(int32_t a, int32_t b) { return a < b ? a : b; }

// Two doubles side by side: each operation on a pair is the operation on each of its two
// elements (a rounded product, a rounded sum), so a loop over pairs gives every element what
// the loop over elements gives it.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
Pair load_pair(const double* v) {
    Pair p;
    std::memcpy(&p, v, sizeof p);
    return p;
}
void store_pair(double* v, Pair p) { std::memcpy(v, &p, sizeof p); }

// sum[t] += p * x[t] for t = from..to: each element on its own (one product, one sum), so the
// loop runs four pairs of elements at a time, then two, with the same result in every one.
void add_scaled(double* __restrict sum, const double* __restrict x, double p, int32_t from, int32_t to) {
    const Pair pp = {p, p};
    int32_t t = from;
    for (; t + 7 <= to; t += 8) {
        const Pair s0 = load_pair(sum + t) + pp * load_pair(x + t);
        const Pair s1 = load_pair(sum + t + 2) + pp * load_pair(x + t + 2);
        const Pair s2 = load_pair(sum + t + 4) + pp * load_pair(x + t + 4);
        const Pair s3 = load_pair(sum + t + 6) + pp * load_pair(x + t + 6);
        store_pair(sum + t, s0);
        store_pair(sum + t + 2, s1);
        store_pair(sum + t + 4, s2);
        store_pair(sum + t + 6, s3);
    }
    for (; t + 3 <= to; t += 4) {
        const Pair s0 = load_pair(sum + t) + pp * load_pair(x + t);
        const Pair s1 = load_pair(sum + t + 2) + pp * load_pair(x + t + 2);
        store_pair(sum + t, s0);
        store_pair(sum + t + 2, s1);
    }
    for (; t <= to; ++t) sum[t] += p * x[t];
}

// a[t] = s0[t] - c - sx[t] - 0.0 for t = from..to: a residual without noise terms (the sums
// of the general loop, SA being +0), each element on its own (two pairs at a time).
void white_residuals(double* __restrict a, const double* __restrict s0, const double* __restrict sx, double c,
                     int32_t from, int32_t to) {
    constexpr double SA = 0.0;
    const Pair cc = {c, c}, sa = {SA, SA};
    int32_t t = from;
    for (; t + 3 <= to; t += 4) {
        const Pair a0 = load_pair(s0 + t) - cc - load_pair(sx + t) - sa;
        const Pair a1 = load_pair(s0 + t + 2) - cc - load_pair(sx + t + 2) - sa;
        store_pair(a + t, a0);
        store_pair(a + t + 2, a1);
    }
    for (; t <= to; ++t) a[t] = s0[t] - c - sx[t] - SA;
}

// What the filter needs of an input column over the time points from..to: its first and last
// non-zero value (first_nz 0 when there is none), whether every value between them is a
// finite number and, when they fit the list, the time points of its non-zero values (which
// are all a sparse input visits).
struct ColumnFacts {
    const double* col = nullptr;  // col[t] is the value at time t
    int32_t from = 0, to = 0;
    int32_t first_nz = 0, last_nz = 0;
    bool finite = true;
    bool listed = false;  // the time points of the non-zero values are listed
    int32_t count = 0;    // the number of non-zero values, at the time points at
    const int32_t* at = nullptr;
};

// While the inputs are held, the facts found for each input column are kept from call to
// call and used again for the same column and range: finding them reads the whole column,
// which costs more than filtering a pulse, and an estimation filters the same columns once
// per parameter and iteration. The facts depend on the values over the range alone, which are
// kept beside them: outside a hold, or first within one, the facts are used again when the
// column holds the same values there (bit for bit), which costs a comparison of the range in
// place of the search through it.
int32_t g_held_depth = 0;
ColumnFacts g_kept[MAXSER];
bool g_kept_held[MAXSER];  // the facts hold for the column as it is until the hold ends
int32_t g_nonzero_at[MAXSER][MAXROW];
double g_kept_values[MAXSER][MAXROW];

const ColumnFacts& column_facts(int32_t j, const double* col, int32_t from, int32_t to) {
    ColumnFacts& f = g_kept[j - 1];
    bool& held = g_kept_held[j - 1];
    const std::size_t bytes = to >= from ? static_cast<std::size_t>(to - from + 1) * sizeof(double) : 0;
    const bool fits = to - from < MAXROW;
    if (f.col == col && f.from == from && f.to == to && fits) {
        if (g_held_depth > 0 && held) return f;
        if (bytes == 0 || std::memcmp(g_kept_values[j - 1], col + from, bytes) == 0) {
            held = g_held_depth > 0;
            return f;
        }
    }
    f.col = fits ? col : nullptr;
    f.from = from;
    f.to = to;
    held = fits && g_held_depth > 0;
    if (fits && bytes > 0) std::memcpy(g_kept_values[j - 1], col + from, bytes);
    int32_t first_nz = from;
    while (first_nz <= to && col[first_nz] == 0.0) ++first_nz;
    int32_t last_nz = to;
    while (last_nz >= first_nz && col[last_nz] == 0.0) --last_nz;
    bool finite = true;
    int32_t count = 0;
    int32_t* at = g_nonzero_at[j - 1];
    const bool listed = last_nz - first_nz < MAXROW;  // the time points fit the list
    for (int32_t t = first_nz; t <= last_nz; ++t) {
        finite &= std::fabs(col[t]) <= DBL_MAX;
        if (listed) at[count] = t;
        count += col[t] != 0.0 ? 1 : 0;
    }
    f.first_nz = first_nz > last_nz ? 0 : first_nz;
    f.last_nz = last_nz;
    f.finite = finite;
    f.count = count;
    f.at = at;
    f.listed = listed;
    return f;
}

// The last call of a held estimation that ran its time points in full (one group, residuals,
// every input formed column by column, no overflow): what it was given and the residuals it
// made. A later call given the same except the coefficients of some inputs makes the same
// residuals to the last bit up to the first time point that any of those inputs reaches (its
// window, with the old coefficients or the new): before it, the inputs that changed add
// nothing to any sum and every other term is the same. Without noise terms (no residual
// enters another's sum) the same holds after the last time point that they reach. The
// estimation's derivatives perturb one coefficient at a time from the point it kept, so such
// calls take their residuals up to there (and from there) from the kept ones; a call that
// differs in one thing only is not kept in its turn.
struct KeptRun {
    bool valid = false;
    int32_t mode = 0, ns = 0, t1 = 0, t2 = 0, l0 = 0, ldp = 0, ldx = 0;
    const double* x = nullptr;
    double c = 0.0;
    int32_t ls[MAXSER];
    int32_t window_from[MAXSER];  // of each input
    int32_t window_to[MAXSER];
    int32_t coef_at[MAXSER + 2];  // where each polynomial's coefficients start: P0, columns 1..NS
    // The lags of each polynomial's non-zero terms (from the same place as its coefficients,
    // in g_run_lags), and their count (-1: not listed).
    int32_t lag_count[MAXSER + 2];
    double a[MAXROW + 1];
    // The input part of every time point: the same for a later call whose inputs are all the
    // same (only the constant, the output or the noise polynomial differs), which then takes
    // it from here instead of forming it again.
    double input_part[MAXROW + 1];
};
constexpr std::size_t kKeptCoefficients = 65536;
KeptRun g_run;
double g_run_coefs[kKeptCoefficients];
int32_t g_run_lags[kKeptCoefficients];

// The output part of every time point (the output polynomial applied to the output column)
// of the last call of a held estimation that wrote no output value: it depends on nothing
// else, and the estimation changes the output polynomial only with a noise factor, so most
// calls take it from here.
struct KeptOutputPart {
    bool valid = false;
    int32_t ns = 0, tfirst = 0, t2 = 0, l0 = 0, ldx = 0;
    const double* x = nullptr;
    double p0[MAXROW];
    double s0[MAXROW + 1];
};
KeptOutputPart g_output_part;

// Whether every output value over from..to is a number, as found for the last output column
// looked at while the inputs are held (the output part is formed again whenever the output
// polynomial moves; the column does not).
struct KeptOutputCheck {
    const double* y = nullptr;  // y[t] is the output value at time t
    int32_t from = 0, to = 0;
    bool finite = false;
};
KeptOutputCheck g_output_check;

void forget_columns() {
    // The facts of a column are checked against its values at their next use.
    for (bool& held : g_kept_held) held = false;
    g_run.valid = false;
    g_output_part.valid = false;
    g_output_check.y = nullptr;
}

bool same_values(const double* a, const double* b, int32_t n) {
    return n <= 0 || std::memcmp(a, b, static_cast<std::size_t>(n) * sizeof(double)) == 0;
}

// What one call of the filter is given and what its steps find for the steps after them.
struct FilterCall {
    // The arguments, the caller's arrays seen with their leading dimensions (the matrices are
    // passed from their first element, as one sequence).
    int32_t MODE, NS, T1, T2, TLAST;
    FVec<double> P0;
    int32_t L0;
    FMat<double> PM;
    FVec<int32_t> LS;
    int32_t LDP;
    double C;
    FVec<double> X;
    FMat<double> XM;
    int32_t LDX;
    FVec<double> A;
    bool one_group;
    int32_t tfirst = 0;
    int32_t LY = 0;

    // Whether the kept run was given what this call is given but the constant and the
    // coefficients, and which polynomials have its coefficients (P0, columns 1..NS).
    bool comparable = false;
    // The non-zero terms of every polynomial, as far as the time points reach (the inputs'
    // lists in g_inputs), and how much of the shared store of lags they take.
    std::size_t used = 0;
    TermList out, noise;
    int32_t window_from[MAXSER];
    int32_t window_to[MAXSER];
    bool bounded_input[MAXSER];  // listed, with every listed coefficient within the bound
    const ColumnFacts* facts_of[MAXSER];

    // The last time points whose output value is not finite, and whose residual is not
    // finite or beyond the overflow bound, among those looked at (a point is looked at before
    // it is read and again after it is written; a mark that a later write makes stale only
    // sends a time point to the full sums).
    int32_t last_bad_x = 0, last_bad_a = 0;

    bool column_inputs = false;  // the input part is formed column by column before the recursion
    bool keepable = false;       // this run may be kept for the calls after it
    bool white = false;          // no noise term in reach but those MODE leaves out
    int32_t start = 0;           // the residuals before it are the kept run's
    int32_t stop = 0;            // white: the residuals after it are the kept run's as well
    // How many of the constant and the polynomials differ from the kept run's (2: more than one).
    int32_t differing = 2;
    bool inputs_same = false;    // every input polynomial is the kept run's
    const double* input_part = nullptr;
    bool output_part_kept = false;  // the output part of every time point is in g_output_part
    bool overflowed = false;

    FilterCall(int32_t mode, int32_t ns, int32_t t1, int32_t t2, int32_t tlast, FVec<double> p0, int32_t l0,
               FVec<double> p, FVec<int32_t> ls, int32_t ldp, double c, FVec<double> x, int32_t ldx,
               FVec<double> a)
        : MODE(mode), NS(ns), T1(t1), T2(t2), TLAST(tlast), P0(p0), L0(l0),
          PM(p.data(), ldp, ldp > 0 ? p.size() / ldp : 0), LS(ls), LDP(ldp), C(c), X(x),
          XM(x.data(), ldx, ldx > 0 ? x.size() / ldx : 0), LDX(ldx), A(a), one_group(RUNCTL.IEST2 == 1) {}
    FilterCall(const FilterCall&) = delete;
    FilterCall& operator=(const FilterCall&) = delete;
};

constexpr int32_t kMaxInputs = MAXSER;
// The inputs' term lists, set for every input before it is read (a static array: MSFILT runs
// one call at a time, and so many lists cost more to construct than the filter of a short
// model).
TermList g_inputs[kMaxInputs];
// Whether each polynomial's coefficients are the kept run's: P0, columns 1..NS (set for each
// when the call is comparable).
bool g_same_as_kept[MAXSER + 2];

int32_t used_terms(const FilterCall& f, int32_t j) { return smaller(j == f.NS ? f.LY : f.LS(j), f.T2); }

// The kept run's terms of polynomial j (0: P0), when this call may take them.
[[gnu::always_inline]] inline TermList kept_list(const FilterCall& f, int32_t j) {
    TermList list;
    if (!f.comparable || !g_same_as_kept[j] || g_run.lag_count[j] < 0) return list;
    list.lag = g_run_lags + g_run.coef_at[j];
    list.count = g_run.lag_count[j];
    list.listed = true;
    return list;
}

// Whether the output value, or the residual, at time t is one that the listed sums cannot take.
[[gnu::always_inline]] inline bool bad_output(const FilterCall& f, int32_t t) { return !std::isfinite(f.XM(t, f.NS)); }
[[gnu::always_inline]] inline bool bad_residual(const FilterCall& f, int32_t t) {
    return !(std::fabs(f.A(t)) <= 1e100);
}

// Output part at time t: P0 (L0 terms, the non-zero ones in out) applied to the output column
// NS of XM, given the last output value marked as not finite; lags reaching before time 1 meet
// zeros. Run once per time point: always inlined, on the caller's copies of the values.
[[gnu::always_inline]] inline double output_sum(FVec<double> P0, int32_t L0, const TermList& out, FMat<double> XM,
                                                int32_t NS, int32_t last_bad_x, int32_t t) {
    double S0 = 0.0;
    const int32_t n0 = L0 < t ? L0 : t;
    if (out.listed && last_bad_x < t - n0 + 1) {
        for (int32_t k = 0; k < out.count && out.lag[k] <= n0; ++k) {
            const int32_t i = out.lag[k];
            S0 += P0(i) * XM(t - i + 1, NS);
        }
    } else {
        for (int32_t i = 1; i <= n0; ++i) S0 += P0(i) * XM(t - i + 1, NS);
    }
    return S0;
}

// Clears the residuals up to T1 and, when the output column is written, the output values
// and residuals beyond TLAST.
void clear_ranges(FilterCall& f) {
    // Time points start at 1: nothing exists before it, so the clearing ranges start there.
    if (f.one_group && f.MODE == 1 && f.T1 > 0)
        for (int32_t t = 1; t <= f.T1; ++t) f.A(t) = 0.0;
    if (f.TLAST < f.T2) {
        // The output column is written: kept facts of any column are let go, so that no
        // later call can take a column this one changed for one it knows.
        forget_columns();
        const int32_t from = f.TLAST + 1 > 1 ? f.TLAST + 1 : 1;
        for (int32_t t = from; t <= f.T2; ++t) f.XM(t, f.NS) = 0.0;
        if (f.one_group && f.MODE == 1)
            for (int32_t t = from; t <= f.T2; ++t) f.A(t) = 0.0;
    }
}

// Whether the kept run was given what this call is given but the constant and the
// coefficients: then each polynomial whose coefficients (as far as the time points reach) are
// the kept run's is found the same once, and has the kept run's terms.
void compare_with_kept_run(FilterCall& f) {
    f.comparable = g_held_depth > 0 && g_run.valid && f.one_group && f.MODE == 1 && f.T1 > 0 && f.TLAST >= f.T2 &&
                   g_run.mode == f.MODE && g_run.ns == f.NS && g_run.t1 == f.T1 && g_run.t2 == f.T2 &&
                   g_run.l0 == f.L0 && g_run.ldp == f.LDP && g_run.ldx == f.LDX && g_run.x == f.X.data() &&
                   f.L0 <= f.P0.size() &&
                   std::memcmp(g_run.ls, &f.LS(1), static_cast<std::size_t>(f.NS) * sizeof(int32_t)) == 0;
    if (f.comparable) {
        g_same_as_kept[0] = same_values(f.P0.data(), g_run_coefs + g_run.coef_at[0], smaller(f.L0, f.T2));
        for (int32_t j = 1; j <= f.NS; ++j)
            g_same_as_kept[j] = same_values(&f.PM(1, j), g_run_coefs + g_run.coef_at[j], used_terms(f, j));
    }
}

// The non-zero terms of every polynomial, as far as the time points reach, and each input's
// window.
void list_terms_and_windows(FilterCall& f) {
    const int32_t T2 = f.T2, LDP = f.LDP, tfirst = f.tfirst;
    f.out = kept_list(f, 0);
    if (!f.out.listed) f.out = list_terms(f.P0.data(), smaller(smaller(f.L0, T2), f.P0.size()), f.used);
    f.noise = kept_list(f, f.NS);
    if (!f.noise.listed) f.noise = list_terms(&f.PM(1, f.NS), smaller(smaller(f.LY, T2), LDP), f.used);
    // The inputs: a column holding a value that is not finite within reach runs in full.
    // Many inputs are zero over most of the sample (a pulse is one non-zero value, a level
    // shift is zero before its start): an input whose listed coefficients are all within the
    // bound only reaches the sum at the time points whose lags meet a non-zero value, its
    // window; elsewhere each of its terms is a zero that leaves the sum as it is.
    for (int32_t j = 1; j <= f.NS - 1 && j <= kMaxInputs; ++j) {
        const int32_t n = smaller(smaller(f.LS(j), T2), LDP);
        // The values within reach: zeros up to the first other value and after the last one,
        // which are all that needs the test for finite values.
        const ColumnFacts& facts = column_facts(j, &f.XM(1, j) - 1, tfirst - n + 1 > 1 ? tfirst - n + 1 : 1, T2);
        f.facts_of[j - 1] = &facts;
        g_inputs[j - 1] = TermList{};
        const int32_t first_nz = facts.first_nz;
        const int32_t last_nz = facts.last_nz;
        const bool finite = facts.finite;
        f.window_from[j - 1] = 1;
        f.window_to[j - 1] = T2;
        f.bounded_input[j - 1] = false;
        if (!finite) continue;
        TermList& list = g_inputs[j - 1];
        // The kept run's terms, whose coefficients it found within the bound.
        list = kept_list(f, j);
        bool bounded = true;
        if (!list.listed) {
            list = list_terms(&f.PM(1, j), n, f.used);
            for (int32_t k = 0; k < list.count && bounded; ++k) bounded = std::fabs(f.PM(list.lag[k], j)) <= 1e100;
        }
        if (!bounded) continue;
        f.bounded_input[j - 1] = true;
        if (list.count == 0 || first_nz == 0) {
            f.window_from[j - 1] = T2 + 1;
            f.window_to[j - 1] = T2;
        } else {
            f.window_from[j - 1] = first_nz + list.lag[0] - 1;
            f.window_to[j - 1] = last_nz + list.lag[list.count - 1] - 1;
        }
    }
}

// Marks the values before the first time point that its sums reach.
void mark_values_before_start(FilterCall& f) {
    for (int32_t t = f.tfirst - f.L0 + 1 > 1 ? f.tfirst - f.L0 + 1 : 1; t < f.tfirst; ++t)
        if (bad_output(f, t)) f.last_bad_x = t;
    for (int32_t t = f.tfirst - f.LY + 1 > 1 ? f.tfirst - f.LY + 1 : 1; t < f.tfirst; ++t)
        if (bad_residual(f, t)) f.last_bad_a = t;
}

// What a kept run gives: the residuals up to, not including, time point start (and, without
// noise terms, after time point stop).
void find_what_the_kept_run_gives(FilterCall& f) {
    const int32_t NS = f.NS, T2 = f.T2, tfirst = f.tfirst;
    // The input part does not depend on the recursion: when every input is listed with its
    // coefficients within the bound, it is formed input by input over each input's window,
    // each term over the time points it reaches, before the time points are run. Every time
    // point's sum takes its terms in the order of the row-by-row loop, so the sums are the
    // same to the last bit.
    f.column_inputs = T2 <= MAXROW;
    for (int32_t j = 1; j <= NS - 1 && f.column_inputs; ++j)
        f.column_inputs = j <= kMaxInputs && f.bounded_input[j - 1];

    f.keepable = g_held_depth > 0 && f.column_inputs && f.one_group && f.MODE == 1 && f.T1 > 0 && f.TLAST >= T2 &&
                 NS <= MAXSER && f.L0 <= f.P0.size() && f.LY <= f.LDP;
    for (int32_t j = 1; j <= NS - 1 && f.keepable; ++j) f.keepable = f.LS(j) <= f.LDP;
    // Without a noise term in reach (but those MODE leaves out) no residual enters the sum of
    // another: each is its time point's output part less the constant and its input part.
    f.white = f.LY <= f.MODE;
    f.start = tfirst;
    f.stop = T2;
    f.differing = 2;
    f.inputs_same = false;
    if (f.keepable && f.comparable) {
        f.differing = 0;
        f.inputs_same = true;
        bool from_first = false;  // the constant, the output or the noise polynomial differs
        int32_t reach = T2 + 1;   // the first time point an input that differs reaches
        int32_t reach_end = 0;    // and the last
        if (std::memcmp(&f.C, &g_run.c, sizeof f.C) != 0) {
            ++f.differing;
            from_first = true;
        }
        if (!g_same_as_kept[0]) {
            ++f.differing;
            from_first = true;
        }
        for (int32_t j = 1; j <= NS; ++j) {
            if (g_same_as_kept[j]) continue;
            ++f.differing;
            if (j == NS) {
                from_first = true;
            } else {
                f.inputs_same = false;
                reach = smaller(reach, smaller(f.window_from[j - 1], g_run.window_from[j - 1]));
                for (const auto& [from, to] : {std::pair{f.window_from[j - 1], f.window_to[j - 1]},
                                               std::pair{g_run.window_from[j - 1], g_run.window_to[j - 1]}})
                    if (from <= to && to > reach_end) reach_end = to;
            }
        }
        f.start = from_first || reach < tfirst ? tfirst : reach;
        if (f.white && !from_first && reach_end < T2) f.stop = reach_end < f.start ? f.start - 1 : reach_end;
    }
}

// The input part of every time point from start to stop: the kept run's when no input
// differs from it (its windows and terms are the same, and so is every sum).
void form_input_part(FilterCall& f) {
    f.input_part = f.inputs_same ? g_run.input_part : g_input_part;
    if (!f.column_inputs || f.inputs_same) return;
    const int32_t start = f.start, stop = f.stop;
    for (int32_t t = start; t <= stop; ++t) g_input_part[t] = 0.0;
    for (int32_t j = 1; j <= f.NS - 1; ++j) {
        const TermList& l = g_inputs[j - 1];
        const double* pj = &f.PM(1, j) - 1;
        const double* xj = &f.XM(1, j) - 1;
        const int32_t from = f.window_from[j - 1] > start ? f.window_from[j - 1] : start;
        const int32_t to = f.window_to[j - 1] < stop ? f.window_to[j - 1] : stop;
        if (from > to) continue;  // the input reaches none of the time points formed
        const ColumnFacts& facts = *f.facts_of[j - 1];
        // A sparse input (at most one value in four of the time points formed is not
        // 0: a pulse, a seasonal pulse) visits its non-zero values only.
        if (facts.listed && static_cast<int64_t>(facts.count) * 4 <= static_cast<int64_t>(to) - from + 1) {
            // Only the terms that meet a non-zero value, in the same order at each
            // time point (lag by lag): the others are zeros that leave the sum as it is.
            // The non-zero values whose term of lag i falls within from..to are those
            // from at[lo] to at[hi - 1]; as the lags rise, both ends move down (lo from
            // where the first lag puts it).
            const int32_t* at = facts.at;
            if (facts.count == 1) {
                // A pulse: one term a time point, at the time points its lags put it on.
                const int32_t t0 = at[0] - 1;
                const double v = xj[at[0]];
                for (int32_t k = 0; k < l.count; ++k) {
                    const int32_t t = t0 + l.lag[k];
                    if (t > to) break;
                    if (t >= from) g_input_part[t] += pj[l.lag[k]] * v;
                }
                continue;
            }
            int32_t lo = 0, hi = facts.count;
            if (l.count > 0)
                while (lo < hi && at[lo] + l.lag[0] - 1 < from) ++lo;
            for (int32_t k = 0; k < l.count; ++k) {
                const int32_t i = l.lag[k];
                const double p = pj[i];
                while (hi > 0 && at[hi - 1] + i - 1 > to) --hi;
                while (lo > 0 && at[lo - 1] + i - 1 >= from) --lo;
                for (int32_t c = lo; c < hi; ++c) g_input_part[at[c] + i - 1] += p * xj[at[c]];
            }
            continue;
        }
        for (int32_t k = 0; k < l.count; ++k) {
            const int32_t i = l.lag[k];
            const double p = pj[i];
            add_scaled(g_input_part, xj - i + 1, p, from > i ? from : i, to);
        }
    }
}

// The output part of every time point, formed before the recursion (it reads the output
// column only, which this call does not write) or taken from the last call that formed it.
void form_output_part(FilterCall& f) {
    const int32_t NS = f.NS, T2 = f.T2, L0 = f.L0, tfirst = f.tfirst;
    const int32_t n_out = smaller(L0, T2);
    f.output_part_kept = g_held_depth > 0 && f.TLAST >= T2 && T2 <= MAXROW && L0 <= f.P0.size();
    if (!f.output_part_kept) return;
    KeptOutputPart& k = g_output_part;
    if (k.valid && k.ns == NS && k.tfirst == tfirst && k.t2 == T2 && k.l0 == L0 && k.ldx == f.LDX &&
        k.x == f.X.data() && same_values(f.P0.data(), k.p0, n_out))
        return;
    const double* y = &f.XM(1, NS) - 1;  // y[t] is the output value at time t
    KeptOutputCheck& check = g_output_check;
    const int32_t reach_from = tfirst - L0 + 1 > 1 ? tfirst - L0 + 1 : 1;
    if (!(check.y == y && check.from == reach_from && check.to == T2)) {
        check.y = y;
        check.from = reach_from;
        check.to = T2;
        check.finite = true;
        for (int32_t t = reach_from; t <= T2 && check.finite; ++t) check.finite = !bad_output(f, t);
    }
    if (f.out.listed && check.finite) {
        // Every output value in reach is a number: the sums of output_sum's listed
        // loop, term after term over all the time points where every lag is in reach
        // (each sum takes the same terms in the same order, from +0).
        const int32_t full_from = tfirst > L0 ? tfirst : L0;
        for (int32_t t = tfirst; t < full_from && t <= T2; ++t)
            k.s0[t] = output_sum(f.P0, L0, f.out, f.XM, NS, f.last_bad_x, t);
        if (full_from <= T2) {
            for (int32_t t = full_from; t <= T2; ++t) k.s0[t] = 0.0;
            for (int32_t m = 0; m < f.out.count; ++m) {
                const int32_t i = f.out.lag[m];
                add_scaled(k.s0, y - i + 1, f.P0(i), full_from, T2);
            }
        }
    } else {
        for (int32_t t = tfirst; t <= T2; ++t) {
            if (bad_output(f, t)) f.last_bad_x = t;
            k.s0[t] = output_sum(f.P0, L0, f.out, f.XM, NS, f.last_bad_x, t);
        }
    }
    k.valid = true;
    k.ns = NS;
    k.tfirst = tfirst;
    k.t2 = T2;
    k.l0 = L0;
    k.ldx = f.LDX;
    k.x = f.X.data();
    if (n_out > 0) std::memcpy(k.p0, f.P0.data(), static_cast<std::size_t>(n_out) * sizeof(double));
}

// The residuals taken from the kept run before time point start (start passes tfirst only
// then, and the output part is kept, so that no output sum reads the output marks): only the
// residuals as written are looked at, as a mark of a value they replace would only be stale.
void take_kept_residuals_before_start(FilterCall& f) {
    const int32_t kept_to = f.start - 1 < f.T2 ? f.start - 1 : f.T2;
    if (kept_to < f.tfirst) return;
    std::memcpy(&f.A(f.tfirst), &g_run.a[f.tfirst], static_cast<std::size_t>(kept_to - f.tfirst + 1) * sizeof(double));
    for (int32_t t = f.tfirst; t <= kept_to && !f.white; ++t)
        if (bad_residual(f, t)) f.last_bad_a = t;
}

// The residuals from time point start while the output and input parts are formed and every
// residual in reach is a number within the bound; returns the first time point left to the
// row-by-row loop.
int32_t run_formed_time_points(FilterCall& f) {
    const int32_t MODE = f.MODE, NS = f.NS, T2 = f.T2, LY = f.LY;
    const double C = f.C;
    const FVec<double> A = f.A;
    const FMat<double> PM = f.PM;
    int32_t t_from = f.start;
    if (f.output_part_kept && f.column_inputs && f.white) {
        // The same without a noise term: the loop's sums with nothing to add to SA and
        // nothing to check (no residual is read), for each time point on its own.
        if (f.start <= f.stop) white_residuals(&A(f.stop) - f.stop, g_output_part.s0, f.input_part, C, f.start, f.stop);
        t_from = f.stop + 1;
    } else if (f.output_part_kept && f.column_inputs && f.noise.listed) {
        // The usual case of an estimation, on its own: the output part and the input part of
        // every time point are formed, and the residuals in reach of the noise polynomial are
        // numbers within the bound (checked as in the row-by-row loop). The output column is
        // not read here, so its marks are not needed (they serve the output sums only); the
        // terms and the order of every sum are those of the row-by-row loop. From the first
        // time point with a residual in reach that is not such a number, that loop takes over.
        const TermList noise = f.noise;
        const double* s0 = g_output_part.s0;
        const double* sx = f.input_part;
        int32_t last_bad_a = f.last_bad_a;
        const auto bad = [&A](int32_t t) { return !(std::fabs(A(t)) <= 1e100); };
        int32_t k_first = 0;  // the noise terms past the lags that MODE leaves out
        while (k_first < noise.count && noise.lag[k_first] <= MODE) ++k_first;
        for (; t_from <= T2; ++t_from) {
            const int32_t t = t_from;
            if (bad(t)) last_bad_a = t;
            const int32_t na = LY < t ? LY : t;
            if (last_bad_a >= t - na + 1) break;
            double SA = 0.0;
            for (int32_t k = k_first; k < noise.count && noise.lag[k] <= na; ++k) {
                const int32_t i = noise.lag[k];
                SA += PM(i, NS) * A(t - i + 1);
            }
            A(t) = s0[t] - C - sx[t] - SA;
            if (bad(t)) last_bad_a = t;
        }
        f.last_bad_a = last_bad_a;
    }
    return t_from;
}

// The time points from t_from to stop one after another: each sum in full, each input as far
// as its window holds the time point. Returns false when a coefficient is beyond the bound
// (IER 67, the call stops at once).
bool run_time_points(FilterCall& f, int32_t t_from) {
    const int32_t MODE = f.MODE, NS = f.NS, T2 = f.T2, TLAST = f.TLAST, LY = f.LY, L0 = f.L0, stop = f.stop;
    const double C = f.C;
    const FVec<double> A = f.A, P0 = f.P0;
    const FVec<int32_t> LS = f.LS;
    const FMat<double> PM = f.PM, XM = f.XM;
    const bool column_inputs = f.column_inputs, output_part_kept = f.output_part_kept;
    const double* const input_part = f.input_part;
    const TermList out = f.out, noise = f.noise;
    const auto bad_x = [&XM, NS](int32_t t) { return !std::isfinite(XM(t, NS)); };
    const auto bad_a = [&A](int32_t t) { return !(std::fabs(A(t)) <= 1e100); };
    int32_t last_bad_x = f.last_bad_x, last_bad_a = f.last_bad_a;
    int32_t active[kMaxInputs];
    int32_t active_count = 0;
    int32_t next_change = column_inputs ? T2 + 1 : f.tfirst;
    for (int32_t t = t_from; t <= stop; ++t) {
        if (bad_x(t)) last_bad_x = t;
        if (bad_a(t)) last_bad_a = t;

        const double S0 = output_part_kept ? g_output_part.s0[t] : output_sum(P0, L0, out, XM, NS, last_bad_x, t);

        // Input part; a coefficient is checked only when its term is used.
        if (t == next_change) {
            // An input's window opened or closed: list the inputs whose window holds t, in
            // their order, and find the next time point where the list changes.
            active_count = 0;
            next_change = T2 + 1;
            for (int32_t j = 1; j <= NS - 1 && j <= kMaxInputs; ++j) {
                const int32_t from = f.window_from[j - 1], to = f.window_to[j - 1];
                if (from <= t && t <= to) active[active_count++] = j;
                const int32_t change = from > t ? from : to >= t ? to + 1 : T2 + 1;
                if (change < next_change) next_change = change;
            }
        }
        double SX = column_inputs ? input_part[t] : 0.0;
        for (int32_t a = 0; a < active_count; ++a) {
            const int32_t j = active[a];
            const int32_t nj = LS(j) < t ? LS(j) : t;
            if (f.bounded_input[j - 1]) {
                // The coefficients were checked once, before the time points.
                const TermList& l = g_inputs[j - 1];
                const double* pj = &PM(1, j) - 1;
                const double* xj = &XM(1, j) - 1;
                for (int32_t k = 0; k < l.count && l.lag[k] <= nj; ++k) {
                    const int32_t i = l.lag[k];
                    SX += pj[i] * xj[t - i + 1];
                }
                continue;
            }
            const TermList* list = j <= kMaxInputs && g_inputs[j - 1].listed ? &g_inputs[j - 1] : nullptr;
            const int32_t count = list ? list->count : nj;
            for (int32_t k = 0; k < count; ++k) {
                const int32_t i = list ? list->lag[k] : k + 1;
                if (i > nj) break;
                const double p = PM(i, j);
                if (std::fabs(p) > 1e100) {
                    IER = ERR_COEFFICIENT;
                    f.last_bad_x = last_bad_x;
                    f.last_bad_a = last_bad_a;
                    return false;
                }
                SX += p * XM(t - i + 1, j);
            }
        }

        // Noise part, in increasing lag order, up to the lag that reaches time 1.
        double SA = 0.0;
        bool overflow = false;
        const int32_t na = LY < t ? LY : t;
        if (noise.listed && last_bad_a < t - na + 1) {
            // Every residual in reach is a number within the bound: no overflow.
            for (int32_t k = 0; k < noise.count && noise.lag[k] <= na; ++k) {
                const int32_t i = noise.lag[k];
                if (i <= MODE) continue;
                SA += PM(i, NS) * A(t - i + 1);
            }
        } else {
            for (int32_t i = MODE + 1; i <= na; ++i) {
                const double a = A(t - i + 1);
                if (std::fabs(a) > 1e100) {
                    overflow = true;
                    break;
                }
                SA += PM(i, NS) * a;
            }
        }
        if (overflow) {
            // The point keeps its previous value; the later points are still computed.
            IER = ERR_RESIDUAL;
            f.overflowed = true;
            continue;
        }

        if (t <= TLAST) {
            A(t) = S0 - C - SX - SA;
            if (bad_a(t)) last_bad_a = t;
        } else {
            XM(t, NS) = C - S0 + SX + SA;
            if (bad_x(t)) last_bad_x = t;
        }
    }
    f.last_bad_x = last_bad_x;
    f.last_bad_a = last_bad_a;
    return true;
}

// White noise: the residuals after the last time point that a changed input reaches are the
// kept run's.
void take_kept_residuals_after_stop(FilterCall& f) {
    if (f.stop < f.T2)
        std::memcpy(&f.A(f.stop + 1), &g_run.a[f.stop + 1], static_cast<std::size_t>(f.T2 - f.stop) * sizeof(double));
}

// Keeps this run unless it differs from the kept one in one thing only (a derivative's
// perturbation) or in nothing.
void keep_run(FilterCall& f) {
    if (!f.keepable || f.overflowed || f.differing < 2) return;
    const int32_t NS = f.NS, T2 = f.T2, tfirst = f.tfirst;
    g_run.valid = false;
    std::size_t at = 0;
    const auto keep = [&at](const double* v, int32_t n) {
        const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (at + count > kKeptCoefficients) return false;
        if (count > 0) std::memcpy(g_run_coefs + at, v, count * sizeof(double));
        at += count;
        return true;
    };
    // Each polynomial's terms from where its coefficients go (they are no more than its
    // coefficients; a list taken from the kept run is in its place already, as the
    // coefficients of a comparable call go where the kept run's went).
    const auto keep_list = [](int32_t j, const TermList& list) {
        int32_t* to = g_run_lags + g_run.coef_at[j];
        g_run.lag_count[j] = list.listed ? list.count : -1;
        if (list.listed && list.count > 0 && list.lag != to)
            std::memcpy(to, list.lag, static_cast<std::size_t>(list.count) * sizeof(int32_t));
    };
    g_run.coef_at[0] = 0;
    if (!keep(f.P0.data(), smaller(f.L0, T2))) return;
    keep_list(0, f.out);
    for (int32_t j = 1; j <= NS; ++j) {
        g_run.coef_at[j] = static_cast<int32_t>(at);
        if (!keep(&f.PM(1, j), used_terms(f, j))) return;
        keep_list(j, j == NS ? f.noise : g_inputs[j - 1]);
        if (j < NS) {
            g_run.window_from[j - 1] = f.window_from[j - 1];
            g_run.window_to[j - 1] = f.window_to[j - 1];
        }
    }
    std::memcpy(g_run.ls, &f.LS(1), static_cast<std::size_t>(NS) * sizeof(int32_t));
    if (T2 >= tfirst)
        std::memcpy(&g_run.a[tfirst], &f.A(tfirst), static_cast<std::size_t>(T2 - tfirst + 1) * sizeof(double));
    // The input part formed here; before start and after stop it is the run kept before (the
    // inputs that differ from it reach no time point there), or this one took all of it.
    if (!f.inputs_same && f.stop >= f.start)
        std::memcpy(&g_run.input_part[f.start], &g_input_part[f.start],
                    static_cast<std::size_t>(f.stop - f.start + 1) * sizeof(double));
    g_run.mode = f.MODE;
    g_run.ns = NS;
    g_run.t1 = f.T1;
    g_run.t2 = T2;
    g_run.l0 = f.L0;
    g_run.ldp = f.LDP;
    g_run.ldx = f.LDX;
    g_run.x = f.X.data();
    g_run.c = f.C;
    g_run.valid = true;
}

}  // namespace

HeldFilterInputs::HeldFilterInputs() {
    if (g_held_depth++ == 0) forget_columns();
}

HeldFilterInputs::~HeldFilterInputs() {
    if (--g_held_depth == 0) forget_columns();
}

void MSFILT(int32_t MODE, int32_t NS, int32_t T1, int32_t T2, int32_t TLAST, FVec<double> P0,
            int32_t L0, FVec<double> P, FVec<int32_t> LS, int32_t LDP, double C,
            FVec<double> X, int32_t LDX, FVec<double> A) {
    Trace trace("MSFILT");
    FilterCall f(MODE, NS, T1, T2, TLAST, P0, L0, P, LS, LDP, C, X, LDX, A);
    clear_ranges(f);
    f.tfirst = T1 > 1 ? T1 : 1;
    f.LY = LS(NS);
    if (f.tfirst > T2) return;
    compare_with_kept_run(f);
    list_terms_and_windows(f);
    mark_values_before_start(f);
    find_what_the_kept_run_gives(f);
    form_input_part(f);
    form_output_part(f);
    take_kept_residuals_before_start(f);
    if (!run_time_points(f, run_formed_time_points(f))) return;
    take_kept_residuals_after_stop(f);
    keep_run(f);
}

}  // namespace qbx
