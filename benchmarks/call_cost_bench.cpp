// What a whole call costs as a later call of a process, against the size of its problem:
//   - LaterCall/0: the airline passengers (144 monthly values, 12 forecasts) on the default
//     road; LaterCall/1: the same under the first-forecast profile (no candidate tournament,
//     no detection, no constancy or variance tests, no simulated limits); LaterCall/2: the
//     default road without the parameter-constancy test ("NOPARCON.KVP"), which against
//     LaterCall/0 gives what that test adds;
//   - GeneratedSeasonal/N: a generated monthly series of N values (trend, a season of 12 and
//     AR(1) noise from a fixed pseudo-random sequence), 12 forecasts, default road.
// One call is made before the timing starts. Each call works in its own fresh directory
// (made and removed outside the timing). Counters: the minor page faults of one call and the
// process's peak resident size. The fresh-process figures are those of first_call_bench.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "quorbex.h"

namespace {

namespace fs = std::filesystem;

std::vector<double> generated_seasonal(int n) {
    qbx_bench::Shocks shock(2024u);
    std::vector<double> y(static_cast<std::size_t>(n));
    double ar = 0.0;
    for (int t = 0; t < n; ++t) {
        ar = 0.5 * ar + shock();
        y[static_cast<std::size_t>(t)] = 500.0 + 0.02 * t + 25.0 * std::sin(2.0 * M_PI * (t % 12) / 12.0) + 4.0 * ar;
    }
    return y;
}

struct Host : qbx_bench::HostArguments {
    std::vector<double> y;
    int16_t first_year = 1949;

    Host(std::vector<double> series, int16_t year) : y(std::move(series)), first_year(year) {}
    // The engine hands back the data set as modelled (interventions the detection added come
    // before the output), so the name, type and series are put in place again for every call.
    int16_t call(const std::string& dir) {
        const int16_t props[QBX_DATAPROP_LEN] = {1, 12, first_year, 1, static_cast<int16_t>(y.size()), 0, 0, 12};
        std::memcpy(dataprop, props, sizeof props);
        std::memcpy(dataname.data(), "SERIES", 6);
        std::fill(dataname.begin() + 6, dataname.begin() + QBX_NAME_LEN, ' ');
        std::copy(y.begin(), y.end(), histdata.begin());
        datatype[0] = 0;
        return HostArguments::call(dir);
    }
};

// A fresh directory: ROAD 1 the first-forecast profile, 2 the default road without the
// constancy test, any other value the default road.
std::string new_directory(int road) {
    std::string dir = (fs::temp_directory_path() / "qbx-call-cost-XXXXXX").string();
    if (!::mkdtemp(dir.data()) || dir.size() > QBX_PATH_LEN) return "";
    if (road == 1) qbx_bench::write_profile(dir, "SERIES");
    if (road == 2) std::ofstream(dir + "/NOPARCON.KVP");
    return dir;
}

long minor_faults() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

long peak_rss_kb() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void later_calls(benchmark::State& state, Host& host, int road) {
    {
        const std::string dir = new_directory(road);
        if (dir.empty() || host.call(dir) != 0) state.SkipWithError("the first call failed");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string dir = new_directory(road);
        const long before = minor_faults();
        state.ResumeTiming();
        const int16_t result = host.call(dir);
        state.PauseTiming();
        faults += minor_faults() - before;
        std::error_code ec;
        fs::remove_all(dir, ec);
        state.ResumeTiming();
        if (result != 0) {
            state.SkipWithError("a call failed");
            break;
        }
    }
    state.counters["minor_faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_MB"] = static_cast<double>(peak_rss_kb()) / 1024.0;
    state.counters["first_forecast"] = host.forecasts[0];
}

void LaterCall(benchmark::State& state) {
    Host host(qbx_bench::airline(), 1949);
    later_calls(state, host, static_cast<int>(state.range(0)));
}
BENCHMARK(LaterCall)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void GeneratedSeasonal(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Host host(generated_seasonal(n), static_cast<int16_t>(2030 - n / 12));
    later_calls(state, host, 0);
}
BENCHMARK(GeneratedSeasonal)->Arg(1000)->Arg(9988)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
