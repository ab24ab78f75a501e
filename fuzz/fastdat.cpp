// Fuzz target: the data file "FAST.DAT". The input bytes are the file, written into a fresh
// working directory and read by the plain readers RDA2 and RDATA4 and by the validating
// reader RDA1 (in run mode 1, and again from the same bytes in run mode 0, where the file-name
// stem is cut to 8 characters).
//
// Besides the sanitizers, every read must keep the readers' promises: an error code from
// their list; a refused file leaves the data set that was in the records (RDA1's calendar
// refusals may instead take the file's whole data set over); an accepted file
// fits the records (counts in range, X and XRAW alike, ITYPE(0) and ISERNO(0) set); a data
// set RDA1 accepts is finite, has safe names and a calendar in range; the file RDA1 leaves
// reads back through RDA2 as the very same counts and values; and that data set, written by
// MAKD, reads back through RDATA4 as it was.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/runstate.h"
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

// The parts of the records that a reader replaces as a whole.
struct DataSet {
    int32_t NOB, NSERIE, IPERD, IYEAR0, IPER0, LCURNM;
    std::string CURNAM;
    std::vector<std::string> names;
    std::vector<double> xraw;  // bit patterns compared, so -0.0 and 0.0 differ

    static DataSet take() {
        DataSet s{DATSET.NOB, DATSET.NSERIE, DATSET.IPERD, DATSET.IYEAR0, DATSET.IPER0, DATSET.LCURNM,
                  std::string(DATSET.CURNAM.str()), {}, {}};
        const long n = static_cast<long>(s.NOB) * s.NSERIE;
        for (int32_t k = 1; k <= s.NSERIE && k <= qbx::MAXSER; ++k) s.names.emplace_back(DATSET.SERNAM(k).str());
        for (long i = 1; i <= n && i <= static_cast<long>(qbx::MAXSER) * qbx::MAXNOB; ++i)
            s.xraw.push_back(DATVAL.XRAW(i));
        return s;
    }
};

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

std::string describe(const char* reader, int32_t mode) {
    return std::string(reader) + " (mode " + std::to_string(mode) + "), IER " + std::to_string(IER);
}

// Codes of a refused file: the records keep the data set they held. RDA1's calendar codes
// and the codes of its own rewrite (MAKD's, after the file was taken over) may also come with
// the file's whole data set taken over: a calendar value too wide for the header is refused,
// a calendar the checks reject is taken over.
const std::set<int32_t> kRefused = {1036, 2157, 1005, 1006, 1010, 1051, 1070, 1014, 1015, 2217, 2239, 2300, 2415};
const std::set<int32_t> kValidatingRefused = {1036, 2157, 1005, 1006, 1007, 1008, 1009, 1010, 1051,
                                              1070, 1014, 1015, 2217, 2239, 2300, 2415, 2407};
const std::set<int32_t> kTakenOver = {1007, 1008, 1009, 2355, 2157, 2239, 2300, 2415};

bool same_data_set(const DataSet& a, const DataSet& b) {
    return a.NOB == b.NOB && a.NSERIE == b.NSERIE && a.IPERD == b.IPERD && a.IYEAR0 == b.IYEAR0 &&
           a.IPER0 == b.IPER0 && a.LCURNM == b.LCURNM && a.CURNAM == b.CURNAM && a.names == b.names &&
           same_bits(a.xraw, b.xraw);
}

// A data set in the records to show what a refused read leaves there.
void load_old_data_set() {
    DATSET.NSERIE = 1;
    DATSET.NOB = 2;
    DATSET.IPERD = 4;
    DATSET.IYEAR0 = 1999;
    DATSET.IPER0 = 2;
    DATSET.ITYPE(0) = 0;
    DATSET.ISERNO(0) = 1;
    DATSET.SERNAM(1) = "OLD";
    DATSET.LCURNM = 3;
    DATSET.CURNAM = "OLD";
    for (int t = 1; t <= 2; ++t) {
        DATVAL.XRAW(t) = 6.0 + t;
        DATVAL.X(t, 1) = 6.0 + t;
    }
}

