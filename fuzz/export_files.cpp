// Fuzz target: the data-set export (MAS) and its reads of the work files "DATAYOU.123" (the
// future values of the inputs) and "DATARET.123" (the retained values).
//
// Input layout (bytes past the end read as zero):
//   u8 shape: bits 0-1 the number of inputs (0-3), bits 2-4 which inputs are typed, bit 5
//      mode 2 ("SIM.ASC") instead of mode 1, bit 6 no "DATAYOU.123", bit 7 no "DATARET.123";
//   u8 NOB (1-16), u8 IWNU (0-15), u8 NF (0-15), u8 ISNU (0-3);
//   NSERIE x NOB f64 history values (a value that is not finite counts as 0, as the data
//   readers never leave one);
//   the rest: the text of "DATAYOU.123" up to the first NUL byte, then the text of
//   "DATARET.123".
// The inputs are named "IN1" to "IN3", the output "OUT".
//
// Besides the sanitizers, every export must end with 0 or 2177 and leave no unit of its own
// open; after 2177 the file holds the header and the history; after 0 the file reads back in
// the array-interface layout with every record where the layout puts it: the header's counts,
// the names, the types, the history to its six decimals, for each typed input a block of the
// record-9 count of finite values equal to the values of that input's block in "DATAYOU.123",
// and then the records of "DATARET.123" as they were (cut or padded to 30 characters), and
// nothing else.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/export_files.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/units.h"
#include "run/records.h"
#include "runtime/iounit.h"
#include "support/harness.h"

namespace {

using qbx::DATSET;
using qbx::DATVAL;
using qbx::IER;

constexpr int32_t kLogUnit = 17;

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t e = text.find('\n', p);
        if (e == std::string_view::npos) e = text.size();
        std::string line(text.substr(p, e - p));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        p = e + 1;
    }
    return out;
}

