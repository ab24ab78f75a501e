// The forecasting engine on one model: 600 forecasts of a (2,1,1)(0,1,1)12 model of the
// 144 monthly airline passengers, with both weight blocks, the weight files, the forecasts
// from the recomputation, their variances and limits and the forecast table. The data set,
// the model and the forecast arrays are set up once; each iteration runs the engine.
// Also the simulated limits of the same model: the engine with 500 simulated paths over 12
// and 60 forecasts, and the simulation's period loop on its own (bootstrap, paths, limits
// file, path and sample files), whose periods after the first allocate nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "bench_support.h"
#include "forecast/forecast_engine.h"
#include "forecast/forecast_stage.h"
#include "forecast/recomputation.h"
#include "forecast/simulation.h"
#include "records/forecast_work.h"
#include "records/forecast_counts.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "run/records.h"
#include "run/settings_common.h"
#include "runtime/iounit.h"

namespace {

using namespace qbx;

constexpr int32_t kForecasts = 600;
constexpr int32_t kForecastUnit = 58;

// (1 - 0.3 B - 0.2 B**2)(1 - B)(1 - B**12) Y = (1 - 0.4 B)(1 - 0.6 B**12) a.
void set_up_problem(const std::string& dir, int32_t nf = kForecasts, int32_t nsim = 0) {
    reset_all_records();
    io_set_workdir(dir);
    io_open(17, "QUORBEX.TXT");
    UNITS.LOGU = 17;
    io_open(14, "DETAILS.HTM");
    RPTPAGE.IREPU = 14;
    io_open(kForecastUnit, "QB50PRO.123");
    RunctlRecord& r = RUNCTL;
    r.CLFORE = 95.0;
    r.ZFORE = 1.96;
    r.IEST = 1;
    r.IFORE = 1;
    r.IEST2 = 1;

    const std::vector<double> y = qbx_bench::airline();
    DatsetRecord& d = DATSET;
    const auto nob = static_cast<int32_t>(y.size());
    d.NSERIE = 1;
    d.NOB = nob;
    d.NOBIMP = nob;
    d.NF = nf;
    d.IPERD = 12;
    d.IYEAR0 = 1949;
    d.IPER0 = 1;
    d.ISERNO(0) = 1;
    d.ISERNO(1) = 1;
    d.SERNAM(1) = "PASSENGERS";
    d.CURNAM = "PASSENGERS";
    d.LCURNM = 10;
    for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, 1) = DATVAL.XRAW(t) = y[static_cast<size_t>(t - 1)];

    ImmodelRecord& m = IMMODEL;
    m.IM_PWR(1, 1) = 1.0;
    m.IM_ND(1) = 2, m.IM_DLAG(1, 1) = 1, m.IM_DLAG(2, 1) = 12;
    m.IM_NF(1, 1) = 1, m.IM_NF(2, 1) = 2;
    m.IM_NPF(1, 1) = 2, m.IM_NPF(2, 1) = 1, m.IM_NPF(3, 1) = 1;
    m.IM_LAG(1, 1) = 1, m.IM_PAR(1, 1) = 0.3;
    m.IM_LAG(2, 1) = 2, m.IM_PAR(2, 1) = 0.2;
    m.IM_LAG(3, 1) = 1, m.IM_PAR(3, 1) = 0.4;
    m.IM_LAG(4, 1) = 12, m.IM_PAR(4, 1) = 0.6;
    RSQOUT.store_parameters(4);
    IAAPTR = 16;
    MODE = 2;
    NSERF = 1;  // the stage driver's count of series
    SIMSET.NSIM = nsim;
    SIMSET.set_limits(nsim > 0 ? LimitMethod::simulation : LimitMethod::psi_weights);
    SIMSET.PULSEFUT = 0;
    r.ISEED = 12345.0;
}

// The engine's arrays carved for NF forecasts.
struct EngineArrays {
    explicit EngineArrays(int32_t nf) : L(forecast_layout(1, nf, 0)) {
        clear_rwork();
        rwork_reserve(L.extent);
        FCS = FMat<double>(&RWORK(L.FCS), nf, 1, nf);
        PSI1 = FMat<double>(&RWORK(L.PSI1), MAXPSI, 1);
        PSI2 = FMat<double>(&RWORK(L.PSI2), MAXPSI, 1);
        SIG2 = FVec<double>(&RWORK(L.SIG2), 1);
        FVAR = FVec<double>(&RWORK(L.FVAR), nf);
        FLOW = FVec<double>(&RWORK(L.FLOW), nf);
        FUPP = FVec<double>(&RWORK(L.FUPP), nf);
    }
    void run(int32_t nf) {
        int32_t iu1 = 0, iu2 = kForecastUnit;
        BJFOR(iu1, iu2, nf, FCS, PSI1, PSI2, SIG2, FVAR, FLOW, FUPP);
    }
    ForecastLayout L;
    FMat<double> FCS, PSI1, PSI2;
    FVec<double> SIG2, FVAR, FLOW, FUPP;
};

