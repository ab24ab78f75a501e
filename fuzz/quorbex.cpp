// Fuzz target: the entry point QUORBEX, called as a host would call it. The input decides
// the 16-bit counts and codes of the arguments, small arrays of names, types and
// observations, the directory PATH names (or "SPATH.TXT" names) and the option files laid
// into the host's directory or the working directory before the call.
//
// Input layout (little-endian; bytes past the end read as zero):
//   u8 PATH choice, u8 flags (bit 0: a "SPATH.TXT" in the host's directory naming the choice
//   in bits 4-7; bit 1: call twice), i16 MODE, 3 x i16 OBJECTIVES, 8 x i16 DATAPROP,
//   i16 MODELP(2), u8 n + n characters of DATANAME, u8 n + n x i16 DATATYPE,
//   u8 n + n x f64 observations (repeated over HISTDATA, FUTDATA and RETDATA as far as the
//   counts reach), then option files up to the end: u8 name (an index into the engine's file
//   names; past them, the model lines passed in MODLINES), u8 place (bit 0: the host's
//   directory), u16 length, bytes.
//
// Counts the engine accepts are folded into a small problem (at most 3 series, 48 observations,
// 12 forecasts, 24 future and 12 retained values), and each directory holds a simulation count
// of 50 paths unless the input lays its own "KVP2SIP.KVP", so that a call is cheap.
//
// Each call runs in fresh directories: <root>/host stands for the host's current directory
// (through the engine's test hook), <root>/work is the directory PATH names. Besides the
// sanitizers, the call must:
// - write nothing outside the documented capacity of any host array (guard bytes around
//   every argument, poisoned for AddressSanitizer where it runs);
// - leave every file outside its working directory as it was: the working directory is the
//   one PATH (or "SPATH.TXT") names in modes 1-6 (99 is 4), the host's in mode 0 or with a
//   blank PATH; a PATH that cannot be entered gives 2401 and leaves every file alone. Reading
//   "SPATH.TXT" and the switch files of the host's directory changes nothing there. A
//   refused mode may work in either directory, but in one only;
// - set IRESULT, and leave the process in its current directory;
// - when called twice (in fresh directories each time), leave the same arguments and files:
//   no value survives from one call to the next.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/stopfile.h"
#include "quorbex.h"
#include "records/switches.h"
#include "run/entry.h"
#include "runtime/clock.h"
#include "support/harness.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QBX_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QBX_FUZZ_ASAN 1
#endif
#ifdef QBX_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Host arrays with guard areas

constexpr std::size_t kGuard = 64;
constexpr unsigned char kCanary = 0xA5;

// One argument of count elements of T, with kGuard canary bytes on either side.
template <typename T>
class Guarded {
public:
    Guarded(const char* name, std::size_t count) : name_(name), count_(count), bytes_(2 * kGuard + count * sizeof(T)) {}
    T* data() { return reinterpret_cast<T*>(bytes_.data() + kGuard); }
    std::size_t size() const { return count_; }
    T& operator[](std::size_t i) { return data()[i]; }
    // Every byte of the argument := b (zeros, or blanks of a text).
    void fill_bytes(unsigned char b) { std::memset(bytes_.data() + kGuard, b, count_ * sizeof(T)); }
    // Canaries laid and poisoned before the call.
    void arm() {
        std::memset(bytes_.data(), kCanary, kGuard);
        std::memset(bytes_.data() + kGuard + count_ * sizeof(T), kCanary, kGuard);
#ifdef QBX_FUZZ_ASAN
        ASAN_POISON_MEMORY_REGION(bytes_.data(), kGuard);
        ASAN_POISON_MEMORY_REGION(bytes_.data() + kGuard + count_ * sizeof(T), kGuard);
#endif
    }
    // After the call: every canary is intact.
    void check() {
#ifdef QBX_FUZZ_ASAN
        ASAN_UNPOISON_MEMORY_REGION(bytes_.data(), kGuard);
        ASAN_UNPOISON_MEMORY_REGION(bytes_.data() + kGuard + count_ * sizeof(T), kGuard);
#endif
        const unsigned char* after = bytes_.data() + kGuard + count_ * sizeof(T);
        for (std::size_t k = 0; k < kGuard; ++k) {
            FUZZ_CHECK(bytes_[k] == kCanary, std::string("written before the start of ") + name_);
            FUZZ_CHECK(after[k] == kCanary, std::string("written past the capacity of ") + name_);
        }
    }

private:
    const char* name_;
    std::size_t count_;
    std::vector<unsigned char> bytes_;  // allocated once: HISTDATA alone is 12.7 MB
};

