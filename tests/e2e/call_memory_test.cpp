// What a call costs in memory and what it leaves for the next call. The engine's records are
// sized for the largest problem (tens of megabytes); a call of a small problem must make
// resident only the pages its problem uses, and the resets that make this so must still
// leave every call in the state of a freshly loaded library: a small call after a big one
// gives, byte for byte, what the same small call gives in a fresh process.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/expansion.h"
#include "model/save_areas.h"
#include "quorbex.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/safesave.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/work_areas.h"
#include "run/entry.h"
#include "run/records.h"
#include "runtime/clock.h"
#include "test_support.h"

namespace {

using namespace qbx::testing;
namespace fs = std::filesystem;

using Outcome = std::map<std::string, std::string>;

template <class T>
std::string bytes_of(const T* p, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n * sizeof(T));
}
template <class T>
std::string bytes_of(const std::vector<T>& v) {
    return bytes_of(v.data(), v.size());
}

// The airline problem: one monthly series of 144 values from January 1949, 12 forecasts.
void set_airline(HostCall& h, const std::string& dir) {
    const std::vector<double> y = read_airline();
    h.mode = 1;
    h.set_path(dir);
    const int16_t props[QBX_DATAPROP_LEN] = {1, 12, 1949, 1, static_cast<int16_t>(y.size()), 0, 0, 12};
    std::memcpy(h.dataprop, props, sizeof props);
    h.set_name(1, "PASSENGERS");
    std::copy(y.begin(), y.end(), h.histdata.begin());
}

// A problem near the limits: 40 series (39 inputs of type 1) of 8000 weekly observations, 52
// future values per input and 20 retained values per series, 26 forecasts.
void set_big(HostCall& h, const std::string& dir) {
    constexpr int series = 40, nob = 8000, future = 52, retained = 20;
    h.mode = 1;
    h.set_path(dir);
    const int16_t props[QBX_DATAPROP_LEN] = {series, 52, 1850, 1, nob, future, retained, 26};
    std::memcpy(h.dataprop, props, sizeof props);
    for (int k = 1; k <= series; ++k) {
        h.set_name(k, k == series ? "OUTPUT" : "INPUT" + std::to_string(k));
        for (int t = 1; t <= nob; ++t)
            h.histdata[static_cast<std::size_t>((k - 1) * nob + t - 1)] = 100.0 + k + 10.0 * ((t * (k + 3)) % 17);
    }
    for (int k = 1; k < series; ++k) h.datatype[static_cast<std::size_t>(k - 1)] = 1;
    for (int k = 1; k < series; ++k)
        for (int t = 1; t <= future; ++t) h.futdata[static_cast<std::size_t>((k - 1) * future + t - 1)] = 50.0 + t;
    for (int k = 1; k <= series; ++k)
        for (int t = 1; t <= retained; ++t) h.retdata[static_cast<std::size_t>((k - 1) * retained + t - 1)] = 70.0 + t;
}

// Everything a call left: its arguments and every file of its working directory.
Outcome outcome_of(const HostCall& h, const std::string& dir) {
    Outcome o;
    o["result"] = std::to_string(h.iresult);
    o["MODE"] = std::to_string(h.mode);
    o["PATH"] = h.path;
    o["OBJECTIVES"] = bytes_of(h.objectives, QBX_OBJECTIVES_LEN);
    o["DATAPROP"] = bytes_of(h.dataprop, QBX_DATAPROP_LEN);
    o["MODELP"] = bytes_of(h.modelp, QBX_MODELP_LEN);
    o["DATANAME"] = bytes_of(h.dataname);
    o["DATATYPE"] = bytes_of(h.datatype);
    o["HISTDATA"] = bytes_of(h.histdata);
    o["FUTDATA"] = bytes_of(h.futdata);
    o["RETDATA"] = bytes_of(h.retdata);
    o["MODLINES"] = bytes_of(h.modlines);
    o["EQULINES"] = bytes_of(h.equlines);
    o["FORECASTS"] = bytes_of(h.forecasts);
    o["FIT"] = bytes_of(h.fit);
    o["RESIDUALS"] = bytes_of(h.residuals);
    o["ADJUSTED"] = bytes_of(h.adjusted);
    o["XINTERV"] = bytes_of(h.xinterv);
    o["STATISTICS"] = bytes_of(h.statistics);
    // The data file's stamp holds times of the file system: only that it is there counts.
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        o["file " + name] = name == "FASTDAT.ENG" ? "stamp" : read_file(e.path().string());
    }
    return o;
}

void save(const Outcome& o, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    for (const auto& [key, value] : o) out << key.size() << ' ' << key << value.size() << ' ' << value;
}

