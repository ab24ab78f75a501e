// Whole calls of the entry point inside one process, as a host that forecasts many series
// from one loaded library pays them: the monthly airline passengers (144 values, 12
// forecasts) under the first-forecast profile (no candidate tournament, no detection, no
// constancy or variance tests, no simulated limits), run mode 1 in a working directory of its
// own. One call is made before the timing starts, so every timed call is a later call of the
// process. The profile's switch files are written again before each call (not timed), since
// a call may remove files of its working directory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "quorbex.h"

namespace {

namespace fs = std::filesystem;

constexpr double kAirline[144] = {
    112, 118, 132, 129, 121, 135, 148, 148, 136, 119, 104, 118, 115, 126, 141, 135, 125, 149,
    170, 170, 158, 133, 114, 140, 145, 150, 178, 163, 172, 178, 199, 199, 184, 162, 146, 166,
    171, 180, 193, 181, 183, 218, 230, 242, 209, 191, 172, 194, 196, 196, 236, 235, 229, 243,
    264, 272, 237, 211, 180, 201, 204, 188, 235, 227, 234, 264, 302, 293, 259, 229, 203, 229,
    242, 233, 267, 269, 270, 315, 364, 347, 312, 274, 237, 278, 284, 277, 317, 313, 318, 374,
    413, 405, 355, 306, 271, 306, 315, 301, 356, 348, 355, 422, 465, 467, 404, 347, 305, 336,
    340, 318, 362, 348, 363, 435, 491, 505, 404, 359, 310, 337, 360, 342, 406, 396, 420, 472,
    548, 559, 463, 407, 362, 405, 417, 391, 419, 461, 472, 535, 622, 606, 508, 461, 390, 432};

// The host's arguments with the airline passengers.
struct Host : qbx_bench::HostArguments {
    std::string dir;

    explicit Host(std::string d) : dir(std::move(d)) {}
    // The engine hands back the data set as modelled (interventions the detection added come
    // before the output), so the name, type and series are put in place again for every call.
    int16_t call() {
        const int16_t props[QBX_DATAPROP_LEN] = {1, 12, 1949, 1, 144, 0, 0, 12};
        std::memcpy(dataprop, props, sizeof props);
        std::memcpy(dataname.data(), "PASSENGERS", 10);
        std::fill(dataname.begin() + 10, dataname.begin() + QBX_NAME_LEN, ' ');
        for (int t = 0; t < 144; ++t) histdata[static_cast<size_t>(t)] = kAirline[t];
        datatype[0] = 0;
        return HostArguments::call(dir);
    }
};

void write_profile(const std::string& dir) { qbx_bench::write_profile(dir, "AIRLINE"); }

void BM_LaterCallInProcess(benchmark::State& state) {
    std::string dir = (fs::temp_directory_path() / "qbx-whole-call-XXXXXX").string();
    if (!::mkdtemp(dir.data()) || dir.size() > QBX_PATH_LEN) {
        state.SkipWithError("no temporary directory");
        return;
    }
    Host host(dir);
    write_profile(dir);
    if (host.call() != 0) state.SkipWithError("the first call failed");
    for (auto _ : state) {
        state.PauseTiming();
        write_profile(dir);
        state.ResumeTiming();
        if (host.call() != 0) {
            state.SkipWithError("a call failed");
            break;
        }
    }
    state.counters["first_forecast"] = host.forecasts[0];
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_LaterCallInProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