struct Host {
    Guarded<int16_t> mode{"MODE", 1};
    Guarded<char> path{"PATH", QBX_PATH_LEN};
    Guarded<int16_t> objectives{"OBJECTIVES", QBX_OBJECTIVES_LEN};
    Guarded<int16_t> dataprop{"DATAPROP", QBX_DATAPROP_LEN};
    Guarded<char> dataname{"DATANAME", QBX_DATANAME_LEN};
    Guarded<int16_t> datatype{"DATATYPE", QBX_DATATYPE_LEN};
    Guarded<double> histdata{"HISTDATA", QBX_HISTDATA_LEN};
    Guarded<double> futdata{"FUTDATA", QBX_FUTDATA_LEN};
    Guarded<double> retdata{"RETDATA", QBX_RETDATA_LEN};
    Guarded<int16_t> modelp{"MODELP", QBX_MODELP_LEN};
    Guarded<char> modlines{"MODLINES", QBX_MODLINES_LEN};
    Guarded<char> equlines{"EQULINES", QBX_EQULINES_LEN};
    Guarded<double> forecasts{"FORECASTS", QBX_FORECASTS_LEN};
    Guarded<double> fit{"FIT", QBX_FIT_LEN};
    Guarded<double> residuals{"RESIDUALS", QBX_FIT_LEN};
    Guarded<double> adjusted{"ADJUSTED", QBX_FIT_LEN};
    Guarded<double> xinterv{"XINTERV", QBX_XINTERV_LEN};
    Guarded<double> statistics{"STATISTICS", QBX_STATISTICS_LEN};
    Guarded<int16_t> iresult{"IRESULT", 1};

    template <typename F>
    void each(F&& f) {
        f(mode);
        f(path);
        f(objectives);
        f(dataprop);
        f(dataname);
        f(datatype);
        f(histdata);
        f(futdata);
        f(retdata);
        f(modelp);
        f(modlines);
        f(equlines);
        f(forecasts);
        f(fit);
        f(residuals);
        f(adjusted);
        f(xinterv);
        f(statistics);
        f(iresult);
    }
    void clear() {
        each([](auto& a) { a.fill_bytes(0); });
        for (auto* text : {&path, &dataname, &modlines, &equlines}) text->fill_bytes(' ');
        iresult[0] = kNoResult;
    }
    void call() {
        QUORBEX(mode.data(), path.data(), objectives.data(), dataprop.data(), dataname.data(), datatype.data(),
                histdata.data(), futdata.data(), retdata.data(), modelp.data(), modlines.data(), equlines.data(),
                forecasts.data(), fit.data(), residuals.data(), adjusted.data(), xinterv.data(), statistics.data(),
                iresult.data());
    }
    static constexpr int16_t kNoResult = -32768;  // no result code the engine has
};

// Repeats the pool of observations over the first n elements of an array.
void spread(Guarded<double>& a, long n, const std::vector<double>& pool) {
    if (pool.empty() || n <= 0) return;
    const std::size_t m = n < static_cast<long>(a.size()) ? static_cast<std::size_t>(n) : a.size();
    qbx::fuzz::repeat_fill(a.data(), m, pool.data(), pool.size());
}

// ---------------------------------------------------------------------------------------------
// Directories

// Where a PATH choice leads: the host's directory, the working directory, or nowhere.
enum class Dir { Host, Work, None };

struct PathChoice {
    bool absolute;     // prefixed with the root of the call's directories
    std::string text;  // as written into PATH or "SPATH.TXT"
    Dir leads_to;
};

