// Fuzz target: the settings file "ENGINE.KVP", read the way the configuration step reads it:
// the defaults GCONM, then GCONF, which reads the file through READKVP (or, when the file
// appeared after the start-up scan, keeps the defaults). The records hold a small data set of
// 12 monthly observations of one or two series.
//
// Input layout (bytes past the end read as zero):
//   u8 flags: bit 0 a start model "STARTMOD.123" (its first record carries the series count
//     in columns 38-41: bits 2-3 pick "   1", "   2", blanks or text; bit 4 adds a record
//     with "~" as its second character, the model of the data set's inputs); bit 1 two
//     series, else one; bit 5 no forecasts asked for (NF 0); bit 6 an output series above 10
//     (the lambda file then carries advice lines);
//   u8 files: bits 0-1 the file that takes the next `length` bytes of the input: 0 none,
//     1 "BOX-COX.TXT", 2 "ALLIN.KVP", 3 "STARTMOD.123" (in place of the one bit 0 makes);
//     bit 2 that file is a directory instead, which no open accepts; bit 3 the rolling-review
//     switch is on; bit 4 "ENGINE.KVP" is a directory; bit 5 the settings file appeared after
//     the start-up scan (IENGIN 0);
//   u8 length, then the rest: "ENGINE.KVP".
//
// Besides the sanitizers (a read beyond a line or the file is a report), the read must keep
// the reader's promises: IER is 0 or one of the codes the reader sets; the settings file is
// closed and kept and no unit of the pool stays taken; no real setting is NaN or infinite
// whatever the outcome; only the reader's own files change in the directory. After a clean
// read the settings are in their ranges and the rules that follow the lines hold: the
// forecast confidence in [0, 100) with a finite quantile, 0 to 10 finite lambdas (1 alone
// without), a sufficiency confidence beyond 50 in size, 1 to NOB groups, no detection
// without groups or interventions, no intervention kinds without detection and nothing
// tested without estimation, forecasting on only with forecasts, the start model's rule, the
// causal constraint's "ALLIN.KVP". A file found after the scan is not read at all.
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "foundation/trace.h"
#include "input/configuration.h"
#include "records/datset.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "run/records.h"
#include "runtime/clock.h"
#include "runtime/iounit.h"
#include "support/harness.h"

