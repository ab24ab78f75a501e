#include "run/result_housekeeping.h"

#include <string>
#include <string_view>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "run/end_of_run.h"
#include "run/entry.h"
#include "run/series_cleanup.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "runtime/utf8.h"

namespace qbx {

namespace {

constexpr int32_t UNIT_ECHO = 98;  // "PARAMOUT.TXT", open while the results step runs

// The series list: records 1-3 skipped, the count in record 4, records 5-11 skipped, the names
// from record 12 on.
constexpr int32_t LIST_COUNT_RECORD = 4;
constexpr int32_t LIST_FIRST_NAME = 12;
constexpr int32_t LIST_NAME_USED = 14;  // characters of a listed name that name its files


constexpr std::string_view SUPPRESSED_PAGE = " MODELLING DETAILS ARE SUPRESSED IN THIS VERSION";

void log_line(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {a, b, c});
}

// A name read from a file, shown in the run log on one line.
std::string shown(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return out;
}

// The output series' name as its residual file is named: the run's stem, cut to 8
// characters in run mode 0.
std::string output_stem() {
    const std::string stem = series_stem();
    return MODE == 0 ? std::string(utf8_head(stem, SHORT_FILE_STEM)) : stem;
}

// The file the series list is read from: the first record of "CURRENT.INP" (up to 64
// characters, trimmed) when that file exists, else "CURRENT.ASC". Empty when "CURRENT.INP"
// names none.
std::string series_list_name() {
    if (!file_exists("CURRENT.INP")) return "CURRENT.ASC";
    FChar<64> rec;
    rec.blank();
    int32_t u = 0;
    FIOGTU(u);
    KVPOPEN(u, "CURRENT.INP");
    const bool read = io_connected(u) && uread(u, "(200A)", {rec}) == IO_OK;
    FILECLOSE(u, 0);
    if (!read) return std::string();
    return std::string(rec.str().substr(0, static_cast<std::size_t>(lentrm(rec.str(), 64))));
}

}  // namespace

void delete_input_model_files() {
    Trace t("INPMODDEL");
    if (!file_exists("CURRENT.ASC")) return;
    const std::string list = series_list_name();
    if (list.empty()) {
        log_line(" CURRENT.INP NAMES NO SERIES LIST: NO INPUT-MODEL FILES DELETED");
        return;
    }
    if (!whole_name_exists(list)) {
        log_line(" SERIES LIST ", shown(list), " NOT FOUND: NO INPUT-MODEL FILES DELETED");
        return;
    }
    int32_t u = 0;
    FIOGTU(u);
    KVPOPEN(u, list);
    if (!io_connected(u)) {
        FILECLOSE(u, 0);
        log_line(" SERIES LIST ", shown(list), " CANNOT BE OPENED: NO INPUT-MODEL FILES DELETED");
        return;
    }
    // A list that ends early, or a count that is not a whole number of 0 or more, stops the
    // deletions where they stand: the rest of such a list names nothing to go by.
    FChar<80> rec;
    int32_t n = -1;
    int32_t record = 0;
    bool ok = true;
    for (record = 1; record <= LIST_COUNT_RECORD && ok; ++record)
        ok = uread(u, "(200A)", {rec}) == IO_OK;
    if (ok) ok = read_list_internal(rec.str(), {n}) == IO_OK && n >= 0;
    if (!ok) {
        log_line(" SERIES LIST ", shown(list), " HAS NO READABLE COUNT: NO INPUT-MODEL FILES DELETED");
        FILECLOSE(u, 0);
        return;
    }
    for (record = LIST_COUNT_RECORD + 1; record < LIST_FIRST_NAME && ok; ++record)
        ok = uread(u, "(200A)", {rec}) == IO_OK;
    std::string name;
    FChar<22> listed;
    for (int32_t i = 1; i <= n; ++i) {
        listed.blank();
        if (!ok || uread(u, "(200A)", {listed}) != IO_OK) {
            log_line(" SERIES LIST ", shown(list),
                     " ENDS BEFORE NAME " + std::to_string(i) + " OF " + std::to_string(n) + ": THE REST ARE NOT DELETED");
            break;
        }
        const int32_t L = lentrm(listed.str(), LIST_NAME_USED);
        if (L == 0 || listed.sub(1, 6) == std::string_view("VEZEDI")) continue;
        const std::string_view stem = listed.str().substr(0, static_cast<std::size_t>(L));
        for (std::string_view ext : {".ORP", ".ARI", ".QUE"}) {
            name.assign(stem).append(ext);
            delete_whole_name(name);
        }
    }
    FILECLOSE(u, 0);
}

