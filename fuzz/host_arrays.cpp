// Fuzz target: the host's arrays to the data set (MFDZ). The input decides the host's counts,
// names, types and values, the run mode, the switches MFDZ reads, and the files it may find in
// the working directory ("LIMITDBM.KVP", "LIMITVAL.KVP", "QBEXLITE.KVP", stale work files,
// work files named after a series ...).
//
// Input layout (little-endian; bytes past the end read as zero):
//   u8 flags (bit 0: run mode 0, else 1; bits 1-7: the switches LIMITVAL, SMOOTHY (with its
//   file), INTERP, NOCAUSAL, RETAINED, ROLLING, NOHOLDUM), u8 series count, 7 x i16 DATAPROP(2)
//   to DATAPROP(8), u8 n + n characters of DATANAME, u8 n + n x i16 DATATYPE, u8 n + n x f64
//   values (repeated over HISTDATA, FUTDATA and RETDATA as far as the counts reach), then files
//   up to the end: u8 name (an index into the table below; past it, the first host name with
//   ".ARI"), u16 length, bytes.
// Observation counts from 1 to 10000 are cut so that no call writes more than 20000 values.
//
// Besides the sanitizers, an import must:
// - write nothing outside the capacity of any host array (guard elements on either side);
// - leave every file outside its working directory as it was;
// - end with a code of its list, with no unit of its own left open;
// - after a refusal, leave no "DATAYOU.123" or "DATARET.123";
// - after success, leave work files that hold what the counts say, with finite values only,
//   the host's output name as it was passed, and a "FAST.DAT" that the validating reader
//   takes as the data set MFDZ built (or refuses for a calendar, a value or a type it does not
//   take).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "input/host_arrays.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "run/records.h"
#include "runtime/clock.h"
#include "runtime/iounit.h"
#include "support/harness.h"

namespace {

using qbx::DATSET;
using qbx::DATVAL;
using qbx::IER;

constexpr int32_t kLogUnit = 17;
constexpr long kMostValues = 20000;

// One host array of count elements with guard elements on either side.
template <typename T>
class Guarded {
public:
    static constexpr std::size_t kGuard = 16;
    Guarded(const char* name, std::size_t count, T fill, T canary)
        : name_(name), count_(count), fill_(fill), canary_(canary), v_(count + 2 * kGuard) {
        reset();
    }
    // The argument filled, the guards laid.
    void reset() {
        for (std::size_t k = 0; k < kGuard; ++k) v_[k] = v_[kGuard + count_ + k] = canary_;
        for (std::size_t k = 0; k < count_; ++k) v_[kGuard + k] = fill_;
    }
    T* data() { return v_.data() + kGuard; }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return v_[kGuard + i]; }
    std::size_t size() const { return count_; }
    void check() const {
        for (std::size_t k = 0; k < kGuard; ++k) {
            FUZZ_CHECK(same(v_[k]), std::string("written before the start of ") + name_);
            FUZZ_CHECK(same(v_[kGuard + count_ + k]), std::string("written past the capacity of ") + name_);
        }
    }

private:
    bool same(const T& x) const { return std::memcmp(&x, &canary_, sizeof(T)) == 0; }
    const char* name_;
    std::size_t count_;
    T fill_;
    T canary_;
    std::vector<T> v_;
};

struct Host {
    Guarded<int16_t> objectives{"OBJECTIVES", QBX_OBJECTIVES_LEN, 0, 0x5A5A};
    Guarded<int16_t> dataprop{"DATAPROP", QBX_DATAPROP_LEN, 0, 0x5A5A};
    Guarded<char> dataname{"DATANAME", QBX_DATANAME_LEN, ' ', '\x5A'};
    Guarded<int16_t> datatype{"DATATYPE", QBX_DATATYPE_LEN, 0, 0x5A5A};
    Guarded<double> histdata{"HISTDATA", QBX_HISTDATA_LEN, 0.0, -123.25};
    Guarded<double> futdata{"FUTDATA", QBX_FUTDATA_LEN, 0.0, -123.25};
    Guarded<double> retdata{"RETDATA", QBX_RETDATA_LEN, 0.0, -123.25};

