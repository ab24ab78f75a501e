// What the host program costs around the engine: quorbex-run on ten generated monthly series
// (trend, a season of 12, AR(1) noise and two outliers each, 68 to 140 values, 18 forecasts,
// the default road), one fresh process per series as first_call_bench starts it, in a new
// working directory each. The process is started with a preload library
// (benchmarks/call_cpu_shim) that times the CPU of the QUORBEX call itself, so that the CPU the
// host spends outside QUORBEX (process start and library loading, reading the CSV, printing
// what the call returned and reading the files it prints) is the process's CPU less that.
//   - TenMonthlySeries: the ten calls as one iteration; its time is their summed wall time.
//     Counters, for the ten processes together: cpu_ms (their user and system CPU),
//     quorbex_cpu_ms (inside the QUORBEX calls), host_cpu_ms (the difference), of which
//     before_call_ms (process start, loading the libraries, the host's reading and checks) and
//     after_call_ms (the host's output, and the process's exit returning the memory the call
//     used); host_share (host_cpu / cpu). And dry_run_ms: the CPU of the same ten processes
//     with --dry-run (process start, loading the libraries, reading the CSV and the checks,
//     no call; run beside each timed process, untimed), the floor any process that loads the
//     library pays; host_share_over_dry_run ((host_cpu - dry_run) / cpu) is what the host adds
//     to that around the call.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;

// Series k (0-9): level 200 + 40 k, a trend, a season whose size grows with k, AR(1) noise of
// 0.5 and two outliers of 6 noise deviations, from the benchmarks' fixed shock sequence.
std::vector<double> monthly_series(int k) {
    qbx_bench::Shocks shock(static_cast<std::uint32_t>(2024 + 17 * k));
    const int n = 68 + 8 * k;
    std::vector<double> y(static_cast<std::size_t>(n));
    double noise = 0.0;
    const double sd = 4.0 + k;
    for (int t = 0; t < n; ++t) {
        noise = 0.5 * noise + sd * std::sqrt(3.0) * shock();
        const double season = (10.0 + 3.0 * k) * std::sin(2.0 * M_PI * (t % 12) / 12.0);
        y[static_cast<std::size_t>(t)] = 200.0 + 40.0 * k + 0.8 * t + season + noise;
    }
    y[static_cast<std::size_t>(n / 3)] += 6.0 * sd;
    y[static_cast<std::size_t>(2 * n / 3)] -= 6.0 * sd;
    return y;
}

// The ten series as CSV files "year,period,M<k>" in a directory of their own, written once and
// removed when the program ends.
struct SeriesFiles {
    std::string dir;
    std::vector<std::string> files;
    SeriesFiles() {
        dir = (fs::temp_directory_path() / "qbx-host-share-XXXXXX").string();
        if (!::mkdtemp(dir.data())) {
            dir.clear();
            return;
        }
        for (int k = 0; k < 10; ++k) {
            const std::string file = dir + "/m" + std::to_string(k) + ".csv";
            std::ofstream f(file);
            f << "year,period,M" << k << "\n";
            const std::vector<double> y = monthly_series(k);
            for (std::size_t t = 0; t < y.size(); ++t) {
                char row[64];
                std::snprintf(row, sizeof row, "%zu,%zu,%.6f\n", 1990 + t / 12, t % 12 + 1, y[t]);
                f << row;
            }
            files.push_back(file);
        }
    }
    ~SeriesFiles() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    SeriesFiles(const SeriesFiles&) = delete;
    SeriesFiles& operator=(const SeriesFiles&) = delete;
};

const std::vector<std::string>& series_files() {
    static const SeriesFiles series;
    return series.files;
}

// The process's CPU when its QUORBEX call began, and the call's own CPU (0 and 0 when the
// preload library wrote no line: no call was made).
struct CallCpu {
    double before = 0.0;
    double call = 0.0;
};

CallCpu read_call_cpu(const std::string& file) {
    std::ifstream in(file);
    CallCpu c;
    in >> c.before >> c.call;
    return in ? c : CallCpu{};
}

void TenMonthlySeries(benchmark::State& state) {
    const std::vector<std::string>& files = series_files();
    if (files.size() != 10) {
        state.SkipWithError("cannot write the series");
        return;
    }
    const std::string cpu_file = (fs::temp_directory_path() / ("qbx-call-cpu-" + std::to_string(::getpid()))).string();
    // Only the host processes started below load the preload library: this process is
    // already running.
    ::setenv("LD_PRELOAD", QBX_CALL_CPU_SHIM, 1);
    ::setenv("QBX_BENCH_CALL_CPU", cpu_file.c_str(), 1);
    double cpu = 0.0, inside = 0.0, before = 0.0, dry = 0.0;
    for (auto _ : state) {
        double wall = 0.0;
        for (const std::string& csv : files) {
            state.PauseTiming();
            std::string dir = (fs::temp_directory_path() / "qbx-host-share-run-XXXXXX").string();
            if (!::mkdtemp(dir.data())) {
                state.SkipWithError("no working directory");
                break;
            }
            fs::remove(cpu_file);
            state.ResumeTiming();
            const qbx_bench::ProcessRun run =
                qbx_bench::run_process(QBX_RUN_PROGRAM, {"--forecasts", "18", dir, csv});
            state.PauseTiming();
            const CallCpu call = read_call_cpu(cpu_file);
            // The dry run in a working directory as fresh as the call's.
            std::error_code ec;
            fs::remove_all(dir, ec);
            fs::create_directory(dir, ec);
            const qbx_bench::ProcessRun floor = qbx_bench::run_process(QBX_RUN_PROGRAM, {"--dry-run", dir, csv});
            fs::remove_all(dir, ec);
            state.ResumeTiming();
            if (!run.ok || !floor.ok || call.call <= 0.0) {
                state.SkipWithError("quorbex-run failed, or its call was not timed");
                break;
            }
            wall += run.seconds;
            cpu += run.cpu_seconds;
            inside += call.call;
            before += call.before;
            dry += floor.cpu_seconds;
        }
        state.SetIterationTime(wall);
    }
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("QBX_BENCH_CALL_CPU");
    fs::remove(cpu_file);
    const double n = static_cast<double>(state.iterations());
    if (n <= 0.0 || cpu <= 0.0) return;
    state.counters["cpu_ms"] = 1e3 * cpu / n;
    state.counters["quorbex_cpu_ms"] = 1e3 * inside / n;
    state.counters["host_cpu_ms"] = 1e3 * (cpu - inside) / n;
    state.counters["before_call_ms"] = 1e3 * before / n;
    state.counters["after_call_ms"] = 1e3 * (cpu - inside - before) / n;
    state.counters["host_share"] = (cpu - inside) / cpu;
    state.counters["dry_run_ms"] = 1e3 * dry / n;
    state.counters["host_share_over_dry_run"] = (cpu - inside - dry) / cpu;
}

BENCHMARK(TenMonthlySeries)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);

}  // namespace
