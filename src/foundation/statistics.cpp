#include "foundation/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/error_codes.h"
#include "foundation/power_transform.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"

namespace qbx {

void XMEAN(FVec<const double> X, int32_t N, double& XM) {
    double S = 0.0;
    for (int32_t i = 1; i <= N; ++i) S = S + X(i);
    XM = S / static_cast<double>(N);
}

namespace {

// The sum of squares of x[0..n) about their mean: the squared deviations from the mean, less
// the square of their own sum over n, which takes out what the rounding of the mean left.
// Unlike the sum of squares less the squared sum over n, it keeps its digits for values far
// from 0 (1e8 + 1, 2, 3 give 2, where the difference of the two sums gives 0).
double centred_squares(const double* x, int32_t n, double mean) {
    double q = 0.0;
    double c = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double d = x[i] - mean;
        c = c + d;
        q = q + d * d;
    }
    return q - c * c / n;
}

// The sums of x[0..n) with the overflow guard on every value, as SUMSQ defines them.
void sums_guarded(const double* x, int32_t n, int32_t MODE, int32_t DIV, double& XM, double& SS,
                  double& VAR) {
    double S = 0.0;
    double Q = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        if (std::fabs(x[i]) > 1e100) {
            // Squares of such values would overflow: report what was summed before it.
            IER = ERR_SCALE_DATA;
            XM = S;
            SS = Q;
            return;
        }
        S = S + x[i];
        Q = Q + x[i] * x[i];
    }
    if (MODE == 1) Q = centred_squares(x, n, S / n);
    SS = Q;
    XM = S / n;
    VAR = Q / DIV;
}

}  // namespace

namespace testing_hooks {

void sumsq_guarded(FVec<const double> X, int32_t MODE, int32_t N, int32_t DIV, double& XM,
                   double& SS, double& VAR) {
    if (DIV == 0 || N == 0) {
        XM = 0.0;
        SS = 0.0;
        return;
    }
    if (N > 0) (void)X(N);
    sums_guarded(X.data(), N, MODE, DIV, XM, SS, VAR);
}

}  // namespace testing_hooks

void SUMSQ(FVec<const double> X, int32_t MODE, int32_t N, int32_t DIV, double& XM, double& SS,
           double& VAR) {
    if (DIV == 0 || N == 0) {
        XM = 0.0;
        SS = 0.0;
        return;
    }
    if (N > 0) (void)X(N);  // the view's bound, where bounds are checked
    // The sums without the guard first, in the same order. The sum of squares only grows, so
    // a value above 1e100 in magnitude leaves it at least 1e100 * 1e100 (rounded): below that
    // (and a number) no value was above 1e100 and the sums are those of the guarded loop.
    // Otherwise the guarded loop runs again from the start.
    const double* x = X.data();
    double S = 0.0;
    double Q = 0.0;
    int32_t i = 0;
    for (; i + 4 <= N; i += 4) {  // four values a round, each added in its turn
        S = S + x[i];
        Q = Q + x[i] * x[i];
        S = S + x[i + 1];
        Q = Q + x[i + 1] * x[i + 1];
        S = S + x[i + 2];
        Q = Q + x[i + 2] * x[i + 2];
        S = S + x[i + 3];
        Q = Q + x[i + 3] * x[i + 3];
    }
    for (; i < N; ++i) {
        S = S + x[i];
        Q = Q + x[i] * x[i];
    }
    constexpr double kGuardSquare = 1e100 * 1e100;
    if (!(Q < kGuardSquare)) {
        sums_guarded(x, N, MODE, DIV, XM, SS, VAR);
        return;
    }
    if (MODE == 1) Q = centred_squares(x, N, S / N);
    SS = Q;
    XM = S / N;
    VAR = Q / DIV;
}

void SORTIX(FVec<double> X, FVec<int32_t> IX, int32_t N) {
    for (int32_t i = 1; i <= N; ++i) IX(i) = i;
    for (int32_t i = 1; i <= N - 1; ++i) {
        for (int32_t j = i + 1; j <= N; ++j) {
            if (X(i) >= X(j)) {
                const double t = X(i);
                X(i) = X(j);
                X(j) = t;
                const int32_t k = IX(i);
                IX(i) = IX(j);
                IX(j) = k;
            }
        }
    }
}

