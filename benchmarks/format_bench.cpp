// Writes a 10000-record file of "(I4,3F25.10)" records through the unit layer and reads it
// back: the cost of the format engine under every record the engine writes. The listing and
// the audit below are the run log's and the open-file audit's records.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/iounit.h"

namespace {

void BM_WriteRead10000Records(benchmark::State& state) {
    const std::string dir = (std::filesystem::temp_directory_path() / "qbx-bench-format").string();
    std::filesystem::create_directories(dir);
    qbx::io_set_workdir(dir);
    for (auto _ : state) {
        qbx::io_open(60, "BENCH.TXT");
        for (int32_t k = 1; k <= 10000; ++k) {
            const double x = k * 0.001;
            qbx::uwrite(60, "(I4,3F25.10)", {k, x, x * x, 1.0 / k});
        }
        qbx::io_rewind(60);
        double sum = 0;
        int32_t n = 0;
        double a = 0, b = 0, c = 0;
        while (qbx::uread(60, "(I4,3F25.10)", {n, a, b, c}) == qbx::IO_OK) sum += a + b + c;
        benchmark::DoNotOptimize(sum);
        qbx::io_close(60, true);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteRead10000Records)->Unit(benchmark::kMillisecond);

// The simulation's run-log listing of one forecast period: per draw one "(I4,4F10.3,10X,I4)"
// record and one list-directed record, 1000 draws.
void BM_WriteDrawListing(benchmark::State& state) {
    const std::string dir = (std::filesystem::temp_directory_path() / "qbx-bench-format").string();
    std::filesystem::create_directories(dir);
    qbx::io_set_workdir(dir);
    qbx::io_open(60, "BENCH.TXT");
    for (auto _ : state) {
        qbx::io_rewind(60);
        for (int32_t i = 1; i <= 1000; ++i) {
            const double z = 0.001 * i - 0.5;
            qbx::uwrite(60, "(I4,4F10.3,10X,I4)", {i, z, z * z, 0.3 + z, 1.7 * z, 1000 - i});
            qbx::uwrite_list(60, {i, z * 1.2345678901});
        }
    }
    qbx::io_close(60, true);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteDrawListing)->Unit(benchmark::kMicrosecond);

// The open-file audit: 1000 direct-access records of 84 characters, each added at the end of
// the file, with its unit and depth fields edited into the record first.
void BM_WriteAuditRecords(benchmark::State& state) {
    const std::string dir = (std::filesystem::temp_directory_path() / "qbx-bench-format").string();
    std::filesystem::create_directories(dir);
    qbx::io_set_workdir(dir);
    char rec[84];
    for (auto _ : state) {
        qbx::io_open(98, "AUDIT.TXT", qbx::IoAccess::Direct, 84);
        for (int32_t k = 1; k <= 1000; ++k) {
            std::memset(rec, ' ', sizeof rec);
            qbx::write_internal(rec, 4, "(BN,I4)", {60 + k % 30});
            qbx::write_internal(rec + 5, 4, "(BN,I4)", {k % 17});
            std::memcpy(rec + 11, "RESIDACF.TXT", 12);
            qbx::uwrite_direct(98, k, "(200A)", {std::string_view(rec, sizeof rec)});
        }
        qbx::io_close(98, true);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteAuditRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
