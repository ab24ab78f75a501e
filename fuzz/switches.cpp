// Fuzz target: the switch files. The input lays a set of switch files (and the parameter and
// list files the scans read or write) into a fresh working directory, then runs the start-up
// scan TRIG, the record echo ECHOSW of every file laid, the report scan RPTKVP and the
// configuration defaults GCONM, which read the values of "PVALHT.KVP", "STEPUPDE.KVP" and
// "MAXLEAD.KVP".
//
// Input layout: u8 flags (bits 0-2 the run mode, 7 counting as 1; bit 3 an error code set
// before the scans; bit 4 a second series), u8 the eighth character of the output series'
// name (0: no data set, so no name), then sections up to the end of the input. A line
// "@NAME" starts the file NAME, one of the names the scans know ("@#" and one byte picks the
// name by number instead, "@/NAME" makes a directory of that name, which no open accepts);
// the lines up to the next "@" line are its content. So "@FORE-MON.KVP" followed by the rest
// of the input makes the value file of the forecast monitor.
//
// Besides the sanitizers: the scans and the echo keep IER as they found it; every switch is 0
// or 1, entry 145 (which has no file) 0, the internal flags 151..160 as they were; IDEBUG and
// IENGIN follow their switches; the value count is within 0..10000 and every value read is
// finite, and a switch 115 left off leaves the first value 0; the settings the scans preset
// are preset; the derived rules' outcomes hold together (a start model only with a settings
// file, no rolling review with retained values, what a rolling review, a second season, UCM,
// PALUNEK and the modes 2 and 3 turn on and off); each scan writes, copies and deletes only its
// own files; the report scan keeps the count, and its list holds only switch names and the
// restriction notes; the echo counts at most 101 records, the same in both of its modes; and
// the defaults read from the value switch files are finite.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/trace.h"
#include "input/configuration.h"
#include "input/switch_scan.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "run/records.h"
#include "runtime/iounit.h"
#include "support/harness.h"

namespace {

using qbx::IER;
using qbx::ITRIGGER;
using qbx::on;

constexpr int32_t kLogUnit = 17;
constexpr int32_t kEchoUnit = 40;
constexpr int32_t kErrorBefore = 77;

// Files the scans read or write that are no switch of their own.
const char* const kExtraNames[] = {"AGGPARAMS.RWF", "POOLPARAMS.RWF", "MAXCOMBO.KVP", "KVP.RPT",
                                   "KVPA.RPT",      "SPECIAL.MDL",    "DATARET.123"};

// The names the input can lay: every switch file, then the extra names.
const std::vector<std::string>& known_names() {
    static const std::vector<std::string> names = [] {
        qbx::reset_all_records();
        std::vector<std::string> v;
        std::set<std::string> seen;
        for (int32_t j = 1; j <= qbx::NSWITCH; ++j) {
            const std::string n(qbx::SWTAB.NAME(j).trim());
            if (!n.empty() && seen.insert(n).second) v.push_back(n);
        }
        for (const char* n : kExtraNames)
            if (seen.insert(n).second) v.emplace_back(n);
        return v;
    }();
    return names;
}

bool is_switch_name(std::string_view name) {
    for (int32_t j = 1; j <= qbx::NSWITCH; ++j)
        if (qbx::SWTAB.NAME(j).trim() == name) return true;
    return false;
}

struct Laid {
    std::string name;
    bool directory;
    std::string content;
};

// The sections of the input: "@NAME", "@#" + byte or "@/NAME" lines, each followed by its
// content. Names the scans do not know are passed over with their content.
std::vector<Laid> sections(std::string_view text) {
    const std::vector<std::string>& names = known_names();
    std::vector<Laid> out;
    bool keep = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
        if (!line.empty() && line[0] == '@') {
            line.remove_prefix(1);
            bool directory = false;
            if (!line.empty() && line[0] == '/') {
                directory = true;
                line.remove_prefix(1);
            }
            std::string name;
            if (line.size() >= 2 && line[0] == '#') {
                name = names[static_cast<unsigned char>(line[1]) % names.size()];
            } else {
                while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
                for (const std::string& n : names)
                    if (line == n) name = n;
            }
            keep = !name.empty();
            if (keep) out.push_back({name, directory, {}});
        } else if (keep) {
            out.back().content.append(text.substr(pos, next - pos));
        }
        pos = next;
    }
    return out;
}

