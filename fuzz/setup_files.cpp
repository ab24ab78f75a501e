// Fuzz target: the option and start-model files the set-up of a call reads: the forecast count
// "NUMBFORE.KVP", the forecast confidences "FORECONF.KVP" and "FORECON.KVP", the group sizes
// "SETLEVEL.KVP" and "SETTREND.KVP", "STEPDOWN.KVP", "STEPUPST.KVP", "CONVERGE.KVP",
// "CLASSIC.KVP", "DEADCUST.KVP", the seasonality search "UCM.KVP", "SPARSE.KVP",
// "STEPUPDE.KVP", the rolling t-values "TVALS.ROL", the start models "STARTMOD.123",
// "OTHER.MDL", "OTHER.BUP" and "DATAYOU.123", the settings copy "ENGINE.KVP", "VEZEDI.KVP",
// "TWEXO.KVP", "RECOVERY.KVP", "GROUPLST.KVP", and every switch file. The input lays them into
// a fresh working directory "work", beside a directory "outside" with files of its own, and
// runs a whole call of QUORBEX in mode 2 on a monthly series of 24 observations, with the
// clock fixed at 09:30:15 on 17 May 2024 and, unless the input lays its own "KVP2SIP.KVP",
// 50 simulated paths.
//
// The call models cheaply unless the input asks for the engine's whole modelling: the harness
// lays the switch files of the engine's first-forecast profile ("STEPUPDE.KVP" holding 0,
// "NOPARCON.KVP", "NOVARCON.KVP", "NOSIM.KVP") and "NOARIMA.KVP", so that one regression on
// the constant (and the input) is estimated, without the candidate tournament, the
// intervention search, the noise model's identification and revision, the constancy and
// variance tests and the simulated limits, which took most of a call's time. A file of these
// that the input lays itself (or a directory in its place) replaces the harness's, so an input
// still sets a detection cap of its own, and its "USEARIMA.KVP" or settings file brings the
// noise model back; an input that lays its own "KVP2SIP.KVP" gets no "NOSIM.KVP" from the
// harness, so that its simulation count is read; flag bit 3 lays none of them, for the roads
// where the files laid steer the tournament, the detection, the tests and the simulation.
//
// Input layout (at most 8 KiB): u8 flags (bit 0: one input series "PRICE" with six future
// values beside the output series; bit 1: mode 0, where the host's directory is the working
// directory, instead of mode 2; bit 2: the output series holds zeros in every other month;
// bit 3: the engine's whole modelling, none of those files laid), then sections up to the end:
// a line "@NAME" starts the file NAME (one of the names below), the lines up to the next "@"
// line are its content; "@/NAME" makes a directory of that name, which no open accepts.
//
// Besides the sanitizers: IRESULT is 0, 2350, 9800, a code with a row in the message table or
// a code the host's documentation lists; no unit stays open after the call; nothing outside the
// working directory changes; FORECASTS and STATISTICS hold finite values (the host's presets
// are finite); when "FORECONF.KVP" is a file that holds no number from 0 to below 100 the
// result is 2411.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/messages.h"
#include "foundation/stopfile.h"
#include "quorbex.h"
#include "records/switches.h"
#include "run/entry.h"
#include "runtime/clock.h"
#include "runtime/iounit.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using qbx::fuzz::Laid;
using qbx::fuzz::laid_file;
using qbx::fuzz::sections;

constexpr std::size_t kMaxInput = 8192;

// The cheap modelling the harness lays: the first-forecast profile (no intervention
// detection, no parameter-constancy or variance test, limits from the psi weights) without the
// noise model. A file is not laid when the input lays the file of UNLESS: the simulation count
// an input lays is read only where paths are simulated.
struct CheapFile {
    std::string_view name, content, unless;
};
constexpr CheapFile kCheapModelling[] = {{"STEPUPDE.KVP", "0\n", ""},
                                         {"NOPARCON.KVP", "", ""},
                                         {"NOVARCON.KVP", "", ""},
                                         {"NOSIM.KVP", "", "KVP2SIP.KVP"},
                                         {"NOARIMA.KVP", "", ""}};

// The files laid: the option and start-model files, then every switch file but the ones the
// first pass owns (its own target covers them).
std::vector<std::string> laid_names() {
    std::vector<std::string> names = {
        "NUMBFORE.KVP", "FORECONF.KVP", "FORECON.KVP",  "SETLEVEL.KVP", "SETTREND.KVP", "STEPDOWN.KVP",
        "STEPUPST.KVP", "CONVERGE.KVP", "CLASSIC.KVP",  "DEADCUST.KVP", "UCM.KVP",      "SPARSE.KVP",
        "STEPUPDE.KVP", "TVALS.ROL",    "STARTMOD.123", "OTHER.MDL",    "OTHER.BUP",    "DATAYOU.123",
        "ENGINE.KVP",   "VEZEDI.KVP",   "TWEXO.KVP",    "RECOVERY.KVP", "GROUPLST.KVP",
    };
    qbx::SWTAB.reset();
    for (int32_t j = 1; j <= qbx::NSWITCH; ++j) {
        const std::string n(qbx::trim_right(qbx::SWTAB.NAME(j).str()));
        if (n.empty() || n == "SPATH.TXT" || n == "ENGINE.GO" || n == "SEED.KVP" || n == "MAXLAG.KVP") continue;
        bool known = false;
        for (const std::string& m : names) known = known || m == n;
        if (!known) names.push_back(n);
    }
    return names;
}


