// Fuzz target: the array-interface file "ARRAY.API". The input bytes are the file, written
// into a fresh working directory and read by RDA3 into host arrays of the documented
// capacities (run mode 1, and again from the same bytes in run mode 0).
//
// Besides the sanitizers, every read must keep the reader's promises: an error code from its
// list; a file whose counts are refused leaves the host's arrays untouched; an accepted file
// gives counts within the data set's capacities, series names that are cleaned and not blank,
// a finite history, an output series of type 0 and typed "DYN" inputs; and the reader leaves
// no file behind but its run log and open audit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/trace.h"
#include "input/array_file.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/runstate.h"
#include "records/units.h"
#include "run/records.h"
#include "runtime/clock.h"
#include "runtime/iounit.h"
#include "support/harness.h"

namespace {

using qbx::IER;

constexpr int32_t kLogUnit = 17;
constexpr int16_t kMark = -7;

// The codes the reader gives, and those of its refusals of the counts, the calendar and the
// types, which come before any write (1009 is also the code of a dated daily name, found
// after the history is read).
const std::set<int32_t> kCodes = {0,    16,   1007, 1008, 1009, 1010, 1051, 1070, 1075, 2180, 2181, 2182, 2217,
                                  2219, 2220, 2232, 2239, 2355, 2404, 2405, 2441, 2442, 2443};
const std::set<int32_t> kCountRefusals = {16, 1007, 1008, 1010, 1051, 1070, 2220, 2232, 2404, 2405, 2443};

// The host's arrays at their documented capacities, kept for the process (allocating them
// anew for every read would take most of its time); reset() marks every element and binds
// them to HOSTARGS again after the records were reset.
struct Host {
    int16_t objectives[QBX_OBJECTIVES_LEN];
    int16_t dataprop[QBX_DATAPROP_LEN];
    std::string dataname = std::string(QBX_DATANAME_LEN, '~');
    std::vector<int16_t> datatype = std::vector<int16_t>(QBX_DATATYPE_LEN, kMark);
    std::vector<double> hist = std::vector<double>(QBX_HISTDATA_LEN, kMark);
    std::vector<double> fut = std::vector<double>(QBX_FUTDATA_LEN, kMark);
    std::vector<double> ret = std::vector<double>(QBX_RETDATA_LEN, kMark);
    int16_t iresult = kMark;

