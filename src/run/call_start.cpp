// The first steps of a call: the call start (checkpoint clean-up, mode handling), the pass
// start (run log, snoop trace, working directory), the simulation-count file of the first
// pass and the switch rules that end at the checkpoint "MONDAY.028".
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/build_flavour.h"
#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/fmttab.h"
#include "foundation/messages.h"
#include "foundation/trace.h"
#include "input/directory_switch_scan.h"
#include "input/run_input.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "run/entry.h"
#include "run/first_pass.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace fs = std::filesystem;

namespace {

constexpr int32_t LOG_UNIT = 17;
constexpr int32_t SNOOP_UNIT = 18;
constexpr int32_t AUDIT_UNIT = 39;

void log_line(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

// The directory the host asks for: PATH up to its first NUL (a C host ends its text there),
// without trailing blanks. Empty when PATH asks for no change.
std::string requested_directory() {
    std::string_view p = HOSTARGS.path().str();
    const std::size_t nul = p.find('\0');
    if (nul != std::string_view::npos) p = p.substr(0, nul);
    return std::string(trim_right(p));
}

// Whether the record of "SPATH.TXT" can name a directory: not blank, and no control character.
bool names_a_directory(std::string_view record) {
    if (trim_right(record).empty()) return false;
    for (const char c : record)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

// A directory the engine can work in: it exists, is a directory, and may be entered.
bool can_enter(const fs::path& dir) {
    std::error_code ec;
    return fs::is_directory(dir, ec) && ::access(dir.c_str(), X_OK) == 0;
}

std::string canonical_or_empty(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    return ec ? std::string() : c.string();
}

// The working-directory step of the pass start: it reports in the run log (and, with the snoop
// switch, in "AUDIT.TXT") what the resolution at the call start found. The change itself was
// made before the call's first file step, so every file of the call lives in the working
// directory; the first pass start of a call that changed directory reports the change
// (ICHG = 1) and runs the directory-change switch scan, later passes find the directory in
// place.
void report_working_directory() {
    log_line(" IN CODE51.G ");
    uwrite_list(UNITS.LOGU, {ENTRY.spath});
    if (ENTRY.spath) {
        const int32_t L = lentrm(ENTRY.spath_text.str(), 64);
        uwrite_list(UNITS.LOGU, {" MERKO-GIVEN PATH ", L,
                                 ENTRY.spath_text.str().substr(0, static_cast<std::size_t>(L))});
        copy_file("NEW.KVP", "DETAILS.HTM");
    }
    const bool audit = file_exists("SNOOP.KVP");
    auto debug = [&](std::string_view text) {
        if (!audit) return;
        uwrite(AUDIT_UNIT, "(200A)", {text});
        log_line(text);
    };
    if (audit) {
        log_line(" SNOOPING ON");
        KVPOPEN(AUDIT_UNIT, "AUDIT.TXT");
        debug(" TOP OF FILE ");
    }
    if (ENTRY.change_pending) {
        ENTRY.change_pending = 0;
        ICHG = 1;
        debug(" CHANGING DIRECTORY TO TARGET");
        debug("from: " + ORIGDIR);
        debug("to:   " + WORKDIR);
        if (ENTRY.spath) SWSCAN(WORKDIR, static_cast<int32_t>(WORKDIR.size()));
    } else {
        debug(" ICHG=0 NO CHANGE OF DIRECTORY");
    }
    if (audit) KVPCLOSE(AUDIT_UNIT, 0);
}

}  // namespace

// Resolves the call's working directory before its first file step. In modes above 0 a
// "SPATH.TXT" in the host's directory replaces PATH; a PATH that names another directory
// makes that directory the engine's (the unit layer's setting: the host process never
// moves). Directories are compared as canonical absolute paths, so neither letter case nor
// the spelling of a path decides; a relative PATH is taken from the host's directory. A PATH
// that cannot be entered ends the call with 2401 before any file is touched.
Flow resolve_working_directory() {
    ORIGDIR = CALLDIR;
    if (*HOSTARGS.MODE <= 0) return Flow::Next;
    ENTRY.spath = file_exists("SPATH.TXT") ? 1 : 0;
    if (ENTRY.spath) {
        int32_t u = 0;
        FIOGTU(u);
        KVPOPEN(u, "SPATH.TXT");
        const bool read = uread(u, "(200A)", {ENTRY.spath_text}) == IO_OK;
        FILECLOSE(u, 0);
        // A file that names no directory (empty, blank, or holding control characters) is
        // refused: taken as a blank PATH it would make the call work in the host's own
        // directory, and copied into PATH it would hand the junk back to the host.
        if (!read || !names_a_directory(ENTRY.spath_text.str())) {
            set_error_detail(ERR_PATH, "SPATH.TXT NAMES NO DIRECTORY");
            return directory_exit();
        }
        HOSTARGS.path().assign(ENTRY.spath_text.str());
    }
    const std::string wanted = requested_directory();
    if (wanted.empty()) return Flow::Next;
    fs::path target(wanted);
    if (target.is_relative()) target = fs::path(CALLDIR) / target;
    const std::string canon = can_enter(target) ? canonical_or_empty(target) : std::string();
    if (canon.empty()) return directory_exit();
    // The root of the file system is no working directory: the call would spread its files
    // over it, beside the system's own.
    if (canon == fs::path(canon).root_path().string()) {
        set_error_detail(ERR_PATH, "PATH NAMES THE ROOT DIRECTORY");
        return directory_exit();
    }
    // Nor is the system's device directory: the call would write its files among the devices.
    if (canon == "/dev") {
        set_error_detail(ERR_PATH, "PATH NAMES THE DEVICE DIRECTORY /dev");
        return directory_exit();
    }
    if (canon == ORIGDIR) return Flow::Next;
    WORKDIR = canon;
    ENTRY.change_pending = 1;
    io_set_workdir(canon);
    return Flow::Next;
}

void call_start() {
    DATSET.NF = 0;
    ROLLSET.IARRAY = 0;
    MAKEFMTS();
    {
        IoDirectoryBatch batch;  // the checkpoints an earlier call left, usually none
        for (int32_t i = 1; i <= 14; ++i) FILEDEL(MONDAYT(i).str());
    }
    checkpoint(MONDAY_001);
    MODE = MODEIN = *HOSTARGS.MODE;
    if (MODE >= 1) FILEDEL("ARRAY.API");
    if (MODE <= 3) FILEDEL("SUMMAPE.CSV");
    if (*HOSTARGS.MODE == 99) *HOSTARGS.MODE = 4;
    ROLLSET.IPASS = 0;
    ROLLSET.ROLLSTEP = 1;
    SIMSET.set_limits(LimitMethod::simulation);
    // The earlier build's initialisation copies the request to its working copy, so it
    // stays here.
    if constexpr (!flavour::kLimitRequestCopiedAtStart)
        if (!file_exists("LIMITDBM.KVP")) FILEDEL("LIMITVAL.KVP");
    checkpoint(MONDAY_010);
}

void pass_start() {
    // The data set starts empty on every pass. (The large work areas of the estimation and
    // forecasting stages are cleared here too once their records exist.)
    DATSET.NSERIE = 0;
    DATSET.ITYPE(0) = 0;
    RUNCTL.MAXIT = 100;

    TRACESTK.ITDEP = 1;
    TRACESTK.TRNAME(1) = "QUORBEX";
    TRACESTK.CNAME = "QUORBEX";
    PREDEF = 0;
    UNITS.LOGU = LOG_UNIT;
    KVPCLOSE(LOG_UNIT, 0);  // every pass writes its run log and trace from the beginning
    KVPOPEN(LOG_UNIT, "QUORBEX.TXT");
    io_route_console(LOG_UNIT);  // the console lines of the routines go to the run log
    KVPCLOSE(SNOOP_UNIT, 0);
    UNITS.ISNOOP = 0;

    const bool snoop = file_exists("SNOOP.KVP");
    checkpoint(MONDAY_020);
    if (snoop) {
        ITRIGGER(SW_SNOOP) = 1;
        IDEBUG = 1;
        TRACESTK.TRNAME(1).blank();
        UNITS.ISNOOP = SNOOP_UNIT;
        SESAME(SNOOP_UNIT, "SNOOPOUT.TXT");
    }
    RUNCTL.ITFID = 0;
    ISWISS = file_exists("SWISS.KVP") ? 1 : 0;
    IDAY0 = -1;
    NDROPD = 0;
    checkpoint(MONDAY_021);
    if (MODE != 4) copy_file("DETAILS.NEW", "DETAILS.OLD");
    // A short "ENGINE.GO" is refused by the initialisation (2202); a part of it copied here
    // would be read by every later call as its settings file.
    if (host_settings_whole()) copy_file("ENGINE.GO", "ENGINE.KVP");
    DATSET.SERNAM(1) = "ZZZZ";
    MODE = *HOSTARGS.MODE;
    ICHG = 0;
    if (MODEIN > 0) report_working_directory();
    SIMSET.set_limits(LimitMethod::simulation);
    RUNCTL.IDEFRUN = 1;
    RUNCTL.ITFID = 1;
}

void first_pass_simulation_count() {
    if (ITRIGGER(SW_GRANGER) == 1) {  // GRANGER: no simulation, no rolling review
        ITRIGGER(SW_NOSIM) = 0;
        ITRIGGER(SW_ROLLING) = 0;
    } else {
        if (ITRIGGER(SW_ROLLING) == 1) {
            ITRIGGER(SW_NOINTERM) = 1;
            RUNCTL.INTERM = 0;
        }
        if (ITRIGGER(SW_NOSIM) == 1) return;  // NOSIM: the count stays 0
    }
    if (file_exists("KVP2SIP.KVP")) {
        // Two reads, so two records: a second value on the first record is not read.
        KVPOPEN(1, "KVP2SIP.KVP");
        int32_t nsim = 0, pulsefut = 0;
        const bool first = uread_list(1, {nsim}) == IO_OK;
        const bool second = first && uread_list(1, {pulsefut}) == IO_OK;
        if (!second) {
            nsim = 0;
        } else {
            SIMSET.PULSEFUT = pulsefut;
            if (nsim < 0 || nsim > 1000) nsim = 1000;
        }
        if (MODE == 0 && nsim > 500) nsim = 500;
        if (nsim > 1000) nsim = 1000;
        SIMSET.NSIM = nsim;
    } else {
        SIMSET.NSIM = MODE == 0 ? 500 : 1000;
        SIMSET.PULSEFUT = 1;
        // Written whole: a later call never finds the file with a part of its two values.
        if (open_plain_whole(1, "KVP2SIP.KVP")) {
            uwrite_list(1, {SIMSET.NSIM});
            uwrite_list(1, {SIMSET.PULSEFUT});
        }
        ITRIGGER(SW_KVP2SIP) = 1;
    }
    KVPCLOSE(1, 0);
}

Flow options_and_switch_scan() {
    if (SIMSET.NSIM == 0) {
        ITRIGGER(SW_NOSIM) = 1;
        SIMSET.set_limits(LimitMethod::psi_weights);
    } else if (ITRIGGER(SW_NOSIM) == 1 || ITRIGGER(SW_POOL) == 1) {
        SIMSET.set_limits(LimitMethod::psi_weights);
    }
    ENTRY.twexo = file_exists("TWEXO.KVP") ? 1 : 0;
    if (IENGIN == 0) FILEDEL("STARTMOD.123");
    if (file_exists("GROUPLST.KVP") && ITRIGGER(SW_STARTMOD) == 0) IER = ERR_POOLED_MODEL;
    if (IER != 0) return page_only_report();

    auto rolling_rule = [] {
        if (ITRIGGER(SW_ROLLING) == 1) {
            ITRIGGER(SW_NOINTERM) = 1;
            RUNCTL.INTERM = 0;
        }
    };
    rolling_rule();
    RPTKVP();
    rolling_rule();
    checkpoint(MONDAY_028);
    if (IENGIN == 1) {
        ITRIGGER(SW_NOMOD) = 0;
        ITRIGGER(SW_ALLOWMOD) = 1;
    }
    return Flow::Next;
}

}  // namespace qbx
