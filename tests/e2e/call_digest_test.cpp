// Whole calls compared with digests kept in tests/fixtures/call_digests.txt: every file the
// call leaves in its working directory and every argument the host gets back, byte for byte.
// The digests guard changes meant to make a call cheaper without changing what it returns.
// The clock is fixed, so the time stamps of the files repeat too.
//
// The calls run largest first in one process: a later, smaller call must give what it gives
// alone (the golden digests were made by calls in processes of their own), so nothing a larger
// call wrote in the records may survive into it.
//
// To regenerate after a change that is meant to change results, run
//   QBX_WRITE_CALL_DIGESTS=1 build/debug/test_e2e --gtest_filter='CallDigest.*'
// which rewrites the fixture from the calls as they are (review the diff of the fixture: every
// line that changes names a file or an argument whose bytes changed).
//
// The earlier build makes the same calls against the same fixture: every argument the host gets
// back must be the same, and only the files listed in tests/fixtures/call_digests_earlier.txt
// may differ (the value "absent" marks a file the earlier build does not write). The same
// command run with build/debug/test_e2e_earlier rewrites that list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "test_support.h"

namespace {

using namespace qbx::testing;
namespace fs = std::filesystem;

const std::string kFixture = std::string(QBX_SOURCE_DIR) + "/tests/fixtures/call_digests.txt";
const std::string kEarlierFixture = std::string(QBX_SOURCE_DIR) + "/tests/fixtures/call_digests_earlier.txt";
const std::string kAbsent = "absent";

std::string digest(const void* p, std::size_t n) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a, 64 bits
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    std::ostringstream s;
    s << std::hex << h << ' ' << std::dec << n;
    return s.str();
}
template <class T>
std::string digest(const std::vector<T>& v) {
    return digest(v.data(), v.size() * sizeof(T));
}

// "case key" -> "digest size" of one call: the arguments the host gets back and every file of
// the working directory (the data file's stamp holds file-system times: only its presence).
using Digests = std::map<std::string, std::string>;

Digests digests_of(const std::string& name, const HostCall& h, const std::string& dir) {
    Digests d;
    const auto put = [&](const std::string& key, const std::string& value) { d[name + " " + key] = value; };
    put("IRESULT", std::to_string(h.iresult));
    put("OBJECTIVES", digest(h.objectives, sizeof h.objectives));
    put("DATAPROP", digest(h.dataprop, sizeof h.dataprop));
    put("MODELP", digest(h.modelp, sizeof h.modelp));
    put("DATATYPE", digest(h.datatype));
    put("MODLINES", digest(h.modlines));
    put("EQULINES", digest(h.equlines));
    put("FORECASTS", digest(h.forecasts));
    put("FIT", digest(h.fit));
    put("RESIDUALS", digest(h.residuals));
    put("ADJUSTED", digest(h.adjusted));
    put("XINTERV", digest(h.xinterv));
    put("STATISTICS", digest(h.statistics));
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const std::string file = fs::relative(e.path(), dir).string();
        const std::string bytes = file == "FASTDAT.ENG" ? "stamp" : read_file(e.path().string());
        put("file:" + file, digest(bytes.data(), bytes.size()));
    }
    return d;
}