    void reset() {
        for (int16_t& v : objectives) v = kMark;
        for (int16_t& v : dataprop) v = kMark;
        qbx::fuzz::fill(dataname.data(), dataname.size(), '~');
        qbx::fuzz::fill(datatype.data(), datatype.size(), kMark);
        qbx::fuzz::fill(hist.data(), hist.size(), kMark);
        qbx::fuzz::fill(fut.data(), fut.size(), kMark);
        qbx::fuzz::fill(ret.data(), ret.size(), kMark);
        iresult = kMark;
        qbx::HOSTARGS.OBJECTIVES = objectives;
        qbx::HOSTARGS.DATAPROP = dataprop;
        qbx::HOSTARGS.DATANAME = dataname.data();
        qbx::HOSTARGS.DATATYPE = datatype.data();
        qbx::HOSTARGS.HISTDATA = hist.data();
        qbx::HOSTARGS.FUTDATA = fut.data();
        qbx::HOSTARGS.RETDATA = ret.data();
        qbx::HOSTARGS.IRESULT = &iresult;
    }
    bool untouched() const {
        for (int16_t v : objectives)
            if (v != kMark) return false;
        for (int16_t v : dataprop)
            if (v != kMark) return false;
        return dataname == std::string(QBX_DATANAME_LEN, '~') && datatype[0] == kMark && hist[0] == kMark &&
               fut[0] == kMark && ret[0] == kMark;
    }
    std::string name(int k) const { return dataname.substr(static_cast<std::size_t>(k - 1) * 22, 22); }
};

void check_accepted(const Host& h, const std::string& what) {
    const int n = h.dataprop[0], nob = h.dataprop[4], nf = h.dataprop[7];
    FUZZ_CHECK(n >= 1 && n <= qbx::MAXSER, what + ": series " + std::to_string(n));
    FUZZ_CHECK(nob >= 0 && nob <= qbx::MAXNOB && nob + nf <= 10000, what + ": observations " + std::to_string(nob));
    FUZZ_CHECK(h.dataprop[3] >= 1, what + ": first period below 1");
    FUZZ_CHECK(h.dataprop[1] >= 1 && h.dataprop[1] <= 200 && h.dataprop[2] >= 1 &&
                   (h.dataprop[1] == 1 || h.dataprop[3] <= h.dataprop[1]),
               what + ": calendar the data file's reader refuses");
    for (int k = 1; k < n; ++k) {
        const int16_t t = h.datatype[static_cast<std::size_t>(k - 1)];
        FUZZ_CHECK(t >= 0 && t <= 3, what + ": input type outside 0 to 3");
    }
    FUZZ_CHECK(qbx::DATSET.NSERIE == n && qbx::DATSET.NOB == nob, what + ": data set counts differ from DATAPROP");
    for (int k = 1; k <= n; ++k) {
        const std::string name = h.name(k);
        const std::size_t L = name.find_last_not_of(' ');
        FUZZ_CHECK(L != std::string::npos && L < 18, what + ": name not cut to 18 or blank");
        FUZZ_CHECK(name.substr(0, L + 1).find_first_of(" #.,*/?") == std::string::npos, what + ": name not cleaned");
        if (k < n && (name.rfind("DYN", 0) == 0 || name.rfind("M_DYN", 0) == 0) && nob > 7 && n > 1)
            FUZZ_CHECK(h.datatype[static_cast<std::size_t>(k - 1)] != 0, what + ": untyped DYN input accepted");
    }
    FUZZ_CHECK(h.datatype[static_cast<std::size_t>(n - 1)] == 0, what + ": typed output series accepted");
    for (long i = 0; i < static_cast<long>(n) * nob; ++i)
        FUZZ_CHECK(std::isfinite(h.hist[static_cast<std::size_t>(i)]), what + ": history value not finite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool clock_fixed = [] {
        qbx::clock_fix(qbx::ClockTime{2017, 10, 30, 12, 0, 0});  // dated daily names are judged by it
        return true;
    }();
    (void)clock_fixed;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    for (int32_t mode : {1, 0}) {
        qbx::fuzz::TempDir dir;
        qbx::reset_all_records();
        qbx::io_set_workdir(dir.path());
        qbx::MODE = mode;
        qbx::UNITS.LOGU = kLogUnit;
        if (qbx::io_open(kLogUnit, "QUORBEX.TXT") != qbx::IO_OK) qbx::fuzz::fail(__FILE__, __LINE__, "no run log");
        qbx::fuzz::write_file(dir.file("ARRAY.API"), file);
        static Host& host = *new Host;
        host.reset();
        IER = 0;
        int32_t location = 0;
        qbx::RDA3(qbx::HOSTARGS, location, QBX_NAME_LEN);
        const std::string what = "RDA3 (mode " + std::to_string(mode) + "), IER " + std::to_string(IER);
        FUZZ_CHECK(kCodes.count(IER) == 1, what + ": not a code of the reader");
        if (kCountRefusals.count(IER) == 1) FUZZ_CHECK(host.untouched(), what + ": a refused file wrote the host's arrays");
        if (IER == 0) check_accepted(host, what);
        FUZZ_CHECK(location == 0 || location == 102 || location == 103, what + ": error location");
        qbx::io_close_all();
        for (const auto& [path, entry] : qbx::fuzz::snapshot(dir.path()))
            FUZZ_CHECK(path == "ARRAY.API" || path == "QUORBEX.TXT" || path == "SESAME.TXT",
                       what + ": file left behind: " + path);
        qbx::io_set_workdir("");
    }
    return 0;
}
