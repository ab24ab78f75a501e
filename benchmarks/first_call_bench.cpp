// One whole call of the engine in a fresh process, as a user who forecasts many series one
// process each pays it: quorbex-run is started (fork and exec) on the airline example
// (144 monthly values, 12 forecasts) in a new working directory, and the time from the fork
// to the end of the process is measured, with the process's peak resident size and its
// minor page faults (from wait4). The engine's capacities are far above such a problem, so
// the figures show whether the first call costs what the problem uses or what the engine
// could hold.
//   - FreshProcessCall: the whole call;
//   - FreshProcessDryRun: the same process with --dry-run (loads the library and reads the
//     data, does not call the engine): the floor that process start and the host set;
//   - FreshProcessCallProfile: the whole call under the first-forecast profile (no candidate
//     tournament, no detection, no constancy or variance tests, no simulated limits): the
//     switch files are written into the working directory before the process starts;
//   - FreshProcessCallSim/N and FreshProcessCallNoSim/N: the default call with N forecasts
//     (12 and 60) and a fixed seed ("SEED.KVP"), with its simulated limits (500 paths) and
//     with "NOSIM.KVP" added; the difference is what the simulation costs the call.
// Each repetition is one process; the aggregates (median first) are reported.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;

// The switch files of the first-forecast profile.
void write_profile(const std::string& dir) { qbx_bench::write_profile(dir, "AIRLINE"); }

// Writes the empty or one-line switch file NAME into DIR.
void put_switch(const std::string& dir, const char* name, const char* text) {
    std::FILE* f = std::fopen((fs::path(dir) / name).c_str(), "w");
    if (!f) return;
    std::fputs(text, f);
    std::fclose(f);
}

// What a run sets up beyond the data: the first-forecast profile, or a fixed seed with or
// without the simulated limits, and the number of forecasts (0: the host's default).
struct RunSetup {
    bool dry_run = false;
    bool profile = false;
    bool seeded = false;
    bool nosim = false;
    long forecasts = 0;
};

void fresh_process(benchmark::State& state, const RunSetup& setup) {
    const std::string data = std::string(QBX_SOURCE_DIR) + "/examples/airline.csv";
    qbx_bench::time_fresh_processes(
        state, QBX_RUN_PROGRAM, "qbx-first-call",
        [&](const std::string& dir) {
            if (setup.profile) write_profile(dir);
            if (setup.seeded) put_switch(dir, "SEED.KVP", "12345\n");
            if (setup.nosim) put_switch(dir, "NOSIM.KVP", "");
        },
        [&](const std::string& dir) {
            std::vector<std::string> args;
            if (setup.dry_run) args.push_back("--dry-run");
            if (setup.forecasts > 0) args.push_back("--forecasts=" + std::to_string(setup.forecasts));
            args.push_back(dir);
            args.push_back(data);
            return args;
        });
}

void FreshProcessCall(benchmark::State& state) { fresh_process(state, {}); }
void FreshProcessDryRun(benchmark::State& state) { fresh_process(state, {.dry_run = true}); }
void FreshProcessCallProfile(benchmark::State& state) { fresh_process(state, {.profile = true}); }
void FreshProcessCallSim(benchmark::State& state) {
    fresh_process(state, {.seeded = true, .forecasts = state.range(0)});
}
void FreshProcessCallNoSim(benchmark::State& state) {
    fresh_process(state, {.seeded = true, .nosim = true, .forecasts = state.range(0)});
}

// One process per repetition: a process's first call is the thing measured, never a warm one.
BENCHMARK(FreshProcessCall)
    ->Iterations(1)
    ->Repetitions(31)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);
BENCHMARK(FreshProcessCallProfile)
    ->Iterations(1)
    ->Repetitions(31)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);
BENCHMARK(FreshProcessCallSim)
    ->Arg(12)
    ->Arg(60)
    ->Iterations(1)
    ->Repetitions(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);
BENCHMARK(FreshProcessCallNoSim)
    ->Arg(12)
    ->Arg(60)
    ->Iterations(1)
    ->Repetitions(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);
BENCHMARK(FreshProcessDryRun)
    ->Iterations(1)
    ->Repetitions(31)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);

}  // namespace