Outcome load(const std::string& path) {
    Outcome o;
    std::ifstream in(path, std::ios::binary);
    std::size_t n = 0;
    while (in >> n) {
        in.get();
        std::string key(n, '\0');
        in.read(key.data(), static_cast<std::streamsize>(n));
        in >> n;
        in.get();
        std::string value(n, '\0');
        in.read(value.data(), static_cast<std::streamsize>(n));
        o[key] = value;
    }
    return o;
}

// Runs body in a child process (which starts with the memory this process has now) and
// reports whether it ended with success.
bool in_child(const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body() && !::testing::Test::HasFailure() ? 0 : 1);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void empty_directory(const std::string& dir) {
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
}

// The records a reset clears by handing pages back or by clearing only what was used, each
// as a fingerprint of its bytes.
std::string record_fingerprints() {
    struct Record {
        const char* name;
        const void* p;
        std::size_t n;
    } const records[] = {
        {"RWORK", qbx::RWORK.data(), sizeof qbx::RWORK},
        {"IWORK", qbx::IWORK.data(), sizeof qbx::IWORK},
        {"YW", qbx::YW.data(), sizeof qbx::YW},
        {"DATSET", &qbx::DATSET, sizeof qbx::DATSET},
        {"DATVAL", &qbx::DATVAL, sizeof qbx::DATVAL},
        {"MSEXOUT", &qbx::MSEXOUT, sizeof qbx::MSEXOUT},
        {"SAFESAVE", &qbx::SAFESAVE, sizeof qbx::SAFESAVE},
        {"IMMODEL", &qbx::IMMODEL, sizeof qbx::IMMODEL},
        {"IPMODEL", &qbx::IPMODEL, sizeof qbx::IPMODEL},
        {"EQSAVE", &qbx::EQSAVE, sizeof qbx::EQSAVE},
        {"EQUASAVE", &qbx::EQUASAVE, sizeof qbx::EQUASAVE},
        {"FOREMON", qbx::FOREMON.data(), sizeof qbx::FOREMON},
        {"TSAYRES", &qbx::TSAYRES, sizeof qbx::TSAYRES},
    };
    std::string out;
    for (const Record& r : records) {
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a
        const auto* b = static_cast<const unsigned char*>(r.p);
        for (std::size_t i = 0; i < r.n; ++i) h = (h ^ b[i]) * 1099511628211ull;
        out += std::string(r.name) + " " + std::to_string(h) + "\n";
    }
    return out;
}

