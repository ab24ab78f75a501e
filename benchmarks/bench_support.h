// What several benchmarks share: the airline passengers of the test fixtures, the host's
// arguments at the sizes the public header states, and the switch files of the first-forecast
// profile (no candidate tournament, no detection, no constancy or variance tests, no
// simulated limits).
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quorbex.h"

namespace qbx_bench {

// The monthly airline passengers 1949-1960 (144 values) of tests/fixtures/airline.csv.
inline std::vector<double> airline() {
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/airline.csv");
    std::vector<double> y;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream s(line);
        std::string year, period, value;
        std::getline(s, year, ',');
        std::getline(s, period, ',');
        std::getline(s, value, ',');
        y.push_back(std::stod(value));
    }
    return y;
}

// Every argument of the entry point, each array at its documented capacity.
struct HostArguments {
    int16_t mode = 1;
    int16_t objectives[QBX_OBJECTIVES_LEN] = {0, 0, 0};
    int16_t dataprop[QBX_DATAPROP_LEN] = {};
    std::vector<char> dataname = std::vector<char>(QBX_DATANAME_LEN, ' ');
    std::vector<int16_t> datatype = std::vector<int16_t>(QBX_DATATYPE_LEN, 0);
    std::vector<double> histdata = std::vector<double>(QBX_HISTDATA_LEN, 0.0);
    std::vector<double> futdata = std::vector<double>(QBX_FUTDATA_LEN, 0.0);
    std::vector<double> retdata = std::vector<double>(QBX_RETDATA_LEN, 0.0);
    int16_t modelp[QBX_MODELP_LEN] = {};
    std::vector<char> modlines = std::vector<char>(QBX_MODLINES_LEN, ' ');
    std::vector<char> equlines = std::vector<char>(QBX_EQULINES_LEN, ' ');
    std::vector<double> forecasts = std::vector<double>(QBX_FORECASTS_LEN, 0.0);
    std::vector<double> fit = std::vector<double>(QBX_FIT_LEN, 0.0);
    std::vector<double> residuals = std::vector<double>(QBX_FIT_LEN, 0.0);
    std::vector<double> adjusted = std::vector<double>(QBX_FIT_LEN, 0.0);
    std::vector<double> xinterv = std::vector<double>(QBX_XINTERV_LEN, 0.0);
    std::vector<double> statistics = std::vector<double>(QBX_STATISTICS_LEN, 0.0);
    int16_t iresult = -1;

    // One call with working directory DIR and the data properties as they stand.
    int16_t call(const std::string& dir) {
        std::string p(QBX_PATH_LEN, ' ');
        p.replace(0, dir.size(), dir);
        QUORBEX(&mode, p.data(), objectives, dataprop, dataname.data(), datatype.data(), histdata.data(),
                futdata.data(), retdata.data(), modelp, modlines.data(), equlines.data(), forecasts.data(),
                fit.data(), residuals.data(), adjusted.data(), xinterv.data(), statistics.data(), &iresult);
        return iresult;
    }
};

// The switch files of the first-forecast profile in DIR, with the run title TITLE.
inline void write_profile(const std::string& dir, const char* title) {
    const auto put = [&dir](const char* name, const std::string& text) {
        std::FILE* f = std::fopen((std::filesystem::path(dir) / name).c_str(), "w");
        if (!f) return;
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };
    put("STEPUPDE.KVP", "0\n");
    put("NOPARCON.KVP", "");
    put("NOVARCON.KVP", "");
    put("NOSIM.KVP", "");
    put("CURRENT.INP", std::string(title) + "\n");
}

// A fixed pseudo-random sequence of shocks for generated series: each the sum of four uniform
// draws of a linear congruential generator, centred (mean 0, variance 1/3).
class Shocks {
public:
    explicit Shocks(std::uint32_t seed) : state_(seed) {}
    double operator()() {
        double s = 0.0;
        for (int i = 0; i < 4; ++i) {
            state_ = state_ * 1664525u + 1013904223u;
            s += static_cast<double>(state_ >> 8) / 16777216.0;
        }
        return s - 2.0;
    }

private:
    std::uint32_t state_;
};

// One run of a host program in its own process: whether it exited with status 0, its wall
// time, its peak resident size and its minor page faults.
struct ProcessRun {
    bool ok = false;
    double seconds = 0.0;
    long max_rss_kb = 0;
    long minor_faults = 0;
    double cpu_seconds = 0.0;
};

// Runs `program` with `args`, output to /dev/null, and waits for it; `cpu_seconds` is its user
// and system CPU.
inline ProcessRun run_process(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    ProcessRun r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return r;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) return r;
    const auto end = std::chrono::steady_clock::now();
    r.seconds = std::chrono::duration<double>(end - start).count();
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.max_rss_kb = usage.ru_maxrss;
    r.minor_faults = usage.ru_minflt;
    r.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return r;
}

// Times one fresh process of `program` per iteration, each in a new temporary directory
// "<stem>-XXXXXX": PREPARE(dir) puts the directory's files in place and ARGS(dir) gives the
// arguments, both untimed; the directory is removed afterwards. The iteration's time is the
// process's wall time, and the last run's peak resident size and minor faults are reported.
template <class Prepare, class Args>
void time_fresh_processes(benchmark::State& state, const std::string& program, const std::string& stem,
                          Prepare prepare, Args args) {
    ProcessRun last;
    for (auto _ : state) {
        state.PauseTiming();
        std::string dir = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
        if (!::mkdtemp(dir.data()) || dir.size() > QBX_PATH_LEN) {
            state.SkipWithError("no working directory");
            break;
        }
        prepare(dir);
        const std::vector<std::string> argv = args(dir);
        state.ResumeTiming();
        last = run_process(program, argv);
        state.PauseTiming();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        state.ResumeTiming();
        if (!last.ok) {
            state.SkipWithError("quorbex-run failed");
            break;
        }
        state.SetIterationTime(last.seconds);
    }
    state.counters["peak_rss_MB"] = static_cast<double>(last.max_rss_kb) / 1024.0;
    state.counters["minor_faults"] = static_cast<double>(last.minor_faults);
}

}  // namespace qbx_bench