// Whether a text may hold a number from 0 to below 100 in any of its fields, read generously
// (fields split at blanks, commas, slashes, semicolons and repeat stars; D exponents as E), so
// that a text this says no to surely holds no such level.
bool may_hold_level(const std::string& text) {
    std::string field;
    auto judge = [&]() {
        if (field.empty()) return false;
        for (char& c : field)
            if (c == 'd' || c == 'D' || c == 'q' || c == 'Q') c = 'E';
        char* end = nullptr;
        const double v = std::strtod(field.c_str(), &end);
        const bool some = end != field.c_str();
        field.clear();
        return some && std::isfinite(v) && v >= 0.0 && v < 100.0;
    };
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '/' || c == ';' || c == '*' ||
            c == '\0') {
            if (judge()) return true;
        } else {
            field.push_back(c);
        }
    }
    return judge();
}

// The result codes the host's documentation lists beside the rows of the message table.
bool documented(int32_t code) {
    static const int32_t kCodes[] = {0,    2350, 9800, 2189, 2217, 2219, 1051, 1010, 2232, 2238, 2245, 2300,
                                     2401, 2402, 2403, 2404, 2405, 2406, 2407, 2408, 2409, 2410, 2411};
    for (int32_t c : kCodes)
        if (c == code) return true;
    return qbx::msg_text(code).has_value();
}

struct Host {
    int16_t mode = 2;
    std::vector<char> path = std::vector<char>(QBX_PATH_LEN, ' ');
    int16_t objectives[QBX_OBJECTIVES_LEN] = {0, 0, 0};
    int16_t dataprop[QBX_DATAPROP_LEN] = {1, 12, 2020, 1, 24, 0, 0, 6};
    std::vector<char> dataname = std::vector<char>(QBX_DATANAME_LEN, ' ');
    std::vector<int16_t> datatype = std::vector<int16_t>(QBX_DATATYPE_LEN, 0);
    std::vector<double> histdata = std::vector<double>(QBX_HISTDATA_LEN, 0.0);
    std::vector<double> futdata = std::vector<double>(QBX_FUTDATA_LEN, 0.0);
    std::vector<double> retdata = std::vector<double>(QBX_RETDATA_LEN, 0.0);
    int16_t modelp[QBX_MODELP_LEN] = {};
    std::vector<char> modlines = std::vector<char>(QBX_MODLINES_LEN, ' ');
    std::vector<char> equlines = std::vector<char>(QBX_EQULINES_LEN, ' ');
    std::vector<double> forecasts = std::vector<double>(QBX_FORECASTS_LEN, 123.0);
    std::vector<double> fit = std::vector<double>(QBX_FIT_LEN, 0.0);
    std::vector<double> residuals = std::vector<double>(QBX_FIT_LEN, 0.0);
    std::vector<double> adjusted = std::vector<double>(QBX_FIT_LEN, 0.0);
    std::vector<double> xinterv = std::vector<double>(QBX_XINTERV_LEN, 0.0);
    std::vector<double> statistics = std::vector<double>(QBX_STATISTICS_LEN, 7.0);
    int16_t iresult = -32768;  // no result code the engine has

    // Every argument back to the values above; the arrays keep their storage, so that a run
    // neither allocates nor faults in their 15 MB anew.
    void reset() {
        mode = 2;
        qbx::fuzz::fill(path.data(), path.size(), ' ');
        std::fill(std::begin(objectives), std::end(objectives), int16_t{0});
        const int16_t prop[QBX_DATAPROP_LEN] = {1, 12, 2020, 1, 24, 0, 0, 6};
        std::copy(std::begin(prop), std::end(prop), std::begin(dataprop));
        qbx::fuzz::fill(dataname.data(), dataname.size(), ' ');
        qbx::fuzz::fill(datatype.data(), datatype.size(), int16_t{0});
        for (auto* a : {&histdata, &futdata, &retdata, &fit, &residuals, &adjusted, &xinterv})
            qbx::fuzz::fill(a->data(), a->size(), 0.0);
        std::fill(std::begin(modelp), std::end(modelp), int16_t{0});
        qbx::fuzz::fill(modlines.data(), modlines.size(), ' ');
        qbx::fuzz::fill(equlines.data(), equlines.size(), ' ');
        qbx::fuzz::fill(forecasts.data(), forecasts.size(), 123.0);
        qbx::fuzz::fill(statistics.data(), statistics.size(), 7.0);
        iresult = -32768;
    }