const std::vector<PathChoice> kPaths = {
    {true, "/work", Dir::Work},
    {false, "", Dir::Host},  // blank
    {false, "../work", Dir::Work},
    {true, "/host", Dir::Host},
    {true, "/work/", Dir::Work},
    {false, std::string("\0junk", 5), Dir::Host},  // a C host's empty string
    {true, "/missing", Dir::None},
    {true, "/afile", Dir::None},  // a file, not a directory
    {true, "/work/../work/.", Dir::Work},
    {false, "../host/../work", Dir::Work},
    {false, ".", Dir::Host},
};

// The engine's file names that a host or a user may leave in a directory: the files it reads,
// the files it deletes or replaces at the start of a call, and every switch file.
std::vector<std::string> file_names() {
    std::vector<std::string> names = {
        "FAST.DAT",     "KVP2SIP.KVP",  "SWISS.KVP",    "CURRENT.INP",  "CURRENT.ASC",  "ENGINE.GO",
        "ENGINE.KVP",   "WEEKPCT.KVP",  "NOB2MEAN.KVP", "SPECIFYM.KVP", "SNOOP.KVP",    "ROLLING.KVP",
        "ARRAY.API",    "array.api",    "SIG.KVP",      "NOSIM.KVP",    "GROUPLST.KVP", "LIMITDBM.KVP",
        "LIMITVAL.KVP", "TWEXO.KVP",    "DETAILS.NEW",  "DETAILS.HTM",  "DETAILS.OLD",  "NEW.KVP",
        "SUMMAPE.CSV",  "ZANTHORP.000", "ZANTHORP.KVP", "KILLFREE.KVP", "STARTMOD.123", "STARTMOD.999",
        "QB50PRO.123",  "QBEXLITE.QBL", "QBEXLITE.FUT", "CURRENT.000",  "MONDAY.001",   "MONDAY.050",
        "MONDAY.090",   "QUORBEX.TXT",  "SESAME.TXT",   "SNOOPOUT.TXT", "AUDIT.TXT",    "TEMP.KVP",
        "TEST.KVP",     "TEST1.KVP",    "TEST.110",     "ZZZZ.CHK",     "ZZZZ.ERR",     "INTRVENT.HTM",
        "SPECIAL.MDL",  "KVPSCR.W1",    "VEZEDI.FUM",   "RUN.API",      "PRICE.FUM",    "FAST.BAD",
    };
    qbx::SWTAB.reset();
    for (int32_t j = 1; j <= qbx::NSWITCH; ++j) {
        const std::string n(qbx::trim_right(qbx::SWTAB.NAME(j).str()));
        if (!n.empty() && n != "SPATH.TXT") names.push_back(n);
    }
    return names;
}

const char* dir_name(Dir d) { return d == Dir::Host ? "host" : "work"; }

// True when a path of the snapshot lies in (or is) the directory d.
bool inside(const std::string& path, Dir d) {
    const std::string n = dir_name(d);
    return path == n || path.rfind(n + "/", 0) == 0;
}

// Which directories hold a change between two snapshots of the root.
void changed_places(const qbx::fuzz::Snapshot& before, const qbx::fuzz::Snapshot& after, bool& host,
                    bool& work, bool& elsewhere) {
    std::vector<std::string> paths;
    for (const auto& [p, e] : before) {
        const auto it = after.find(p);
        if (it == after.end() || !(it->second == e)) paths.push_back(p);
    }
    for (const auto& [p, e] : after)
        if (!before.count(p)) paths.push_back(p);
    host = work = elsewhere = false;
    for (const std::string& p : paths) {
        if (inside(p, Dir::Host)) host = true;
        else if (inside(p, Dir::Work)) work = true;
        else elsewhere = true;
    }
}

// What a call leaves, with the directories' root masked and modification times dropped, for
// comparing two calls of the same input.
struct Outcome {
    std::string arguments;
    qbx::fuzz::Snapshot files;
    bool operator==(const Outcome&) const = default;
};

