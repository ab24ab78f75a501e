// The end-of-pass wrap-up DONE. It runs once per pass: after the results went to the host
// (call site 10) and on the error exits after the error report. It keeps per-series copies of
// the results, merges the run's coefficients into the pooled table, writes the cleansed data
// file and removes the work files that the modelling stages left in the working directory.
#include "run/end_of_run.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/build_flavour.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "run/entry.h"
#include "run/series_cleanup.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

ModfilesRecord MODFILES;

void ModfilesRecord::reset() {
    COUNT = 0;
    for (auto& n : NAME) n.blank();
}

void note_model_file_written(std::string_view file) {
    if (file.empty() || model_file_written(file)) return;
    // A full table gives its last slot to the newest name (a call writes one or two).
    if (MODFILES.COUNT < MAXMODFILES) ++MODFILES.COUNT;
    MODFILES.NAME(MODFILES.COUNT) = file;
}

bool model_file_written(std::string_view file) {
    for (int32_t i = 1; i <= MODFILES.COUNT; ++i)
        if (MODFILES.NAME(i).trim() == file) return true;
    return false;
}

namespace {

constexpr int32_t UNIT_SERIES = 91;    // per-series deletions; the cleansed file written
constexpr int32_t UNIT_DATA = 92;      // "CURRENT.ASC" read
constexpr int32_t UNIT_ADJUSTED = 93;  // "ADJUSTED.TXT" read

constexpr int32_t POOL_RECORD = 2000;  // characters of a pooled-table record
constexpr int32_t CLEAN_RECORD = 60;   // characters of a cleansed-file record
constexpr int32_t NAME_COLUMN = 14;    // a series' column of the pooled table
constexpr int32_t EQ_HEAD = 5;         // head records of "EQUATION.CSV"

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

int32_t len(std::string_view s) { return static_cast<int32_t>(s.size()); }

// A text copy of SRC to DST (nothing when SRC does not exist).
void copy_text(std::string_view src, const std::string& dst) { COPYTXT(src, len(src), dst, len(dst)); }

// The work files "PW001.123" to "PW150.123".
void delete_work_files() {
    char name[] = "PW000.123";
    for (int32_t j = 1; j <= 150; ++j) {
        name[2] = static_cast<char>('0' + j / 100);
        name[3] = static_cast<char>('0' + j / 10 % 10);
        name[4] = static_cast<char>('0' + j % 10);
        FILEDEL(name);
    }
}

// Closes the unit a file is connected to (MODE 0 keep, else delete); nothing when none.
void close_connected(std::string_view name, int32_t mode) {
    const int32_t u = io_unit_of(name);
    if (u != 0) FILECLOSE(u, mode);
}

// The deletions that hold only without the debug flag.
void delete_without_debug() {
    if (RUNCTL.INTERM == 1)
        for (std::string_view f : DONEDEL_INTERM) FILEDEL(f);
    for (std::string_view f : DONEDEL_FIRST) FILEDEL(f);
    close_connected("KVPSCR.W1", 1);
    for (std::string_view f : DONEDEL_REST) FILEDEL(f);
    close_connected("REWIND.TXT", 0);
    FILEDEL("REWIND.TXT");
    for (std::string_view f : DONEDEL_STAGE) FILEDEL(f);
    delete_work_files();
    if (MODE >= 4) FILEDEL("TIMETELL.009");
    // The user's stop file: opened through the audited open so that its removal is logged.
    // Only a stop file that is there is opened; opening a missing one would create it merely
    // to delete it, and would write the audit again after the MUTE switch removed it.
    if (file_exists("KILLFREE.KVP")) {
        int32_t u = 0;
        if (open_pooled(u, "KILLFREE.KVP")) FILECLOSE(u, 1);
    }
    if (file_exists("PAR.CON")) FILEDEL("FUTURE.VAL");
    if (MODE >= 4 && !on(SW_SAVEMOD)) FILEDEL("PASS2MOD.123");
    for (std::string_view f : DONEDEL_LATE) FILEDEL(f);
}

// The output series' model copy: "PASS2MOD.123" to NAME".MOD". A daily series whose name
// carries its start date gets the date of the first observation the model was fitted on in
// characters 3 to 8, in the name's own sense (IDAY0 is the day before the named start). Fitted
// on the whole data, the copy thus keeps the series' name, which the next call of the series
// looks for; fitted on fewer days (leading days dropped, or a parameter break), it is named
// for the day the model's data begin.
void copy_model(const std::string& name) {
    std::string file = series_file_name(name, "MOD");
    if (IDAY0 >= 0 && file.size() >= 8) {
        int32_t m = 0, d = 0, y = 0;
        DAYTODAT(IDAY0 + NDROPD + std::max(CHOWRES.IBREAK, 1), m, d, y);
        FChar<6> date;
        if (write_internal(date, "(3I2.2)", {m, d, y - 2000}) == IO_OK) file.replace(2, 6, date.str());
    }
    if (!plain_file_name(file) || !whole_name_exists("PASS2MOD.123")) return;
    copy_text("PASS2MOD.123", file);
    if (whole_name_exists(file)) note_model_file_written(file);
}

// The series name right-aligned in the 14 columns of a pooled-table column (a longer name
// keeps its first 14 characters).
// Columns C+1 .. C+14 of REC.
void name_column(FChar<POOL_RECORD>& rec, int32_t c, std::string_view name) {
    const std::string_view n = name.substr(0, name.size() < NAME_COLUMN ? name.size() : NAME_COLUMN);
    rec.sub(c + 1, c + NAME_COLUMN) = "";
    rec.sub(c + NAME_COLUMN - static_cast<int32_t>(n.size()) + 1, c + NAME_COLUMN) = n;
}

// The length of a record up to and including its last comma (0 without one).
int32_t through_last_comma(const FChar<POOL_RECORD>& rec) {
    for (int32_t i = lentrm(rec.str(), POOL_RECORD); i >= 1; --i)
        if (rec(i) == ',') return i;
    return 0;
}

// Merges the run's coefficients into "POOLCOEF.CSV": a new table holds the labels and this
// series' values; an existing one gains this series' column, row by row with the parameter
// rows of "EQUATION.CSV" (the table keeps at most as many rows as this run supplies).
void pool_coefficients(const std::string& name) {
    const bool first = !file_exists("POOLCOEF.CSV");
    if (!first) FILECOPY("POOLCOEF.CSV", "POOLCOEF.OLD");
    int32_t ueq = 0, upool = 0, uold = 0;
    const bool ok = open_pooled(ueq, "EQUATION.CSV") && (first || open_pooled(uold, "POOLCOEF.OLD")) &&
                    open_pooled(upool, "POOLCOEF.CSV");
    if (ok) {
        FChar<POOL_RECORD> rec;
        FChar<POOL_RECORD> old;
        FChar<64> eq;
        rec.blank();
        int32_t L = 0;
        if (first) {
            rec.sub(1, 1) = "\"";
            rec.sub(2, 35) = "           PARAMETER              ";
            rec.sub(36, 38) = "\",\"";
            L = 38;
        } else if (uread(uold, "(200A)", {old}) == IO_OK) {
            L = through_last_comma(old);
            if (L > 0) rec.sub(1, L) = old.sub(1, L);
        }
        if (L + NAME_COLUMN + 3 <= POOL_RECORD) {
            if (!first) rec.sub(L + 1, L + 1) = "\"";
            const int32_t c = first ? L : L + 1;
            name_column(rec, c, name);
            rec.sub(c + NAME_COLUMN + 1, c + NAME_COLUMN + 2) = "\",";
            uwrite(upool, "(200A)", {rec.sub(1, c + NAME_COLUMN + 2)});
        }
        bool more = true;
        for (int32_t i = 0; i < EQ_HEAD && more; ++i) more = uread(ueq, "(200A)", {eq}) == IO_OK;
        while (more && uread(ueq, "(200A)", {eq}) == IO_OK) {
            rec.blank();
            if (first) {
                rec.sub(1, 1) = "\"";
                rec.sub(2, 37) = eq.sub(1, 36);
                rec.sub(38, 39) = "\",";
                L = 39;
            } else {
                if (uread(uold, "(200A)", {old}) != IO_OK) break;
                L = through_last_comma(old);
                if (L > 0) rec.sub(1, L) = old.sub(1, L);
            }
            if (L + NAME_COLUMN + 1 > POOL_RECORD) continue;
            rec.sub(L + 4, L + NAME_COLUMN) = eq.sub(37, 47);
            rec.sub(L + NAME_COLUMN + 1, L + NAME_COLUMN + 1) = ",";
            uwrite(upool, "(200A)", {rec.sub(1, L + NAME_COLUMN + 1)});
        }
    }
    if (ueq != 0) FILECLOSE(ueq, 0);
    if (upool != 0) FILECLOSE(upool, 0);
    if (uold != 0) FILECLOSE(uold, 1);
    FILEDEL("POOLCOEF.OLD");
}

// Copies one record of the data file into the cleansed file (60 characters); false at the
// end of the data file.
bool copy_record(FChar<CLEAN_RECORD>& rec) {
    if (uread(UNIT_DATA, "(200A)", {rec}) != IO_OK) return false;
    uwrite(UNIT_SERIES, "(200A)", {rec.str()});
    return true;
}

// The leading integer of a record, read free format from its first 20 columns.
bool leading_count(const FChar<CLEAN_RECORD>& rec, int32_t& n) {
    return read_list_internal(rec.sub(1, 20), {n}) == IO_OK;
}

// NAME"-CLE.ASC": a copy of the data file "CURRENT.ASC" in which the output series carries
// NAME"ADJ" and the adjusted values of "ADJUSTED.TXT" in place of its history. The output's
// history is the last of the series' blocks of NOB records; the records after it (future and
// retained values) follow as in the data file.
void write_cleansed(const std::string& name) {
    if (!file_exists("CURRENT.ASC")) {
        log_line(" CLEANSED FILE NOT WRITTEN: NO CURRENT.ASC");
        return;
    }
    const std::string target = name + "-CLE.ASC";
    if (!plain_file_name(target)) return;
    KVPOPEN(UNIT_DATA, "CURRENT.ASC");
    KVPOPEN(UNIT_SERIES, target);
    FChar<CLEAN_RECORD> rec;
    int32_t m = 0, nob = -1;
    bool ok = true;
    for (int32_t r = 1; r <= 11 && ok; ++r) {
        ok = copy_record(rec);
        if (ok && r == 4) ok = leading_count(rec, m) && m >= 1 && m <= MAXSER;
        if (ok && r == 8) ok = leading_count(rec, nob);
    }
    if (ok && nob != DATSET.NOB) {
        log_line(" CLEANSED FILE: OBSERVATION COUNT OF CURRENT.ASC DIFFERS FROM THE DATA SET");
        ok = false;
    }
    for (int32_t k = 1; k <= m && ok; ++k) {
        if (k < m) {
            ok = copy_record(rec);
        } else if ((ok = uread(UNIT_DATA, "(200A)", {rec}) == IO_OK)) {
            rec = name.substr(0, CLEAN_RECORD - 3 < name.size() ? CLEAN_RECORD - 3 : name.size());
            rec.sub(lentrm(rec.str(), CLEAN_RECORD) + 1, lentrm(rec.str(), CLEAN_RECORD) + 3) = "ADJ";
            uwrite(UNIT_SERIES, "(200A)", {rec.str()});
        }
    }
    for (int32_t k = 1; k <= m && ok; ++k) ok = copy_record(rec);
    // The histories of the inputs, then the output's history replaced by its adjusted values.
    for (int64_t r = 1; r <= static_cast<int64_t>(m - 1) * nob && ok; ++r) ok = copy_record(rec);
    if (ok) {
        KVPOPEN(UNIT_ADJUSTED, "ADJUSTED.TXT");
        FChar<CLEAN_RECORD> adj;
        bool read = uread(UNIT_ADJUSTED, "(200A)", {adj}) == IO_OK;
        for (int32_t t = 1; t <= nob && read; ++t) {
            read = uread(UNIT_ADJUSTED, "(200A)", {adj}) == IO_OK;
            if (!read) break;
            rec.blank();
            rec.sub(1, 26) = adj.sub(9, 34);
            uwrite(UNIT_SERIES, "(200A)", {rec.sub(1, 26)});
        }
        KVPCLOSE(UNIT_ADJUSTED, 0);
        if (!read) log_line(" CLEANSED FILE: ADJUSTED.TXT HOLDS FEWER VALUES THAN OBSERVATIONS");
        // The output's own history is passed over; the rest of a file of several series
        // follows.
        for (int32_t t = 1; t <= nob && ok; ++t) ok = uread(UNIT_DATA, "(200A)", {rec}) == IO_OK;
        while (m > 1 && ok) ok = copy_record(rec);
    }
    KVPCLOSE(UNIT_DATA, 0);
    KVPCLOSE(UNIT_SERIES, 0);
}

// The baseline files (".ORP", ".QUE") this call wrote for a series the final data set no
// longer holds: an input dropped during the call (by the stepdown, the screening or the
// winning candidate) would otherwise leave its forecasts for a later reader. The files of
// the series still in the data set, and any such file this call did not write, stay.
void delete_dropped_baseline_files() {
    const DatsetRecord& d = DATSET;
    if (d.NSERIE < 1 || d.NSERIE > MAXSER) return;
    for (int32_t i = 1; i <= BASEFILES.COUNT; ++i) {
        const std::string_view stem = BASEFILES.STEM(i).trim();
        bool held = false;
        for (int32_t k = 1; k <= d.NSERIE && !held; ++k) held = d.SERNAM(k).trim() == stem;
        if (held) continue;
        delete_whole_name(series_file_name(stem, "ORP"));
        delete_whole_name(series_file_name(stem, "QUE"));
    }
}

// The deletions of the MUTE switch; the per-series files are named by the short stem.
void mute_deletions(const std::string& stem, bool keep_sav) {
    for (std::string_view f : MUTEDEL_FILES) FILEDEL(f);
    for (const CallFile& e : MUTEDEL_EXT) {
        if ((e.kept & call_file::KEPT_WITH_PALUNEK) && on(SW_PALUNEK)) continue;
        if ((e.kept & call_file::KEPT_WITH_GORVINME) && keep_sav) continue;
        delete_whole_name(series_file_name(stem, e.name));
    }
}

}  // namespace

