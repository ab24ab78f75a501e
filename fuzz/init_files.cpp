// Fuzz target: the files the first-pass initialisation INIT reads: the call history
// "MEM.TXT", the seed file "SEED.KVP", the settings file of the host "ENGINE.GO", the
// maximum-lag file "MAXLAG.KVP" and the previous run description "LAST.INP", whose first
// record names files to delete. The input lays them into a fresh working directory "work",
// beside a directory "outside" that holds files of the names "LAST.INP" may lead to, then
// runs INIT with the clock fixed at 09:30:15.
//
// Input layout: u8 flags (bits 0-2 the run mode, 7 counting as 4; bit 3 the host passes no
// observations; bits 4-5 the periodicity the data set holds: 0, 1, 4 or 12), then sections up
// to the end of the input: a line "@NAME" starts the file NAME (one of the names below), the
// lines up to the next "@" line are its content; "@/NAME" makes a directory of that name,
// which no open accepts.
//
// Besides the sanitizers: IER is 0 or one of INIT's codes; no unit stays open but the run
// log and the audit (open for the whole call), no pool unit stays taken; nothing outside the working directory and none of its
// bystander files changes; with 2202 "ENGINE.GO" has fewer than 45 records, otherwise
// "ENGINE.KVP" holds exactly 45, each a prefix of its source record of at most 120 characters
// without trailing blanks (unless a carriage return ends it); the call history's last record
// is the counter and 34215 seconds; the seed is the file's whole number (no "SEED.SFA") or
// 2408, or the clock seed kept in "SEED.SFA"; the maximum lag is the preset whenever the run
// log says the file held no number or one out of range, and never outside 0 to 50; the host's
// "FAST.DAT" is kept when it is the input and not the leftover that "FASTDAT.ENG" stamps, and
// deleted otherwise; no "FASTDAT.ENG" stays.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files.h"
#include "foundation/messages.h"
#include "input/maxlag_file.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "run/first_pass.h"
#include "run/records.h"
#include "runtime/clock.h"
#include "runtime/iounit.h"
#include "support/harness.h"

namespace {

using qbx::IER;
using qbx::fuzz::Laid;
using qbx::fuzz::laid_file;

constexpr int32_t kLogUnit = 17;
constexpr int32_t kSeconds = 9 * 3600 + 30 * 60 + 15;

const char* const kNames[] = {"MEM.TXT",  "MEMOLD.TXT", "SEED.KVP",  "ENGINE.GO",   "MAXLAG.KVP",
                              "LAST.INP", "SIG.KVP",    "FAST.DAT",  "CURRENT.INP", "ENGINE.KVP",
                              "SEED.SFA", "ARRAY.APP",  "SESAME.TXT", "FASTDAT.ENG"};

// Files INIT must leave alone, inside the working directory.
const char* const kBystanders[] = {"KEEP.TXT", "SALES.DAT", "MYMODEL.TXT"};

std::vector<Laid> sections(std::string_view text) {
    static const std::vector<std::string> names(std::begin(kNames), std::end(kNames));
    return qbx::fuzz::sections(text, names);
}

// The records of a text as the unit layer reads them: lines, the last one also without its
// newline, each without one carriage return at its end.
std::vector<std::string> records_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string r = text.substr(pos, end - pos);
        if (!r.empty() && r.back() == '\r') r.pop_back();
        out.push_back(r);
        pos = end + 1;
    }
    return out;
}