    void bind() {
        qbx::HOSTARGS.OBJECTIVES = objectives.data();
        qbx::HOSTARGS.DATAPROP = dataprop.data();
        qbx::HOSTARGS.DATANAME = dataname.data();
        qbx::HOSTARGS.DATATYPE = datatype.data();
        qbx::HOSTARGS.HISTDATA = histdata.data();
        qbx::HOSTARGS.FUTDATA = futdata.data();
        qbx::HOSTARGS.RETDATA = retdata.data();
    }
    void reset() {
        objectives.reset();
        dataprop.reset();
        dataname.reset();
        datatype.reset();
        histdata.reset();
        futdata.reset();
        retdata.reset();
    }
    void check() const {
        objectives.check();
        dataprop.check();
        dataname.check();
        datatype.check();
        histdata.check();
        futdata.check();
        retdata.check();
    }
};

void spread(Guarded<double>& a, long n, const std::vector<double>& pool) {
    if (pool.empty() || n <= 0) return;
    const std::size_t m = n < static_cast<long>(a.size()) ? static_cast<std::size_t>(n) : a.size();
    for (std::size_t i = 0; i < m; ++i) a[i] = pool[i % pool.size()];
}

const char* const kFiles[] = {
    "LIMITDBM.KVP", "LIMITVAL.KVP", "QBEXLITE.KVP", "QBEXLITE.ZZZ", "SMOOTHY.KVP",  "DATAYOU.123",
    "DATARET.123",  "DATARET.RET",  "FAST.DAT",     "DAILYSUM.24U", "SESAME.TXT",
};
constexpr std::size_t kFileCount = sizeof kFiles / sizeof kFiles[0];
constexpr int32_t kSwitches[] = {35, 121, 45, 71, 88, 128, 95};

// Codes an import may end with: the count refusals, its own, and those of the file helpers
// and of MAKD.
const std::set<int32_t> kCodes = {2404, 1051, 1010, 2403, 1005, 2405, 2406, 2217, 1075, 2220, 2232,
                                  qbx::ERR_FUTURE_RETAINED_VALUE, 2177, 2300, 2415, 2239, 2157,
                                  1007, 1008, 1009, 2407};
// Codes of the validating reader for a file MFDZ wrote: a calendar it does not take, a value
// that is not finite.
const std::set<int32_t> kReaderCodes = {1007, 1008, 1009, 2355, 1070};

std::vector<std::string> file_lines(const std::string& path) {
    std::vector<std::string> out;
    const std::string text = qbx::fuzz::read_file(path);
    std::size_t p = 0;
    while (p < text.size()) {
        const std::size_t e = text.find('\n', p);
        out.push_back(text.substr(p, e == std::string::npos ? std::string::npos : e - p));
        if (e == std::string::npos) break;
        p = e + 1;
    }
    return out;
}

bool finite_number(const std::string& s) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    return end != s.c_str() && std::isfinite(v);
}

// Work files after a successful import: "DATAYOU.123" holds a name record and IWNU values for
// each input of type other than 0, "DATARET.123" ISNU values for every series.
void check_work_files(const std::string& work, int32_t n, int32_t iwnu, int32_t isnu, bool no_causal) {
    const std::string you = work + "/DATAYOU.123", ret = work + "/DATARET.123";
    if (no_causal) {
        FUZZ_CHECK(!qbx::io_exists("DATAYOU.123") && !qbx::io_exists("DATARET.123"),
                   "the no-causal rule left a work file");
        return;
    }
    long typed = 0;
    for (int32_t k = 1; k < n; ++k)
        if (DATSET.ITYPE(k) != 0) ++typed;
    if (iwnu > 0 && typed > 0) {
        const std::vector<std::string> l = file_lines(you);
        FUZZ_CHECK(static_cast<long>(l.size()) == typed * (iwnu + 1), "DATAYOU.123 does not hold the blocks");
        for (std::size_t i = 0; i < l.size(); ++i)
            if (i % static_cast<std::size_t>(iwnu + 1) != 0) FUZZ_CHECK(finite_number(l[i]), "DATAYOU.123: " + l[i]);
    } else {
        FUZZ_CHECK(!qbx::io_exists("DATAYOU.123"), "DATAYOU.123 without a block");
    }
    if (isnu > 0) {
        const std::vector<std::string> l = file_lines(ret);
        FUZZ_CHECK(static_cast<long>(l.size()) == static_cast<long>(n) * isnu, "DATARET.123 does not hold the values");
        for (const std::string& s : l) FUZZ_CHECK(finite_number(s), "DATARET.123: " + s);
    } else {
        FUZZ_CHECK(!qbx::io_exists("DATARET.123"), "DATARET.123 without retained values");
    }
}

