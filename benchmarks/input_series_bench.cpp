// What a whole call with stochastic input series costs: 144 monthly values from 1949/1, 12
// forecasts, the default road with a fixed seed ("SEED.KVP"), and N inputs (1 and 5) of type 0,
// so every input is modelled on its own, prewhitened, identified as a transfer function and
// forecast from its own model. Input k is an AR(1) series driving the output at lag k − 1
// (k = 1..5, lags taken mod 3) with the gains 2, 1.5, 1, 0.8 and 0.6; the output's noise is an
// AR(1) too. The data come from a fixed pseudo-random sequence.
//   - FreshProcess/N: quorbex-run started (fork and exec) on the data written as a CSV, one
//     process per repetition, time from the fork to the end of the process;
//   - LaterCall/N: the call in a process that has made one call before, a fresh working
//     directory each (made and removed outside the timing).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "quorbex.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNob = 144;

// Columns: the inputs X1..XN, then the output Y.
std::vector<std::vector<double>> generated(int inputs) {
    qbx_bench::Shocks shock(4711u);
    const double gains[5] = {2.0, 1.5, 1.0, 0.8, 0.6};
    std::vector<std::vector<double>> cols(static_cast<std::size_t>(inputs) + 1, std::vector<double>(kNob));
    for (int k = 0; k < inputs; ++k) {
        double ar = 0.0;
        for (int t = 0; t < kNob; ++t) {
            ar = 0.5 * ar + shock();
            cols[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)] = ar;
        }
    }
    double noise = 0.0;
    auto& y = cols.back();
    for (int t = 0; t < kNob; ++t) {
        noise = 0.5 * noise + 0.5 * shock();
        double v = 10.0 + noise;
        for (int k = 0; k < inputs; ++k) {
            const int lag = k % 3;
            const int s = std::max(t - lag, 0);
            v += gains[k] * cols[static_cast<std::size_t>(k)][static_cast<std::size_t>(s)];
        }
        y[static_cast<std::size_t>(t)] = v;
    }
    return cols;
}

std::string name_of(int k, int inputs) { return k == inputs ? "Y" : "X" + std::to_string(k + 1); }

std::string new_directory() {
    std::string dir = (fs::temp_directory_path() / "qbx-inputs-XXXXXX").string();
    if (!::mkdtemp(dir.data()) || dir.size() > QBX_PATH_LEN) return "";
    std::ofstream(dir + "/SEED.KVP") << "12345\n";
    return dir;
}

void FreshProcess(benchmark::State& state) {
    const int inputs = static_cast<int>(state.range(0));
    const auto cols = generated(inputs);
    const std::string csv = (fs::temp_directory_path() / ("qbx-inputs-" + std::to_string(::getpid()) + ".csv")).string();
    {
        std::ofstream out(csv);
        out << "year,period";
        for (int k = 0; k <= inputs; ++k) out << ',' << name_of(k, inputs);
        out << '\n';
        for (int t = 0; t < kNob; ++t) {
            out << 1949 + t / 12 << ',' << t % 12 + 1;
            for (const auto& c : cols) out << ',' << c[static_cast<std::size_t>(t)];
            out << '\n';
        }
    }
    qbx_bench::time_fresh_processes(
        state, QBX_RUN_PROGRAM, "qbx-inputs",
        [](const std::string& dir) { std::ofstream(dir + "/SEED.KVP") << "12345\n"; },
        [&](const std::string& dir) { return std::vector<std::string>{dir, csv}; });
    std::error_code ec;
    fs::remove(csv, ec);
}
BENCHMARK(FreshProcess)
    ->Arg(1)
    ->Arg(5)
    ->Iterations(1)
    ->Repetitions(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);

// The engine hands back the data set as modelled, so the names, types and series are put in
// place again before every call.
struct Host : qbx_bench::HostArguments {
    std::vector<std::vector<double>> cols;
    int inputs;
    explicit Host(int n) : cols(generated(n)), inputs(n) {}
    int16_t call(const std::string& dir) {
        const int16_t props[QBX_DATAPROP_LEN] = {static_cast<int16_t>(inputs + 1), 12, 1949, 1, kNob, 0, 0, 12};
        std::memcpy(dataprop, props, sizeof props);
        std::fill(dataname.begin(), dataname.end(), ' ');
        std::fill(datatype.begin(), datatype.end(), 0);
        for (int k = 0; k <= inputs; ++k) {
            const std::string n = name_of(k, inputs);
            std::memcpy(dataname.data() + k * QBX_NAME_LEN, n.data(), n.size());
            std::copy(cols[static_cast<std::size_t>(k)].begin(), cols[static_cast<std::size_t>(k)].end(),
                      histdata.begin() + k * kNob);
        }
        return HostArguments::call(dir);
    }
};

void LaterCall(benchmark::State& state) {
    Host host(static_cast<int>(state.range(0)));
    {
        const std::string dir = new_directory();
        if (dir.empty() || host.call(dir) != 0) state.SkipWithError("the first call failed");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string dir = new_directory();
        state.ResumeTiming();
        const int16_t result = host.call(dir);
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(dir, ec);
        state.ResumeTiming();
        if (result != 0) {
            state.SkipWithError("a call failed");
            break;
        }
    }
    state.counters["first_forecast"] = host.forecasts[0];
}
BENCHMARK(LaterCall)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