std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The first value of a record, when the record holds a plain number (sign, digits, point,
// exponent) and nothing else but blanks; false otherwise.
bool plain_number(const std::string& rec, double& v) {
    std::size_t i = 0;
    const std::size_t n = rec.size();
    auto digits = [&] {
        const std::size_t from = i;
        while (i < n && rec[i] >= '0' && rec[i] <= '9') ++i;
        return i - from;
    };
    while (i < n && rec[i] == ' ') ++i;
    const std::size_t start = i;
    if (i < n && (rec[i] == '+' || rec[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < n && rec[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < n && (rec[i] == 'E' || rec[i] == 'e' || rec[i] == 'D' || rec[i] == 'd')) {
        ++i;
        if (i < n && (rec[i] == '+' || rec[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    const std::size_t end = i;
    while (i < n && rec[i] == ' ') ++i;
    if (i != n) return false;
    std::string t = rec.substr(start, end - start);
    for (char& c : t)
        if (c == 'D' || c == 'd') c = 'E';
    std::istringstream in(t);
    return static_cast<bool>(in >> v);
}

double number_or_fail(const std::string& rec, const std::string& what) {
    double v = 0;
    FUZZ_CHECK(plain_number(rec, v), what + ": not a number: [" + rec + "]");
    return v;
}

// The values of the block of `name` in the text of "DATAYOU.123" as the export finds it:
// name records and blocks of iwnu records from the start. Only records that hold a plain
// number are returned as values (others are flagged as unknown).
struct Block {
    bool found = false;
    std::vector<double> values;
    std::vector<bool> known;
};

Block block_of(const std::vector<std::string>& recs, const std::string& name, int iwnu) {
    Block b;
    std::size_t p = 0;
    while (p < recs.size()) {
        const bool mine = trim(recs[p].substr(0, 22)) == name;
        ++p;
        for (int i = 0; i < iwnu && p < recs.size(); ++i, ++p) {
            if (!mine) continue;
            double v = 0;
            const bool k = plain_number(recs[p].substr(0, 30), v);
            b.values.push_back(v);
            b.known.push_back(k);
        }
        if (mine) {
            b.found = true;
            return b;
        }
    }
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qbx::fuzz::Bytes in(data, size);
    const uint8_t shape = in.u8();
    const int inputs = shape & 3;
    const int nserie = inputs + 1;
    const int kode = (shape & 32) ? 2 : 1;
    const bool have_you = (shape & 64) == 0;
    const bool have_ret = (shape & 128) == 0;
    const int nob = in.u8() % 16 + 1;
    const int iwnu = in.u8() % 16;
    const int nf = in.u8() % 16;
    const int isnu = in.u8() % 4;
    std::vector<double> hist;
    for (int i = 0; i < nserie * nob; ++i) {
        const double v = in.f64();
        hist.push_back(std::isfinite(v) ? v : 0.0);
    }
    const std::string rest = in.rest();
    const std::size_t nul = rest.find('\0');
    const std::string you = rest.substr(0, nul);
    const std::string ret = nul == std::string::npos ? std::string() : rest.substr(nul + 1);

    qbx::fuzz::TempDir dir;
    qbx::reset_all_records();
    qbx::io_set_workdir(dir.path());
    qbx::UNITS.LOGU = kLogUnit;
    if (qbx::io_open(kLogUnit, "QUORBEX.TXT") != qbx::IO_OK) qbx::fuzz::fail(__FILE__, __LINE__, "no run log");
    if (have_you) qbx::fuzz::write_file(dir.file("DATAYOU.123"), you);
    if (have_ret) qbx::fuzz::write_file(dir.file("DATARET.123"), ret);

    qbx::DatsetRecord& d = DATSET;
    d.NSERIE = nserie;
    d.NOB = nob;
    d.IPERD = 4;
    d.IYEAR0 = 2001;
    d.IPER0 = 2;
    d.NF = nf;
    d.IWNU = iwnu;
    d.ISNU = isnu;
    d.ITYPE(0) = nserie - 1;
    std::vector<std::string> names;
    for (int k = 1; k <= nserie; ++k) {
        names.push_back(k == nserie ? "OUT" : "IN" + std::to_string(k));
        d.SERNAM(k) = names.back();
        d.ITYPE(k) = k < nserie && (shape >> (1 + k)) & 1 ? 1 : 0;
    }
    for (int i = 1; i <= nserie * nob; ++i) DATVAL.XRAW(i) = hist[static_cast<std::size_t>(i - 1)];
    int16_t objectives[3] = {0, 0, 0};
    int16_t dataprop[8] = {static_cast<int16_t>(nserie), 4, 2001, 2, static_cast<int16_t>(nob),
                           static_cast<int16_t>(iwnu), static_cast<int16_t>(isnu), static_cast<int16_t>(nf)};
    qbx::HostArgsRecord args;
    args.reset();
    args.OBJECTIVES = objectives;
    args.DATAPROP = dataprop;

    IER = 0;
    qbx::MAS(kode, args, 1);
    const std::string what = "MAS(" + std::to_string(kode) + "), IER " + std::to_string(IER);
    FUZZ_CHECK(IER == 0 || IER == 2177, what + ": not a code of the export");
    FUZZ_CHECK(!qbx::io_connected(qbx::UNIT_EXPORT), what + ": the export file left open");
    for (int32_t i = 1; i <= 40; ++i) FUZZ_CHECK(qbx::UNITS.IUSED(i) == 0, what + ": a pool unit left marked");

    const std::vector<std::string> out = lines_of(qbx::fuzz::read_file(dir.file(kode == 2 ? "SIM.ASC" : "CURRENT.ASC")));
    const std::size_t head = 11 + 2 * static_cast<std::size_t>(nserie);
    const std::size_t with_history = head + static_cast<std::size_t>(nserie * nob);
    FUZZ_CHECK(out.size() >= with_history, what + ": the file lacks its header or history");
    bool typed = false;
    for (int k = 1; k < nserie; ++k) typed = typed || d.ITYPE(k) != 0;
    const int record9 = !typed ? dataprop[5] : (have_you && nserie > 1 ? iwnu : 0);
    FUZZ_CHECK(static_cast<int>(number_or_fail(out[8], what)) == record9, what + ": record 9");
    FUZZ_CHECK(static_cast<int>(number_or_fail(out[7], what)) == nob, what + ": record 8");
    FUZZ_CHECK(static_cast<int>(number_or_fail(out[3], what)) == nserie, what + ": record 4");
    for (int k = 0; k < nserie; ++k) {
        FUZZ_CHECK(trim(out[11 + static_cast<std::size_t>(k)]) == names[static_cast<std::size_t>(k)], what + ": a name");
        FUZZ_CHECK(static_cast<int>(number_or_fail(out[11 + static_cast<std::size_t>(nserie + k)], what)) ==
                       d.ITYPE(k + 1),
                   what + ": a type");
    }
    for (std::size_t i = 0; i < hist.size(); ++i) {
        const double v = number_or_fail(out[head + i], what + ": history");
        const double x = hist[i];
        FUZZ_CHECK(std::fabs(v - x) <= 5.0000001e-7 + 1e-11 * std::fabs(x), what + ": a history value");
    }
    if (IER == 0) {
        std::size_t p = with_history;
        const std::vector<std::string> you_recs = lines_of(you);
        for (int k = 1; k < nserie && have_you; ++k) {
            if (d.ITYPE(k) == 0) continue;
            const Block b = block_of(you_recs, names[static_cast<std::size_t>(k - 1)], iwnu);
            FUZZ_CHECK(b.found && static_cast<int>(b.values.size()) == record9, what + ": a block copied that is not whole");
            for (int i = 0; i < record9; ++i, ++p) {
                FUZZ_CHECK(p < out.size(), what + ": the file ends inside a block");
                const double v = number_or_fail(out[p], what + ": future value");
                FUZZ_CHECK(std::isfinite(v), what + ": a future value that is not finite");
                const double x = b.values[static_cast<std::size_t>(i)];
                if (b.known[static_cast<std::size_t>(i)])
                    FUZZ_CHECK(std::fabs(v - x) <= 5.0000001e-11 + 1e-15 * std::fabs(x), what + ": a future value changed");
            }
        }
        if (have_ret) {
            for (const std::string& r : lines_of(ret)) {
                FUZZ_CHECK(p < out.size(), what + ": a retained record missing");
                std::string expect = r.substr(0, 30);
                expect.resize(30, ' ');
                // A carriage return that the cut leaves last is taken for a line end when read.
                if (expect.back() == '\r') expect.pop_back();
                FUZZ_CHECK(out[p] == expect, what + ": a retained record changed");
                ++p;
            }
        }
        FUZZ_CHECK(p == out.size(), what + ": records after the last one of the layout");
    }

    qbx::io_close_all();
    qbx::io_set_workdir("");
    return 0;
}
