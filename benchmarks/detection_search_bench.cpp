// The intervention search on 144 monthly values (the airline passengers in logarithms, less
// their linear trend, so that the seasonal pattern and the level changes are left to find):
// one pass (the cap at one event) and the whole search (the cap at 12), without and with local
// trends (each trend candidate re-estimates the output on a constant and its trend columns).
// Generated/N: the search on N residuals of a generated monthly AR(1) series with a pulse, a
// level shift and a seasonal pulse planted in it, its patterns filtered through a seasonal
// model whose weights die out slowly ((1 - 0.5B)(1 - B^12) over 1 - 0.8B^12), cap 12, no
// trends: the growth of the search's own time with the series length.
// Counts the heap allocations of a call: the set-up's file inquiries make a few, the passes
// none, so every benchmark shows the same count however many passes and candidates run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "bench_support.h"
#include "detection/detection.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/runctl.h"
#include "run/records.h"
#include "runtime/iounit.h"

#include "allocation_count.h"

namespace {

using namespace qbx;

std::vector<double> residual_like() {
    std::vector<double> y = qbx_bench::airline();
    const double n = static_cast<double>(y.size());
    double st = 0.0, sy = 0.0, stt = 0.0, sty = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double t = static_cast<double>(i + 1), v = std::log(y[i]);
        st += t, sy += v, stt += t * t, sty += t * v;
    }
    const double b = (sty - st * sy / n) / (stt - st * st / n), a = sy / n - b * st / n;
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = std::log(y[i]) - a - b * static_cast<double>(i + 1);
    return y;
}

// The search's event list over arrays of the benchmark's own, with room for CAP + 2 events.
struct EventArrays {
    explicit EventArrays(int32_t cap) : pos(cap + 2), kind(cap + 2), perd(cap + 2), coef(cap + 2), prob(cap + 2) {}
    std::vector<int32_t> pos, kind, perd;
    std::vector<double> coef, prob;
    int32_t nev = 0;
    SearchEvents list(int32_t& maxout) {
        const auto room = static_cast<long>(pos.size());
        return SearchEvents{.MAXOUT = maxout,
                            .NEV = nev,
                            .EVPOS = FVec<int32_t>(pos.data(), room),
                            .EVKIND = FVec<int32_t>(kind.data(), room),
                            .EVCOEF = FVec<double>(coef.data(), room),
                            .EVPROB = FVec<double>(prob.data(), room),
                            .EVPERD = FVec<int32_t>(perd.data(), room)};
    }
};

void search(benchmark::State& state, int32_t cap, int32_t trends) {
    const std::string dir = (std::filesystem::temp_directory_path() / "qbx-bench-search").string();
    std::filesystem::create_directories(dir);
    reset_all_records();
    io_set_workdir(dir);
    const std::vector<double> e0 = residual_like();
    const auto n = static_cast<int32_t>(e0.size());
    DATSET.NOB = n;
    DATSET.NSERIE = 1;
    DATSET.IPERD = 12;
    DATSET.SERNAM(1) = "PASSENGERS";
    RSQOUT.store_parameters(3);
    RUNCTL.IEST2 = 1;
    // The trend candidates regress the output column on their trend columns.
    for (int32_t t = 1; t <= n; ++t) DATVAL.X(t, 1) = e0[static_cast<std::size_t>(t - 1)];
    std::vector<double> e(e0), pattern(3 * n), filtw(n, 1.0);
    EventArrays ev(cap);
    int32_t events = 0;
    long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e = e0;
        int32_t kinds[4] = {1, 1, 1, trends};
        int32_t maxout = cap, nst = 5, nst3 = 15;
        double alpha = 0.06;
        SearchOutcome out;
        const long before = g_allocations.load();
        state.ResumeTiming();
        BBFOUT(SEARCH_FULL, FVec<double>(e.data(), n), n, 12, 0, FVec<double>(filtw.data(), n), alpha,
               FVec<int32_t>(kinds, 4), ev.list(maxout), FVec<double>(pattern.data(), 3 * n), out, MAXTNP, nst, nst3);
        state.PauseTiming();
        allocations = g_allocations.load() - before;
        events = ev.nev;
        state.ResumeTiming();
    }
    state.counters["events"] = events;
    state.counters["allocs_per_call"] = static_cast<double>(allocations);
    if (IER != 0) state.SkipWithError("the search failed");
    std::filesystem::remove_all(dir);
}

void BM_SearchOnePass(benchmark::State& state) { search(state, 1, 0); }
void BM_SearchWhole(benchmark::State& state) { search(state, 12, 0); }
void BM_SearchOnePassTrends(benchmark::State& state) { search(state, 1, 1); }
void BM_SearchWholeTrends(benchmark::State& state) { search(state, 12, 1); }
// The residuals and filter weights of Generated/N.
void generated(int32_t n, std::vector<double>& e, std::vector<double>& w) {
    qbx_bench::Shocks shock(7u);
    e.assign(static_cast<std::size_t>(n), 0.0);
    double ar = 0.0;
    for (int32_t t = 0; t < n; ++t) {
        ar = 0.3 * ar + shock();
        e[static_cast<std::size_t>(t)] = ar;
    }
    e[static_cast<std::size_t>(n / 3)] += 6.0;
    for (int32_t t = 2 * n / 3; t < n; ++t) e[static_cast<std::size_t>(t)] += 2.0;
    for (int32_t t = n / 2; t < n; t += 12) e[static_cast<std::size_t>(t)] += 1.5;
    w.assign(static_cast<std::size_t>(n), 0.0);
    const double num[14] = {1.0, -0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1.0, 0.5};
    for (int32_t j = 0; j < n; ++j) {
        double q = j < 14 ? num[j] : 0.0;
        if (j >= 12) q += 0.8 * w[static_cast<std::size_t>(j - 12)];
        w[static_cast<std::size_t>(j)] = std::fabs(q) < 1e-41 ? 0.0 : q;
    }
}

void BM_SearchGenerated(benchmark::State& state) {
    const std::string dir = (std::filesystem::temp_directory_path() / "qbx-bench-search-gen").string();
    std::filesystem::create_directories(dir);
    reset_all_records();
    io_set_workdir(dir);
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<double> e0, w0;
    generated(n, e0, w0);
    DATSET.NOB = n;
    DATSET.NSERIE = 1;
    DATSET.IPERD = 12;
    DATSET.SERNAM(1) = "GENERATED";
    RSQOUT.store_parameters(3);
    const int32_t cap = 12;
    std::vector<double> e(e0), w(w0), pattern(3 * static_cast<std::size_t>(n));
    EventArrays ev(cap);
    for (auto _ : state) {
        state.PauseTiming();
        e = e0;
        w = w0;
        int32_t kinds[4] = {1, 1, 1, 0};
        int32_t maxout = cap, nst = 5, nst3 = 15;
        double alpha = 0.06;
        SearchOutcome out;
        state.ResumeTiming();
        BBFOUT(SEARCH_FULL, FVec<double>(e.data(), n), n, 12, 1, FVec<double>(w.data(), n), alpha,
               FVec<int32_t>(kinds, 4), ev.list(maxout), FVec<double>(pattern.data(), 3 * static_cast<std::size_t>(n)),
               out, MAXTNP, nst, nst3);
    }
    state.counters["events"] = ev.nev;
    if (IER != 0) state.SkipWithError("the search failed");
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_SearchOnePass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchWhole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchOnePassTrends)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchWholeTrends)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchGenerated)->Arg(1000)->Arg(3000)->Arg(9988)->Unit(benchmark::kMillisecond);

}  // namespace
