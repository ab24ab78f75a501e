#include "estimation/nonlinear_ls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "estimation/normal_equations.h"
#include "estimation/residuals.h"
#include "foundation/admissibility.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/model_filter.h"
#include "foundation/notes.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/msexout.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// Constants of the estimation; those held in single precision are used with their
// single-precision values.
const double kLambda0 = static_cast<double>(0.1f);   // damping at the start, /10 per iteration
constexpr double kLambdaFactor = 10.0;
const double kStep = static_cast<double>(0.01f);     // derivative step, relative
constexpr double kSmall = 1e-11;                     // a coefficient this small is moved ...
const double kReplace = static_cast<double>(1e-4f);  // ... to this value
constexpr double kAccept = 1e-13;                    // a trial must lower SOS by more than
                                                     // this fraction of it (relative, so that
                                                     // data in any units take the same steps)
constexpr double kScaleFloor = 1e-60;                // a smaller scale factor becomes 1
constexpr double kStepLimit = 1e128;                 // longest solved step (sum of squares)
constexpr double kAngleFloor = 1e-30;
const double kDegrees = static_cast<double>(57.295f);
constexpr double kAngleOffset = 30.0;
constexpr int32_t kMaxFailures = 36;                 // failed trials per iteration
constexpr double kFailedSos = 1e126;
constexpr double kSeFloor = 1e-6;
constexpr double kVarianceCap = 1e150;
constexpr double kVarianceFloor = 1e-5;
// A pivot of a scaled system (unit diagonal) at or below this is taken as singular.
constexpr double kPivotTol = 1e-12;

// The iteration limit and the two tolerances of "CONVERGE.KVP": three list-directed records
// (an integer and two single-precision reals). A record that cannot be read, or holds a value
// that is not finite, leaves its setting as it was and says so in the run log.
void read_convergence_settings(int32_t& M, double& TOL1, double& TOL2) {
    auto note = [](const char* what) {
        if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
            uwrite(UNITS.LOGU, "(200A)", {" NO NUMBER FOR ", what, " IN CONVERGE.KVP : KEPT"});
    };
    if (!whole_name_exists("CONVERGE.KVP")) {
        note("ANY SETTING");
        return;
    }
    int32_t iu = 0;
    FIOGTU(iu);
    if (iu < 1) return;
    KVPOPEN(iu, "CONVERGE.KVP");
    int32_t m = 0;
    if (uread_list(iu, {m}) == IO_OK)
        M = m;
    else
        note("THE ITERATIONS");
    float t = 0.0f;
    if (uread_list(iu, {t}) == IO_OK && std::isfinite(t))
        TOL1 = static_cast<double>(t);
    else
        note("TOLERANCE 1");
    if (uread_list(iu, {t}) == IO_OK && std::isfinite(t))
        TOL2 = static_cast<double>(t);
    else
        note("TOLERANCE 2");
    FILECLOSE(iu, 0);
}

// Sum of squares of E(first..NOB) and that sum over the residual count n (SUMSQ's rules,
// IER 28 on a residual beyond 1e100); nothing is summed when first > NOB.
void trial_sum(FVec<double> E, int32_t first, int32_t NOB, int32_t n, double& ss, double& var) {
    const int32_t count = NOB - first + 1;
    FVec<const double> tail;
    if (count > 0) tail = FVec<const double>(E.data() + (first - 1), count);
    double xm = 0.0;
    SUMSQ(tail, 0, count, n, xm, ss, var);
}

// Set while an estimation must keep the output's noise factors admissible.
bool keep_admissible = false;
constexpr int32_t kAdmissibilitySite = 71;  // call-site number in the check's trace name

// Whether the output's noise factors (slot NS), with the values the estimation vector B
// gives them, lie in the stationary and invertible region. The output's coefficients are the
// last ones of the vector, in the model's order, when each factor's lags rise; a model
// without that shape is not checked.
bool noise_factors_admissible(FVec<const double> B, int32_t NP, int32_t NS) {
    const ImmodelRecord& m = IMMODEL;
    const int32_t nf = m.IM_NF(1, NS) + m.IM_NF(2, NS);
    if (nf < 1 || nf > MAXFAC) return true;
    int32_t n = 0;
    for (int32_t f = 1; f <= nf; ++f) {
        const int32_t first = n + 1;
        n += m.IM_NPF(f, NS);
        if (n > MAXNP) return true;
        for (int32_t i = first; i <= n; ++i) {
            const int32_t below = i == first ? 0 : m.IM_LAG(i - 1, NS);
            if (m.IM_LAG(i, NS) <= below) return true;
        }
    }
    if (n < 1 || n > NP) return true;
    FArray<int32_t, MAXFAC> npf{};
    FArray<int32_t, MAXNP> lag{};
    FArray<double, MAXNP> par{};
    FArray<int32_t, MAXFAC> flag{};
    for (int32_t f = 1; f <= nf; ++f) npf(f) = m.IM_NPF(f, NS);
    for (int32_t i = 1; i <= n; ++i) {
        lag(i) = m.IM_LAG(i, NS);
        par(i) = B(NP - n + i);
    }
    const double bound = CIBOUND;
    CIBOUND = 1.0;
    MSCI(nf, npf.view(), lag.view(), par.view(), flag.view(), MSEXOUT.W1.view(), MSEXOUT.W2.view(), MAXTERM,
         kAdmissibilitySite);
    CIBOUND = bound;
    for (int32_t f = 1; f <= nf; ++f)
        if (flag(f) == 1) return false;
    return true;
}

}  // namespace

