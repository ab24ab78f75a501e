// Identification of the monthly airline passengers (144 values, as read, no transform) as the
// modelling stage makes it: the identification stage (statistics of the series, the
// differencing decision with its second look, the statistics listing and its ".ACF" file, the
// significant lags and the order search with its candidates' preliminary estimates and
// patterns), then the first estimation of the identified model from the search's start values
// (five iterations, as a run without "CONVERGE.KVP" makes it).
//   - BM_AirlineIdentification: the identification stage alone;
//   - BM_AirlineIdentificationAndFirstEstimate: from the raw data to the first estimated model.
// Counts the heap allocations made inside the timed loop.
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
#include "estimation/univariate_identification.h"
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

constexpr int32_t kNob = 144;
constexpr int32_t kLags = 24;  // the lag count of identification for 144 monthly values

void set_airline() {
    reset_all_records();
    RUNCTL.IEST2 = 1;
    RUNCTL.IEST = 1;
    RUNCTL.ITFID = 1;
    DATSET.NSERIE = 1;
    DATSET.NOB = kNob;
    DATSET.IPERD = 12;
    DATSET.ISERNO(0) = 1;
    DATSET.SERNAM(1) = "AIRLINE";
    DATSET.CURNAM = "AIRLINE";
    DATSET.LCURNM = 7;
    for (int t = 1; t <= kNob; ++t) {
        DATVAL.X(t, 1) = kAirline[t - 1];
        DATVAL.XRAW(t) = kAirline[t - 1];
    }
    IMMODEL.IM_PWR(1, 1) = 1.0;
    ZCRIT = static_cast<double>(1.96f);
}

// The identification stage on a fresh model of the output: no differencing, no factors.
void identify() {
    ImmodelRecord& m = IMMODEL;
    m.IM_ND(1) = 0;
    for (int i = 1; i <= 3; ++i) m.IM_DLAG(i, 1) = 0;
    m.IM_NF(1, 1) = m.IM_NF(2, 1) = 0;
    NLAGS = kLags;
    NEFF = kNob;
    const long L = kLags, work = 2 * kNob;
    rwork_reserve(work + 6 * L + 4);
    long at = 1;
    const auto take = [&at](long n) {
        FVec<double> v(&RWORK(at), n);
        at += n;
        return v;
    };
    FVec<double> WORK = take(work), R = take(L + 1), SE = take(L + 1), PACF = take(L + 1), ACOV = take(L + 1),
                 WORK2 = take(2 * L);
    FVec<int32_t> ISIG(&IWORK(1), L);
    BJUID(RUNCTL.ITFID, RUNCTL.IEST, NLAGS, ZCRIT, NEFF, WORK, R, SE, PACF, ACOV, WORK2, ISIG);
}

std::vector<double> g_weights(MAXROW, 1.0);

// The first estimation of the identified model from the start values the search wrote.
int32_t estimate() {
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

void run(benchmark::State& state, bool with_estimate) {
    const std::string dir = (std::filesystem::temp_directory_path() / "qbx-bench-identification").string();
    std::filesystem::create_directories(dir);
    set_airline();
    io_set_workdir(dir);
    testing_hooks::stop_file_fix_time(1);
    stop_file_reset();
    identify();  // warms the descriptor cache of the trace names and the formats
    int32_t np = with_estimate ? estimate() : 0;
    if (IER != 0) state.SkipWithError("identification failed");

    const long before = g_allocations.load();
    for (auto _ : state) {
        identify();
        if (with_estimate) np = estimate();
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_iter"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
    state.counters["differences"] = IMMODEL.IM_ND(1);
    state.counters["factors"] = IMMODEL.IM_NF(1, 1) + IMMODEL.IM_NF(2, 1);
    state.counters["params"] = np;
    if (IER != 0) state.SkipWithError("identification failed");
    testing_hooks::stop_file_fix_time(-1);
    std::filesystem::remove_all(dir);
}

void BM_AirlineIdentification(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_AirlineIdentification)->Unit(benchmark::kMicrosecond);

void BM_AirlineIdentificationAndFirstEstimate(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_AirlineIdentificationAndFirstEstimate)->Unit(benchmark::kMicrosecond);

}  // namespace