void DONE(int32_t K) {
    Trace t("DONE", 5, 6, "(I2)", {K});
    const int32_t incoming = IER;
    IoDirectoryBatch batch;  // some four hundred deletions by name, almost none of them there
    const std::string name = series_stem();
    std::string sname;
    if (DATSET.NSERIE >= 1 && DATSET.NSERIE <= MAXSER) sname = file_stem(DATSET.SERNAM(DATSET.NSERIE).str(), WHOLE_FILE_STEM);
    // Cut by bytes: in run mode 0 the stem has at most 8 characters already, but an error exit
    // may have named the output anew by its whole name.
    const std::string stem = MODE == 0 && name.size() > SHORT_FILE_STEM ? name.substr(0, SHORT_FILE_STEM) : name;

    if (MODE == 4 && !on(SW_MUTE) && !name.empty()) copy_text("EQUATION.TXT", series_file_name(name, "EQU"));
    if (file_exists("MAXCOMBO.KVP")) {
        FILEDEL("NOARIMA.KVP");
        FILEDEL("NODIF.KVP");
        FILEDEL("STEPUPDE.KVP");
    }
    const bool gorvinme = file_exists("GORVINME.KVP");
    for (std::string_view f : PASSDEL_FIRST) FILEDEL(f);
    if (MODE == 2 || MODE == 3) FILEDEL("ENGINE.KVP");
    if (IDEBUG == 0) delete_without_debug();
    FILEDEL("TEMP4.KVP");

    if (K == DONE_NORMAL_END && !name.empty()) {
        if (file_exists("STAT.HTM") && on(SW_PALUNEK) && !on(SW_ROLLING)) copy_text("STAT.HTM", series_file_name(name, "STA"));
        if (on(SW_SAVEMOD) && !on(SW_NOAUX)) copy_model(name);
        if (MODE != 2 && MODE != 3) delete_whole_name(series_file_name(name, "AC3"));
        if (on(SW_PALUNEK)) FILEDEL("EARLYSIG.TXT");
    }
    close_connected("KVPSCR.W1", 0);
    FILEDEL("ALLIN.KVP");
    if (IDEBUG == 0) delete_work_files();
    delete_dropped_baseline_files();
    if (!on(SW_ROLLING) && MODE >= 2 && !sname.empty()) {
        copy_text("PMMLDAT.TXT", series_file_name(sname, "PMD"));
        copy_text("PMMLMOD.TXT", series_file_name(sname, "PMM"));
        if (!on(SW_NOAUX)) copy_text("TOVALD.HTM", series_file_name(sname, "STA"));
    }
    if (on(SW_POOL) && file_exists("EQUATION.CSV")) pool_coefficients(name);
    if (on(SW_CLEANSED) && file_exists("ADJUSTED.TXT") && !name.empty()) write_cleansed(name);
    if (sname.size() >= 14 && sname.substr(8, 6) == "GROUPT") FILECOPY("QB50PRO.123", "GROUPT.PRO");
    for (std::string_view f : PASSDEL_SCRATCH) FILEDEL(f);
    close_connected("TEST.KVP", 0);
    if (IDEBUG == 1)
        ITRIGGER(SW_MUTE) = 0;
    else if (on(SW_MUTE) && !stem.empty())
        mute_deletions(stem, gorvinme);
    // A stored model the host placed under the series' name stays; only a model file this
    // call wrote goes when the switch to keep it is off.
    if (!on(SW_SAVEMOD) && !name.empty() && model_file_written(series_file_name(name, "MOD")))
        delete_whole_name(series_file_name(name, "MOD"));
    for (std::string_view f : PASSDEL_LAST) FILEDEL(f);
    if (on(SW_NOAUX))
        for (std::string_view f : PASSDEL_NOAUX) FILEDEL(f);
    if (MODE >= 4 && !sname.empty()) {
        copy_text("BREAKIN.TXT", series_file_name(sname, "BIN"));
        copy_text("BREAKOUT.TXT", series_file_name(sname, "BOT"));
    }
    if constexpr (flavour::kElasticityFilesAtEnd) {
        // The elasticity table accumulates only while the switch is on; the base forecast of
        // a series is kept under its name (the output's name cut to the length of CURNAM).
        if (!file_exists("ELASTIC.KVP")) FILEDEL("QUORBEX.ELA");
        if (MODE >= 4 && !on(SW_ROLLING)) {
            const std::size_t n = static_cast<std::size_t>(std::clamp<int32_t>(DATSET.LCURNM, 0, 22));
            std::string base = sname.substr(0, std::min(n, sname.size()));
            base.resize(static_cast<std::size_t>(lentrm(base, len(base))));
            if (!base.empty()) copy_text("ELAST.PRO", series_file_name(base, "ELA"));
        }
    }
    if (on(SW_ZANTHORP)) FILEDEL("NUMBFORE.KVP");
    IER = incoming;
}

}  // namespace qbx