void copy_final_model() {
    Trace t("MODCOPY");
    if (METHOD == 98 || METHOD == 10) {
        ITRIGGER(SW_SAVEMOD) = 0;
        return;
    }
    if (ITRIGGER(SW_SAVEMOD) != 1 || RUNCTL.INTERM != 0 || ITRIGGER(SW_USEMOD) != 0) return;
    if (!file_exists("PASS2MOD.123")) return;
    if (DATSET.NSERIE < 1 || DATSET.NSERIE > MAXSER) return;
    const FChar<22>& output = DATSET.SERNAM(DATSET.NSERIE);
    const std::string stem = file_stem(output.str(), MODEIN == 0 ? SHORT_FILE_STEM : WHOLE_FILE_STEM);
    if (stem.empty()) return;
    const std::string target = cut_file_name(series_file_name(stem, "MOD"), MODEIN >= 2 ? MODEL_FILE_LONG : MODEL_FILE_SHORT);
    COPYTXT("PASS2MOD.123", 12, target, static_cast<int32_t>(target.size()));
    // The wrap-up keeps a model file only when this call wrote it.
    if (whole_name_exists(target)) note_model_file_written(target);
}

void copy_lite_model() {
    Trace t("LITECOPY");
    if (MODE == 2 || MODE == 3) {
        ITRIGGER(SW_SAVELITE) = 1;
    } else if (ITRIGGER(SW_SAVELITE) != 1) {
        for (std::string_view f : LITE_WORK_FILES) FILEDEL(f);
        return;
    }
    if (DATSET.NSERIE >= 1 && DATSET.NSERIE <= MAXSER) {
        const std::string stem(DATSET.SERNAM(DATSET.NSERIE).trim());
        if (!stem.empty())
            for (const char* ext : {"QBL", "HIS", "FUT"}) {
                const std::string from = std::string("QBEXLITE.") + ext;
                const std::string to = series_file_name(stem, ext);
                COPYTXT(from, static_cast<int32_t>(from.size()), to, static_cast<int32_t>(to.size()));
            }
    }
    if (MODE == 2 || MODE == 3) return;
    for (std::string_view f : LITE_WORK_FILES) FILEDEL(f);
}

void delete_setup_leftovers() {
    Trace t("SETUPDEL");
    if (IER != 0) return;
    FILEDEL("STARTMOD.ASD");
    if (IER != 0) return;
    if (ISWISS == 1) FILEDEL("STEPUPDE.KVP");
    for (std::string_view f : SETUP_LEFTOVERS) FILEDEL(f);
}

void write_residual_file(FVec<const double> RESIDUALS, int32_t N) {
    if (ITRIGGER(SW_PALUNEK) != 1 || ITRIGGER(SW_POOL) != 0 || ITRIGGER(SW_AGG) != 0) return;
    Trace t("RESFILE");
    const std::string stem = output_stem();
    if (stem.empty()) return;
    const std::string name = series_file_name(stem, "RES");
    int32_t iu = 0;
    if (!open_if_possible(iu, name)) return;
    if (N > RESIDUALS.size()) N = static_cast<int32_t>(RESIDUALS.size());
    FChar<22> rec;
    rec.blank();
    rec.sub(1, 1) = "\"";
    rec.sub(22, 22) = "\"";
    for (int32_t t = 1; t <= N; ++t) {
        write_internal(rec.sub(2, 21), "(5F20.6)", {RESIDUALS(t)});
        uwrite(iu, "(200A)", {rec});
    }
    FILECLOSE(iu, 0);
}

void protect_files() {
    Trace t("PROTECT");
    if (io_connected(UNIT_ECHO)) uwrite(UNIT_ECHO, "(200A)", {" FRI010"});
    if (!file_exists("QUILDERN.KVP"))
        for (std::string_view f : PROTECTED) {
            // The run description serves every origin of a review (title, summary names,
            // checkpoints): it goes when the review ends.
            if (f == "CURRENT.INP" && ITRIGGER(SW_ROLLING) == 1) continue;
            FILEDEL(f);
        }
    if (io_connected(UNIT_ECHO)) uwrite(UNIT_ECHO, "(200A)", {" FRI020"});
}

void suppress_reports() {
    Trace t("SUPPRESS");
    // The data file goes only when it is the engine's transcription of the host's arrays: a
    // "FAST.DAT" the host placed is the host's data and stays. While the host's file is kept
    // aside, the stamped file in its place is the data set as modelled, which the end of the
    // call keeps as "FASTDAT.RUN" when it puts the host's file back.
    const bool engine_data_file = array_data_file_left() && ENTRY.host_data_file_kept == 0;
    for (std::string_view f : SUPPRESSED)
        if (f != "FAST.DAT" || engine_data_file) FILEDEL(f);
    // The report page keeps one line: whatever unit still holds it lets go first, so the page
    // is written afresh.
    if (const int32_t held = io_unit_of("DETAILS.HTM"); held != 0) KVPCLOSE(held, 0);
    int32_t iu = 0;
    if (open_if_possible(iu, "DETAILS.HTM")) {
        uwrite(iu, "(200A)", {SUPPRESSED_PAGE});
        FILECLOSE(iu, 0);
    }
    const std::string stem = series_stem();
    if (stem.empty()) return;
    for (std::string_view ext : SUPPRESSED_SERIES) delete_whole_name(series_file_name(stem, ext));
}

void mute_deletions() {
    Trace t("MUTEDEL");
    for (std::string_view f : MUTED) FILEDEL(f);
}

}  // namespace qbx