// Every occurrence of ROOT in S from FROM on := '#'s.
void mask(std::string& s, const std::string& root, std::size_t from = 0) {
    for (std::size_t p = s.find(root, from); p != std::string::npos; p = s.find(root, p + root.size()))
        s.replace(p, root.size(), std::string(root.size(), '#'));
}

constexpr std::string_view kFewPaths = "50\n1\n";

// One call of the input in fresh directories, with every check of a single call; what it left
// into *OUT when asked for. The caller keeps OUT from one input to the next, so that the
// copy of the host's arrays (about 15 MB) reuses its storage instead of growing a new string
// (and faulting its pages in) on every run.
void call_once(const uint8_t* data, std::size_t size, Host& h, const std::vector<std::string>& file_names,
               Outcome* out) {
    qbx::fuzz::Bytes in(data, size);
    const PathChoice& path = kPaths[in.u8() % kPaths.size()];
    const uint8_t flags = in.u8();
    const bool spath = flags & 1;
    const PathChoice& spath_choice = kPaths[(flags >> 4) % kPaths.size()];

    h.clear();
    h.mode[0] = in.i16();
    for (std::size_t k = 0; k < h.objectives.size(); ++k) h.objectives[k] = in.i16();
    for (std::size_t k = 0; k < h.dataprop.size(); ++k) h.dataprop[k] = in.i16();
    // A small problem per input, so that a campaign gets through many: a count the engine
    // accepts is folded into a few series, observations, forecasts and future and retained
    // values; a count out of range stays as it is, for the refusals.
    const auto fold = [](int16_t& v, int16_t accepted, int16_t most) {
        if (v > most && v <= accepted) v = static_cast<int16_t>(1 + (v - 1) % most);
    };
    fold(h.dataprop[0], QBX_MAX_SERIES, 3);
    fold(h.dataprop[4], QBX_MAX_OBS, 48);
    fold(h.dataprop[5], QBX_MAX_FUTURE, 24);
    fold(h.dataprop[6], QBX_MAX_RETAINED, 12);
    fold(h.dataprop[7], QBX_MAX_FORECASTS, 12);
    h.modelp[1] = in.i16();
    const std::string names = in.text(in.u8());
    std::memcpy(h.dataname.data(), names.data(), names.size());
    for (std::size_t k = 0, n = in.u8(); k < n && k < h.datatype.size(); ++k) h.datatype[k] = in.i16();
    std::vector<double> pool;
    for (std::size_t k = 0, n = in.u8(); k < n; ++k) pool.push_back(in.f64());
    const long series = h.dataprop[0], nob = h.dataprop[4], future = h.dataprop[5], retained = h.dataprop[6];
    spread(h.histdata, series * nob, pool);
    spread(h.futdata, (series - 1) * future, pool);
    spread(h.retdata, series * retained, pool);

    qbx::fuzz::TempDir root;
    const std::string host_dir = root.file("host"), work_dir = root.file("work");
    fs::create_directory(host_dir);
    fs::create_directory(work_dir);
    qbx::fuzz::write_file(root.file("afile"), "not a directory\n");
    auto path_text = [&](const PathChoice& c) { return c.absolute ? root.path() + c.text : c.text; };
    const std::string given = path_text(path);
    std::memcpy(h.path.data(), given.data(), std::min(given.size(), h.path.size()));
    if (spath) qbx::fuzz::write_file(host_dir + "/SPATH.TXT", path_text(spath_choice) + "\n");

    // Option files; a name index past the table stands for the model lines passed in MODLINES.
    // Unless the input lays its own, each directory holds a simulation count of 50 paths (the
    // engine's default of 1000 would take most of a call's time).
    for (const std::string& d : {host_dir, work_dir}) qbx::fuzz::write_file(d + "/KVP2SIP.KVP", kFewPaths);
    while (!in.empty()) {
        const std::size_t which = in.u8();
        const uint8_t place = in.u8();
        const std::string content = in.text(in.u16());
        if (which >= file_names.size()) {
            std::memcpy(h.modlines.data(), content.data(), std::min(content.size(), h.modlines.size()));
            continue;
        }
        qbx::fuzz::write_file(((place & 1) ? host_dir : work_dir) + "/" + file_names[which], content);
    }

    // The directory the call must work in.
    const int16_t mode = h.mode[0];
    const bool uses_path = (mode >= 1 && mode <= 6) || mode == 99;
    const bool refused_mode = mode != 0 && !uses_path;
    const Dir named = spath ? spath_choice.leads_to : path.leads_to;

    h.each([](auto& a) { a.arm(); });
    const fs::path process_dir = fs::current_path();
    qbx::testing_hooks::set_call_directory(host_dir);
    const qbx::fuzz::Snapshot before = qbx::fuzz::snapshot(root.path());
    h.call();
    const qbx::fuzz::Snapshot after = qbx::fuzz::snapshot(root.path());
    qbx::testing_hooks::set_call_directory("");
    h.each([](auto& a) { a.check(); });

    FUZZ_CHECK(fs::current_path() == process_dir, "the call moved the process's current directory");
    const int16_t result = h.iresult[0];
    FUZZ_CHECK(result != Host::kNoResult, "IRESULT was not set");
    bool in_host = false, in_work = false, elsewhere = false;
    changed_places(before, after, in_host, in_work, elsewhere);
    const std::string what = "mode " + std::to_string(mode) + ", PATH \"" + given + "\"" +
                             (spath ? ", SPATH.TXT \"" + path_text(spath_choice) + "\"" : std::string()) +
                             ", result " + std::to_string(result) + ":" + qbx::fuzz::changes(before, after);
    FUZZ_CHECK(!elsewhere, "a file outside both directories changed; " + what);
    if (refused_mode) {
        FUZZ_CHECK(!(in_host && in_work), "files changed in two directories; " + what);
    } else {
        const Dir wd = mode == 0 ? Dir::Host : named;
        if (uses_path && wd == Dir::None) FUZZ_CHECK(result == 2401, "a PATH that cannot be entered; " + what);
        FUZZ_CHECK(!(in_host && wd != Dir::Host), "files changed in the host's directory; " + what);
        FUZZ_CHECK(!(in_work && wd != Dir::Work), "files changed in the directory PATH names; " + what);
    }

    if (out == nullptr) return;
    Outcome& o = *out;
    o.arguments.clear();
    o.files.clear();
    h.each([&](auto& a) {
        const std::size_t from = o.arguments.size();
        o.arguments.append(reinterpret_cast<const char*>(a.data()), a.size() * sizeof(a[0]));
        // A directory's name is text: the numeric arrays (13 MB of them) are compared as they are.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(a[0])>, char>) mask(o.arguments, root.path(), from);
    });
    for (auto& [name, e] : after) {
        qbx::fuzz::Entry m = e;
        m.mtime_ns = 0;
        if (m.kind == 'd') m.size = 0;
        mask(m.content, root.path());
        // The data files' stamps hold times of the file system: only that they are there counts.
        if (name.ends_with("FASTDAT.ENG") || name.ends_with("ARRAYAPI.ENG")) {
            m.content = "stamp";
            m.size = 0;
        }
        o.files[name] = std::move(m);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Host* host = new Host;  // lives for the process; never freed between runs
    static const std::vector<std::string> kNames = file_names();
    static const bool fixed = [] {
        qbx::clock_fix(qbx::ClockTime{2024, 5, 17, 9, 30, 15});
        qbx::testing_hooks::stop_file_fix_time(0);
        return true;
    }();
    (void)fixed;

    // Flag bit 1: the same call again in fresh directories must leave the same arguments and
    // files, as no value survives from one call to the next.
    const bool twice = size > 1 && (data[1] & 2);
    static Outcome& first = *new Outcome;  // kept for the process, as the host is
    static Outcome& again = *new Outcome;
    call_once(data, size, *host, kNames, twice ? &first : nullptr);
    if (twice) {
        call_once(data, size, *host, kNames, &again);
        FUZZ_CHECK(again.arguments == first.arguments, "a second identical call returns other arguments");
        FUZZ_CHECK(again.files == first.files,
                   "a second identical call leaves other files:" + qbx::fuzz::changes(first.files, again.files));
    }
    return 0;
}