namespace {

using qbx::IER;
using qbx::RUNCTL;

constexpr int32_t kLogUnit = 17;
constexpr int32_t kObservations = 12;

// The codes READKVP sets: no free unit, a file that cannot be opened, the code of each line
// that cannot be read or used, detection without groups, and the lambda codes.
const std::set<int32_t> kCodes = {2239, 2300, 2415, 2066, 2067, 2068, 2002, 2015, 2018, 2029, 2020, 2024,
                                  2025, 2026, 2027, 2028, 2030, 2031, 2035, 2037, 2038, 2039, 2041,
                                  2042, 2301, 2043, 2044, 2047, 2050, 2051, 2052, 2053, 2054, 2055,
                                  2056, 2057, 2112, 2121, 2058, 2060, 2061, 2062, 2063, 2064, 2065};

// The files the reader may write besides the run log and the open audit.
const std::set<std::string> kWritten = {"BOX-COX.TXT", "ALLIN.KVP", "SESAME.TXT", "QUORBEX.TXT"};

void data_set(int32_t nserie, double level, bool forecasts) {
    qbx::DATSET.NSERIE = nserie;
    qbx::DATSET.NOB = kObservations;
    qbx::DATSET.IPERD = 12;
    qbx::DATSET.NF = forecasts ? 12 : 0;
    for (int32_t k = 1; k <= nserie; ++k)
        for (int32_t t = 1; t <= kObservations; ++t)
            qbx::DATVAL.X(t, k) = k == nserie ? level + 0.01 * t : 100.0;
}

std::string start_model(uint8_t flags) {
    static const char* const kCounts[] = {"   1", "   2", "    ", " ab "};
    std::string text = std::string(37, ' ') + kCounts[(flags >> 2) & 3] + "\n A\n";
    text += (flags & 0x10) != 0 ? "I~P00012OUT\n" : "BC\n";
    return text;
}

// The content of a plain file of the working directory; empty for a directory or no file.
std::string file_text(const char* name) {
    return qbx::io_exists(name) ? qbx::fuzz::read_file(qbx::io_path(name)) : std::string();
}

void check_real(double v, const char* name) {
    FUZZ_CHECK(std::isfinite(v), std::string(name) + " is not finite, IER " + std::to_string(IER));
}

// What holds after every read, whatever its outcome.
void check_any() {
    const qbx::RunctlRecord& r = RUNCTL;
    check_real(r.VARNOI, "VARNOI");
    check_real(r.ISEED, "ISEED");
    check_real(r.PCTSS, "PCTSS");
    check_real(r.PCTPAR, "PCTPAR");
    check_real(r.CLNEC, "CLNEC");
    check_real(r.CLSS, "CLSS");
    check_real(r.CLDS, "CLDS");
    check_real(r.CLVAR, "CLVAR");
    check_real(r.CLFORE, "CLFORE");
    check_real(r.ZFORE, "ZFORE");
    for (int32_t i = 1; i <= 10; ++i) check_real(r.ALAMB(i), "ALAMB");
    FUZZ_CHECK(qbx::io_unit_of("ENGINE.KVP") == 0, "the settings file is still open");
    FUZZ_CHECK(qbx::io_unit_of("BOX-COX.TXT") == 0, "the lambda file is still open");
    FUZZ_CHECK(qbx::io_unit_of("ALLIN.KVP") == 0, "ALLIN.KVP is still open");
    FUZZ_CHECK(qbx::io_unit_of("STARTMOD.123") == 0, "the start model is still open");
    for (int32_t i = 1; i <= 40; ++i)
        FUZZ_CHECK(qbx::UNITS.IUSED(i) == 0, "pool unit " + std::to_string(59 + i) + " is still taken");
}

// What holds after a clean read of the file.
void check_clean(bool start_model_present, const std::string& allin_before) {
    const qbx::RunctlRecord& r = RUNCTL;
    const std::string ier = ", IER 0";
    FUZZ_CHECK(r.CLFORE >= 0.0 && r.CLFORE < 100.0, "CLFORE out of [0, 100)" + ier);
    FUZZ_CHECK(r.ZFORE >= 0.0, "negative forecast quantile");
    FUZZ_CHECK(r.NLAMB >= 0 && r.NLAMB <= 10, "NLAMB " + std::to_string(r.NLAMB));
    if (r.NLAMB == 0) FUZZ_CHECK(r.ALAMB(1) == 1.0, "no lambdas but ALAMB(1) is not 1");
    if (r.NLAMB > 0) FUZZ_CHECK(qbx::io_exists("BOX-COX.TXT"), "lambdas without BOX-COX.TXT");
    FUZZ_CHECK(std::fabs(r.CLSS) > 50.0, "a sufficiency confidence of 50 or less in size");
    FUZZ_CHECK(r.IEST2 >= 1 && r.IEST2 <= qbx::DATSET.NOB, "IEST2 " + std::to_string(r.IEST2) + " groups");
    FUZZ_CHECK(r.NSTAUX == 3 * r.NST, "NSTAUX is not 3 x NST");
    if (r.NST < 1) FUZZ_CHECK(r.IDSUF != 1 && r.ISTEP == 0 && r.ITREND == 0, "detection without groups");
    if (r.MAXOUT == 0) FUZZ_CHECK(r.IDSUF == 0, "detection without interventions");
    if (r.ITREND == 1) FUZZ_CHECK(r.MAXOUT >= 2, "local trends with fewer than 2 interventions");
    if (r.IDSUF == 0)
        FUZZ_CHECK(r.IPULSE == 0 && r.ISTEP == 0 && r.ISPULS == 0 && r.ITREND == 0,
                   "intervention kinds without detection");
    if (r.IEST == 0)
        FUZZ_CHECK(r.INEC == 0 && r.ISSUF == 0 && r.IDSUF == 0 && r.IFIXUP == 0 && r.IAID == 0 && r.IVARCH == 0 &&
                       r.IVARCH2 == 0 && r.IPCON == 0 && r.IPCONS == 0 && r.IEXCEP == 0,
                   "tests without estimation");
    if (r.IPCON == 0) FUZZ_CHECK(r.IPCONS == 0, "IPCONS without IPCON");
    FUZZ_CHECK((r.IFORE == 0) == (qbx::DATSET.NF == 0), "forecasting and the forecast count disagree");
    FUZZ_CHECK(r.ITFID == (start_model_present ? 0 : 1), "ITFID does not follow the start model");
    FUZZ_CHECK(qbx::ITRIGGER(qbx::SW_STARTMOD) == (start_model_present ? 1 : 0), "the start-model switch does not follow the file");
    if (r.ICAUS == 1) {
        FUZZ_CHECK(qbx::ITRIGGER(qbx::SW_ALLIN) == 1, "a causal constraint without ALLIN");
        FUZZ_CHECK(file_text("ALLIN.KVP").find('1') != std::string::npos,
                   "a causal constraint without the ALLIN.KVP record");
    } else {
        FUZZ_CHECK(file_text("ALLIN.KVP") == allin_before,
                   "ALLIN.KVP written without a causal constraint");
    }
    FUZZ_CHECK(r.IAUX == 1, "the settings road leaves the auxiliary reports off");
    FUZZ_CHECK(qbx::PWNAME(1).trim() == "PW001.123", "the work-file names are not filled");
    FUZZ_CHECK(r.settings_report == 1, "the settings report is off");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool clock_fixed = [] {
        qbx::clock_fix(qbx::ClockTime{2020, 5, 6, 10, 30, 15});  // the seed of line 4 is taken from it
        return true;
    }();
    (void)clock_fixed;
    qbx::fuzz::Bytes in(data, size);
    const uint8_t flags = in.u8();
    const uint8_t files = in.u8();
    const uint8_t length = in.u8();
    const std::string part = in.text(length);
    const std::string settings = in.rest();

    qbx::fuzz::TempDir dir;
    qbx::reset_all_records();
    qbx::io_set_workdir(dir.path());
    qbx::MODE = 1;
    qbx::UNITS.LOGU = kLogUnit;
    if (qbx::io_open(kLogUnit, "QUORBEX.TXT") != qbx::IO_OK) qbx::fuzz::fail(__FILE__, __LINE__, "no run log");

    data_set((flags & 2) != 0 ? 2 : 1, (flags & 0x40) != 0 ? 10.5 : 1.0, (flags & 0x20) == 0);
    if ((files & 0x10) != 0)
        std::filesystem::create_directory(dir.file("ENGINE.KVP"));
    else
        qbx::fuzz::write_file(dir.file("ENGINE.KVP"), settings);
    if ((flags & 1) != 0) qbx::fuzz::write_file(dir.file("STARTMOD.123"), start_model(flags));
    static const char* const kPartFiles[] = {nullptr, "BOX-COX.TXT", "ALLIN.KVP", "STARTMOD.123"};
    if (const char* name = kPartFiles[files & 3]) {
        std::filesystem::remove(dir.file(name));
        if ((files & 4) != 0)
            std::filesystem::create_directory(dir.file(name));
        else
            qbx::fuzz::write_file(dir.file(name), part);
    }
    if ((files & 8) != 0) qbx::ITRIGGER(qbx::SW_ROLLING) = 1;
    const bool late = (files & 0x20) != 0;
    qbx::IENGIN = late ? 0 : 1;
    qbx::ITRIGGER(qbx::SW_STARTMOD) = 1;  // the reader clears it when there is no start model
    const bool start_model_present = qbx::io_exists("STARTMOD.123");
    const bool settings_present = qbx::io_exists("ENGINE.KVP");
    const std::string allin_before = file_text("ALLIN.KVP");

    const qbx::fuzz::Snapshot before = qbx::fuzz::snapshot(dir.path());
    IER = 0;
    qbx::GCONM(1, 1);
    FUZZ_CHECK(IER == 0, "the defaults set IER " + std::to_string(IER));
    const int32_t default_maxit = RUNCTL.MAXIT;
    qbx::GCONF(1, 2);
    const std::string what = "IER " + std::to_string(IER);
    FUZZ_CHECK(IER == 0 || kCodes.count(IER) == 1, what + ": not a code of the settings reader");
    check_any();

    // Only the reader's own files change; the settings file and the start model stay as they
    // were, but for a settings file the reader refused, which is removed: it is a request of
    // this call alone and must not refuse the later ones.
    const qbx::fuzz::Snapshot after = qbx::fuzz::snapshot(dir.path());
    for (const auto& [path, e] : before) {
        if (kWritten.count(path)) continue;
        const auto it = after.find(path);
        if (path == "ENGINE.KVP" && IER != 0 && it == after.end()) continue;
        FUZZ_CHECK(it != after.end() && it->second.content == e.content && it->second.kind == e.kind,
                   what + ": " + path + " was changed");
    }
    for (const auto& [path, e] : after)
        FUZZ_CHECK(before.count(path) || kWritten.count(path), what + ": " + path + " was created");

    if (!settings_present || late) {
        // No file to read, or a file the start-up scan did not see: the defaults stand.
        FUZZ_CHECK(IER == 0, what + ": the settings file was not to be read");
        FUZZ_CHECK(RUNCTL.MAXIT == default_maxit, "the settings file was read");
        FUZZ_CHECK(RUNCTL.settings_report == 0, "the settings report is on without a read");
    } else if (IER == 0) {
        check_clean(start_model_present, allin_before);
    }

    qbx::io_close_all();
    qbx::io_set_workdir("");
    return 0;
}