void GJINV(int32_t LDA, FVec<double> A, int32_t N, FVec<double> B, int32_t NRHS, double& DET,
           int32_t& ISING) {
    constexpr double BIG = 1e160, SKIP = 1e100, FLOOR = 1e-62, TINY = 1e-225;
    // Element (i, j) of a matrix with leading dimension LDA, bounds-checked on the caller's
    // storage.
    auto a = [&](int32_t i, int32_t j) -> double& { return A(i + static_cast<long>(j - 1) * LDA); };
    auto b = [&](int32_t i, int32_t m) -> double& { return B(i + static_cast<long>(m - 1) * LDA); };

    DET = 1.0;
    ISING = 0;
    if (N <= 0) return;
    ISING = 1;  // until every pivot has been taken
    bool floored = false;
    for (int32_t i = 1; i <= N; ++i) {
        if (std::fabs(DET) > BIG || std::fabs(a(i, i)) > BIG) return;
        DET = DET * a(i, i);
        if (std::fabs(DET) > BIG) return;
        // A pivot that is not above the floor (zero, negative, not a number) is divided out
        // as 1e-62: the result is then no inverse, which the flag reports.
        double G = a(i, i);
        if (!(G > FLOOR)) {
            G = FLOOR;
            floored = true;
        }
        const double R = 1.0 / G;
        a(i, i) = 1.0;
        for (int32_t j = 1; j <= N; ++j) a(i, j) = a(i, j) * R;
        for (int32_t m = 1; m <= NRHS; ++m) b(i, m) = b(i, m) * R;
        for (int32_t k = 1; k <= N; ++k) {
            if (k == i) continue;
            const double O = a(k, i);
            a(k, i) = 0.0;
            if (std::fabs(O) > BIG) return;
            for (int32_t j = 1; j <= N; ++j) {
                if (std::fabs(a(i, j)) > BIG) return;
                if (std::fabs(a(i, j)) <= SKIP) a(k, j) = a(k, j) - a(i, j) * O;
            }
            for (int32_t m = 1; m <= NRHS; ++m) b(k, m) = b(k, m) - b(i, m) * O;
        }
        if (i == N) break;
        if (!(std::fabs(DET) >= TINY)) return;
    }
    ISING = floored ? 1 : 0;
}

void GJINV(int32_t LDA, FVec<double> A, int32_t N, FVec<double> B, int32_t NRHS, double& DET) {
    int32_t ising = 0;
    GJINV(LDA, A, N, B, NRHS, DET, ising);
}

namespace {

// Two doubles that one instruction adds or multiplies, each as on its own.
typedef double DoublePair __attribute__((vector_size(16)));

// y(k) := y(k) - p * m(k) for k < n, two elements at a time.
void subtract_multiples(double* y, const double* m, double p, int32_t n) {
    const DoublePair pp = {p, p};
    int32_t k = 0;
    for (; k + 2 <= n; k += 2) {
        DoublePair yy, mm;
        std::memcpy(&yy, y + k, sizeof yy);
        std::memcpy(&mm, m + k, sizeof mm);
        yy = yy - pp * mm;
        std::memcpy(y + k, &yy, sizeof yy);
    }
    if (k < n) y[k] = y[k] - p * m[k];
}

}  // namespace

void gauss_jordan_by_pivots(int32_t LDA, FVec<double> A, int32_t N, FVec<double> B,
                            int32_t NRHS, double TOL, int32_t& ISING) {
    int32_t failed = 0;
    gauss_jordan_by_pivots(LDA, A, N, B, NRHS, TOL, ISING, failed);
}

void gauss_jordan_by_pivots(int32_t LDA, FVec<double> A, int32_t N, FVec<double> B,
                            int32_t NRHS, double TOL, int32_t& ISING, int32_t& FAILED) {
    FAILED = 0;
    auto a = [&](int32_t i, int32_t j) -> double& { return A(i + static_cast<long>(j - 1) * LDA); };
    auto b = [&](int32_t i, int32_t m) -> double& { return B(i + static_cast<long>(m - 1) * LDA); };

    ISING = 0;
    if (N <= 0) return;
    ISING = 1;  // until every pivot has been taken and the result is finite
    double dmax = 0.0;
    for (int32_t i = 1; i <= N; ++i) {
        const double d = std::fabs(a(i, i));
        if (!(d <= dmax)) dmax = d;  // a value that is not a number is kept, and fails below
    }
    if (!(dmax > 0.0) || !std::isfinite(dmax)) return;
    const double floor = TOL * dmax;
    static std::vector<double> multiplier;  // of each row, for the pivot at hand (1-based)
    if (multiplier.size() < static_cast<std::size_t>(N) + 1) multiplier.resize(static_cast<std::size_t>(N) + 1);
    for (int32_t i = 1; i <= N; ++i) {
        const double piv = a(i, i);
        if (!(piv > floor) || !std::isfinite(piv)) {
            FAILED = i;
            return;
        }
        const double R = 1.0 / piv;
        a(i, i) = 1.0;
        for (int32_t j = 1; j <= N; ++j) a(i, j) = a(i, j) * R;
        for (int32_t m = 1; m <= NRHS; ++m) b(i, m) = b(i, m) * R;
        // Every other row k less its multiplier (its element of column i, which becomes 0
        // first) times the pivot row. Each element takes its one subtraction whatever the
        // order; column by column, the elements lie next to each other.
        for (int32_t k = 1; k <= N; ++k) {
            if (k == i) continue;
            multiplier[k] = a(k, i);
            a(k, i) = 0.0;
        }
        multiplier[i] = 0.0;  // row i's own result is discarded: it keeps its value
        const auto eliminate = [&](double* column, double pivot_row) {
            const double own = column[i];
            subtract_multiples(column + 1, multiplier.data() + 1, pivot_row, N);
            column[i] = own;
        };
        for (int32_t j = 1; j <= N; ++j) eliminate(&a(1, j) - 1, a(i, j));
        for (int32_t m = 1; m <= NRHS; ++m) eliminate(&b(1, m) - 1, b(i, m));
    }
    for (int32_t j = 1; j <= N; ++j)
        for (int32_t i = 1; i <= N; ++i)
            if (!std::isfinite(a(i, j))) return;
    for (int32_t m = 1; m <= NRHS; ++m)
        for (int32_t i = 1; i <= N; ++i)
            if (!std::isfinite(b(i, m))) return;
    ISING = 0;
}