// What holds after any accepted read: the counts fit the records and X mirrors XRAW.
void check_accepted(const std::string& what) {
    const DataSet s = DataSet::take();
    FUZZ_CHECK(s.NOB >= 1 && s.NOB <= qbx::MAXNOB, what + ": NOB " + std::to_string(s.NOB));
    FUZZ_CHECK(s.NSERIE >= 1 && s.NSERIE <= qbx::MAXSER, what + ": NSERIE " + std::to_string(s.NSERIE));
    FUZZ_CHECK(DATSET.ITYPE(0) == s.NSERIE - 1, what + ": ITYPE(0)");
    FUZZ_CHECK(DATSET.ISERNO(0) == s.NSERIE, what + ": ISERNO(0)");
    long j = 0;
    for (int32_t k = 1; k <= s.NSERIE; ++k)
        for (int32_t t = 1; t <= s.NOB; ++t, ++j)
            FUZZ_CHECK(std::memcmp(&DATVAL.X(t, k), &s.xraw[static_cast<std::size_t>(j)], sizeof(double)) == 0,
                       what + ": X differs from XRAW");
}

void check_plain(const char* reader, const DataSet& before) {
    const std::string what = describe(reader, 1);
    if (IER == 0) {
        check_accepted(what);
        return;
    }
    FUZZ_CHECK(kRefused.count(IER) == 1, what + ": not a code of the plain readers");
    FUZZ_CHECK(same_data_set(DataSet::take(), before), what + ": a refused file changed the records");
}