// The directory as it stands, without the run log, the open audit and the echo copy, which
// the harness and every open write to.
qbx::fuzz::Snapshot files_of(const std::string& root) {
    qbx::fuzz::Snapshot s = qbx::fuzz::snapshot(root);
    for (const char* n : {"QUORBEX.TXT", "SESAME.TXT", "ECHO.TXT", "DETAILS.HTM"}) s.erase(n);
    return s;
}

// Every change between two snapshots is to one of the names allowed, and a deletion only of
// one of the names allowed to go.
void check_changes(const qbx::fuzz::Snapshot& before, const qbx::fuzz::Snapshot& after,
                   const std::set<std::string>& written, const std::set<std::string>& deleted,
                   const std::string& what) {
    for (const auto& [path, e] : before) {
        const auto it = after.find(path);
        if (it == after.end()) {
            FUZZ_CHECK(deleted.count(path) == 1, what + " deleted " + path);
        } else if (!(it->second.kind == e.kind && it->second.content == e.content)) {
            FUZZ_CHECK(written.count(path) == 1, what + " changed " + path);
        }
    }
    for (const auto& [path, e] : after)
        if (!before.count(path)) FUZZ_CHECK(written.count(path) == 1, what + " created " + path);
}

// The internal flags a scan must not touch.
int32_t internal_flag(int32_t k) { return 1000 + k; }

// What holds after every scan.
void check_scan(const char* scan, int32_t ier_before, int32_t mode) {
    const std::string what = scan;
    FUZZ_CHECK(IER == ier_before, what + " changed IER to " + std::to_string(IER));
    for (int32_t k = 1; k <= qbx::NSWITCH; ++k)
        FUZZ_CHECK(ITRIGGER(k) == 0 || ITRIGGER(k) == 1,
                   what + ": switch " + std::to_string(k) + " is " + std::to_string(ITRIGGER(k)));
    FUZZ_CHECK(ITRIGGER(145) == 0, what + ": switch 145 has no file but is on");
    for (int32_t k = qbx::NSWITCH + 1; k <= qbx::NTRIGGER; ++k)
        FUZZ_CHECK(ITRIGGER(k) == internal_flag(k), what + ": internal flag " + std::to_string(k) + " changed");
    FUZZ_CHECK(qbx::IDEBUG == ITRIGGER(qbx::SW_SNOOP), what + ": IDEBUG does not follow the snoop switch");
    FUZZ_CHECK(qbx::NFOREMON >= 0 && qbx::NFOREMON <= qbx::MAXFOREMON,
               what + ": NFOREMON " + std::to_string(qbx::NFOREMON));
    if (on(qbx::SW_FOREMON)) {
        FUZZ_CHECK(qbx::io_exists("FORE-MON.KVP"), what + ": the forecast monitor is on without its file");
        for (int32_t i = 1; i <= qbx::NFOREMON; ++i)
            FUZZ_CHECK(std::isfinite(qbx::FOREMON(i)),
                       what + ": FORE-MON.KVP value " + std::to_string(i) + " is not finite");
    } else {
        FUZZ_CHECK(qbx::FOREMON(1) == 0.0, what + ": the forecast monitor is off but its first value is not 0");
    }
    FUZZ_CHECK(qbx::RUNCTL.IINTEG == 0 && qbx::RUNCTL.IPOS == 0, what + ": IINTEG and IPOS are not preset");

    // The outcomes of the derived rules.
    FUZZ_CHECK(!on(qbx::SW_STARTMOD) || on(qbx::SW_ENGINE), what + ": a start model without a settings file");
    FUZZ_CHECK(!(on(qbx::SW_RETAINED) && on(qbx::SW_ROLLING)),
               what + ": a rolling review with retained values");
    FUZZ_CHECK(!(on(qbx::SW_ALLOWMOD) && on(qbx::SW_NOMOD)), what + ": ALLOWMOD and NOMOD together");
    if (mode == 2 || mode == 3)
        FUZZ_CHECK(on(qbx::SW_BREAK) && !on(qbx::SW_ECM), what + ": modes 2 and 3 without BREAK or with ECM");
    if (on(qbx::SW_NOMOD) || on(qbx::SW_2SEASON) || on(qbx::SW_ECM))
        FUZZ_CHECK(on(qbx::SW_NOINTERM), what + ": the intermittent-demand test stays on");
    if (on(qbx::SW_ROLLING)) {
        for (int32_t k : {2, 21, 23, 74, 86, 106, 140})
            FUZZ_CHECK(!on(k), what + ": switch " + std::to_string(k) + " on under a rolling review");
        FUZZ_CHECK(on(qbx::SW_NOAUX) && on(qbx::SW_NOHOLDUM),
                   what + ": a rolling review with auxiliary files or holiday dummies");
    }
    if (on(qbx::SW_2SEASON))
        for (int32_t k : {36, 52, 64, 73, 94, 95, 117})
            FUZZ_CHECK(on(k), what + ": switch " + std::to_string(k) + " off with a second season");
    if (on(qbx::SW_UCM))
        for (int32_t k : {36, 65, 67, 92, 94, 95, 117})
            FUZZ_CHECK(on(k), what + ": switch " + std::to_string(k) + " off with UCM");
    if (on(qbx::SW_PALUNEK))
        FUZZ_CHECK(on(qbx::SW_POSITIVE) && on(qbx::SW_NOINTERM) && on(qbx::SW_NOPARCON),
                   what + ": PALUNEK's switches off");
    if (on(qbx::SW_ZANTHORP))
        FUZZ_CHECK(on(qbx::SW_NOFIXED), what + ": a preset model code with fixed effects");
    if (on(qbx::SW_MAKENOTR)) FUZZ_CHECK(on(qbx::SW_NOTREND), what + ": MAKENOTR without NOTREND");
}