std::string file_text(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? qbx::fuzz::read_file(path) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qbx::fuzz::Bytes in(data, size);
    const uint8_t flags = in.u8();
    const std::vector<Laid> laid = sections(in.rest());
    const int32_t mode = (flags & 7) == 7 ? 4 : flags & 7;
    const bool host_data_file = (flags & 8) != 0;
    static const int32_t kPeriods[] = {0, 1, 4, 12};
    const int32_t periodicity = kPeriods[(flags >> 4) & 3];

    qbx::fuzz::TempDir root;
    const std::string work = root.file("work");
    const std::string outside = root.file("outside");
    std::filesystem::create_directory(work);
    std::filesystem::create_directory(outside);
    // Files of the names a previous run description may lead to, outside the working directory.
    for (const char* n : {"SALES.HTM", "SALES.MOD", "KEEP.TXT", "MEM.TXT", "X.CSV"})
        qbx::fuzz::write_file(outside + "/" + n, "outside\n");
    for (const char* n : kBystanders) qbx::fuzz::write_file(work + "/" + n, "mine\n");
    for (const Laid& f : laid) {
        std::error_code ec;
        std::filesystem::remove_all(work + "/" + f.name, ec);
        if (f.directory)
            std::filesystem::create_directory(work + "/" + f.name);
        else
            qbx::fuzz::write_file(work + "/" + f.name, f.content);
    }
    const qbx::fuzz::Snapshot outside_before = qbx::fuzz::snapshot(outside);

    qbx::reset_all_records();
    qbx::clock_fix({2024, 5, 17, 9, 30, 15});
    qbx::io_set_workdir(work);
    qbx::MODE = qbx::MODEIN = mode;
    qbx::DATSET.IPERD = periodicity;
    qbx::UNITS.LOGU = kLogUnit;
    if (qbx::io_open(kLogUnit, "QUORBEX.TXT") != qbx::IO_OK) qbx::fuzz::fail(__FILE__, __LINE__, "no run log");
    const int16_t nob = host_data_file ? 0 : 24;
    int16_t dataprop[QBX_DATAPROP_LEN] = {1, 12, 2020, 1, nob, 0, 0, 6};
    qbx::HostArgsRecord host{};
    host.DATAPROP = dataprop;

    // Whether "FAST.DAT" is the leftover of an array call that the stamp file names. The stamp
    // is the file's one record, which must end with a line end; a stamp file that is there but
    // is not one whole record (empty, cut short, several records, a directory) counts as naming
    // "FAST.DAT", which is then the engine's leftover and never taken for the host's.
    bool leftover = false;
    if (const Laid* st = laid_file(laid, "FASTDAT.ENG"); st != nullptr) {
        const std::string& c = st->content;
        const std::size_t end = c.find('\n');
        const bool one_record = !st->directory && end != std::string::npos && end + 1 == c.size() && c.size() <= 4096;
        leftover = !one_record || (end > 0 && c.substr(0, end) == qbx::FILESTAMP("FAST.DAT"));
    }

    qbx::INIT(host);
    const int32_t ier = IER;
    const std::string codes = "IER " + std::to_string(ier);
    FUZZ_CHECK(ier == 0 || ier == qbx::ERR_ENGINE_GO || ier == qbx::ERR_SEED_FILE || ier == 2300 || ier == 2415 || ier == 2239 ||
                   ier == qbx::ERR_FILE_COPY,
               "an error code INIT does not set: " + codes);
    for (int32_t u = 1; u <= 999; ++u)
        FUZZ_CHECK(u == kLogUnit || u == qbx::UNIT_AUDIT || !qbx::io_connected(u), "unit " + std::to_string(u) + " stays open");
    for (int32_t i = 1; i <= 40; ++i)
        FUZZ_CHECK(qbx::UNITS.IUSED(i) == 0, "pool unit " + std::to_string(59 + i) + " stays taken");
    FUZZ_CHECK(std::isfinite(qbx::RUNCTL.ISEED), "the seed is not finite");
    qbx::io_close_all();
    qbx::clock_release();

    const std::string outside_changes = qbx::fuzz::changes(outside_before, qbx::fuzz::snapshot(outside));
    FUZZ_CHECK(outside_changes.empty(), "outside the working directory:" + outside_changes);
    for (const char* n : kBystanders)
        FUZZ_CHECK(file_text(work + "/" + n) == "mine\n", std::string("the bystander ") + n + " changed");

    const std::string log = file_text(work + "/QUORBEX.TXT");
    const Laid* go = laid_file(laid, "ENGINE.GO");
    const std::vector<std::string> kvp = records_of(file_text(work + "/ENGINE.KVP"));
    if (ier == qbx::ERR_ENGINE_GO) {
        FUZZ_CHECK(go != nullptr, "2202 without ENGINE.GO");
        if (!go->directory) FUZZ_CHECK(records_of(go->content).size() < 45, "2202 with 45 records or more");
        FUZZ_CHECK(qbx::msg_text(qbx::ERR_ENGINE_GO).has_value(), "2202 without its message row");
        return 0;  // nothing after the settings copy was done
    }
    const Laid* kvp_laid = laid_file(laid, "ENGINE.KVP");
    if (go != nullptr && !go->directory && !(kvp_laid != nullptr && kvp_laid->directory)) {
        const std::vector<std::string> src = records_of(go->content);
        FUZZ_CHECK(kvp.size() == 45, "ENGINE.KVP holds " + std::to_string(kvp.size()) + " records, " + codes);
        for (std::size_t i = 0; i < kvp.size() && i < src.size(); ++i) {
            FUZZ_CHECK(kvp[i].size() <= 120, "an ENGINE.KVP record longer than 120 characters");
            FUZZ_CHECK(src[i].compare(0, kvp[i].size(), kvp[i]) == 0,
                       "ENGINE.KVP record " + std::to_string(i + 1) + " is not from ENGINE.GO");
            // Trailing blanks and NULs are cut; a carriage return among them ends the record.
            const bool cr = src[i].substr(0, 120).find('\r') != std::string::npos;
            FUZZ_CHECK(cr || kvp[i].empty() || (kvp[i].back() != ' ' && kvp[i].back() != '\0'),
                       "an ENGINE.KVP record with a trailing blank");
        }
    }

    // The call history.
    const Laid* mem = laid_file(laid, "MEM.TXT");
    const std::vector<std::string> history = records_of(file_text(work + "/MEM.TXT"));
    if (mem == nullptr)
        FUZZ_CHECK(history.size() == 1, "a new history of " + std::to_string(history.size()) + " records");
    if (mem == nullptr || (!mem->directory && ier == 0)) {
        FUZZ_CHECK(!history.empty(), "no call history, " + codes);
        std::istringstream last(history.back());
        long counter = 0, seconds = -1;
        last >> counter >> seconds;
        FUZZ_CHECK(!last.fail() && seconds == kSeconds,
                   "the last history record is \"" + history.back() + "\"");
        if (mem == nullptr) FUZZ_CHECK(counter == 1, "a new history does not start at 1");
        if (mem != nullptr)
            FUZZ_CHECK(history.size() <= records_of(mem->content).size() + 1, "the history grew by more than one");
    }

    // The seed.
    const Laid* seed = laid_file(laid, "SEED.KVP");
    const bool sfa_laid = laid_file(laid, "SEED.SFA") != nullptr;
    if (seed != nullptr && !seed->directory) {
        if (ier == 0) {
            FUZZ_CHECK(qbx::RUNCTL.ISEED == std::floor(qbx::RUNCTL.ISEED), "a seed that is not whole");
            FUZZ_CHECK(log.find("USER READS SEED DROM SEED.KVP ") != std::string::npos,
                       "no seed line in the run log");
        }
        if (!sfa_laid) FUZZ_CHECK(file_text(work + "/SEED.SFA").empty(), "SEED.SFA written with a seed file");
    } else if (seed == nullptr && ier == 0) {
        const int32_t clock = qbx::clock_seed_of(9, 30, 15);
        FUZZ_CHECK(qbx::RUNCTL.ISEED == clock, "the clock seed is not the clock's");
        FUZZ_CHECK(std::stol(file_text(work + "/SEED.SFA")) == clock, "SEED.SFA does not hold the clock seed");
    }

    // The maximum lag.
    const int32_t preset = periodicity == 1 || periodicity == 12 ? 3 : periodicity == 4 ? 4 : 12;
    if (log.find(" NO NUMBER IN MAXLAG.KVP") != std::string::npos ||
        log.find(" MAXLAG.KVP OUT OF RANGE") != std::string::npos)
        FUZZ_CHECK(qbx::MAXLAG == preset, "MAXLAG not kept");
    FUZZ_CHECK(qbx::MAXLAG == preset || qbx::maxlag_in_range(qbx::MAXLAG),
               "MAXLAG " + std::to_string(qbx::MAXLAG) + " out of range");
    if (laid_file(laid, "MAXLAG.KVP") == nullptr) FUZZ_CHECK(qbx::MAXLAG == preset, "MAXLAG without its file");

    // The host's data file.
    const Laid* fast = laid_file(laid, "FAST.DAT");
    if (fast != nullptr && !fast->directory) {
        const std::string now = file_text(work + "/FAST.DAT");
        if (host_data_file && !leftover)
            FUZZ_CHECK(std::filesystem::exists(work + "/FAST.DAT") && now == fast->content,
                       "the host's FAST.DAT changed");
        else
            FUZZ_CHECK(!std::filesystem::exists(work + "/FAST.DAT"), "a stale FAST.DAT stays");
    }
    if (ier != qbx::ERR_ENGINE_GO) {
        std::error_code ec;
        const Laid* st = laid_file(laid, "FASTDAT.ENG");
        FUZZ_CHECK((st != nullptr && st->directory) || !std::filesystem::exists(work + "/FASTDAT.ENG", ec),
                   "the stamp of an array call's data file stays");
    }
    return 0;
}