void keep_noise_factors_admissible(bool on) { keep_admissible = on; }

namespace {
bool g_first_derivative_moved = true;  // see testing_hooks

// Two doubles side by side: each operation on a pair is the operation on each of its two
// elements (a rounded difference, a rounded quotient).
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));

// z[t] := (e[t] - z[t]) / delta for t = from..to, four at a time, then two.
void difference_quotients(double* z, const double* e, double delta, int32_t from, int32_t to) {
    const Pair d = {delta, delta};
    int32_t t = from;
    for (; t + 3 <= to; t += 4) {
        Pair e0, e1, z0, z1;
        std::memcpy(&e0, e + t, sizeof e0);
        std::memcpy(&e1, e + t + 2, sizeof e1);
        std::memcpy(&z0, z + t, sizeof z0);
        std::memcpy(&z1, z + t + 2, sizeof z1);
        z0 = (e0 - z0) / d;
        z1 = (e1 - z1) / d;
        std::memcpy(z + t, &z0, sizeof z0);
        std::memcpy(z + t + 2, &z1, sizeof z1);
    }
    for (; t + 1 <= to; t += 2) {
        Pair ev, zv;
        std::memcpy(&ev, e + t, sizeof ev);
        std::memcpy(&zv, z + t, sizeof zv);
        zv = (ev - zv) / d;
        std::memcpy(z + t, &zv, sizeof zv);
    }
    if (t <= to) z[t] = (e[t] - z[t]) / delta;
}
}  // namespace

namespace testing_hooks {
void estimation_first_derivative_moved(bool on) { g_first_derivative_moved = on; }
}  // namespace testing_hooks