// The list of the report scan: switch names in switch order, then the restriction notes.
void check_switch_list() {
    if (!qbx::io_exists("KVP.RPT")) return;  // a directory of that name leaves no list
    static const std::set<std::string> kNotes = {" NOARIMA.KVP IS ASSUMED ", " NOFIXED.KVP IS ASSUMED ",
                                                 " NOPULSE.KVP IS ASSUMED ", " NODIF.KVP IS ASSUMED "};
    std::istringstream list(qbx::fuzz::read_file(qbx::io_path("KVP.RPT")));
    std::string line;
    while (std::getline(list, line)) {
        if (kNotes.count(line)) continue;
        std::string name = line;
        while (!name.empty() && name.back() == ' ') name.pop_back();
        FUZZ_CHECK(line.size() == 12 && is_switch_name(name), "KVP.RPT holds \"" + line + "\"");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qbx::fuzz::Bytes in(data, size);
    const uint8_t flags = in.u8();
    const uint8_t letter = in.u8();
    const std::vector<Laid> laid = sections(in.rest());
    const int32_t mode = (flags & 7) == 7 ? 1 : flags & 7;
    const int32_t ier_before = (flags & 8) != 0 ? kErrorBefore : 0;

    qbx::fuzz::TempDir dir;
    qbx::reset_all_records();
    qbx::io_set_workdir(dir.path());
    qbx::MODE = mode;
    qbx::UNITS.LOGU = kLogUnit;
    if (qbx::io_open(kLogUnit, "QUORBEX.TXT") != qbx::IO_OK) qbx::fuzz::fail(__FILE__, __LINE__, "no run log");

    // A small data set: GCONM's defaults follow it, MAXCOMBO's notes read its output name.
    if (letter != 0) {
        const int32_t nserie = (flags & 0x10) != 0 ? 2 : 1;
        qbx::DATSET.NSERIE = nserie;
        qbx::DATSET.NOB = 40;
        qbx::DATSET.IPERD = 12;
        std::string name = "SALES__";
        name += static_cast<char>(letter);
        qbx::DATSET.SERNAM(nserie) = name;
        for (int32_t k = 1; k <= nserie; ++k)
            for (int32_t t = 1; t <= 40; ++t) qbx::DATVAL.X(t, k) = 1.0 + 0.01 * t;
    }
    for (const Laid& f : laid) {
        std::error_code ec;
        std::filesystem::remove_all(dir.file(f.name), ec);
        if (f.directory)
            std::filesystem::create_directory(dir.file(f.name));
        else
            qbx::fuzz::write_file(dir.file(f.name), f.content);
    }
    for (int32_t k = qbx::NSWITCH + 1; k <= qbx::NTRIGGER; ++k) ITRIGGER(k) = internal_flag(k);
    qbx::RUNCTL.IINTEG = 1;
    qbx::RUNCTL.IPOS = 1;
    qbx::FOREMON(1) = 7.5;

    // The start-up scan.
    const bool settings = qbx::io_exists("ENGINE.KVP");
    const bool rolling = qbx::io_exists("ROLLING.KVP");
    qbx::fuzz::Snapshot before = files_of(dir.path());
    IER = ier_before;
    qbx::TRIG();
    check_scan("TRIG", ier_before, mode);
    FUZZ_CHECK(qbx::IENGIN == ITRIGGER(qbx::SW_ENGINE), "TRIG: IENGIN does not follow the settings file");
    if (on(qbx::SW_USEARIMA)) FUZZ_CHECK(!on(qbx::SW_NOARIMA), "TRIG: USEARIMA with NOARIMA");
    if (on(qbx::SW_NUMBINT)) FUZZ_CHECK(!on(qbx::SW_MININT), "TRIG: NUMBINT with MININT");
    std::set<std::string> deleted;
    if (rolling) deleted.insert("UCM.KVP");
    if (!settings) deleted.insert("STARTMOD.123");
    check_changes(before, files_of(dir.path()), {"NOTREND.KVP", "ALLIN.KVP", "AGG.KVP", "POOL.KVP"}, deleted,
                  "TRIG");

    // The echo of every file laid, in both modes: the same count, at most 101 records, none
    // for a file that is not there, and nothing changed but the copy and the report. The engine
    // echoes only switch files, whose names fit the 12 characters of the switch table; the
    // longer names laid ("AGGPARAMS.RWF", "POOLPARAMS.RWF") are read by the scan alone.
    if (qbx::io_open(qbx::RPTPAGE.IREPU, "DETAILS.HTM") != qbx::IO_OK ||
        qbx::io_open(kEchoUnit, "ECHO.TXT") != qbx::IO_OK)
        qbx::fuzz::fail(__FILE__, __LINE__, "no report or echo unit");
    before = files_of(dir.path());
    for (const Laid& f : laid) {
        if (f.name.size() > 12) continue;
        int32_t counts[2] = {-1, -1};
        for (int32_t m : {0, 1}) {
            IER = ier_before;
            qbx::ECHOSW(m, kEchoUnit, f.name, counts[m]);
            FUZZ_CHECK(IER == ier_before, "ECHOSW of " + f.name + " changed IER to " + std::to_string(IER));
        }
        FUZZ_CHECK(counts[0] >= 0 && counts[0] <= 101, "ECHOSW of " + f.name + ": " + std::to_string(counts[0]));
        FUZZ_CHECK(counts[0] == counts[1], "ECHOSW of " + f.name + " counts differently in its two modes");
        if (!qbx::io_exists(f.name)) FUZZ_CHECK(counts[0] == 0, "ECHOSW counts records of a missing " + f.name);
    }
    check_changes(before, files_of(dir.path()), {}, {}, "ECHOSW");
    qbx::io_close(kEchoUnit);
    qbx::io_close(qbx::RPTPAGE.IREPU);

    // The report scan keeps the count of the start-up scan.
    const int32_t count = qbx::NFOREMON;
    const bool settings_now = qbx::io_exists("ENGINE.KVP");
    before = files_of(dir.path());
    IER = ier_before;
    qbx::RPTKVP();
    check_scan("RPTKVP", ier_before, mode);
    FUZZ_CHECK(qbx::NFOREMON == count, "RPTKVP changed the value count");
    deleted = {"KVP.RPT", "KVPA.RPT"};
    if (!settings_now) deleted.insert("STARTMOD.123");
    check_changes(before, files_of(dir.path()), {"KVP.RPT", "KVPA.RPT", "NOTREND.KVP"}, deleted, "RPTKVP");
    check_switch_list();

    // The defaults, with the values of the switch files the scans left on.
    IER = 0;
    qbx::GCONM(1, 1);
    FUZZ_CHECK(IER == 0, "GCONM set IER " + std::to_string(IER));
    FUZZ_CHECK(std::isfinite(qbx::RUNCTL.CLDS), "GCONM: CLDS is not finite");
    if (!on(qbx::SW_PVALHT))
        FUZZ_CHECK(qbx::RUNCTL.CLDS == 88.0 || qbx::RUNCTL.CLDS == 94.0, "GCONM: CLDS without PVALHT");
    FUZZ_CHECK(std::isfinite(qbx::RUNCTL.ZFORE) && std::isfinite(qbx::RUNCTL.CLFORE), "GCONM: forecast quantile");

    qbx::io_close_all();
    qbx::io_set_workdir("");
    return 0;
}