std::string fresh_dir(const char* name) {
    const std::string dir = (std::filesystem::temp_directory_path() / name).string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void BM_ForecastEngine(benchmark::State& state) {
    const std::string dir = (std::filesystem::temp_directory_path() / "qbx-bench-forecast").string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    set_up_problem(dir);
    const ForecastLayout L = forecast_layout(1, kForecasts, 0);
    clear_rwork();
    rwork_reserve(L.extent);
    const FMat<double> FCS(&RWORK(L.FCS), kForecasts, 1, kForecasts);
    const FMat<double> PSI1(&RWORK(L.PSI1), MAXPSI, 1), PSI2(&RWORK(L.PSI2), MAXPSI, 1);
    const FVec<double> SIG2(&RWORK(L.SIG2), 1), FVAR(&RWORK(L.FVAR), kForecasts);
    const FVec<double> FLOW(&RWORK(L.FLOW), kForecasts), FUPP(&RWORK(L.FUPP), kForecasts);
    int32_t iu1 = 0, iu2 = kForecastUnit;
    for (auto _ : state) {
        BJFOR(iu1, iu2, kForecasts, FCS, PSI1, PSI2, SIG2, FVAR, FLOW, FUPP);
        benchmark::DoNotOptimize(DATVAL.X.data());
        benchmark::ClobberMemory();
    }
    if (IER != 0) state.SkipWithError("the engine failed");
    state.counters["last_forecast"] = DATVAL.X(DATSET.NOB + kForecasts, 1);
    io_close_all();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ForecastEngine)->Unit(benchmark::kMillisecond);

// The engine on NF forecasts with 500 simulated paths (argument 1) or without (0): the
// difference is the simulation's cost.
void BM_EngineWithSimulation(benchmark::State& state) {
    const auto nf = static_cast<int32_t>(state.range(0));
    const int32_t nsim = state.range(1) != 0 ? 500 : 0;
    const std::string dir = fresh_dir("qbx-bench-simulation");
    set_up_problem(dir, nf, nsim);
    EngineArrays E(nf);
    for (auto _ : state) {
        RUNCTL.ISEED = 12345.0;
        SIMSET.set_limits(nsim > 0 ? LimitMethod::simulation : LimitMethod::psi_weights);
        E.run(nf);
        benchmark::DoNotOptimize(DATVAL.X.data());
        benchmark::ClobberMemory();
    }
    if (IER != 0) state.SkipWithError(("the engine failed with IER " + std::to_string(IER)).c_str());
    if (nsim > 0 && !std::filesystem::exists(dir + "/SIPLIM.TXT")) state.SkipWithError("no simulated limits");
    io_close_all();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_EngineWithSimulation)->Args({12, 0})->Args({12, 1})->Args({60, 0})->Args({60, 1})
    ->Unit(benchmark::kMillisecond);

// The simulation's period loop on its own, from the residuals and forecasts of one run of
// the engine: 500 paths over NF periods. The heap allocations of the periods after the first
// (which opens the files) are counted in a pass before the timed ones, with the histograms off
// (the rolling-review switch): the histograms rewrite their files four times a period, and
// opening a file allocates; everything else must allocate nothing. The timed passes draw the
// histograms; their allocations are reported beside.
void BM_SimulationPeriodLoop(benchmark::State& state) {
    const auto nf = static_cast<int32_t>(state.range(0));
    const std::string dir = fresh_dir("qbx-bench-simulation-loop");
    set_up_problem(dir, nf, 0);
    EngineArrays E(nf);
    E.run(nf);
    if (IER != 0) {
        state.SkipWithError("the engine failed");
        return;
    }
    SIMSET.NSIM = 500;
    SIMSET.set_limits(LimitMethod::simulation);
    NSERF = 1;
    SIMWORK.FMTSIM = "(F12.02)";
    const PercentileRanks ranks = percentile_ranks(500, RUNCTL.CLFORE);
    const int32_t nob = DATSET.NOB;
    // One simulation over the horizon; the allocations of its periods after the first.
    const auto simulate = [&] {
        long allocations = 0;
        for (int32_t q = 1; q <= nf + 1; ++q)
            for (int32_t i = 1; i <= 500; ++i) SIMWORK.SIMS(i, q) = 0.0;
        for (int32_t q = 1; q <= nf; ++q) {
            const long before = g_allocations.load();
            SIMWORK.KPER = q;
            BJSS(YW.view());
            SIPSIM(q, DATVAL.X(nob + q, 1), ranks.lo, ranks.hi, ranks.med);
            if (q > 1) allocations += g_allocations.load() - before;
        }
        close_simulation(ranks.lo, ranks.hi);
        return allocations;
    };
    ITRIGGER(SW_ROLLING) = 1;
    const long allocations = simulate();
    ITRIGGER(SW_ROLLING) = 0;
    long with_histograms = 0;
    for (auto _ : state) with_histograms = simulate();
    if (IER != 0 || !SIMSET.simulated()) state.SkipWithError("the simulation failed");
    if (allocations != 0)
        state.SkipWithError(("the period loop allocated " + std::to_string(allocations) + " times").c_str());
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["histogram_file_allocations"] = static_cast<double>(with_histograms);
    io_close_all();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SimulationPeriodLoop)->Arg(12)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