// RDA1 on the file as it stands, then RDA2 on the file RDA1 leaves.
void check_validating(int32_t mode, const DataSet& before) {
    const std::string what = describe("RDA1", mode);
    if (IER != 0) {
        FUZZ_CHECK(kValidatingRefused.count(IER) == 1 || kTakenOver.count(IER) == 1, what + ": not a code of RDA1");
        if (same_data_set(DataSet::take(), before)) return;
        FUZZ_CHECK(kTakenOver.count(IER) == 1, what + ": a refused file changed the records");
    }
    check_accepted(what);
    const DataSet s = DataSet::take();
    for (double v : s.xraw) FUZZ_CHECK(std::isfinite(v), what + ": a value that is not finite was accepted");
    for (int32_t k = 1; k <= s.NSERIE; ++k) {
        FUZZ_CHECK(qbx::series_name_safe(DATSET.SERNAM(k).str()), what + ": unsafe name accepted");
        if (k < s.NSERIE) FUZZ_CHECK(DATSET.ITYPE(k) >= 0 && DATSET.ITYPE(k) <= 3, what + ": type out of 0..3");
    }
    FUZZ_CHECK(DATSET.ITYPE(s.NSERIE) == 0, what + ": the output series is not type 0");
    FUZZ_CHECK(s.LCURNM >= 0 && s.LCURNM <= (mode == 0 ? 8 : 22), what + ": LCURNM " + std::to_string(s.LCURNM));
    const long first = static_cast<long>(s.NSERIE - 1) * s.NOB;
    for (int32_t t = 1; t <= s.NOB; ++t)
        FUZZ_CHECK(std::memcmp(&DATVAL.YWORK(t), &s.xraw[static_cast<std::size_t>(first + t - 1)], sizeof(double)) == 0,
                   what + ": YWORK is not the output series");
    if (IER == 0) {
        FUZZ_CHECK(s.IPERD >= 1 && s.IPERD <= 200, what + ": periodicity accepted out of 1..200");
        FUZZ_CHECK(s.IYEAR0 >= 1, what + ": first year accepted below 1");
        FUZZ_CHECK(s.IPERD == 1 || (s.IPER0 >= 0 && s.IPER0 <= s.IPERD), what + ": first period accepted out of range");
    }

    // The file RDA1 accepted (or rewrote) reads back the same through a plain reader.
    IER = 0;
    qbx::RDA2(1);
    FUZZ_CHECK(IER == 0, what + ": RDA2 refuses the file RDA1 accepted, IER " + std::to_string(IER));
    const DataSet again = DataSet::take();
    FUZZ_CHECK(again.NOB == s.NOB && again.NSERIE == s.NSERIE && again.IPERD == s.IPERD &&
                   again.IYEAR0 == s.IYEAR0 && again.IPER0 == s.IPER0 && same_bits(again.xraw, s.xraw),
               what + ": RDA2 reads another data set from the file RDA1 accepted");

    // What RDA2 read, written by MAKD, reads back through RDATA4 as it was: counts, values,
    // types and names (MAKD writes a name to its trimmed length, LENTRM's, at least one
    // character, the output series' name at most 14).
    std::vector<int32_t> types;
    for (int32_t k = 1; k <= again.NSERIE; ++k) types.push_back(again.NSERIE == 1 ? 0 : DATSET.ITYPE(k));
    std::vector<std::string> names = again.names;
    for (std::size_t k = 0; k < names.size(); ++k) {
        int32_t L = qbx::lentrm(names[k], 22);
        if (k + 1 == names.size() && L > 14) L = 14;
        names[k].resize(static_cast<std::size_t>(L < 1 ? 1 : L));
        names[k].resize(22, ' ');
    }
    IER = 0;
    qbx::MAKD(1);
    FUZZ_CHECK(IER == 0, what + ": MAKD cannot write the data set RDA1 accepted, IER " + std::to_string(IER));
    qbx::RDATA4(1);
    FUZZ_CHECK(IER == 0, what + ": RDATA4 refuses the file MAKD wrote, IER " + std::to_string(IER));
    const DataSet back = DataSet::take();
    std::vector<int32_t> types_back;
    for (int32_t k = 1; k <= back.NSERIE; ++k) types_back.push_back(DATSET.ITYPE(k));
    FUZZ_CHECK(back.NOB == again.NOB && back.NSERIE == again.NSERIE && back.IPERD == again.IPERD &&
                   back.IYEAR0 == again.IYEAR0 && back.IPER0 == again.IPER0 && same_bits(back.xraw, again.xraw),
               what + ": the file MAKD wrote reads back as other counts or values");
    FUZZ_CHECK(types_back == types, what + ": the file MAKD wrote reads back with other types");
    FUZZ_CHECK(back.names == names, what + ": the file MAKD wrote reads back with other names");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool clock_fixed = [] {
        qbx::clock_fix(qbx::ClockTime{2017, 10, 30, 12, 0, 0});  // dated daily names are judged by it
        return true;
    }();
    (void)clock_fixed;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    qbx::fuzz::TempDir dir;
    const std::string fast = dir.file("FAST.DAT");

    qbx::reset_all_records();
    qbx::io_set_workdir(dir.path());
    qbx::MODE = 1;
    qbx::UNITS.LOGU = kLogUnit;
    if (qbx::io_open(kLogUnit, "QUORBEX.TXT") != qbx::IO_OK) qbx::fuzz::fail(__FILE__, __LINE__, "no run log");
    load_old_data_set();

    qbx::fuzz::write_file(fast, file);
    DataSet before = DataSet::take();
    IER = 0;
    qbx::RDA2(1);
    check_plain("RDA2", before);

    before = DataSet::take();
    IER = 0;
    qbx::RDATA4(1);
    check_plain("RDATA4", before);

    for (int32_t mode : {1, 0}) {
        qbx::fuzz::write_file(fast, file);  // RDA1 may have rewritten it
        qbx::MODE = mode;
        before = DataSet::take();
        IER = 0;
        qbx::RDA1(1);
        check_validating(mode, before);
    }

    qbx::io_close_all();
    qbx::io_set_workdir("");
    return 0;
}