// "FAST.DAT" through the validating reader: the data set MFDZ built, or a refusal for a
// calendar, a value or a type the reader does not take (the host's types are checked there).
void check_data_file(const Host& h) {
    const int32_t n = DATSET.NSERIE, nob = DATSET.NOB;
    // The file holds the host's types (the data set's may have been cleared after it was
    // written).
    bool types_in_range = true;
    for (std::size_t k = 0; k < static_cast<std::size_t>(h.dataprop[0]); ++k)
        types_in_range = types_in_range && h.datatype[k] >= 0 && h.datatype[k] <= 3;
    std::vector<std::string> names;
    for (int32_t k = 1; k < n; ++k) names.emplace_back(DATSET.SERNAM(k).str());
    std::vector<double> xraw;
    for (long i = 1; i <= static_cast<long>(n) * nob; ++i) xraw.push_back(DATVAL.XRAW(i));
    IER = 0;
    qbx::RDA1(1);
    if (IER != 0) {
        FUZZ_CHECK(kReaderCodes.count(IER) == 1, "the data file MFDZ wrote is refused with " + std::to_string(IER));
        if (IER == 1070) {
            bool all_finite = true;
            for (double v : xraw) all_finite = all_finite && std::isfinite(v);
            FUZZ_CHECK(!all_finite || !types_in_range, "a data file of finite values and types refused as malformed");
        }
        return;
    }
    FUZZ_CHECK(DATSET.NSERIE == n && DATSET.NOB == nob, "the data file holds other counts");
    for (int32_t k = 1; k < n; ++k)
        FUZZ_CHECK(std::string(DATSET.SERNAM(k).str()) == names[static_cast<std::size_t>(k - 1)],
                   "the data file holds another input name");
    FUZZ_CHECK(std::memcmp(xraw.data(), &DATVAL.XRAW(1), xraw.size() * sizeof(double)) == 0,
               "the data file holds other values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Host* host = new Host;  // 13 MB of host arrays, made once
    static const bool clock_fixed = [] {
        qbx::clock_fix(qbx::ClockTime{2017, 10, 30, 12, 0, 0});
        return true;
    }();
    (void)clock_fixed;

    qbx::fuzz::Bytes in(data, size);
    const uint8_t flags = in.u8();
    Host& h = *host;
    h.reset();
    const int32_t n = in.u8();
    h.dataprop[0] = static_cast<int16_t>(n);
    for (std::size_t k = 1; k < QBX_DATAPROP_LEN; ++k) h.dataprop[k] = in.i16();
    int32_t nob = h.dataprop[4];
    if (nob >= 1 && nob <= qbx::MAXNOB && static_cast<long>(n) * nob > kMostValues)
        nob = 1 + nob % static_cast<int32_t>(kMostValues / (n > 0 ? n : 1));
    h.dataprop[4] = static_cast<int16_t>(nob);
    const std::string names = in.text(in.u8());
    std::memcpy(h.dataname.data(), names.data(), names.size());
    for (std::size_t k = 0, m = in.u8(); k < m && k < h.datatype.size(); ++k) h.datatype[k] = in.i16();
    std::vector<double> pool;
    for (std::size_t k = 0, m = in.u8(); k < m; ++k) pool.push_back(in.f64());
    const int32_t iwnu = h.dataprop[5], isnu = h.dataprop[6];
    spread(h.histdata, static_cast<long>(n) * (nob > 0 ? nob : 0), pool);
    spread(h.futdata, static_cast<long>(n - 1) * (iwnu > 0 ? iwnu : 0), pool);
    spread(h.retdata, static_cast<long>(n) * (isnu > 0 ? isnu : 0), pool);
    const std::string host_output =
        n >= 1 && n <= qbx::MAXSER ? std::string(h.dataname.data() + (n - 1) * 22, 22) : std::string();

    // <root>/work is the working directory; <root>/outside holds a work file of a series
    // named "../outside/X", which no import may delete.
    qbx::fuzz::TempDir root;
    const std::string work = root.file("work");
    std::filesystem::create_directory(work);
    std::filesystem::create_directory(root.file("outside"));
    qbx::fuzz::write_file(root.file("outside") + "/X.ARI", "outside\n");
    while (!in.empty()) {
        const std::size_t which = in.u8();
        const std::string content = in.text(in.u16());
        std::string name;
        if (which < kFileCount) {
            name = kFiles[which];
        } else {
            name = std::string(qbx::trim_right(std::string_view(h.dataname.data(), 22))) + ".ARI";
            if (!qbx::plain_file_name(name)) continue;
        }
        qbx::fuzz::write_file(work + "/" + name, content);
    }
    const qbx::fuzz::Snapshot before = qbx::fuzz::snapshot(root.path());

    qbx::reset_all_records();
    qbx::io_set_workdir(work);
    qbx::MODE = (flags & 1) ? 0 : 1;
    qbx::UNITS.LOGU = kLogUnit;
    if (qbx::io_open(kLogUnit, "QUORBEX.TXT") != qbx::IO_OK) qbx::fuzz::fail(__FILE__, __LINE__, "no run log");
    for (std::size_t b = 0; b < sizeof kSwitches / sizeof kSwitches[0]; ++b)
        qbx::ITRIGGER(kSwitches[b]) = (flags >> (b + 1)) & 1;
    h.bind();
    DATSET.NSERIE = n;
    DATSET.NOB = nob;
    DATSET.IPERD = h.dataprop[1];
    IER = 0;
    qbx::MFDZ(2, qbx::HOSTARGS, 22);
    const int32_t code = IER;

    h.check();
    const qbx::fuzz::Snapshot after = qbx::fuzz::snapshot(root.path());
    for (const auto& [path, e] : before)
        if (path.rfind("work", 0) != 0)
            FUZZ_CHECK(after.count(path) == 1 && after.at(path) == e, "changed outside the working directory: " + path);
    for (const auto& [path, e] : after)
        FUZZ_CHECK(path.rfind("work", 0) == 0 || before.count(path) == 1, "created outside the working directory: " + path);
    FUZZ_CHECK(code == 0 || kCodes.count(code) == 1, "not a code of the import: " + std::to_string(code));
    for (int32_t u : {1, 93}) FUZZ_CHECK(!qbx::io_connected(u), "unit " + std::to_string(u) + " left open");
    for (int32_t u = 60; u <= 99; ++u) FUZZ_CHECK(!qbx::io_connected(u), "unit " + std::to_string(u) + " left open");
    if (code != 0) {
        FUZZ_CHECK(!qbx::io_exists("DATAYOU.123") && !qbx::io_exists("DATARET.123"),
                   "a refused import left a work file, IER " + std::to_string(code));
    } else {
        FUZZ_CHECK(std::string(h.dataname.data() + (n - 1) * 22, 22) == host_output,
                   "the host's output name is not given back");
        const bool no_causal = qbx::ITRIGGER(qbx::SW_NOCAUSAL) == 1 && n > 1;
        check_work_files(work, n, iwnu, isnu, no_causal);
        check_data_file(h);
    }

    qbx::io_close_all();
    qbx::io_set_workdir("");
    return 0;
}