long resident_pages(const void* p, std::size_t n) {
    const long page = ::sysconf(_SC_PAGESIZE);
    const auto begin = reinterpret_cast<std::uintptr_t>(p) & ~static_cast<std::uintptr_t>(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(p) + n;
    const std::size_t pages = (end - begin + static_cast<std::uintptr_t>(page) - 1) / static_cast<std::uintptr_t>(page);
    std::vector<unsigned char> in_core(pages);
    if (::mincore(reinterpret_cast<void*>(begin), end - begin, in_core.data()) != 0) return -1;
    long count = 0;
    for (unsigned char c : in_core) count += c & 1;
    return count;
}

class CallMemory : public ::testing::Test {
protected:
    void SetUp() override {
        qbx::testing_hooks::set_call_directory(host.path());
        qbx::clock_fix({2024, 5, 17, 9, 30, 15});
    }
    void TearDown() override {
        qbx::testing_hooks::set_call_directory("");
        qbx::clock_release();
    }
    TempDir host;  // the host's own directory
};

// A record and the most pages of it that the airline problem makes resident.
struct Bound {
    const char* name;
    const void* p;
    std::size_t n;
    long most_pages;
};

std::vector<Bound> airline_bounds() {
    return {
        // The forecasting stage clears the work area up to what the estimation declared
        // (its perturbed residuals start at position 45901, about 90 pages) and lays out
        // its forecast arrays there: two blocks of 10600 weights (about 42 pages). The
        // default road's detection passes carve their series, patterns, events and a copy
        // of the data matrix after room for the perturbed residuals of 150 parameters
        // (45901 + 150 x NOB), and the candidates' estimations reach further into it.
        {"RWORK", qbx::RWORK.data(), sizeof qbx::RWORK, 512},
        {"IWORK", qbx::IWORK.data(), sizeof qbx::IWORK, 8},
        // The recomputation of the forecasts clears its 10000 residual places.
        {"YW", qbx::YW.data(), sizeof qbx::YW, 24},
        // The forecasting engine copies the output's whole column of X for the simulation
        // and clears the 10000-value work column YWORK (about 21 pages each). Every
        // intervention the detection adds is a whole column of X (10600 rows, about 21
        // pages), moved with the output at each addition and deletion.
        {"DATVAL", &qbx::DATVAL, sizeof qbx::DATVAL, 384},
        // The expansion writes the full length of the output-side polynomial and of the
        // problem's own series columns (about 20 pages each), never the other slots.
        {"MSEXOUT", &qbx::MSEXOUT, sizeof qbx::MSEXOUT, 64},
        {"SAFESAVE", &qbx::SAFESAVE, sizeof qbx::SAFESAVE, 16},
        // The model records and their saved copies hold one column of coefficients, lags and
        // standard errors per series slot: the output and the interventions the detection
        // adds (each column's pages also depend on where the build places the record).
        {"IMMODEL", &qbx::IMMODEL, sizeof qbx::IMMODEL, 16},
        {"IPMODEL", &qbx::IPMODEL, sizeof qbx::IPMODEL, 16},
        {"EQSAVE", &qbx::EQSAVE, sizeof qbx::EQSAVE, 16},
        {"EQUASAVE", &qbx::EQUASAVE, sizeof qbx::EQUASAVE, 16},
    };
}

// Whether each record of BOUNDS has no more pages resident than the airline problem makes.
bool within(const std::vector<Bound>& bounds) {
    bool ok = true;
    for (const Bound& r : bounds) {
        const long pages = resident_pages(r.p, r.n);
        EXPECT_GE(pages, 0) << r.name;
        EXPECT_LE(pages, r.most_pages) << r.name << " of " << r.n / 4096 << " pages";
        ok = ok && pages >= 0 && pages <= r.most_pages;
    }
    return ok;
}

// The first call of a process on the airline problem makes resident only a few pages of each
// record sized for the largest problem (together 88 MB), and of the records whose every slot
// a reset used to write. (The child starts with this process's memory: ctest runs every test
// in a process of its own, and in one run of the whole program this test comes before the
// big call below.)
TEST_F(CallMemory, FirstCallTouchesWhatItsProblemUses) {
    TempDir work;
    EXPECT_TRUE(in_child([&] {
        auto h = std::make_unique<HostCall>();
        set_airline(*h, work.path());
        if (h->call() != 0) return false;
        return within(airline_bounds());
    }));
}

// After a big call the reset at the start of a call leaves the records byte for byte as in a
// fresh process, and a small call after the big one leaves the same arguments and the same
// files, byte for byte, as the small call in a fresh process. The fresh process is a child
// started before this process has made any call (ctest runs every test in a process of its
// own); both small calls work in the same directory.
TEST_F(CallMemory, SmallCallAfterABigOneMatchesAFreshProcess) {
    TempDir small_dir, big_dir, dumps;
    const std::string fresh_dump = dumps.file("fresh");
    ASSERT_TRUE(in_child([&] {
        qbx::reset_all_records();
        write_file(fresh_dump + ".records", record_fingerprints());
        auto h = std::make_unique<HostCall>();
        set_airline(*h, small_dir.path());
        h->call();
        save(outcome_of(*h, small_dir.path()), fresh_dump);
        return true;
    }));
    const std::string fresh_records = read_file(fresh_dump + ".records");
    const Outcome fresh = load(fresh_dump);
    ASSERT_EQ(fresh.at("result"), "0");
    ASSERT_TRUE(fresh.count("file QUORBEX.TXT"));
    empty_directory(small_dir.path());

    auto big = std::make_unique<HostCall>();
    set_big(*big, big_dir.path());
    EXPECT_EQ(big->call(), 0);
    big.reset();
    qbx::reset_all_records();
    EXPECT_EQ(record_fingerprints(), fresh_records);

    auto h = std::make_unique<HostCall>();
    set_airline(*h, small_dir.path());
    h->call();
    const Outcome after_big = outcome_of(*h, small_dir.path());
    for (const auto& [key, value] : fresh) {
        const auto other = after_big.find(key);
        ASSERT_NE(other, after_big.end()) << key << " is missing after the big call";
        EXPECT_TRUE(other->second == value) << key << " differs after the big call";
    }
    for (const auto& [key, value] : after_big) EXPECT_TRUE(fresh.count(key)) << key << " is new after the big call";

    // The pages the big call wrote were cleared once, by the small call's reset; the next
    // reset hands back the many that the small call left at zero beyond its own values, so
    // the series values keep no more pages in memory, and cost no more to clear, than after
    // the small call alone. (Residency is looked at before the fingerprints read every page.)
    qbx::reset_all_records();
    std::vector<Bound> series_values;
    for (const Bound& b : airline_bounds())
        if (std::string(b.name) == "DATVAL") series_values.push_back(b);
    ASSERT_EQ(series_values.size(), 1u);
    EXPECT_TRUE(within(series_values));
    EXPECT_EQ(record_fingerprints(), fresh_records);
}

}  // namespace
