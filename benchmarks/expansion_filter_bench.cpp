// One residual evaluation as the nonlinear least squares makes it: the operator expansion of
// a seasonal ARIMA model with two transfer-function inputs (coefficients from the estimation
// vector), then the model filter over a 10000-observation sample. Counts the heap
// allocations made inside the timed loop, which must be none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "foundation/model_filter.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/msexout.h"
#include "records/runctl.h"
#include "run/records.h"
#include "runtime/iounit.h"

#include "allocation_count.h"

namespace {

using namespace qbx;

constexpr int32_t kNob = 10000;

// Output: (1 - B)(1 - B**12)(1 - 0.3 B) Y = C + inputs + (1 - 0.4 B)(1 - 0.6 B**12) a.
// Input 1: (1.5 - 0.5 B) / (1 - 0.6 B); input 2: (2.0 B**2 - 0.3 B**3), differenced once.
void set_up_problem() {
    reset_all_records();
    RUNCTL.IEST2 = 1;
    DATSET.NSERIE = 3;
    DATSET.NOB = kNob;
    DATSET.SERNAM(1) = "PRICE";
    DATSET.SERNAM(2) = "PROMO";
    DATSET.SERNAM(3) = "SALES";
    uint32_t seed = 12345u;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
    };
    for (int32_t t = 1; t <= kNob; ++t) {
        DATVAL.X(t, 1) = 10.0 + std::sin(0.5236 * t) + 0.2 * noise();
        DATVAL.X(t, 2) = (t % 17 < 3) ? 1.0 : 0.0;
        DATVAL.X(t, 3) = 50.0 + 0.01 * t + 3.0 * std::sin(0.5236 * t) + noise();
    }
    ImmodelRecord& m = IMMODEL;
    m.ICONST = 1;
    m.CONVAL = 0.01;
    // slot 1: denominator (lag 1), numerator (lags 0, 1)
    m.IM_NF(1, 1) = 1, m.IM_NF(2, 1) = 1, m.IM_NPF(1, 1) = 1, m.IM_NPF(2, 1) = 2;
    m.IM_LAG(1, 1) = 1, m.IM_PAR(1, 1) = 0.6;
    m.IM_LAG(2, 1) = 0, m.IM_PAR(2, 1) = 1.5;
    m.IM_LAG(3, 1) = 1, m.IM_PAR(3, 1) = 0.5;
    // slot 2: differenced once, numerator (lags 2, 3)
    m.IM_ND(2) = 1, m.IM_DLAG(1, 2) = 1;
    m.IM_NF(2, 2) = 1, m.IM_NPF(1, 2) = 2;
    m.IM_LAG(1, 2) = 2, m.IM_PAR(1, 2) = 2.0;
    m.IM_LAG(2, 2) = 3, m.IM_PAR(2, 2) = 0.3;
    // slot 3: (1 - B)(1 - B**12), AR(1), MA(1) x seasonal MA(1)
    m.IM_ND(3) = 2, m.IM_DLAG(1, 3) = 1, m.IM_DLAG(2, 3) = 12;
    m.IM_NF(1, 3) = 1, m.IM_NF(2, 3) = 2;
    m.IM_NPF(1, 3) = 1, m.IM_NPF(2, 3) = 1, m.IM_NPF(3, 3) = 1;
    m.IM_LAG(1, 3) = 1, m.IM_PAR(1, 3) = 0.3;
    m.IM_LAG(2, 3) = 1, m.IM_PAR(2, 3) = 0.4;
    m.IM_LAG(3, 3) = 12, m.IM_PAR(3, 3) = 0.6;
}

void expand(int32_t mode, std::vector<double>& b, std::vector<double>& s, int32_t& kb) {
    MSEX(FACTOR_FORM_PLAIN, mode, FVec<double>(b.data(), static_cast<long>(b.size())),
         FVec<double>(s.data(), static_cast<long>(s.size())), 3, 3, expansion_model(IMMODEL), kb,
         expansion_output(MSEXOUT), 1);
}

void filter(std::vector<double>& e, double c) {
    MSFILT(1, 3, MSEXOUT.MLOST + 1, kNob, kNob, MSEXOUT.P0.view(), MSEXOUT.L0, MSEXOUT.P.flat(),
           MSEXOUT.LS.view(), 10000, c, DATVAL.X.flat(), 10600,
           FVec<double>(e.data(), static_cast<long>(e.size())));
}

void BM_ExpandAndFilter(benchmark::State& state) {
    const std::string dir = (std::filesystem::temp_directory_path() / "qbx-bench-expansion").string();
    std::filesystem::create_directories(dir);
    set_up_problem();
    io_set_workdir(dir);
    std::vector<double> b(150, 0.0), s(150, 0.0), e(MAXROW, 0.0);
    int32_t kb = 0;
    expand(2, b, s, kb);  // the model's coefficients into the vector
    filter(e, b[0]);      // warms the descriptor cache of the trace name
    if (IER != 0) state.SkipWithError("expansion or filter failed");

    const long before = g_allocations.load();
    for (auto _ : state) {
        expand(1, b, s, kb);
        filter(e, b[0]);
        benchmark::DoNotOptimize(e.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_iter"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
    state.counters["terms"] = MSEXOUT.L0 + MSEXOUT.LS(1) + MSEXOUT.LS(2) + MSEXOUT.LS(3);
    if (IER != 0) state.SkipWithError("expansion or filter failed");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ExpandAndFilter)->Unit(benchmark::kMicrosecond);

void BM_ExpandOnly(benchmark::State& state) {
    set_up_problem();
    std::vector<double> b(150, 0.0), s(150, 0.0);
    int32_t kb = 0;
    expand(2, b, s, kb);
    for (auto _ : state) {
        expand(1, b, s, kb);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ExpandOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