namespace {

// How the iterations and the covariance step ended: early (a refusal, a failure, or an end
// that leaves the model unchanged), or at the end of the work before the final write-back
// (DEPENDENT the parameters without a standard error).
struct Ending {
    bool finished = false;
    int32_t dependent = 0;
};

// The run log line of parameters without a standard error.
void note_dependent(int32_t dependent) {
    if (dependent > 0 && UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
        uwrite(UNITS.LOGU, "(A,I4)", {" SINGULAR NORMAL MATRIX: PARAMETERS WITHOUT STANDARD ERROR", dependent});
}

// The vector whose whole expansion MSEXOUT holds after the estimation's last residual call
// (while known). The first derivative of an iteration differs from it in its own coefficient
// and, after a step, in no other (the step's trial was the last call): its expansion then
// multiplies out again only what those positions reach.
double expanded[MAXTNP];

// The units of the estimation vector's positions: the constant's are the output's
// (output_units_ratio), the weights of an input's first numerator factor the output's per
// unit of the input (input_coefficient_units), every other coefficient has none (1).
double coefficient_units[MAXTNP + 1];

void find_coefficient_units(int32_t NP, int32_t NS) {
    const ImmodelRecord& m = IMMODEL;
    int32_t j = 0;
    const auto put = [&j, NP](double u) {
        if (j < NP && j < MAXTNP) coefficient_units[++j] = u;
    };
    if (m.ICONST == 1) put(output_units_ratio());
    for (int32_t k = 1; k <= std::min(NS, MAXSLOT) && j < NP; ++k) {
        const int32_t nden = m.IM_NF(1, k), nf = nden + m.IM_NF(2, k);
        const double weight = k < NS ? input_coefficient_units(k) : 1.0;
        for (int32_t f = 1; f <= std::min(nf, MAXFAC); ++f)
            for (int32_t c = 1; c <= m.IM_NPF(f, k); ++c) put(f == nden + 1 ? weight : 1.0);
    }
    while (j < NP && j < MAXTNP) coefficient_units[++j] = 1.0;
}

// What the iterations carry from one step to the next.
struct IterationState {
    FMat<double> Cm, Am, Zm;      // C and A (leading dimension NP) and Z (NOB) as matrices
    int32_t first = 1;            // the first residual that enters every sum
    bool expanded_known = false;  // whether `expanded` holds the vector of the last expansion
    double lambda = kLambda0;     // the damping
    bool converged = false;
    int32_t iteration = 1;        // the iteration under way
    int32_t failures = 0;         // failed trials of the iteration under way
    int32_t n = 0, npx = 0;       // residual and parameter counts of the residual computation
    double shh = 0.0, shg = 0.0, sgg = 0.0;  // H'H, H'G and G'G of the solved step H and the
                                             // scaled gradient G
};

void note_expanded(IterationState& st, FVec<const double> v, int32_t NP) {
    st.expanded_known = IER == 0;
    if (st.expanded_known) std::memcpy(expanded, v.data(), static_cast<std::size_t>(NP) * sizeof(double));
}

// The iteration limit and tolerances, and the refusals before any iteration; false: the
// estimation ends here (with IER where it is refused).
bool set_up(const NlsArguments& a) {
    if (IMMODEL.IM_ND(a.NS) >= 4) {
        a.M = 5;
        IER = ERR_DIFFERENCING;
        return false;
    }
    if (ESTSKIP != 0) {
        a.M = 5;
        return false;
    }
    if (ITRIGGER(SW_2SEASON) == 1) {
        a.M = 100;
        a.TOL1 = 0.0;
        a.TOL2 = 0.0;
    } else {
        a.M = 5;
    }
    if (ITRIGGER(SW_CONVERGE) == 1) read_convergence_settings(a.M, a.TOL1, a.TOL2);
    if (a.NP <= 0) return false;
    if (a.NP > MAXTNP) {
        IER = ERR_MAXTNP;
        PRTNOTE(76, 2, 1);
        return false;
    }
    // The caller's arrays must hold what the estimation writes (the residual computation
    // writes DATSET.NOB values into E and into every column of Z).
    const EstimationArrays& w = a.work;
    const int32_t NOB = a.NOB;
    const long np = a.NP;
    const long np2 = np * np;
    if (NOB != DATSET.NOB || NOB < 1 || a.E.size() < NOB || w.Z.size() < NOB * np || w.B.size() < np ||
        w.S.size() < np || w.D.size() < np || w.G.size() < np || w.H.size() < np || w.C.size() < np2 ||
        w.A.size() < np2 || (a.IWT != 0 && a.W.size() < NOB)) {
        IER = ERR_EST_REAL;
        return false;
    }
    return true;
}

// A coefficient too small for a relative step (1e-11 in its units: coefficient_units) is
// moved to 1e-4 in its units and stays there. The
// residuals, their sum of squares and the variance are then those of the moved vector, so
// that every difference quotient is taken from the point whose residuals E holds (from the
// old residuals the moved coefficient's derivative would be a hundred times too large, and
// every later one would carry the move). False: the residuals failed (SOS := 1e126).
bool move_small_coefficients(const NlsArguments& a, IterationState& st) {
    const FVec<double> B = a.work.B, E = a.E, W = a.W;
    const int32_t NOB = a.NOB;
    bool moved = false;
    for (int32_t j = 1; j <= a.NP; ++j) {
        const double u = j <= MAXTNP ? coefficient_units[j] : 1.0;
        if (std::fabs(B(j)) <= kSmall * u) {
            B(j) = kReplace * u;
            moved = true;
        }
    }
    if (!moved) return true;
    const FVec<double> none;
    EFFIT(1, B, none, a.NS, E, st.n, st.npx);
    note_expanded(st, B, a.NP);
    if (IER == 0) {
        if (a.IWT != 0)
            for (int32_t t = 1; t <= NOB; ++t) E(t) = E(t) * W(t);
        double ss = a.SOS;
        double var = a.VAR;
        trial_sum(E, st.first, NOB, st.n, ss, var);
        a.SOS = ss;
        a.VAR = var;
    }
    if (IER) {
        a.SOS = kFailedSos;
        return false;
    }
    return true;
}

// The perturbed residuals: column j of Z those of B with coefficient j raised by its relative
// step (weighted with the weighting flag 1). False: the residuals failed (SOS := 1e126).
bool perturbed_residuals(const NlsArguments& a, IterationState& st) {
    const FVec<double> B = a.work.B, W = a.W;
    const int32_t NP = a.NP, NS = a.NS, NOB = a.NOB;
    const FMat<double>& Zm = st.Zm;
    const FVec<double> none;
    // The positions other than 1 where B differs from the vector MSEXOUT holds (NP + 1:
    // more than one, or not known).
    int32_t other = NP + 1;
    if (g_first_derivative_moved && st.expanded_known) {
        other = 0;
        for (int32_t k = 2; k <= NP; ++k)
            if (std::memcmp(&expanded[k - 1], &B(k), sizeof(double)) != 0) other = other == 0 ? k : NP + 1;
    }
    const bool first_moved = other <= NP;
    for (int32_t j = 1; j <= NP; ++j) {
        const double b = B(j);
        B(j) = b + kStep * b;
        // The expansion of the last call differs in the coefficient moved before this one
        // (and so do the factors formed by the last call but one).
        if (j == 1 && first_moved)
            EFFIT_moved(B, other, 1, 0, NS, Zm.col(j), st.n, st.npx);
        else if (j == 1)
            EFFIT(1, B, none, NS, Zm.col(j), st.n, st.npx);
        else
            EFFIT_moved(B, j - 1, j, j > 2 || first_moved ? 1 : 0, NS, Zm.col(j), st.n, st.npx);
        if (j == NP) note_expanded(st, B, NP);
        B(j) = b;
        if (IER) {
            a.SOS = kFailedSos;
            return false;
        }
        if (a.IWT == 1)
            for (int32_t t = 1; t <= NOB; ++t) Zm(t, j) = Zm(t, j) * W(t);
    }
    return true;
}

// Normal equations from the difference quotients x(t,j) = (e(t) - Z(t,j)) / delta_j, which
// replace the perturbed residuals in Z: A := X'X, G := X'e, D the scale factors.
void form_normal_equations(const NlsArguments& a, const IterationState& st) {
    const EstimationArrays& w = a.work;
    const FVec<double> E = a.E;
    for (int32_t j = 1; j <= a.NP; ++j) {
        const double delta = kStep * w.B(j);
        difference_quotients(&st.Zm(1, j) - 1, &E(1) - 1, delta, st.first, a.NOB);
    }
    normal_equations(a.NOB, a.NP, st.first, w.Z, E, w.A, w.G, w.D);
}

// The damped system for the current damping: C := the normal matrix scaled to a unit
// diagonal plus the damping, G scaled alike, solved into H; then the sums of the angle test.
enum class Solved { Step, Singular, BeyondBounds };
Solved solve_damped_system(const NlsArguments& a, IterationState& st) {
    const EstimationArrays& w = a.work;
    const FVec<double> D = w.D, G = w.G, H = w.H;
    const int32_t NP = a.NP;
    for (int32_t k = 1; k <= NP; ++k) {
        if (D(k) < kScaleFloor) {
            a.IRPT = 0;
            D(k) = 1.0;
        }
    }
    for (int32_t k = 1; k <= NP; ++k) {
        for (int32_t l = 1; l <= NP; ++l) st.Cm(l, k) = l == k ? 1.0 + st.lambda : st.Am(l, k) / (D(l) * D(k));
        G(k) = G(k) / D(k);
    }
    for (int32_t k = 1; k <= NP; ++k) H(k) = G(k);
    int32_t ising = 0;
    gauss_jordan_by_pivots(NP, w.C, NP, H, 1, kPivotTol, ising);
    if (ising) return Solved::Singular;
    double shh = 0.0, shg = 0.0, sgg = 0.0;
    for (int32_t k = 1; k <= NP; ++k) {
        shh += H(k) * H(k);
        if (std::fabs(shh) > kStepLimit) return Solved::BeyondBounds;
        shg += H(k) * G(k);
        sgg += G(k) * G(k);
    }
    st.shh = shh;
    st.shg = shg;
    st.sgg = sgg;
    return Solved::Step;
}

// One trial with the step multiplier sigma: S := B + sigma H / D, its residuals in E and
// their sum of squares in SS and VAR. Failed: residuals beyond the filter's limits, or a step
// out of the admissible region; Error: any other failure (the estimation ends).
enum class Trial { Computed, Failed, Error };
Trial try_step(const NlsArguments& a, IterationState& st, double sigma, double& ss, double& var) {
    const EstimationArrays& w = a.work;
    const FVec<double> S = w.S, E = a.E, W = a.W;
    const int32_t NP = a.NP, NOB = a.NOB;
    for (int32_t k = 1; k <= NP; ++k) S(k) = w.B(k) + sigma * w.H(k) / w.D(k);
    const FVec<double> none;
    EFFIT(1, S, none, a.NS, E, st.n, st.npx);
    note_expanded(st, S, NP);
    if (IER == ERR_RESIDUAL || IER == ERR_COEFFICIENT) return Trial::Failed;
    // A step out of the admissible region fails like one that overflows.
    if (IER == 0 && keep_admissible && !noise_factors_admissible(S, NP, a.NS)) return Trial::Failed;
    if (IER) return Trial::Error;
    if (a.IWT != 0)
        for (int32_t t = 1; t <= NOB; ++t) E(t) = E(t) * W(t);
    trial_sum(E, st.first, NOB, st.n, ss, var);
    if (IER == ERR_SCALE_DATA || !std::isfinite(ss)) return Trial::Failed;
    return Trial::Computed;
}

// What follows a step: another iteration, the derivatives at the final estimates (Stop), the
// end of the iterations (Final), or an early end that leaves the model unchanged.
enum class Next { Iteration, Stop, Final, Early };

// The trial's sum SS lowers the sum of squares: B := S, with the tests of the parameters'
// tolerance and of the iteration limit.
Next accept_step(const NlsArguments& a, IterationState& st, double sigma, double ss, double var) {
    const EstimationArrays& w = a.work;
    const FVec<double> B = w.B;
    bool tiny_step = false;
    for (int32_t k = 1; k <= a.NP; ++k) {
        const double h = sigma * w.H(k) / w.D(k);
        B(k) = w.S(k);
        if (a.TOL2 > 0.0 && a.TOL2 >= std::fabs(h / B(k))) tiny_step = true;
    }
    a.SOS = ss;
    a.VAR = var;
    if (st.converged) return Next::Stop;
    if (tiny_step) {
        st.converged = true;
        return Next::Stop;
    }
    st.iteration += 1;
    if (st.iteration < a.M) return Next::Iteration;
    st.converged = true;
    return Next::Stop;
}

// After a failed trial: halve the step or raise the damping (and solve again), by the angle
// between the solved step and the scaled gradient; after too many failures the iterations end.
enum class Retry { Halve, Solve, Exhausted, Early };
Retry after_failed_trial(const NlsArguments& a, IterationState& st, double& sigma) {
    // The step and the scaled gradient are in the residuals' units: their floor is that of data
    // near 100 carried to the output's units, so that the same series in small units is not
    // stopped early.
    const double length = std::sqrt(st.shh) * std::sqrt(st.sgg);
    const double units = output_units_ratio();
    if (std::fabs(length) <= kAngleFloor * units * units) return Retry::Early;
    const double cosine = std::clamp(st.shg / length, -1.0, 1.0);
    const double degrees = kDegrees * std::acos(cosine);
    st.failures += 1;
    if (st.lambda >= degrees - kAngleOffset) {
        sigma = sigma * 0.5;
        if (st.failures < kMaxFailures) return Retry::Halve;
    } else {
        const EstimationArrays& w = a.work;
        for (int32_t k = 1; k <= a.NP; ++k) w.G(k) = w.G(k) * w.D(k);
        st.lambda = st.lambda * kLambdaFactor;
        if (st.failures < kMaxFailures) return Retry::Solve;
    }
    return Retry::Exhausted;
}

// The damped system solved and its trials, until a step is accepted or the iterations end.
Next marquardt_step(const NlsArguments& a, IterationState& st) {
    Next next = Next::Final;
    bool solve = true;
    while (solve) {
        solve = false;
        const Solved solved = solve_damped_system(a, st);
        // No step can be solved from these derivatives: the iterations end at the last
        // accepted estimates, as after too many failed trials.
        if (solved == Solved::Singular) return Next::Final;
        if (solved == Solved::BeyondBounds) return Next::Early;
        double sigma = 1.0;
        for (;;) {
            double ss = 0.0;
            double var = a.VAR;
            const Trial trial = try_step(a, st, sigma, ss, var);
            if (trial == Trial::Error) return Next::Early;
            if (trial == Trial::Failed) {
                // Residuals beyond the filter's limits (or a step out of the admissible
                // region): a failed trial, not the end.
                failure_handled(Boundary::Trial);
            } else {
                if (std::fabs(ss - a.SOS) - a.TOL1 * a.SOS <= 0.0) st.converged = true;
                if (a.SOS - ss > kAccept * a.SOS) return accept_step(a, st, sigma, ss, var);
            }
            const Retry retry = after_failed_trial(a, st, sigma);
            if (retry == Retry::Early) return Next::Early;
            if (retry == Retry::Halve) continue;
            if (retry == Retry::Solve) solve = true;
            next = Next::Final;
            break;
        }
    }
    return next;
}

// Covariance: the normal matrix scaled to a unit diagonal, inverted, and scaled back. A
// parameter without measurable effect (its residuals do not move: a zero row and column)
// takes no part in the inversion and gets variance 0, so its standard error is the floor
// and the estimation stage sees it as not estimable; S(k) < 0 marks it meanwhile
// (kApart). A matrix that cannot be inverted does not end the estimation: the parameter
// whose pivot fails moves the residuals only together with the ones before it, so it is
// set apart as dependent (kDependent) and the rest inverted again; when no single pivot
// is to blame (values that are not numbers) every parameter left is dependent. A
// dependent parameter keeps its estimate and gets the standard error SE_NOT_ESTIMABLE.
// Returns the dependent parameters.
int32_t covariance_step(const NlsArguments& a, const IterationState& st) {
    const EstimationArrays& w = a.work;
    const FVec<double> S = w.S, D = w.D;
    const FMat<double>& Cm = st.Cm;
    const FMat<double>& Am = st.Am;
    const int32_t NP = a.NP;
    const double VAR = a.VAR;
    const FVec<double> none;
    constexpr double kApart = -1.0, kDependent = -2.0;
    for (int32_t k = 1; k <= NP; ++k) {
        S(k) = 0.0;
        if (D(k) < kScaleFloor) {
            a.IRPT = 0;
            D(k) = 1.0;
            S(k) = kApart;
        }
    }
    auto apart = [&](int32_t l, int32_t k) { return S(l) < 0.0 || S(k) < 0.0; };
    int32_t dependent = 0;
    for (;;) {
        for (int32_t k = 1; k <= NP; ++k)
            for (int32_t l = 1; l <= NP; ++l)
                Cm(l, k) = apart(l, k) ? (l == k ? 1.0 : 0.0) : Am(l, k) / (D(l) * D(k));
        int32_t ising = 0, failed = 0;
        gauss_jordan_by_pivots(NP, w.C, NP, none, 0, kPivotTol, ising, failed);
        if (!ising) break;
        if (failed >= 1 && S(failed) == 0.0) {
            S(failed) = kDependent;
            ++dependent;
            continue;
        }
        for (int32_t k = 1; k <= NP; ++k)
            if (S(k) == 0.0) {
                S(k) = kDependent;
                ++dependent;
            }
    }
    for (int32_t k = 1; k <= NP; ++k)
        for (int32_t l = 1; l <= NP; ++l) Cm(l, k) = apart(l, k) ? 0.0 : VAR * (Cm(l, k) / (D(l) * D(k)));
    // A covariance that is not a number (a residual variance beyond every bound) leaves its
    // parameters without a standard error as well.
    for (int32_t k = 1; k <= NP; ++k)
        for (int32_t l = 1; l <= NP; ++l)
            if (!std::isfinite(Cm(l, k)))
                for (const int32_t j : {l, k})
                    if (S(j) == 0.0) {
                        S(j) = kDependent;
                        ++dependent;
                    }
    for (int32_t k = 1; k <= NP; ++k)
        for (int32_t l = 1; l <= NP; ++l)
            if (apart(l, k)) Cm(l, k) = 0.0;
    for (int32_t k = 1; k <= NP; ++k)
        S(k) = S(k) == kDependent ? SE_NOT_ESTIMABLE
               : Cm(k, k) > 0.0    ? std::sqrt(Cm(k, k))
                                   : kSeFloor * coefficient_units[std::min(k, MAXTNP)];
    return dependent;
}

// Correlations from the covariance matrix C into A, lower triangle, then mirrored.
void correlations(int32_t NP, const IterationState& st) {
    const FMat<double>& Cm = st.Cm;
    const FMat<double>& Am = st.Am;
    for (int32_t j = 1; j <= NP; ++j) {
        for (int32_t i = 1; i <= j; ++i) {
            double v = i == j ? 1.0 : 0.0;  // also for a variance beyond the cap
            if (Cm(j, j) <= kVarianceCap && Cm(i, i) <= kVarianceCap) {
                // The floor on a variance of coefficients without units, carried to theirs.
                const double ui = coefficient_units[std::min(i, MAXTNP)], uj = coefficient_units[std::min(j, MAXTNP)];
                double r = 0.0;
                if (Cm(i, i) > kVarianceFloor * ui * ui && Cm(j, j) > kVarianceFloor * uj * uj)
                    r = std::sqrt(Cm(i, i) * Cm(j, j));
                if (std::fabs(r) > kVarianceFloor * ui * uj) v = Cm(j, i) / r;
            }
            Am(j, i) = v;
        }
    }
    for (int32_t j = 1; j <= NP; ++j)
        for (int32_t i = j + 1; i <= NP; ++i) Am(j, i) = Am(i, j);
}

// Everything of ESTNLS but the final write-back of the estimates into the model.
Ending iterate(const NlsArguments& a) {
    const Ending early;
    if (!set_up(a)) return early;
    find_coefficient_units(a.NP, a.NS);
    const EstimationArrays& w = a.work;
    IterationState st{.Cm = FMat<double>(w.C.data(), a.NP, a.NP),
                      .Am = FMat<double>(w.A.data(), a.NP, a.NP),
                      .Zm = FMat<double>(w.Z.data(), a.NOB, a.NP),
                      .first = std::max(a.IAAPTR, 1)};
    for (;;) {
        // One iteration: the damping goes down, the derivatives are taken.
        st.lambda = st.lambda / kLambdaFactor;
        st.failures = 0;
        if (!move_small_coefficients(a, st)) return early;
        if (!perturbed_residuals(a, st)) return early;
        form_normal_equations(a, st);
        if (a.M == 0 || st.converged) break;
        const Next next = marquardt_step(a, st);
        // A step too long for any bound, or a gradient that vanishes (the estimates already at
        // the least sum of squares the steps can find): the iterations end at the last accepted
        // estimates, whose derivatives were just taken, and the covariance step follows, so the
        // standard errors returned are those of these estimates, never those the model held
        // before (a model re-estimated after a deletion would keep the larger model's). A
        // failure of the residuals (IER) still ends the estimation without them.
        if (next == Next::Early && IER != 0) return early;
        if (next == Next::Early) break;
        if (next == Next::Iteration) continue;
        if (next == Next::Stop && a.MODE == NLS_FINAL_DERIVATIVES) continue;  // derivatives at the final estimates
        break;
    }
    Ending ending;
    ending.finished = true;
    if (a.MODE == NLS_ESTIMATES_ONLY) return ending;
    const int32_t dependent = covariance_step(a, st);
    note_dependent(dependent);
    ending.dependent = dependent;
    correlations(a.NP, st);
    return ending;
}


// The results of the last estimations, each kept with a copy of every input it read, so that
// an estimation with the same inputs to the last byte (a candidate model estimated again in a
// later run of the stages) gives them again in place of the iterations: the same estimates,
// standard errors, covariances, correlations, work arrays, settings and run log line, after
// which the estimates go into the model (the final residual computation runs as always). Only
// the estimation stage's estimations (RepeatableEstimations) whose inputs and results are all
// known are kept: mode 1 (the expansion it
// leaves is that of the final residual computation), no convergence file, no trace file, no
// admissibility check (its work space is not kept), an end at the covariance step with no
// error.
bool g_keep_results = true;           // see testing_hooks
int32_t g_repeatable = 0;             // RepeatableEstimations alive
int32_t g_replays = 0;                // see testing_hooks
constexpr std::size_t kKeptCount = 24;  // the estimations kept, the oldest replaced first
constexpr long kKeptValues = 1L << 14;  // the largest estimation kept (values of Z and of X)

// The arrays that the estimation writes, in the order they are kept.
struct Arrays {
    FVec<double> E, B, S, C, A, D, G, H, Z;
};

// A data column of a kept estimation; the estimations kept one after the other mostly hold the
// same columns, which they then share.
using Column = std::shared_ptr<const std::vector<double>>;

struct Kept {
    std::vector<unsigned char> key;    // every input but the data, byte for byte
    std::vector<Column> data;          // the data of every series, NOB values each
    std::vector<double> values;        // E, B, S, C, A, D, G, H and Z as the estimation left them
    std::vector<char> trace;           // the trace stack's names and line buffer after it
    int32_t deepest = 0;               // the deepest trace slot its routines wrote
    double tol1 = 0.0, tol2 = 0.0, sos = 0.0, var = 0.0;
    int32_t m = 0, irpt = 0;
    Ending ending;
};
std::vector<Kept> g_kept;
std::size_t g_next_kept = 0;
std::vector<unsigned char> g_key;

bool can_keep(const NlsArguments& a, const Arrays& x) {
    const int32_t MODE = a.MODE, NOB = a.NOB, NS = a.NS, NP = a.NP, IWT = a.IWT;
    const FVec<double> W = a.W;
    const long np = NP;
    return IER == 0 && ESTSKIP == 0 && ITRIGGER(SW_CONVERGE) != 1 && !keep_admissible && UNITS.ISNOOP == 0 &&
           MODE == NLS_FINAL_DERIVATIVES && NP >= 1 && NP <= MAXTNP && NS >= 1 && NS <= MAXSLOT && NOB >= 1 &&
           NOB == DATSET.NOB && NOB <= MAXROW && IMMODEL.IM_ND(NS) < 4 &&
           static_cast<long>(NOB) * (np + NS) <= kKeptValues && x.E.size() >= NOB && x.Z.size() >= NOB * np &&
           x.B.size() >= np && x.S.size() >= np && x.D.size() >= np && x.G.size() >= np && x.H.size() >= np &&
           x.C.size() >= np * np && x.A.size() >= np * np && (IWT == 0 || W.size() >= NOB);
}

void append(std::vector<unsigned char>& key, const void* p, std::size_t bytes) {
    const auto* c = static_cast<const unsigned char*>(p);
    key.insert(key.end(), c, c + bytes);
}

// Every input of an estimation but the data of the series (compared on their own): the
// arguments read, the settings, the model's structure (every slot's factors, lags and
// differencing; the coefficients come from B) and names (a dynamic input loses no
// observations).
void input_key(const NlsArguments& a, std::vector<unsigned char>& key) {
    const int32_t MODE = a.MODE, NOB = a.NOB, NS = a.NS, NP = a.NP, IAAPTR = a.IAAPTR, IWT = a.IWT,
                  IRPT = a.IRPT;
    const double TOL1 = a.TOL1, TOL2 = a.TOL2, SOS = a.SOS, VAR = a.VAR;
    const FVec<double> E = a.E, B = a.work.B, W = a.W;
    key.clear();
    const RunctlRecord& r = RUNCTL;
    const int32_t whole = r.IEST2 > 1 && (r.IDEFRUN == 1 || r.DOITAFLAG == 1) ? 1 : 0;
    const int32_t settings[] = {MODE, NOB, NS, NP, IAAPTR, IWT, IRPT, ITRIGGER(SW_2SEASON), r.IEST2, whole,
                                IMMODEL.ICONST, TRACESTK.ITDEP, g_first_derivative_moved ? 1 : 0};
    append(key, settings, sizeof settings);
    const double values[] = {TOL1, TOL2, SOS, VAR};
    append(key, values, sizeof values);
    const auto doubles = [](long n) { return static_cast<std::size_t>(n) * sizeof(double); };
    append(key, E.data(), doubles(NOB));
    append(key, B.data(), doubles(NP));
    if (IWT != 0) append(key, W.data(), doubles(NOB));
    const ImmodelRecord& m = IMMODEL;
    const auto ints = [](int32_t n) { return static_cast<std::size_t>(n) * sizeof(int32_t); };
    for (int32_t k = 1; k <= NS; ++k) {
        // The counts in full; of the factor lengths, lags and differencing lags those the
        // counts reach (places beyond them keep what earlier models left there).
        append(key, &m.IM_NF(1, k), ints(2));
        append(key, &m.IM_ND(k), ints(1));
        const int32_t nf = std::clamp(m.IM_NF(1, k) + m.IM_NF(2, k), 0, MAXFAC);
        int32_t pos = 0, lags = 0;
        for (int32_t f = 1; f <= nf; ++f) {
            pos += m.IM_NPF(f, k);
            lags = std::max(lags, pos);
        }
        append(key, &m.IM_NPF(1, k), ints(nf));
        append(key, &m.IM_LAG(1, k), ints(std::min(lags, MAXNP)));
        append(key, &m.IM_DLAG(1, k), ints(std::clamp(m.IM_ND(k), 0, MAXDIF)));
        append(key, DATSET.SERNAM(k).data(), sizeof DATSET.SERNAM(k));
    }
}

bool same_data(const std::vector<double>& kept, int32_t k, int32_t NOB) {
    return static_cast<int32_t>(kept.size()) == NOB &&
           std::memcmp(kept.data(), &DATVAL.X(1, k), static_cast<std::size_t>(NOB) * sizeof(double)) == 0;
}

const Kept* find_kept(const std::vector<unsigned char>& key, int32_t NS, int32_t NOB) {
    for (const Kept& k : g_kept) {
        if (k.key.size() != key.size() || std::memcmp(k.key.data(), key.data(), key.size()) != 0) continue;
        if (static_cast<int32_t>(k.data.size()) != NS) continue;
        bool same = true;
        for (int32_t j = 1; j <= NS && same; ++j) same = same_data(*k.data[j - 1], j, NOB);
        if (same) return &k;
    }
    return nullptr;
}

// The data of every series for a kept estimation: a column equal to one that the estimation
// kept last holds in the same or a neighbouring slot is shared with it.
void keep_data(std::vector<Column>& data, const Kept* last, int32_t NS, int32_t NOB) {
    std::vector<Column> columns;
    columns.reserve(static_cast<std::size_t>(NS));
    for (int32_t j = 1; j <= NS; ++j) {
        Column shared;
        if (last != nullptr)
            for (const int32_t slot : {j, j - 1, j + 1})
                if (slot >= 1 && slot <= static_cast<int32_t>(last->data.size()) &&
                    same_data(*last->data[slot - 1], j, NOB)) {
                    shared = last->data[slot - 1];
                    break;
                }
        if (!shared) shared = std::make_shared<const std::vector<double>>(&DATVAL.X(1, j), &DATVAL.X(1, j) + NOB);
        columns.push_back(std::move(shared));
    }
    data = std::move(columns);
}

// The arrays in their order with the lengths the estimation writes.
template <typename F>
void each_array(const Arrays& x, int32_t NOB, int32_t NP, F f) {
    const long np = NP;
    const std::pair<FVec<double>, long> parts[] = {{x.E, NOB},     {x.B, np}, {x.S, np},
                                                   {x.C, np * np}, {x.A, np * np}, {x.D, np},
                                                   {x.G, np},      {x.H, np}, {x.Z, NOB * np}};
    for (const auto& [v, n] : parts) f(v.data(), static_cast<std::size_t>(n));
}

// The trace stack's text that the estimation's routines leave behind: the name slots below
// the estimation's own depth down to the deepest they reached (DEEPEST), the running name,
// the line buffer.
template <typename F>
void each_trace_field(int32_t deepest, F f) {
    for (int32_t k = std::max(TRACESTK.ITDEP + 1, 1); k <= std::min(deepest, MAXTRACE); ++k)
        f(TRACESTK.TRNAME(k).data(), sizeof TRACESTK.TRNAME(k));
    f(TRACESTK.CNAME.data(), sizeof TRACESTK.CNAME);
    f(LINBUF.data(), sizeof LINBUF);
}

void trace_state(int32_t deepest, std::vector<char>& out) {
    out.clear();
    each_trace_field(deepest, [&](const char* p, std::size_t n) { out.insert(out.end(), p, p + n); });
}

// Which name slots below the estimation's depth its routines write: before the iterations
// each holds a mark that no name is (every byte 0xFF); after them the slots that still hold
// it get their names back, and the deepest written is returned.
class DeepestTrace {
public:
    DeepestTrace() {
        for (int32_t k = first(); k <= MAXTRACE; ++k) {
            FChar<12>& slot = TRACESTK.TRNAME(k);
            saved_[k - 1] = slot;
            std::memset(slot.data(), 0xFF, sizeof slot);
        }
    }
    int32_t restore() {
        int32_t deepest = 0;
        for (int32_t k = first(); k <= MAXTRACE; ++k) {
            FChar<12>& slot = TRACESTK.TRNAME(k);
            if (std::all_of(slot.data(), slot.data() + sizeof slot, [](char c) { return c == '\xFF'; }))
                slot = saved_[k - 1];
            else
                deepest = k;
        }
        return deepest;
    }

private:
    static int32_t first() { return std::max(TRACESTK.ITDEP + 1, 1); }
    FChar<12> saved_[MAXTRACE];
};

void keep(const std::vector<unsigned char>& key, const Ending& ending, int32_t deepest, const NlsArguments& a,
          const Arrays& x) {
    const int32_t NOB = a.NOB, NS = a.NS, NP = a.NP;
    if (g_kept.size() < kKeptCount) g_kept.emplace_back();
    const Kept* last = g_kept.size() > 1 ? &g_kept[(g_next_kept + g_kept.size() - 1) % g_kept.size()] : nullptr;
    Kept& k = g_kept[g_next_kept];
    g_next_kept = (g_next_kept + 1) % kKeptCount;
    k.key = key;
    keep_data(k.data, last, NS, NOB);
    k.values.clear();
    each_array(x, NOB, NP, [&](const double* p, std::size_t n) { k.values.insert(k.values.end(), p, p + n); });
    k.deepest = deepest;
    trace_state(deepest, k.trace);
    k.tol1 = a.TOL1;
    k.tol2 = a.TOL2;
    k.sos = a.SOS;
    k.var = a.VAR;
    k.m = a.M;
    k.irpt = a.IRPT;
    k.ending = ending;
}

Ending replay(const Kept& k, const NlsArguments& a, const Arrays& x) {
    ++g_replays;
    const double* v = k.values.data();
    each_array(x, a.NOB, a.NP, [&](double* p, std::size_t n) {
        std::memcpy(p, v, n * sizeof(double));
        v += n;
    });
    const char* t = k.trace.data();
    each_trace_field(k.deepest, [&](char* p, std::size_t n) {
        std::memcpy(p, t, n);
        t += n;
    });
    a.TOL1 = k.tol1;
    a.TOL2 = k.tol2;
    a.SOS = k.sos;
    a.VAR = k.var;
    a.M = k.m;
    a.IRPT = k.irpt;
    note_dependent(k.ending.dependent);
    return k.ending;
}

}  // namespace

RepeatableEstimations::RepeatableEstimations() { ++g_repeatable; }
RepeatableEstimations::~RepeatableEstimations() { --g_repeatable; }

void forget_kept_estimations() {
    g_kept.clear();
    g_next_kept = 0;
}

namespace testing_hooks {
void estimation_keep_results(bool on) { g_keep_results = on; }
int32_t estimation_replays() { return g_replays; }
}  // namespace testing_hooks

void ESTNLS(const NlsArguments& args) {
    Trace trace("ESTNLS");
    // The residuals are filtered from the same inputs once per parameter and iteration.
    const HeldFilterInputs held;
    const EstimationArrays& w = args.work;
    const Arrays arrays{args.E, w.B, w.S, w.C, w.A, w.D, w.G, w.H, w.Z};
    const bool keepable = g_keep_results && g_repeatable > 0 && can_keep(args, arrays);
    Ending ending;
    const Kept* found = nullptr;
    if (keepable) {
        input_key(args, g_key);
        found = find_kept(g_key, args.NS, args.NOB);
        // A stop request is met by the iterations, as without the kept results.
        if (found != nullptr && stop_file_present()) found = nullptr;
    }
    if (found != nullptr) {
        ending = replay(*found, args, arrays);
    } else {
        std::optional<DeepestTrace> trace_marks;
        if (keepable) trace_marks.emplace();
        ending = iterate(args);
        const int32_t deepest = trace_marks ? trace_marks->restore() : 0;
        if (keepable && ending.finished && IER == 0) keep(g_key, ending, deepest, args, arrays);
    }
    if (!ending.finished || args.MODE == NLS_ESTIMATES_ONLY) return;
    int32_t n = 0;
    int32_t npx = 0;
    EFFIT(3, w.B, w.S, args.NS, args.E, n, npx);
}

}  // namespace qbx
