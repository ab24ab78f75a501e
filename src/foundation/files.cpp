// The file utilities: unit allocation, the audited open, close with keep or delete,
// existence, delete, copy, rewind, and the two string measures used for names and lines.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/build_flavour.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/fault_injection.h"
#include "foundation/appended_table.h"
#include "foundation/files.h"
#include "foundation/fmttab.h"
#include "foundation/followed_file.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "runtime/commit_check.h"
#include "runtime/farray.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "runtime/utf8.h"

namespace qbx {

namespace {

std::string_view trimmed_name(std::string_view name) {
    return name.substr(0, static_cast<std::size_t>(lentrm(name, static_cast<int32_t>(name.size()))));
}

// The work-file helpers read 12 characters of a name. In a build with checks, a longer name
// (trailing blanks and NULs aside) stops the process with the name and the calling place: cut
// to 12 characters it would name another file ("PASSENGERS.AC3" would be "PASSENGERS.A").
constexpr int32_t WORK_NAME_LENGTH = 12;
void check_work_file_name([[maybe_unused]] const char* helper, [[maybe_unused]] std::string_view NAME,
                          [[maybe_unused]] const std::source_location& where) {
#if QBX_BOUNDS_CHECK
    const int32_t L = lentrm(NAME, static_cast<int32_t>(NAME.size()));
    if (L <= WORK_NAME_LENGTH) return;
    std::fprintf(stderr,
                 "%s: file name \"%s\" has %d characters, more than the %d this helper reads; test or "
                 "delete a per-series file by its whole name (whole_name_exists, delete_whole_name); "
                 "called at %s:%u in %s\n",
                 helper, printable_name(NAME.substr(0, static_cast<std::size_t>(L))).c_str(), static_cast<int>(L),
                 static_cast<int>(WORK_NAME_LENGTH), where.file_name(), static_cast<unsigned>(where.line()),
                 where.function_name());
    std::fflush(stderr);
    std::abort();
#endif
}

// Deletes a plain name that is not open on a unit, with FILEDEL's exceptions: the earlier
// build's copy of the critical-value request is never deleted, and the audit's own unit lets
// go of its file when that is deleted. Deleted by name: no unit is taken, so no file open on a
// pool unit can be lost. True when a file went.
bool remove_by_name(std::string_view name) {
    // The earlier build keeps the copy of the critical-value request through every clean-up:
    // only the check that answers it removes it (by closing its unit with deletion).
    if constexpr (flavour::kDeleteSparesLimitCopy)
        if (name == "LIMITVAL.XXX") return false;
    if (io_unit_of(name) == UNIT_AUDIT) KVPCLOSE(UNIT_AUDIT, 0);
    return io_remove(name);
}

std::string pad(std::string_view s, std::size_t n) {
    std::string out(s.substr(0, n < s.size() ? n : s.size()));
    out.resize(n, ' ');
    return out;
}

// The open of SESAME for a file written anew: what FILEDEL and then the open would do, with
// FILEDEL's exceptions (the audit lets go of its file, the earlier build's copy of the
// critical-value request is never deleted).
int open_fresh(int32_t IU, std::string_view name) {
    if constexpr (flavour::kDeleteSparesLimitCopy)
        if (name == "LIMITVAL.XXX") return io_open(IU, name);
    if (io_unit_of(name) == UNIT_AUDIT) KVPCLOSE(UNIT_AUDIT, 0);
    return io_open_replacing(IU, name);
}

}  // namespace

void FIRSTNB(std::string_view S, int32_t N, int32_t& P) {
    if (N < 1) {
        P = 1;
        return;
    }
    for (int32_t k = 1; k <= N; ++k) {
        const char c = static_cast<std::size_t>(k) <= S.size() ? S[k - 1] : ' ';
        if (c != ' ') {
            P = k;
            return;
        }
    }
    P = N + 1;
}

void FIOGTU(int32_t& IU) {
    for (int32_t i = 1; i <= 40; ++i) {
        if (UNITS.IUSED(i) != 0) continue;
        IU = 59 + i;
        UNITS.IUSED(i) = 1;
        LEXIST = io_connected(IU);
        if (!LEXIST) return;
    }
    // Every unit of the pool is marked or connected: a unit no open or transfer accepts (not
    // 0, which is standard error).
    IU = -1;
}

bool open_pooled(int32_t& IU, std::string_view NAME, OpenedAs OPENED_AS) {
    FIOGTU(IU);
    if (IU < 1) {
        IER = ERR_NO_UNIT;
        IU = 0;
        return false;
    }
    SESAME(IU, NAME, OPENED_AS);
    if (IER != 0) {
        FILECLOSE(IU, 0);  // frees the unit's mark
        IU = 0;
        return false;
    }
    return true;
}

bool open_pooled(int32_t& IU, std::string_view NAME) { return open_pooled(IU, NAME, OpenedAs::Found); }

bool open_keeping_error(int32_t& IU, std::string_view NAME) { return open_keeping_error(IU, NAME, OpenedAs::Found); }

bool open_keeping_error(int32_t& IU, std::string_view NAME, OpenedAs OPENED_AS) {
    const int32_t kept = IER;
    const bool opened = open_pooled(IU, NAME, OPENED_AS);
    if (opened || kept != 0) IER = kept;
    return opened;
}

bool open_if_possible(int32_t& IU, std::string_view NAME) {
    const int32_t kept = IER;
    const bool opened = open_pooled(IU, NAME);
    IER = kept;
    return opened;
}

bool open_plain_if_possible(int32_t& IU, std::string_view NAME) {
    FIOGTU(IU);
    if (IU < 1) {
        IU = 0;
        return false;
    }
    KVPOPEN(IU, NAME);
    if (io_connected(IU)) return true;
    FILECLOSE(IU, 0);  // frees the unit's mark
    IU = 0;
    return false;
}

void SESAME(int32_t IU, std::string_view NAME) { SESAME(IU, NAME, OpenedAs::Found); }

void SESAME(int32_t IU, std::string_view NAME, OpenedAs OPENED_AS) {
    const int32_t L = lentrm(NAME, 12);
    const std::string_view name = trimmed_name(NAME);
    const int st = refused_file_name(name)           ? IO_ERR_NAME
                   : OPENED_AS == OpenedAs::Found ? io_open(IU, name)
                   : OPENED_AS == OpenedAs::Whole ? io_open_whole(IU, name)
                                                  : open_fresh(IU, name);
    if (st != IO_OK) {
        uwrite(UNITS.LOGU, "(200A)", {" PROBLEMS TRYING TO OPEN UP A FILE IN SESAME"});
        uwrite(UNITS.LOGU, "(200A)", {printable_name(NAME.substr(0, static_cast<std::size_t>(L)))});
        IER = st == IO_ERR_CREATE ? ERR_FILE_NOT_WRITTEN : ERR_OPEN;
        return;
    }
    // The audit grows by one record per open, after the last record of the file as it stands
    // (84 characters and the newline): a file left by earlier calls goes on growing, a file
    // deleted meanwhile starts again at record 1, and no count carried from elsewhere can
    // overwrite records or pad the file with blank ones. It is opened once and stays open on
    // its own unit until the call's units are closed or the file is deleted (FILEDEL closes it
    // first), so the records are counted here while it is open.
    static int32_t audit_records = 0;
    LEXIST = true;
    if (io_unit_of("SESAME.TXT") != UNIT_AUDIT) {
        const long audit_size = io_file_size("SESAME.TXT");
        LEXIST = audit_size >= 0;
        audit_records = LEXIST ? static_cast<int32_t>(audit_size / 85) : 0;
        if (io_open(UNIT_AUDIT, "SESAME.TXT", IoAccess::Direct, 84) != IO_OK) {
            // The audit is a file of the call: one that cannot be written is reported.
            io_note_unwritten("SESAME.TXT");
            failure_handled(Boundary::Optional);
            return;
        }
    }
    UNITS.NSESAM = audit_records;
    {
        FChar<84> rec;
        rec.blank();
        write_internal(rec.sub(1, 4), "(BN,I4)", {IU});
        write_internal(rec.sub(6, 9), "(BN,I4)", {TRACESTK.ITDEP});
        rec.sub(12, 24) = NAME.substr(0, static_cast<std::size_t>(L));
        // Up to five routines of the trace stack, innermost first.
        for (int32_t m = 0; m < 5; ++m) {
            const int32_t slot = TRACESTK.ITDEP - m;
            if (TRACESTK.ITDEP < m + 2 || slot > MAXTRACE) continue;
            rec.sub(25 + 12 * m, 36 + 12 * m) = TRACESTK.TRNAME(slot);
        }
        UNITS.NSESAM += 1;
        audit_records = UNITS.NSESAM;
        uwrite_direct(UNIT_AUDIT, UNITS.NSESAM, "(200A)", {rec});
    }
    failure_handled(Boundary::Success);
}

void KVPOPEN(int32_t IU, std::string_view NAME) {
    const std::string_view name = trimmed_name(NAME);
    const int st = refused_file_name(name) ? IO_ERR_NAME : io_open(IU, name);
    if (st == IO_OK || UNITS.LOGU == 0) return;
    const std::string connected = pad(io_unit_name(IU), 64);
    LEXIST = io_connected(IU);
    const int32_t logu = UNITS.LOGU;
    uwrite(logu, "(200A)", {"PROBLEMS IN KVPOPEN "});
    uwrite(logu, "(200A)", {" CANT OPEN "});
    uwrite(logu, "(200A)", {printable_name(NAME)});
    uwrite(logu, "(200A)", {connected});
    uwrite_list(logu, {IU, TRACESTK.ITDEP, logu});
    std::string names;
    for (int32_t k = 1; k <= TRACESTK.ITDEP && k <= MAXTRACE; ++k) names += TRACESTK.TRNAME(k).str();
    uwrite(logu, "(200A)", {names});
    uwrite(logu, "(200A)", {" IS OPEN ALREADY " + connected});
    io_rewind(IU);
}

bool open_plain_whole(int32_t IU, std::string_view NAME) {
    const std::string_view name = trimmed_name(NAME);
    if (refused_file_name(name)) {
        io_note_unwritten(name);
        return false;
    }
    if (io_open_whole(IU, name) == IO_OK) return true;
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
        uwrite(UNITS.LOGU, "(200A)", {" CANNOT WRITE FILE: ", printable_name(name)});
    return false;
}

bool write_file_whole(std::string_view NAME, const std::vector<std::string>& RECORDS) {
    const std::string_view name = trimmed_name(NAME);
    if (refused_file_name(name)) {
        io_note_unwritten(name);
        return false;
    }
    std::string text;
    for (const std::string& r : RECORDS) text.append(r).push_back('\n');
    return io_write_whole(name, text);
}

void KVPCLOSE(int32_t IU, int32_t MODE) {
    if (IU == 0) return;
    LEXIST = io_connected(IU);
    // A kept file may be the one whose writes a stamp follows.
    const std::string name = LEXIST && MODE == 0 ? io_unit_name(IU) : std::string();
    io_close(IU, MODE != 0);
    if (!name.empty()) followed_file_closed(name);
}

void FILECLOSE(int32_t IU, int32_t MODE) {
    KVPCLOSE(IU, MODE != 0 ? 1 : 0);
    if (IU >= 60 && IU <= 89) UNITS.IUSED(IU - 59) = 0;
}

void FILEXIST(std::string_view NAME, int32_t& IEX, const std::source_location& where) {
    check_work_file_name("FILEXIST", NAME, where);
    IEX = 0;
    const std::string_view first = NAME.substr(0, NAME.size() < 12 ? NAME.size() : 12);
    if (trim_right(first).empty()) return;
    const int32_t L = lentrm(NAME, 12);
    if (L == 0) return;
    const std::string_view name = NAME.substr(0, static_cast<std::size_t>(L));
    if (refused_file_name(name)) {
        LEXIST = false;
        return;
    }
    LEXIST = io_exists(name);
    if (LEXIST) IEX = 1;
}

void FILEDEL(std::string_view NAME, const std::source_location& where) {
    check_work_file_name("FILEDEL", NAME, where);
    const int32_t L = lentrm(NAME, 12);
    if (L <= 0) return;
    const std::string_view name = NAME.substr(0, static_cast<std::size_t>(L));
    if (refused_file_name(name)) return;
    remove_by_name(name);
}

bool file_exists(std::string_view name, const std::source_location& where) {
    int32_t iex = 0;
    FILEXIST(name, iex, where);
    return iex == 1;
}

std::string series_file_name(std::string_view series, std::string_view ext) {
    std::string name(trimmed_name(series));
    name.push_back('.');
    name.append(ext);
    return name;
}

std::string series_stem() {
    const int32_t L = std::clamp<int32_t>(DATSET.LCURNM, 0, 22);
    return std::string(DATSET.CURNAM.str().substr(0, static_cast<std::size_t>(L)));
}

std::string output_file_name(std::string_view ext) { return series_file_name(series_stem(), ext); }

std::string file_stem(std::string_view series, std::size_t most) { return std::string(utf8_head(trimmed_name(series), most)); }

std::string cut_file_name(std::string_view name, std::size_t most) { return std::string(utf8_head(name, most)); }

bool delete_whole_name(std::string_view NAME) {
    const std::string_view name = trimmed_name(NAME);
    if (name.empty() || refused_file_name(name)) return false;
    if (const int32_t u = io_unit_of(name); u != 0 && u != UNIT_AUDIT) {
        FILECLOSE(u, 1);
        return !io_exists(name);
    }
    // Only a regular file goes: a link or a directory in its place stays.
    return io_exists(name) && remove_by_name(name);
}

bool copy_file_exact(std::string_view SRC, std::string_view DST) {
    if (refused_file_name(SRC) || refused_file_name(DST)) return false;
    return io_copy_exact(SRC, DST);
}

void FILECOPY(std::string_view SRC, std::string_view DST) {
    int32_t iex = 0;
    FILEXIST(SRC, iex);
    if (iex != 1) return;
    int32_t u1 = 0, u2 = 0;
    FIOGTU(u1);
    SESAME(u1, SRC);
    if (IER != 0) {
        FILECLOSE(u1, 0);
        return;
    }
    FIOGTU(u2);
    SESAME(u2, DST, OpenedAs::Whole);
    if (IER != 0) {
        FILECLOSE(u1, 0);
        FILECLOSE(u2, 0);
        return;
    }
    FMTTAB.A200 = "(200A)";
    // A copy is whole or reported: a record that cannot be read or written stops it, and the
    // closed copy must hold every byte written (a full disk can refuse them only at the
    // close, when the buffer goes out).
    // A record longer than the 600 columns of LINBUF is copied whole too: cut there, the
    // copy would lose its end without a word.
    long written = 0;
    int st = IO_OK;
    std::string rec;
    for (;;) {
        st = io_read_record(u1, rec);
        if (st != IO_OK) break;
        const int32_t L = lentrm(rec, static_cast<int32_t>(std::min<std::size_t>(rec.size(), INT32_MAX)));
        LINBUF = std::string_view(rec).substr(0, static_cast<std::size_t>(L));
        st = uwrite(u2, "(200A)", {std::string_view(rec).substr(0, static_cast<std::size_t>(L))});
        if (st != IO_OK) break;
        written += L + 1;
    }
    const std::string dst(trimmed_name(DST));
    FILECLOSE(u1, 0);
    FILECLOSE(u2, 0);
    // The copy is written whole: it replaces the destination at the close only when every
    // record went out (an empty source leaves an empty copy).
    const bool whole = st == IO_END && io_file_size(dst) == written;
    if (whole) return;
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
        uwrite(UNITS.LOGU, "(200A)", {" FILE COPY FAILED: ", printable_name(trimmed_name(SRC)), " TO ", printable_name(dst)});
    IER = ERR_FILE_COPY;
}

void COPYTXT(std::string_view A, int32_t LA, std::string_view B, int32_t LB) {
    const std::string_view a = A.substr(0, static_cast<std::size_t>(LA < 0 ? 0 : LA));
    const std::string_view b = B.substr(0, static_cast<std::size_t>(LB < 0 ? 0 : LB));
    if (refused_file_name(a)) return;
    LEXIST = io_exists(a);
    if (!LEXIST || trimmed_name(a) == trimmed_name(b)) return;
    KVPOPEN(UNIT_COPY_IN, a);
    // The copy is written whole: B keeps its old bytes until every record went out, and the
    // close puts the copy in its place by a rename. A call killed on the way leaves B as it
    // was, never empty or cut (a save over an earlier stored model "SALES.MOD" leaves the old
    // model or the new one).
    if (!open_plain_whole(UNIT_COPY_OUT, b)) {
        KVPCLOSE(UNIT_COPY_IN, 0);
        return;
    }
    injected_fault("TEXT-COPY");  // where a test ends the process: the copy begun
    // Whole records, whatever their length, without their trailing blanks: a text line field
    // would cut the longer records of a model file (its value records run to 300 columns).
    static std::string line;
    int st = IO_OK;
    while ((st = io_read_record(UNIT_COPY_IN, line)) == IO_OK) {
        const std::size_t end = line.find_last_not_of(' ');
        uwrite(UNIT_COPY_OUT, "(200A)", {std::string_view(line).substr(0, end == std::string::npos ? 0 : end + 1)});
    }
    injected_fault("TEXT-COPY");  // and the copy written, not yet in B's place
    KVPCLOSE(UNIT_COPY_IN, 0);
    // Only a copy read to A's end takes B's place: a source that could not be opened or read
    // to its end leaves B as it was, and B is named among the files the call did not write.
    if (st != IO_END) {
        KVPCLOSE(UNIT_COPY_OUT, 1);
        io_note_unwritten(trimmed_name(b));
        return;
    }
    KVPCLOSE(UNIT_COPY_OUT, 0);
}

bool TAILRECS(std::string_view NAME, int32_t N, std::vector<std::string>& RECORDS, long& START) {
    RECORDS.clear();
    START = 0;
    const std::string_view name = trimmed_name(NAME);
    if (N < 1 || refused_file_name(name) || io_unit_of(name) != 0) return false;
    const long size = io_file_size(name);
    if (size <= 0) return false;
    constexpr long kWindow = 4096;
    const long from = size > kWindow ? size - kWindow : 0;
    struct stat st;
    const int fd = io_open_for_reading(io_path(name), st);
    if (fd < 0) return false;
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    std::size_t got = 0;
    while (got < tail.size()) {
        const ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, static_cast<off_t>(from) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != tail.size() || tail.back() != '\n') return false;
    // Back from the final line end: each record ends at a line end and starts after the one
    // before it, or at the start of the file.
    std::size_t end = tail.size() - 1;
    for (int32_t k = 0; k < N; ++k) {
        const std::size_t nl = end == 0 ? std::string::npos : tail.rfind('\n', end - 1);
        if (nl == std::string::npos && from > 0) return false;  // the record runs out of the window
        const std::size_t begin = nl == std::string::npos ? 0 : nl + 1;
        RECORDS.insert(RECORDS.begin(), tail.substr(begin, end - begin));
        START = from + static_cast<long>(begin);
        if (begin == 0) break;
        end = nl;
    }
    return true;
}

namespace {

// FILESTAMP of the file at PATH.
std::string stamp_of_path(const std::string& path) {
    struct stat info;
    const int fd = io_open_for_reading(path, info);
    if (fd < 0) return {};
    // FNV-1a over the whole content.
    uint64_t digest = 1469598103934665603ULL;
    long size = 0;
    static char buf[65536];
    bool whole = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        size += static_cast<long>(n);
        for (ssize_t i = 0; i < n; ++i) digest = (digest ^ static_cast<unsigned char>(buf[i])) * 1099511628211ULL;
    }
    ::close(fd);
    if (!whole) return {};
    // The inode and the modification time (to the nanosecond) tell this write of the file
    // from a later one of the same content: a host that puts back a copy of the file makes
    // it the host's file.
    return std::to_string(size) + " " + std::to_string(digest) + " " + std::to_string(info.st_ino) + " " +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

}  // namespace

std::string FILESTAMP(std::string_view NAME) {
    const std::string_view name = trimmed_name(NAME);
    if (refused_file_name(name) || io_file_size(name) < 0) return {};
    return stamp_of_path(io_path(name));
}

bool stamp_names_file(std::string_view STAMP, std::string_view NAME) {
    const std::string_view stamp_name = trimmed_name(STAMP);
    if (refused_file_name(stamp_name) || !io_occupied(stamp_name)) return false;
    std::vector<std::string> kept;
    long start = 0;
    // One record, or two while a whole write of the file is replacing it (the file before
    // and the file after): either names the file.
    if (!TAILRECS(stamp_name, 2, kept, start) || start != 0) return true;
    const std::string stamp = FILESTAMP(NAME);
    return !stamp.empty() && std::find(kept.begin(), kept.end(), stamp) != kept.end();
}

bool APPENDREC(std::string_view NAME, std::string_view RECORD) {
    const std::string_view name = trimmed_name(NAME);
    if (refused_file_name(name)) return false;
    // The record and its line end go out in one write of the system (no stream to set up).
    static std::string line;
    line.assign(RECORD);
    line.push_back('\n');
    return io_append(name, line);
}

bool table_started(std::string_view NAME) {
    const std::string_view name = trimmed_name(NAME);
    return !refused_file_name(name) && io_file_size(name) > 0;
}

void REWINDU(int32_t IU) { io_rewind(IU); }

void DELSCR() {
    const bool trial = RUNCTL.IDEFRUN == 1;
    const auto close_open = [](std::string_view name, int32_t mode) {
        const int32_t iu = io_unit_of(name);
        if (iu != 0) FILECLOSE(iu, mode);
    };
    close_open(trial ? "KVPSCR.W1" : "DATARET.123", 1);
    close_open(trial ? "KVPSCR.W2" : "QB50PRO.123", 0);
}

namespace {

// The stamp that follows a file (follow_with_stamp).

std::string followed;    // the file whose writes are stamped, empty when none
std::string stamp_file;  // where its stamp is kept
std::string last_stamp;  // the stamp written last

// The size, inode and modification time of a stamp, its fields 1, 3 and 4: what a write of
// the file changes. A file whose fields still agree with the last stamp was only read.
std::string identity(const std::string& stamp) {
    const std::size_t a = stamp.find(' ');
    const std::size_t b = a == std::string::npos ? a : stamp.find(' ', a + 1);
    if (b == std::string::npos) return stamp;
    return stamp.substr(0, a) + stamp.substr(b);
}

std::string current_identity(const std::string& name) {
    struct stat info;
    if (::lstat(io_path(name).c_str(), &info) != 0) return {};
    return std::to_string(info.st_size) + " " + std::to_string(info.st_ino) + " " +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

// Before a whole write of the followed file puts its new content in place: the stamp names
// both the file in place and the new one, so that a call killed on either side of the
// rename leaves a file its stamp names (the stamp written after the rename names the new
// one alone). Without that stamp the new file does not go in.
bool stamp_before_commit(std::string_view name, const std::string& temp_path) {
    if (followed.empty() || name != followed) return true;
    const std::string next = stamp_of_path(temp_path);
    if (next.empty()) return false;
    std::vector<std::string> records;
    // The file in place, when the follow knows it (the host's kept file, or an earlier write).
    if (std::string now = last_stamp.empty() ? std::string() : FILESTAMP(followed); !now.empty() && now != next)
        records.push_back(std::move(now));
    records.push_back(next);
    if (!write_file_whole(stamp_file, records)) return false;
    injected_fault("DATA-FILE-WRITE");  // where a test ends the process as if it were killed
    return true;
}

}  // namespace

void follow_with_stamp(std::string_view NAME, std::string_view STAMP, std::string_view WRITTEN) {
    followed.assign(NAME);
    stamp_file.assign(followed.empty() ? std::string_view() : STAMP);
    last_stamp.assign(followed.empty() ? std::string_view() : WRITTEN);
    io_before_commit(followed.empty() ? nullptr : stamp_before_commit);
}

bool followed_with_stamp(std::string_view NAME) { return !followed.empty() && NAME == followed; }

void followed_file_closed(std::string_view NAME) {
    if (followed.empty() || NAME != followed) return;
    if (!last_stamp.empty() && current_identity(followed) == identity(last_stamp)) return;
    injected_fault("DATA-FILE-WRITE");  // where a test ends the process as if it were killed
    const std::string stamp = FILESTAMP(followed);
    if (!stamp.empty() && write_file_whole(stamp_file, {stamp})) {
        last_stamp = stamp;
        return;
    }
    FILEDEL(stamp_file);
    FILEDEL(followed);
    follow_with_stamp("", "");
}

}  // namespace qbx
