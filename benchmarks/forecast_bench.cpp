// The forecasting engine on one model: 600 forecasts of a (2,1,1)(0,1,1)12 model of the
// 144 monthly airline passengers, with both weight blocks, the weight files, the forecasts
// from the recomputation, their variances and limits and the forecast table. The data set,
// the model and the forecast arrays are set up once; each iteration runs the engine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "forecast/forecast_engine.h"
#include "forecast/forecast_stage.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "run/records.h"
#include "runtime/iounit.h"

namespace {

using namespace qbx;

constexpr int32_t kForecasts = 600;
constexpr int32_t kForecastUnit = 58;

// (1 - 0.3 B - 0.2 B**2)(1 - B)(1 - B**12) Y = (1 - 0.4 B)(1 - 0.6 B**12) a.
void set_up_problem(const std::string& dir) {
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
    d.NF = kForecasts;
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
    NPMOD = 4;
    IAAPTR = 16;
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

}  // namespace