// A seasonal monthly output driven by one input at lag 1 (a type-1 input with 12 future
// values): 360 observations from January 1960, 12 forecasts. The noise is a fixed
// pseudo-random sequence, so the problem is the same on every machine.
void set_input_problem(HostCall& h) {
    constexpr int nob = 360, future = 12;
    const int16_t props[QBX_DATAPROP_LEN] = {2, 12, 1960, 1, nob, future, 0, 12};
    std::memcpy(h.dataprop, props, sizeof props);
    h.set_name(1, "DRIVER");
    h.set_name(2, "RESPONSE");
    h.datatype[0] = 1;
    std::uint32_t state = 12345u;
    const auto shock = [&state] {  // roughly normal: the sum of four uniforms, centred
        double s = 0.0;
        for (int i = 0; i < 4; ++i) {
            state = state * 1664525u + 1013904223u;
            s += static_cast<double>(state >> 8) / 16777216.0;
        }
        return s - 2.0;
    };
    std::vector<double> x(nob + future), e(nob);
    for (int t = 0; t < nob + future; ++t) x[t] = 50.0 + 10.0 * std::sin(0.37 * t) + 3.0 * shock();
    double ar = 0.0;
    for (int t = 0; t < nob; ++t) {
        ar = 0.6 * ar + shock();
        const double season = 8.0 * std::sin(2.0 * M_PI * (t % 12) / 12.0);
        h.histdata[t] = x[t];
        h.histdata[nob + t] = 200.0 + 0.1 * t + season + 1.5 * (t > 0 ? x[t - 1] : x[0]) + 2.0 * ar;
    }
    for (int t = 0; t < future; ++t) h.futdata[t] = x[nob + t];
}

struct Case {
    const char* name;
    void (*prepare)(HostCall& h, const std::string& dir);
};

const Case kCases[] = {
    // Default road, one input: the largest problem, run first.
    {"input-default", [](HostCall& h, const std::string&) { set_input_problem(h); }},
    // Default road on the airline passengers.
    {"airline-default", [](HostCall& h, const std::string&) { h = monthly_host(); h.set_name(1, "PASSENGERS"); }},
    // The first-forecast profile on the airline passengers.
    {"airline-first-forecast",
     [](HostCall& h, const std::string& dir) {
         h = monthly_host();
         h.set_name(1, "PASSENGERS");
         write_first_forecast_profile(dir, "AIRLINE", false);
     }},
};

Digests load_fixture(const std::string& path) {
    Digests d;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) d[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return d;
}

class CallDigest : public CallTest {};

TEST_F(CallDigest, CallsReturnTheBytesOfTheirDigests) {
    Digests now;
    for (const Case& c : kCases) {
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        auto h = std::make_unique<HostCall>();
        h->mode = 0;
        c.prepare(*h, dir.path());
        h->mode = 0;
        h->call();
        const Digests d = digests_of(c.name, *h, dir.path());
        now.insert(d.begin(), d.end());
    }
    if (std::getenv("QBX_WRITE_CALL_DIGESTS")) {
        if constexpr (qbx::kEarlierBuild) {
            // Only what differs from the current build's digests.
            const Digests current = load_fixture(kFixture);
            std::ofstream out(kEarlierFixture);
            for (const auto& [key, value] : now) {
                const auto it = current.find(key);
                if (it == current.end() || it->second != value) out << key << '\t' << value << '\n';
            }
            for (const auto& [key, value] : current)
                if (!now.count(key)) out << key << '\t' << kAbsent << '\n';
            GTEST_SKIP() << "rewrote " << kEarlierFixture;
        } else {
            std::ofstream out(kFixture);
            for (const auto& [key, value] : now) out << key << '\t' << value << '\n';
            GTEST_SKIP() << "rewrote " << kFixture;
        }
    }
    Digests golden = load_fixture(kFixture);
    ASSERT_FALSE(golden.empty()) << kFixture;
    if constexpr (qbx::kEarlierBuild) {
        for (const auto& [key, value] : load_fixture(kEarlierFixture)) {
            // The two builds return the same arguments: only files may differ.
            EXPECT_NE(key.find(" file:"), std::string::npos) << key << ": an argument differs between the builds";
            if (value == kAbsent)
                golden.erase(key);
            else
                golden[key] = value;
        }
    }
    for (const auto& [key, value] : golden) {
        const auto it = now.find(key);
        if (it == now.end())
            ADD_FAILURE() << key << " is missing";
        else
            EXPECT_EQ(it->second, value) << key;
    }
    for (const auto& [key, value] : now) EXPECT_TRUE(golden.count(key)) << key << " is new";
}

}  // namespace