void MATINV3(FVec<double> A, int32_t N, int32_t& ISING, double UNIT) {
    ISING = 1;
    if (N < 1 || N > 3) return;
    auto a = [&](int32_t i, int32_t j) -> double& { return A(i + static_cast<long>(j - 1) * N); };
    double D = 0.0;
    if (N == 1) {
        D = a(1, 1);
    } else if (N == 2) {
        D = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    } else {
        D = a(1, 1) * (a(2, 2) * a(3, 3) - a(2, 3) * a(3, 2)) -
            a(2, 1) * (a(1, 2) * a(3, 3) - a(1, 3) * a(3, 2)) +
            a(3, 1) * (a(1, 2) * a(2, 3) - a(1, 3) * a(2, 2));
    }
    if (!(std::fabs(D) > 1e-7 * std::pow(UNIT, N))) return;
    ISING = 0;
    if (N == 1) {
        a(1, 1) = 1.0 / D;
    } else if (N == 2) {
        const double a11 = a(1, 1), a12 = a(1, 2), a21 = a(2, 1), a22 = a(2, 2);
        a(1, 1) = a22 / D;
        a(2, 2) = a11 / D;
        a(1, 2) = -a12 / D;
        a(2, 1) = -a21 / D;
    } else {
        double m[4][4];
        for (int32_t i = 1; i <= 3; ++i)
            for (int32_t j = 1; j <= 3; ++j) m[i][j] = a(i, j);
        // Element (i, j) of the inverse is the cofactor of (j, i) over D.
        a(1, 1) = (m[2][2] * m[3][3] - m[2][3] * m[3][2]) / D;
        a(1, 2) = -(m[1][2] * m[3][3] - m[1][3] * m[3][2]) / D;
        a(1, 3) = (m[1][2] * m[2][3] - m[1][3] * m[2][2]) / D;
        a(2, 1) = -(m[2][1] * m[3][3] - m[2][3] * m[3][1]) / D;
        a(2, 2) = (m[1][1] * m[3][3] - m[1][3] * m[3][1]) / D;
        a(2, 3) = -(m[1][1] * m[2][3] - m[1][3] * m[2][1]) / D;
        a(3, 1) = (m[2][1] * m[3][2] - m[2][2] * m[3][1]) / D;
        a(3, 2) = -(m[1][1] * m[3][2] - m[1][2] * m[3][1]) / D;
        a(3, 3) = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / D;
    }
}

double largest_magnitude(FVec<const double> X, int32_t N) {
    double m = 0.0;
    for (int32_t i = 1; i <= N; ++i) m = std::fmax(m, std::fabs(X(i)));
    return m;
}

namespace {

// Work area of the scales: absolute values of one series, reordered by the median's selection.
FArray<double, MAXROW> scale_work;

// The scale of scale_work(1..n) as series_scale defines it.
double scale_of_work(int32_t n) {
    if (n < 1) return 0.0;
    double largest = 0.0;
    for (int32_t i = 1; i <= n; ++i) largest = std::fmax(largest, scale_work(i));
    double* const w = &scale_work(1);
    const int32_t mid = (n - 1) / 2;
    std::nth_element(w, w + mid, w + n);
    return w[mid] > 0.0 ? w[mid] : largest;
}

// The latest scale worked out from a series, with the values it came from and the power
// of the transform it was taken in: the same values (bit for bit) in the same metric give
// the same scale. A call asks for the output's scale hundreds of times while its data stay
// as they are; a median costs a selection each time.
class ScaleMemo {
public:
    bool find(const double* x, int32_t n, double power, double& scale) const {
        if (!known_ || n != static_cast<int32_t>(values_.size()) ||
            std::memcmp(&power, &power_, sizeof power) != 0 ||
            std::memcmp(x, values_.data(), sizeof(double) * static_cast<std::size_t>(n)) != 0)
            return false;
        scale = scale_;
        return true;
    }
    void keep(const double* x, int32_t n, double power, double scale) {
        values_.assign(x, x + n);
        power_ = power;
        scale_ = scale;
        known_ = true;
    }

private:
    std::vector<double> values_;
    double power_ = 0.0;
    double scale_ = 0.0;
    bool known_ = false;
};

ScaleMemo series_memo;  // series_scale's
ScaleMemo output_memo;  // output_magnitude's

}  // namespace

