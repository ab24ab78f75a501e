// Whole estimations as the estimation stage makes them: the start values copied out of the
// model with their residuals and sum of squares, then the nonlinear least squares to its end
// (standard errors, correlations, write-back) on the fixed places of RWORK. Counts the heap
// allocations made inside the timed loop, which must be none.
//   - the airline model (1 - B)(1 - B**12) log y = (1 - theta B)(1 - Theta B**12) a on the 144
//     monthly passenger counts, from theta = Theta = 0.1;
//   - a seasonal ARIMA with two transfer-function inputs on 2000 simulated values (fixed
//     seed), from start values 0.1.
// Each with the default iteration limit (five iterations, at most four accepted steps) and
// to the minimum (the 2SEASON switch: up to 99 steps, both tolerances 0). The stop-file
// clock is held still, so that the counter shows the estimation's own allocations (the
// rate-limited stop-file test builds a path when it asks the file system, at most once
// every 50 ms).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "estimation/nonlinear_ls.h"
#include "estimation/residuals.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "run/records.h"
#include "runtime/iounit.h"

#include "allocation_count.h"

namespace {

using namespace qbx;

constexpr double kAirline[144] = {
    112, 118, 132, 129, 121, 135, 148, 148, 136, 119, 104, 118, 115, 126, 141, 135, 125, 149,
    170, 170, 158, 133, 114, 140, 145, 150, 178, 163, 172, 178, 199, 199, 184, 162, 146, 166,
    171, 180, 193, 181, 183, 218, 230, 242, 209, 191, 172, 194, 196, 196, 236, 235, 229, 243,
    264, 272, 237, 211, 180, 201, 204, 188, 235, 227, 234, 264, 302, 293, 259, 229, 203, 229,
    242, 233, 267, 269, 270, 315, 364, 347, 312, 274, 237, 278, 284, 277, 317, 313, 318, 374,
    413, 405, 355, 306, 271, 306, 315, 301, 356, 348, 355, 422, 465, 467, 404, 347, 305, 336,
    340, 318, 362, 348, 363, 435, 491, 505, 404, 359, 310, 337, 360, 342, 406, 396, 420, 472,
    548, 559, 463, 407, 362, 405, 417, 391, 419, 461, 472, 535, 622, 606, 508, 461, 390, 432};

// A fixed-seed source of standard normal values.
class Normal {
public:
    explicit Normal(uint32_t seed) : s_(seed) {}
    double operator()() {
        const double u1 = uniform(), u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    double uniform() {
        s_ = s_ * 1664525u + 1013904223u;
        return (static_cast<double>(s_ >> 8) + 0.5) / 16777216.0;
    }
    uint32_t s_;
};

void set_airline() {
    reset_all_records();
    RUNCTL.IEST2 = 1;
    DATSET.NSERIE = 1;
    DATSET.NOB = 144;
    DATSET.IPERD = 12;
    for (int t = 1; t <= 144; ++t) DATVAL.X(t, 1) = std::log(kAirline[t - 1]);
    ImmodelRecord& m = IMMODEL;
    m.IM_ND(1) = 2, m.IM_DLAG(1, 1) = 1, m.IM_DLAG(2, 1) = 12;
    m.IM_NF(2, 1) = 2, m.IM_NPF(1, 1) = 1, m.IM_NPF(2, 1) = 1;
    m.IM_LAG(1, 1) = 1;
    m.IM_LAG(2, 1) = 12;
}

// Y = (1.5 - 0.5 B) / (1 - 0.6 B) X1 + 2.0 B**2 X2 + N, with (1 - B)(1 - B**12) N =
// (1 - 0.4 B)(1 - 0.6 B**12) a; X1 an AR(1) series, X2 a 0/1 promotion series. The model
// differences every series as the output.
constexpr int32_t kTfNob = 2000;
void set_transfer_function() {
    reset_all_records();
    RUNCTL.IEST2 = 1;
    DATSET.NSERIE = 3;
    DATSET.NOB = kTfNob;
    DATSET.IPERD = 12;
    DATSET.SERNAM(1) = "PRICE";
    DATSET.SERNAM(2) = "PROMO";
    DATSET.SERNAM(3) = "SALES";
    Normal z(20240601u);
    std::vector<double> x1(kTfNob + 1, 0.0), x2(kTfNob + 1, 0.0), v(kTfNob + 1, 0.0),
        a(kTfNob + 1, 0.0), w(kTfNob + 1, 0.0), n(kTfNob + 1, 0.0);
    auto at = [](const std::vector<double>& s, int t) { return t >= 1 ? s[t] : 0.0; };
    for (int t = 1; t <= kTfNob; ++t) {
        x1[t] = 0.7 * at(x1, t - 1) + z();
        x2[t] = (t % 13 < 2) ? 1.0 : 0.0;
        v[t] = 0.6 * at(v, t - 1) + 1.5 * x1[t] - 0.5 * at(x1, t - 1);
        a[t] = z();
        w[t] = a[t] - 0.4 * at(a, t - 1) - 0.6 * at(a, t - 12) + 0.24 * at(a, t - 13);
        n[t] = at(n, t - 1) + at(n, t - 12) - at(n, t - 13) + w[t];
        DATVAL.X(t, 1) = x1[t];
        DATVAL.X(t, 2) = x2[t];
        DATVAL.X(t, 3) = 100.0 + v[t] + 2.0 * at(x2, t - 2) + n[t];
    }
    ImmodelRecord& m = IMMODEL;
    for (int k = 1; k <= 3; ++k) m.IM_ND(k) = 2, m.IM_DLAG(1, k) = 1, m.IM_DLAG(2, k) = 12;
    m.IM_NF(1, 1) = 1, m.IM_NF(2, 1) = 1, m.IM_NPF(1, 1) = 1, m.IM_NPF(2, 1) = 2;
    m.IM_LAG(1, 1) = 1, m.IM_LAG(2, 1) = 0, m.IM_LAG(3, 1) = 1;
    m.IM_NF(2, 2) = 1, m.IM_NPF(1, 2) = 1, m.IM_LAG(1, 2) = 2;
    m.IM_NF(2, 3) = 2, m.IM_NPF(1, 3) = 1, m.IM_NPF(2, 3) = 1;
    m.IM_LAG(1, 3) = 1, m.IM_LAG(2, 3) = 12;
}

// Every coefficient of the model back to the start value 0.1.
void start_values() {
    for (int k = 1; k <= DATSET.NSERIE; ++k)
        for (int i = 1; i <= MAXNP; ++i) IMMODEL.IM_PAR(i, k) = 0.1;
}

std::vector<double> g_weights(MAXROW, 1.0);

// One estimation from the start values; returns the parameter count.
int32_t estimate() {
    start_values();
    int32_t n = 0, np = 0;
    EFFIT(2, RWORK.from(RW_BETA), RWORK.from(RW_SE), DATSET.NSERIE, YW.view(), n, np);
    IAAPTR = DATSET.NOB - n + 1;
    const int32_t count = DATSET.NOB - IAAPTR + 1;
    double xm = 0.0, sos = 0.0, var = 0.0;
    SUMSQ(FVec<const double>(YW.data() + IAAPTR - 1, count), 0, count, n, xm, sos, var);
    rwork_reserve(RW_PERTURB + static_cast<int64_t>(DATSET.NOB) * np);
    double tol1 = 0.0, tol2 = static_cast<double>(0.001f);
    int32_t m = 4, report = 1;
    ESTNLS({.MODE = 1, .TOL1 = tol1, .TOL2 = tol2, .M = m, .NOB = DATSET.NOB, .NS = DATSET.NSERIE, .NP = np,
            .IAAPTR = IAAPTR, .E = YW.view(), .SOS = sos, .VAR = var,
            .work = {.B = RWORK.from(RW_BETA), .S = RWORK.from(RW_SE), .C = RWORK.from(RW_COV),
                     .A = RWORK.from(RW_CORR), .D = RWORK.from(RW_SCALE), .G = RWORK.from(RW_GRAD),
                     .H = RWORK.from(RW_STEP), .Z = RWORK.from(RW_PERTURB)},
            .W = FVec<double>(g_weights.data(), static_cast<long>(g_weights.size())), .IWT = 0, .IRPT = report});
    return np;
}

void run(benchmark::State& state, void (*set_up)(), const char* dirname, bool to_minimum) {
    const std::string dir = (std::filesystem::temp_directory_path() / dirname).string();
    std::filesystem::create_directories(dir);
    set_up();
    io_set_workdir(dir);
    ITRIGGER(SW_2SEASON) = to_minimum ? 1 : 0;
    testing_hooks::stop_file_fix_time(1);
    stop_file_reset();
    const int32_t np = estimate();  // warms the descriptor cache of the trace names
    if (IER != 0) state.SkipWithError("estimation failed");

    const long before = g_allocations.load();
    for (auto _ : state) {
        estimate();
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_iter"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
    state.counters["params"] = np;
    state.counters["p1"] = RWORK(RW_BETA);
    state.counters["p2"] = RWORK(RW_BETA + 1);
    if (IER != 0) state.SkipWithError("estimation failed");
    testing_hooks::stop_file_fix_time(-1);
    std::filesystem::remove_all(dir);
}

void BM_AirlineEstimation(benchmark::State& state) {
    run(state, set_airline, "qbx-bench-airline", false);
}
BENCHMARK(BM_AirlineEstimation)->Unit(benchmark::kMicrosecond);

void BM_AirlineEstimationToMinimum(benchmark::State& state) {
    run(state, set_airline, "qbx-bench-airline", true);
}
BENCHMARK(BM_AirlineEstimationToMinimum)->Unit(benchmark::kMicrosecond);

void BM_TransferFunctionEstimation(benchmark::State& state) {
    run(state, set_transfer_function, "qbx-bench-transfer", false);
}
BENCHMARK(BM_TransferFunctionEstimation)->Unit(benchmark::kMillisecond);

void BM_TransferFunctionEstimationToMinimum(benchmark::State& state) {
    run(state, set_transfer_function, "qbx-bench-transfer", true);
}
BENCHMARK(BM_TransferFunctionEstimationToMinimum)->Unit(benchmark::kMillisecond);

}  // namespace