    void name(int k, const std::string& n) {
        std::string field = n;
        field.resize(QBX_NAME_LEN, ' ');
        std::memcpy(dataname.data() + (k - 1) * QBX_NAME_LEN, field.data(), QBX_NAME_LEN);
    }
    int16_t call() {
        QUORBEX(&mode, path.data(), objectives, dataprop, dataname.data(), datatype.data(), histdata.data(),
                futdata.data(), retdata.data(), modelp, modlines.data(), equlines.data(), forecasts.data(),
                fit.data(), residuals.data(), adjusted.data(), xinterv.data(), statistics.data(), &iresult);
        return iresult;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    static const std::vector<std::string> kNames = laid_names();
    static const bool fixed = [] {
        qbx::clock_fix(qbx::ClockTime{2024, 5, 17, 9, 30, 15});
        qbx::testing_hooks::stop_file_fix_time(0);
        return true;
    }();
    (void)fixed;

    qbx::fuzz::Bytes in(data, size);
    const uint8_t flags = in.u8();
    const std::vector<Laid> laid = sections(in.rest(), kNames);

    qbx::fuzz::TempDir root;
    const std::string work = root.file("work");
    const std::string outside = root.file("outside");
    fs::create_directory(work);
    fs::create_directory(outside);
    for (const char* n : {"FORECONF.KVP", "STARTMOD.123", "OTHER.MDL", "QUORBEX.TXT", "KEEP.TXT"})
        qbx::fuzz::write_file(outside + "/" + n, "outside\n");
    // A simulation count of 50 paths unless the input lays its own: the engine's default of
    // 1000 would take most of a call's time.
    qbx::fuzz::write_file(work + "/KVP2SIP.KVP", "50\n1\n");
    // The cheap modelling unless the input asks for the whole; the files it lays replace these.
    if (!(flags & 8))
        for (const CheapFile& f : kCheapModelling)
            if (f.unless.empty() || laid_file(laid, f.unless) == nullptr)
                qbx::fuzz::write_file(work + "/" + std::string(f.name), f.content);
    for (const Laid& f : laid) {
        std::error_code ec;
        fs::remove_all(work + "/" + f.name, ec);
        if (f.directory)
            fs::create_directory(work + "/" + f.name);
        else
            qbx::fuzz::write_file(work + "/" + f.name, f.content);
    }

    static Host& h = *new Host;  // kept for the process; every run starts from its defaults
    h.reset();
    if (flags & 2) {
        h.mode = 0;
    } else {
        h.mode = 2;
        std::memcpy(h.path.data(), work.data(), std::min(work.size(), h.path.size()));
    }
    for (int t = 1; t <= 24; ++t) h.histdata[t - 1] = (flags & 4) && t % 2 == 0 ? 0.0 : 100.0 + t + (t % 12) * 3.0;
    if (flags & 1) {
        // Input "PRICE" first, the output series last, each block 24 observations long.
        h.dataprop[0] = 2;
        h.dataprop[5] = 6;
        h.name(1, "PRICE");
        h.name(2, "SALES");
        for (int t = 1; t <= 24; ++t) {
            h.histdata[24 + t - 1] = h.histdata[t - 1];
            h.histdata[t - 1] = 10.0 + (t % 5);
        }
        for (int k = 0; k < 6; ++k) h.futdata[k] = 11.0 + k % 3;
        h.datatype[0] = 1;
    } else {
        h.name(1, "SALES");
    }

    const qbx::fuzz::Snapshot outside_before = qbx::fuzz::snapshot(outside);
    const fs::path process_dir = fs::current_path();
    qbx::testing_hooks::set_call_directory(work);
    const int32_t result = h.call();
    qbx::testing_hooks::set_call_directory("");

    const std::string what = "result " + std::to_string(result);
    FUZZ_CHECK(fs::current_path() == process_dir, "the call moved the process's current directory");
    FUZZ_CHECK(result != -32768, "IRESULT was not set");
    FUZZ_CHECK(documented(result), "a result code without a message row or a documented meaning: " + what);
    for (int32_t u = 1; u <= 999; ++u) {
        const bool open = qbx::io_connected(u);
        if (open) qbx::io_close_all();
        FUZZ_CHECK(!open, "unit " + std::to_string(u) + " stays open after the call, " + what);
    }
    const std::string outside_changes = qbx::fuzz::changes(outside_before, qbx::fuzz::snapshot(outside));
    FUZZ_CHECK(outside_changes.empty(), "outside the working directory:" + outside_changes);
    for (std::size_t k = 0; k < h.forecasts.size(); ++k)
        FUZZ_CHECK(std::isfinite(h.forecasts[k]), "FORECASTS(" + std::to_string(k + 1) + ") is not finite, " + what);
    for (std::size_t k = 0; k < h.statistics.size(); ++k)
        FUZZ_CHECK(std::isfinite(h.statistics[k]),
                   "STATISTICS(" + std::to_string(k + 1) + ") is not finite, " + what);

    if (const Laid* conf = laid_file(laid, "FORECONF.KVP"); conf != nullptr && !conf->directory &&
                                                             !may_hold_level(conf->content))
        FUZZ_CHECK(result == 2411, "FORECONF.KVP holds no level from 0 to below 100, " + what);
    return 0;
}