namespace testing_hooks {

double series_scale_afresh(FVec<const double> X, int32_t N) {
    const int32_t n = std::min<int32_t>(N, MAXROW);
    for (int32_t i = 1; i <= n; ++i) scale_work(i) = std::fabs(X(i));
    return scale_of_work(n);
}

}  // namespace testing_hooks

double series_scale(FVec<const double> X, int32_t N) {
    const int32_t n = std::min<int32_t>(N, MAXROW);
    if (n < 1) return 0.0;
    (void)X(n);  // the view's bound, where bounds are checked
    double scale = 0.0;
    if (series_memo.find(X.data(), n, 1.0, scale)) return scale;
    scale = testing_hooks::series_scale_afresh(X, N);
    series_memo.keep(X.data(), n, 1.0, scale);
    return scale;
}

double history_scale(int32_t K, int32_t N) {
    return series_scale(FVec<const double>(&DATVAL.X(1, K), std::max(N, 0)), N);
}

namespace {

// The scale of X(1..NOB, K) in the metric of its power transform (the logarithm for a power
// near 0), kept in MEMO when one is given.
double slot_magnitude(int32_t k, ScaleMemo* memo) {
    const int32_t nob = std::min<int32_t>(DATSET.NOB, MAXROW);
    if (k < 1 || k > MAXSER || nob < 1) return 0.0;
    const double p = IMMODEL.IM_PWR(k, 1);
    const double* column = &DATVAL.X(1, k);
    (void)DATVAL.X(nob, k);
    double scale = 0.0;
    if (memo && memo->find(column, nob, p, scale)) return scale;
    const bool plain = !takes_power(p);
    const bool logarithm = is_log_power(p);
    for (int32_t t = 1; t <= nob; ++t) {
        const double a = std::fabs(DATVAL.X(t, k));
        double v = a;
        if (!plain) v = logarithm ? (a > 0.0 ? std::fabs(std::log(a)) : 0.0) : std::pow(a, p);
        scale_work(t) = std::isfinite(v) ? v : 0.0;
    }
    scale = scale_of_work(nob);
    if (memo) memo->keep(column, nob, p, scale);
    return scale;
}

}  // namespace

double output_magnitude() {
    const int32_t ns = DATSET.NSERIE;
    if (ns < 1 || ns > MAXSER) return 0.0;
    return slot_magnitude(ns, &output_memo);
}

double input_units(int32_t k) {
    if (k < 1 || k >= DATSET.NSERIE || k > MAXSER) return 1.0;
    // The logarithm of an input has no units.
    if (is_log_power(IMMODEL.IM_PWR(k, 1))) return 1.0;
    const double s = slot_magnitude(k, nullptr);
    return s > 0.0 && std::isfinite(s) ? s : 1.0;
}

double input_coefficient_units(int32_t k) {
    const double out = output_units_ratio();
    if (k < 1 || k >= DATSET.NSERIE || k > MAXSER) return out;
    const double r = out / input_units(k);
    return r > 0.0 && std::isfinite(r) ? r : out;
}

double output_units_ratio() {
    const int32_t ns = DATSET.NSERIE;
    const int32_t nob = std::min<int32_t>(DATSET.NOB, MAXROW);
    if (ns < 1 || ns > MAXSER || nob < 1) return 1.0;
    const double p = IMMODEL.IM_PWR(ns, 1);
    if (is_log_power(p)) return 1.0;
    return units_ratio(history_scale(ns, nob), p);
}

double units_ratio(double scale, double power) {
    if (is_log_power(power)) return 1.0;
    if (!(scale > 0.0) || !std::isfinite(scale)) return 1.0;
    const double r = !takes_power(power) ? scale / 100.0 : std::pow(scale / 100.0, power);
    return r > 0.0 && std::isfinite(r) ? r : 1.0;
}

double output_tolerance(double fraction, double without_data) {
    const double m = output_magnitude();
    return m > 0.0 ? fraction * m : without_data;
}

double constant_se_floor() { return output_tolerance(1e-8, 1e-6); }

}  // namespace qbx
