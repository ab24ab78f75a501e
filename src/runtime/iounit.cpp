#include "runtime/iounit.h"
#include "runtime/commit_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qbx {

namespace {

struct Unit {
    std::FILE* f = nullptr;
    int fd = -1;        // the file's descriptor, under the stream
    off_t at = 0;       // where the stream's next transfer of the system lands (below)
    // The bytes the file holds on disk, at least `length`: a sequential record written before
    // the end makes the rest stale, and the file is cut to `length` when the stream next goes
    // out (one cut however many records follow, none when they reach the old end again).
    long disk = 0;
    bool discard = false;  // the file is deleted: what the stream still holds is dropped
    std::string name;   // as opened
    std::string path;   // resolved
    IoAccess access = IoAccess::Sequential;
    int32_t recl = 0;
    long length = 0;    // bytes in the file, kept up to date by this layer
    bool writing = false;  // last operation was a write (a seek is needed before a read)
    bool eof = false;      // a read found the end; the next write goes at the end
    bool open_end = false; // the last record read had no newline: a write first ends it
    bool read_only = false; // the file refused writing: it was opened for reading only
    bool written = false;   // a record was written: the close must put it out
    bool failed = false;    // a write failed: the file does not hold what was written
    // Written whole: the records go to the file's temporary name (whole_temp_name), which
    // replaces the file only at a close after every record went out (io_open_whole).
    bool whole = false;
    // A regular file with another name elsewhere: its first write makes it a file of its own
    // under this name (the other name keeps the old bytes), so no write lands in both.
    bool shared = false;
    long wpos = -1;         // while writing: where the next record starts (no position query)
    // The position when the stream stands where the layer put it and nothing was read since
    // (after the open, a rewind or a backspace), else -1: a first write there needs neither a
    // seek to switch from reading nor a position query.
    long placed = 0;
    bool direct_tail = false;  // the stream stands at the file's end, after direct records
    // The stream's buffer. A record is put out when the buffer fills, not per record: the run
    // log alone takes about 20 writes of the system per call instead of several hundred.
    std::unique_ptr<char[]> buffer;
    std::size_t touched = 0;  // bytes from the buffer's start that any stream has used
};

constexpr std::size_t kStreamBuffer = 64 * 1024;

// The stream of a unit moves its data with positioned transfers at a position this layer
// keeps: a seek or a position query of the stream (a rewind, a backspace, a switch between
// reading and writing) then costs no system call, and the open needs no query of the
// descriptor's flags. The file is never opened for appending, so every transfer lands at
// the kept position.
// Notes the bytes of the unit's buffer that a transfer from or into [buf, buf + n) used.
void note_touched(Unit& u, const char* buf, std::size_t n) {
    const char* b = u.buffer.get();
    if (b != nullptr && buf >= b && buf < b + kStreamBuffer)
        u.touched = std::max(u.touched, static_cast<std::size_t>(buf - b) + n);
}

ssize_t stream_read(void* cookie, char* buf, std::size_t n) {
    Unit& u = *static_cast<Unit*>(cookie);
    for (;;) {
        const ssize_t r = ::pread(u.fd, buf, n, u.at);
        if (r < 0 && errno == EINTR) continue;
        if (r > 0) {
            u.at += r;
            note_touched(u, buf, static_cast<std::size_t>(r));
        }
        return r;
    }
}

// The bytes written, fewer when the system refuses the rest (the stream then marks its error).
ssize_t stream_write(void* cookie, const char* buf, std::size_t n) {
    Unit& u = *static_cast<Unit*>(cookie);
    note_touched(u, buf, n);
    if (u.discard) return static_cast<ssize_t>(n);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(u.fd, buf + done, n - done, u.at + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    u.at += static_cast<off_t>(done);
    if (u.at > u.disk) u.disk = static_cast<long>(u.at);
    return static_cast<ssize_t>(done);
}

int stream_seek(void* cookie, off64_t* offset, int whence) {
    Unit& u = *static_cast<Unit*>(cookie);
    off64_t base = 0;
    if (whence == SEEK_CUR) {
        base = u.at;
    } else if (whence == SEEK_END) {
        struct stat st;
        if (::fstat(u.fd, &st) != 0) return -1;
        base = st.st_size;
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    const off64_t target = base + *offset;
    if (target < 0) {
        errno = EINVAL;
        return -1;
    }
    u.at = static_cast<off_t>(target);
    *offset = target;
    return 0;
}

int stream_close(void* cookie) { return ::close(static_cast<Unit*>(cookie)->fd); }

constexpr cookie_io_functions_t kStreamFunctions = {stream_read, stream_write, stream_seek, stream_close};

// A unit exists while it is connected to a file: the table of a process that opened few
// units costs a few of its pages, not all of them, and the searches by file go through the
// connected units only.
std::unique_ptr<Unit> g_units[IO_MAXUNIT + 1];
std::vector<int32_t> g_connected;  // numbers of the connected units
// Stream buffers of closed units, kept for the next opens (the list has room for every unit,
// so a close never allocates): a call opens and closes a few hundred files, and a buffer
// allocated afresh each time (the allocator giving the freed one back to the system) had its
// pages faulted in again by every larger file. An open takes the spare whose streams used
// most of it: a large file then writes over pages already in memory, instead of faulting in
// those of a buffer that only small files used.
struct SpareBuffer {
    std::unique_ptr<char[]> buffer;
    std::size_t touched = 0;
};
std::vector<SpareBuffer> g_spare_buffers;

void take_stream_buffer(Unit& u) {
    if (g_spare_buffers.empty()) {
        u.buffer.reset(new char[kStreamBuffer]);
        u.touched = 0;
        return;
    }
    auto most = g_spare_buffers.begin();
    for (auto it = most; it != g_spare_buffers.end(); ++it)
        if (it->touched > most->touched) most = it;
    u.buffer = std::move(most->buffer);
    u.touched = most->touched;
    if (most + 1 != g_spare_buffers.end()) *most = std::move(g_spare_buffers.back());
    g_spare_buffers.pop_back();
}
std::string g_workdir;
// The names of the working directory while a removal batch is open, else null.
std::unique_ptr<std::unordered_set<std::string>> g_batch_names;
// The name each unit was last asked to open when that open failed (empty otherwise): a write
// on the unit then is a write of that file that cannot happen.
std::string g_failed_open[IO_MAXUNIT + 1];
// A name that the directory holds as something other than a regular file, or that the
// system refuses to open or create, cannot be written whatever the caller meant to do with
// it (a missing file is created, so inputs that are merely absent never come here).
// The files not written as asked since the last clear, each once, in the order found.
std::vector<std::string> g_unwritten;
// The files among them that a failed write left cut short in place.
std::vector<std::string> g_cut;
// The lock of the working directory: its descriptor while held, else -1.
int g_lock_fd = -1;

// What the call knows of the files of its working directory while a presence record is open
// (io_presence_begin): for each name, whether a regular file is there, nothing is there,
// something else is (a link, a directory: such a name is never known as absent, so a deletion
// still asks the system about it), or the record cannot tell (the system is asked at the next
// test). While the record holds the whole listing of the directory, a name it lacks is known
// to hold nothing.
enum class Presence : uint8_t { Regular, Absent, Other, Unknown };
struct PresenceRecord {
    std::string dir;  // the working directory the record describes
    std::vector<std::string> always_asked;
    std::unordered_map<std::string, Presence> known;
    bool listed = false;  // every name of the directory is in `known`
};
std::unique_ptr<PresenceRecord> g_presence;

// The record, when it describes the directory the unit layer points at and NAME is one it
// keeps; else null.
PresenceRecord* presence_for(std::string_view name) {
    if (!g_presence || g_workdir != g_presence->dir) return nullptr;
    for (const std::string& n : g_presence->always_asked)
        if (n == name) return nullptr;
    return g_presence.get();
}

Presence known_presence(const PresenceRecord& rec, std::string_view name) {
    const auto found = rec.known.find(std::string(name));
    if (found != rec.known.end()) return found->second;
    return rec.listed ? Presence::Absent : Presence::Unknown;
}

// A change of NAME by the call. Made while the unit layer points at another directory, it may
// concern a file of the record under another spelling of the path: the record then forgets
// everything and asks again.
void forget_all_presence() {
    if (!g_presence) return;
    g_presence->known.clear();
    g_presence->listed = false;
}

void note_presence(std::string_view name, Presence p) {
    if (!g_presence) return;
    if (g_workdir != g_presence->dir) return forget_all_presence();
    g_presence->known[std::string(name)] = p;
}

void forget_presence(std::string_view name) { note_presence(name, Presence::Unknown); }

// What the system says is at NAME now (the batch's listing answers for a name it lacks).
Presence probe_presence(std::string_view name) {
    if (g_batch_names && !g_batch_names->count(std::string(name))) return Presence::Absent;
    struct stat st;
    if (::lstat(io_path(name).c_str(), &st) != 0) return errno == ENOENT ? Presence::Absent : Presence::Other;
    return S_ISREG(st.st_mode) ? Presence::Regular : Presence::Other;
}

void note_unwritten(std::string_view name) {
    for (const std::string& n : g_unwritten)
        if (n == name) return;
    g_unwritten.emplace_back(name);
}

// A write on the unit failed: its file does not hold what the call wrote.
int write_failed(Unit& u) {
    if (!u.failed) note_unwritten(u.name);
    // A file written in place that may hold a part of what was written (not one the call
    // only reads, nor one written whole, which keeps its old bytes).
    if (!u.failed && !u.whole && !u.read_only) {
        if (std::find(g_cut.begin(), g_cut.end(), u.name) == g_cut.end()) g_cut.push_back(u.name);
    }
    u.failed = true;
    return IO_ERR_SYSTEM;
}

// A write on a unit that is not connected: a write of the file its last open could not open.
int unconnected_write(int32_t unit) {
    if (unit >= 1 && unit <= IO_MAXUNIT && !g_failed_open[unit].empty()) note_unwritten(g_failed_open[unit]);
    return IO_ERR_UNIT;
}

// Puts out what the stream holds and cuts what follows the last record written; false when
// the system refuses either.
bool put_out(Unit& u) {
    if (std::fflush(u.f) != 0) return false;
    if (u.disk <= u.length) return true;
    if (::ftruncate(u.fd, u.length) != 0) return false;
    u.disk = u.length;
    return true;
}

// put_out; a unit that was written and cannot be put out failed.
void flush_unit(Unit& u) {
    if (!put_out(u) && u.written) write_failed(u);
}

Unit* unit_of(int32_t u) {
    if (u < 1 || u > IO_MAXUNIT) return nullptr;
    return g_units[u].get();
}

// A regular file without any write permission is read-only for the engine, also when the
// process may write it all the same (the superuser): it is neither written, emptied,
// replaced nor deleted.
bool marked_read_only(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// Writes N bytes at offset OFF; false when the system refuses some of them.
bool put_at(int fd, const char* p, std::size_t n, long off) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(off));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
        off += w;
    }
    return true;
}

// Copies the first SIZE bytes of the open file IN to OUT; false when they cannot all be read
// or written.
bool copy_bytes(int in, int out, long size) {
    static char buf[65536];
    for (long at = 0; at < size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<long>(size - at, static_cast<long>(sizeof buf)));
        const ssize_t n = ::pread(in, buf, want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !put_at(out, buf, static_cast<std::size_t>(n), at)) return false;
        at += n;
    }
    return true;
}

// A file that is written whole goes first to a name of its own in the working directory,
// which no file of the engine or of a host has, and then replaces the file by a rename: a
// write that fails leaves the file as it was, never a part of the new one.
std::string whole_temp_name(std::string_view name) { return "~" + std::string(name); }

// Creates the temporary file of a whole write at PATH: a regular file left there by a call
// that was killed goes first; anything else in its place (a link, a directory) makes the
// write fail. The descriptor, or -1.
int create_temp(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 &&
        (!S_ISREG(st.st_mode) || marked_read_only(st) || ::unlink(path.c_str()) != 0)) {
        // What blocks the write is the temporary: the call names it, not only the file it
        // would have replaced. A read-only one stays, as every read-only file does.
        note_unwritten(std::string_view(path).substr(path.rfind('/') + 1));
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) note_unwritten(std::string_view(path).substr(path.rfind('/') + 1));
    return fd;
}

// True when something the engine must not replace stands at the temporary name of NAME (a
// directory, a link, a file marked read-only, left by a host or a killed call): the write of
// NAME cannot go through it, and the temporary is named among the files not written.
bool temp_in_the_way(std::string_view name) {
    const std::string temp = whole_temp_name(name);
    struct stat st;
    if (::lstat(io_path(temp).c_str(), &st) != 0 || (S_ISREG(st.st_mode) && !marked_read_only(st))) return false;
    note_unwritten(temp);
    return true;
}

// True when a whole write may put a file at PATH: nothing is there, or a regular file the
// engine may write. A link, a directory or a read-only file is never replaced.
bool replaceable(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && !marked_read_only(st) && ::access(path.c_str(), W_OK) == 0;
}

// Puts the whole temporary file of NAME in NAME's place; false, with the temporary file
// removed and NAME as it was, when NAME holds what must not be replaced or the rename fails.
IoBeforeCommit g_before_commit = nullptr;

bool commit_whole(std::string_view name) {
    const std::string temp = whole_temp_name(name);
    const std::string path = io_path(name);
    const bool done = replaceable(path) && (!g_before_commit || g_before_commit(name, io_path(temp))) &&
                      ::rename(io_path(temp).c_str(), path.c_str()) == 0;
    if (!done) ::unlink(io_path(temp).c_str());
    note_presence(temp, Presence::Absent);
    if (g_batch_names) g_batch_names->erase(temp);
    if (done) {
        note_presence(name, Presence::Regular);
        if (g_batch_names) g_batch_names->insert(std::string(name));
    } else {
        forget_presence(name);
    }
    return done;
}

// Makes the shared file of a unit a file of its own before the unit's first write: its bytes
// are copied to the temporary name, which then takes the file's name; the unit goes on with
// the copy. False, with the file and its other names as they were, when that fails.
bool unshare(Unit& u) {
    u.shared = false;
    struct stat st;
    if (::fstat(u.fd, &st) != 0) return false;
    const std::string temp = whole_temp_name(u.name);
    const std::string temp_path = io_path(temp);
    const int fd = create_temp(temp_path);
    if (fd < 0) return false;
    if (!copy_bytes(u.fd, fd, static_cast<long>(st.st_size)) || ::rename(temp_path.c_str(), u.path.c_str()) != 0) {
        ::close(fd);
        ::unlink(temp_path.c_str());
        return false;
    }
    ::close(u.fd);
    u.fd = fd;
    return true;
}

// A unit's write that is about to happen: a shared file becomes a file of its own first.
// False when the write must not happen (the file refuses writing, or could not be unshared;
// the write is then failed and every later one too).
bool may_write(Unit& u) {
    if (u.read_only) return false;
    if (u.shared && !unshare(u)) {
        u.read_only = true;
        return false;
    }
    return true;
}

// The connected unit that holds the file at `path`, or 0.
int32_t unit_holding(const std::string& path) {
    for (int32_t k : g_connected)
        if (g_units[k]->path == path) return k;
    return 0;
}

// Unit 0 is the console of a stand-alone program. A library must not write to its host's
// console: records on unit 0 go to the unit named by io_route_console (the run log), and are
// dropped while none is connected.
bool is_stderr(int32_t u) { return u == 0; }
int32_t g_console_unit = 0;

class UnitSink final : public RecordSink {
public:
    explicit UnitSink(int32_t u) : u_(u) {}
    int put(std::string_view record) override { return io_write_record(u_, record); }

private:
    int32_t u_;
};

class UnitSource final : public RecordSource {
public:
    explicit UnitSource(int32_t u) : u_(u) {}
    int get(std::string& record) override { return io_read_record(u_, record); }

private:
    int32_t u_;
};

// Collects the one record of a direct-access write.
class OneRecord final : public RecordSink {
public:
    int put(std::string_view record) override {
        if (n_++ == 0) rec.assign(record);
        return IO_OK;
    }
    std::string rec;
    int count() const { return n_; }

private:
    int n_ = 0;
};

// The record of a direct write, blank-padded to the record length and ended by a newline; one
// buffer serves every write (the engine runs one call at a time).
std::string& direct_line(std::size_t recl) {
    static std::string line;
    line.assign(recl, ' ');
    line.push_back('\n');
    return line;
}

// A blank record, for the records a direct write passes over at the end of the file.
const std::string& direct_blank(std::size_t recl) {
    static std::string blank;
    if (blank.size() != recl + 1 || blank.back() != '\n') {
        blank.assign(recl, ' ');
        blank.push_back('\n');
    }
    return blank;
}

}  // namespace

bool plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 32 || u == 127) return false;
    }
    return true;
}

void io_set_workdir(std::string_view path) { g_workdir.assign(path); }

void io_before_commit(IoBeforeCommit check) { g_before_commit = check; }
const std::string& io_workdir() { return g_workdir; }

std::string io_path(std::string_view name) {
    if (g_workdir.empty()) return std::string(name);
    std::string p = g_workdir;
    if (p.back() != '/') p += '/';
    p.append(name);
    return p;
}

namespace {

int open_unit(int32_t unit, std::string_view name, IoAccess access, int32_t recl, bool replace);

int open_checked(int32_t unit, std::string_view name, IoAccess access, int32_t recl, bool replace) {
    if (unit < 1 || unit > IO_MAXUNIT) return IO_ERR_UNIT;
    const int st = open_unit(unit, name, access, recl, replace);
    if (st == IO_OK || !plain_file_name(name)) {
        g_failed_open[unit].clear();
    } else {
        g_failed_open[unit].assign(name);
        // A file open on another unit is there and written through that unit; an existing
        // file that cannot be opened at all is one the call cannot read (a write on the unit
        // still names it, below).
        if (st == IO_ERR_CREATE) note_unwritten(name);
    }
    return st;
}

}  // namespace

// A file that the presence record knows to be there is never created by this open: when it
// has gone meanwhile (removed by another program) the open fails with IO_ERR_OPEN (open_unit).
int io_open(int32_t unit, std::string_view name, IoAccess access, int32_t recl) {
    return open_checked(unit, name, access, recl, false);
}

int io_open_replacing(int32_t unit, std::string_view name) {
    return open_checked(unit, name, IoAccess::Sequential, 0, true);
}

int io_open_whole(int32_t unit, std::string_view name) {
    if (unit < 1 || unit > IO_MAXUNIT) return IO_ERR_UNIT;
    if (!plain_file_name(name)) {
        io_close(unit, false);
        g_failed_open[unit].clear();
        return IO_ERR_NAME;
    }
    // A file held on another unit, or one that must not be replaced, is not written.
    const std::string path = io_path(name);
    int st = IO_ERR_CREATE;
    if (unit_holding(path) != 0 && unit_holding(path) != unit) st = IO_ERR_OPEN;
    else if (replaceable(path)) st = temp_in_the_way(name) ? IO_ERR_CREATE : open_unit(unit, whole_temp_name(name), IoAccess::Sequential, 0, true);
    if (st != IO_OK) {
        io_close(unit, false);
        g_failed_open[unit].assign(name);
        note_unwritten(name);
        return st == IO_ERR_OPEN ? IO_ERR_OPEN : IO_ERR_CREATE;
    }
    g_failed_open[unit].clear();
    Unit& u = *g_units[unit];
    u.name.assign(name);
    u.whole = true;
    return IO_OK;
}

bool io_write_whole(std::string_view name, std::string_view bytes) {
    if (!plain_file_name(name)) return false;
    const std::string path = io_path(name);
    const std::string temp = whole_temp_name(name);
    bool done = unit_holding(path) == 0 && replaceable(path);
    if (done) {
        forget_presence(temp);
        const int fd = create_temp(io_path(temp));
        done = fd >= 0 && put_at(fd, bytes.data(), bytes.size(), 0);
        if (fd >= 0 && ::close(fd) != 0) done = false;
        if (fd >= 0 && !done) ::unlink(io_path(temp).c_str());
        done = done && commit_whole(name);
    }
    if (!done) note_unwritten(name);
    return done;
}

namespace {

// Opens the regular file at PATH to be written anew, for io_open_replacing: the descriptor,
// or -1 when anything else is there (nothing, a link, a directory, a file that refuses
// writing or is marked read-only, a file with another name elsewhere, which a deletion of
// this name leaves as it is, another kind of file), which the caller then deletes and creates anew; MISSING
// tells that nothing was there. The file is not truncated by the open: its old bytes (SIZE
// of them) are a stale tail that the unit cuts when it next puts its stream out, by then
// behind the new records. On ext4 a file truncated to nothing is written back when it is
// closed, and the next truncation waits for that: rewriting a scratch file per call through
// an emptying open cost up to a millisecond per open.
int open_for_rewriting(const std::string& path, bool& missing, long& size) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    missing = fd < 0 && errno == ENOENT;
    if (fd < 0) return fd;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && !marked_read_only(st)) {
        size = static_cast<long>(st.st_size);
        return fd;
    }
    ::close(fd);
    return -1;
}

int open_unit(int32_t unit, std::string_view name, IoAccess access, int32_t recl, bool replace) {
    const bool plain = plain_file_name(name);
    const std::string path = plain ? io_path(name) : std::string();
    if (Unit* connected = unit_of(unit)) {
        if (plain && connected->path == path) {
            connected->access = access;
            if (access == IoAccess::Direct && recl > 0) connected->recl = recl;
            return IO_OK;
        }
        // Opening another file on a connected unit closes the first, also when the new open
        // then fails: later writes on the unit never land in the earlier file.
        io_close(unit, false);
    }
    if (!plain) return IO_ERR_NAME;
    if (access == IoAccess::Direct && recl < 1) return IO_ERR_UNIT;
    if (unit_holding(path) != 0) return IO_ERR_OPEN;
    // Memory first, so that a failed allocation leaves no file descriptor behind; the list of
    // connected units has room for every unit, so adding to it never allocates.
    auto record = std::make_unique<Unit>();
    if (g_connected.capacity() < static_cast<std::size_t>(IO_MAXUNIT)) g_connected.reserve(IO_MAXUNIT);
    if (g_spare_buffers.capacity() < static_cast<std::size_t>(IO_MAXUNIT)) g_spare_buffers.reserve(IO_MAXUNIT);
    // A name the call knows to hold nothing is created exclusively: a file made that way is
    // an empty regular file, so it needs no inquiry. Anything else found there (the presence
    // record out of step) goes the general way.
    const PresenceRecord* rec = presence_for(name);
    const Presence known = rec != nullptr ? known_presence(*rec, name) : Presence::Unknown;
    // A file to be replaced: a regular file in its place is written anew from its start and
    // its old tail cut, which leaves the bytes and the kind of file that deleting it and
    // creating it anew would leave; anything else is deleted (as io_remove deletes it: a
    // directory or a symbolic link stays, and the open below then fails on it) and the name
    // opened as usual.
    // The held lock file is never replaced, as it is never deleted.
    int fd = -1;
    long stale = 0;  // the bytes of a file opened for rewriting, cut behind the new records
    if (replace && known != Presence::Absent && !(g_lock_fd >= 0 && name == IO_LOCK_FILE)) {
        bool missing = false;
        fd = open_for_rewriting(path, missing, stale);
        if (fd < 0 && !missing) io_remove(name);
    }
    const PresenceRecord* now = presence_for(name);
    const bool absent = fd < 0 && now != nullptr && known_presence(*now, name) == Presence::Absent;
    // Whatever the open does, the file may be there after it: a failed open leaves it unknown.
    forget_presence(name);
    // A symbolic link is never followed, so no name can lead outside the working directory.
    if (absent) fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // A file opened for rewriting or made exclusively is a regular file holding nothing yet
    // (the rewritten one's old bytes are stale): no inquiry is needed.
    const bool created = fd >= 0;
    // A file the call has seen there (its presence record holds it) is opened as the file it
    // is, never created: the call's own deletions keep the record in step, so a file missing
    // now was removed by someone else since the call looked (another program in the
    // directory). A reader that tested the file would otherwise create it empty and leave it
    // to every later call as a file of the user's. The open then fails as for a file that
    // cannot be opened. A file to be written anew (REPLACE) is created as always.
    const bool seen = !replace && known == Presence::Regular;
    if (!created) fd = ::open(path.c_str(), O_RDWR | (seen ? 0 : O_CREAT) | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && seen && errno == ENOENT) return IO_ERR_OPEN;
    bool read_only = false;
    struct stat st{};
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        // An existing file that refuses writing is still there to be read; a write to it
        // fails with IO_ERR_SYSTEM. (A missing file is created above or not at all.)
        fd = io_open_for_reading(path, st);
        read_only = fd >= 0;
    }
    if (fd < 0) {
        // A regular file that refuses even reading is there but cannot be opened; anything
        // else (a directory, a link or another non-file in the name's place, or a directory
        // that refuses the new file) means the file cannot be created.
        struct stat there;
        const bool regular = ::lstat(path.c_str(), &there) == 0 && S_ISREG(there.st_mode);
        return regular ? IO_ERR_OPEN : IO_ERR_CREATE;
    }
    // A file opened for reading alone was found regular as it was opened.
    if (!created && !read_only && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return IO_ERR_CREATE;
    }
    // A file marked read-only is read only, whoever the process is.
    if (!created && marked_read_only(st)) read_only = true;
    Unit& u = *record;
    u.fd = fd;
    std::FILE* f = fopencookie(&u, read_only ? "rb" : "r+b", kStreamFunctions);
    if (!f) {
        ::close(fd);
        return IO_ERR_OPEN;
    }
    take_stream_buffer(u);
    std::setvbuf(f, u.buffer.get(), _IOFBF, kStreamBuffer);
    u.f = f;
    u.name.assign(name);
    u.path = path;
    u.access = access;
    u.recl = recl;
    u.length = static_cast<long>(st.st_size);
    u.disk = u.length;
    u.writing = false;
    if (stale > 0) {
        // Rewritten: the file holds nothing yet, its old bytes are cut when the stream next
        // goes out (a read first puts it out, as after a write).
        u.disk = stale;
        u.writing = true;
    }
    u.eof = false;
    u.read_only = read_only;
    u.shared = !created && !read_only && st.st_nlink > 1;
    g_units[unit] = std::move(record);
    g_connected.push_back(unit);
    if (g_batch_names) g_batch_names->insert(std::string(name));
    note_presence(name, Presence::Regular);
    return IO_OK;
}

}  // namespace

int io_close(int32_t unit, bool remove) {
    if (unit >= 1 && unit <= IO_MAXUNIT) g_failed_open[unit].clear();
    Unit* u = unit_of(unit);
    if (!u) return IO_OK;
    // What the stream still holds goes out at the close: a full disk may refuse it only now.
    // A file closed with delete is not kept, so its close cannot lose anything: it is deleted
    // first and what its stream holds is dropped (one the system refuses to delete is put
    // out as it would be kept).
    // A file marked read-only is never deleted, also when its unit closes with deletion: it is
    // not the call's (a write to it has failed and named it).
    bool removed = false;
    if (remove) {
        struct stat st;
        const bool kept = ::lstat(u->path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && marked_read_only(st);
        removed = !kept && (::unlink(u->path.c_str()) == 0 || errno == ENOENT);
        u->discard = removed;
        if (!removed) put_out(*u);
    } else {
        flush_unit(*u);
    }
    const bool lost = std::ferror(u->f) != 0;
    if (std::fclose(u->f) != 0 || lost) {
        if (u->written && !remove) write_failed(*u);
    }
    if (remove) {
        // A unit opened while the layer pointed at another directory holds a file the
        // record may know under another name: the record then forgets everything.
        const std::string name = u->whole ? whole_temp_name(u->name) : u->name;
        if (u->path != io_path(name)) forget_all_presence();
        else if (removed) note_presence(name, Presence::Absent);
        else forget_presence(name);
    } else if (u->whole) {
        // The file takes the records only when all of them went out; otherwise it stays as
        // it was and the temporary file goes.
        if (u->failed) {
            ::unlink(u->path.c_str());
            note_presence(whole_temp_name(u->name), Presence::Absent);
        } else if (!commit_whole(u->name)) {
            write_failed(*u);
        }
    }
    const bool failed = u->failed;
    if (u->buffer) g_spare_buffers.push_back({std::move(u->buffer), u->touched});
    g_units[unit].reset();
    g_connected.erase(std::find(g_connected.begin(), g_connected.end(), unit));
    return failed && !remove ? IO_ERR_SYSTEM : IO_OK;
}

void io_close_all() {
    while (!g_connected.empty()) io_close(g_connected.back(), false);
    for (std::string& name : g_failed_open) name.clear();
}

void io_flush_all() {
    for (const int32_t unit : g_connected)
        if (Unit* u = unit_of(unit)) flush_unit(*u);
}

bool io_connected(int32_t unit) { return is_stderr(unit) || unit_of(unit) != nullptr; }

std::string io_unit_name(int32_t unit) {
    Unit* u = unit_of(unit);
    return u ? u->name : std::string();
}

int32_t io_unit_of(std::string_view name) {
    if (!plain_file_name(name)) return 0;
    return unit_holding(io_path(name));
}

bool io_exists(std::string_view name) {
    if (!plain_file_name(name)) return false;
    PresenceRecord* rec = presence_for(name);
    if (!rec) return io_file_size(name) >= 0;
    Presence p = known_presence(*rec, name);
    if (p == Presence::Unknown) {
        p = probe_presence(name);
        rec->known[std::string(name)] = p;
    }
    return p == Presence::Regular;
}

bool io_occupied(std::string_view name) {
    if (!plain_file_name(name)) return false;
    if (g_batch_names && !g_batch_names->count(std::string(name))) return false;
    if (const PresenceRecord* rec = presence_for(name))
        if (known_presence(*rec, name) == Presence::Absent) return false;
    struct stat st;
    return ::lstat(io_path(name).c_str(), &st) == 0;
}

long io_file_size(std::string_view name) {
    if (!plain_file_name(name)) return -1;
    if (g_batch_names && !g_batch_names->count(std::string(name))) return -1;
    if (const PresenceRecord* rec = presence_for(name))
        if (known_presence(*rec, name) == Presence::Absent) return -1;
    const std::string path = io_path(name);
    // A file open on a unit is measured with what its stream still holds.
    if (const int32_t k = unit_holding(path)) flush_unit(*g_units[k]);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long>(st.st_size);
}

bool io_remove(std::string_view name) {
    if (!plain_file_name(name) || io_unit_of(name) != 0) return false;
    // The lock file stays while it is held: a call that found none would take a new one.
    if (g_lock_fd >= 0 && name == IO_LOCK_FILE) return false;
    if (g_batch_names && !g_batch_names->count(std::string(name))) return false;
    // A name the call knows to hold nothing needs no deletion.
    const PresenceRecord* rec = presence_for(name);
    const Presence known = rec != nullptr ? known_presence(*rec, name) : Presence::Unknown;
    if (known == Presence::Absent) return false;
    const std::string path = io_path(name);
    // Files only: a directory in the file's place, even an empty one, is never removed, nor is
    // a symbolic link. The link is the host's, not a file of the call: it stays, and a write
    // of its name then fails and names the file, whichever way the file is written. A file
    // marked read-only stays too: it is not the call's to replace, and a write of it fails
    // in the same way.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            note_presence(name, Presence::Other);
            return false;
        }
        if (S_ISREG(st.st_mode) && marked_read_only(st)) return false;
    }
    const bool removed = ::unlink(path.c_str()) == 0;
    if (removed || errno == ENOENT) note_presence(name, Presence::Absent);
    else forget_presence(name);
    if (removed && g_batch_names) g_batch_names->erase(std::string(name));
    return removed;
}

int io_open_for_reading(const std::string& path, struct stat& st) {
    // Without O_NONBLOCK an open of a fifo for reading waits for a writer, for ever when none
    // comes; with it the open returns at once and the fifo is refused here. A regular file
    // is read in the usual blocking way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    const int flags = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool io_copy_exact(std::string_view src, std::string_view dst) {
    if (!plain_file_name(src) || !plain_file_name(dst) || src == dst) return false;
    if (io_unit_of(src) != 0 || io_unit_of(dst) != 0) return false;
    struct stat st;
    const int in = io_open_for_reading(io_path(src), st);
    if (in < 0) return false;
    // The copy is written whole: DST is replaced only by a complete copy.
    const std::string temp = whole_temp_name(dst);
    const int out = replaceable(io_path(dst)) ? create_temp(io_path(temp)) : -1;
    if (out < 0) {
        ::close(in);
        note_unwritten(dst);
        return false;
    }
    forget_presence(temp);
    bool whole = true;
    char buf[65536];
    for (long at = 0;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        if (!put_at(out, buf, static_cast<std::size_t>(n), at)) {
            whole = false;
            break;
        }
        at += n;
    }
    ::close(in);
    if (::close(out) != 0) whole = false;
    if (!whole) ::unlink(io_path(temp).c_str());
    whole = whole && commit_whole(dst);
    if (!whole) note_unwritten(dst);
    return whole;
}

bool io_keep_as(std::string_view src, std::string_view dst) {
    if (!plain_file_name(src) || !plain_file_name(dst) || src == dst) return false;
    struct stat st;
    if (::lstat(io_path(src).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The link is made at the temporary name and put in place as a whole write is; what
    // must not be removed at the temporary name is left to the copy, which names it.
    const std::string temp = whole_temp_name(dst);
    forget_presence(temp);
    struct stat tt;
    if (::lstat(io_path(temp).c_str(), &tt) == 0 &&
        (!S_ISREG(tt.st_mode) || marked_read_only(tt) || ::unlink(io_path(temp).c_str()) != 0))
        return io_copy_exact(src, dst);
    if (::link(io_path(src).c_str(), io_path(temp).c_str()) == 0) return commit_whole(dst);
    return io_copy_exact(src, dst);
}

bool io_same_file(std::string_view a, std::string_view b) {
    if (!plain_file_name(a) || !plain_file_name(b)) return false;
    struct stat sa, sb;
    if (::lstat(io_path(a).c_str(), &sa) != 0 || ::lstat(io_path(b).c_str(), &sb) != 0) return false;
    return S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool io_rename(std::string_view src, std::string_view dst) {
    if (!plain_file_name(src) || !plain_file_name(dst) || src == dst) return false;
    if (io_unit_of(src) != 0 || io_unit_of(dst) != 0) return false;
    struct stat st;
    if (::lstat(io_path(src).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!replaceable(io_path(dst))) return false;
    const bool done = ::rename(io_path(src).c_str(), io_path(dst).c_str()) == 0;
    forget_presence(src);
    forget_presence(dst);
    if (done && g_batch_names) {
        g_batch_names->erase(std::string(src));
        g_batch_names->insert(std::string(dst));
    }
    return done;
}

bool io_append(std::string_view name, std::string_view bytes) {
    if (!plain_file_name(name) || io_unit_of(name) != 0) return false;
    const std::string path = io_path(name);
    forget_presence(name);
    // A symbolic link is not followed: every file stays in the working directory.
    bool created = false;
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || marked_read_only(st)) {
        ::close(fd);
        return false;
    }
    if (g_batch_names) g_batch_names->insert(std::string(name));
    note_presence(name, Presence::Regular);
    const long size = static_cast<long>(st.st_size);
    // A last record without its line end is ended first, so that the new one starts a line.
    static std::string line;
    line.clear();
    char last = '\n';
    if (size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n') line.push_back('\n');
    line.append(bytes);
    bool whole = false;
    if (st.st_nlink > 1) {
        // Another name shares the file: the records go to a copy of its own under this name,
        // and the other name keeps the old bytes.
        const std::string temp = whole_temp_name(name);
        forget_presence(temp);
        const int own = create_temp(io_path(temp));
        whole = own >= 0 && copy_bytes(fd, own, size) && put_at(own, line.data(), line.size(), size);
        if (own >= 0 && ::close(own) != 0) whole = false;
        if (own >= 0 && !whole) ::unlink(io_path(temp).c_str());
        ::close(fd);
        return whole && commit_whole(name);
    }
    whole = put_at(fd, line.data(), line.size(), size);
    // An append that fails leaves the file as it was, ending with its last whole record; a
    // file it created goes again.
    if (!whole) {
        const int cut = ::ftruncate(fd, size);
        static_cast<void>(cut);  // a file that cannot be cut is reported as not written all the same
    }
    if (::close(fd) != 0) whole = false;
    if (!whole && created) {
        ::unlink(path.c_str());
        note_presence(name, Presence::Absent);
    }
    return whole;
}

const std::vector<std::string>& io_unwritten() { return g_unwritten; }

void io_note_unwritten(std::string_view name) { note_unwritten(name); }

void io_clear_unwritten() {
    g_unwritten.clear();
    g_cut.clear();
}

const std::vector<std::string>& io_cut() { return g_cut; }

int io_lock_workdir() {
    if (g_lock_fd >= 0) return IO_OK;
    const std::string path = io_path(IO_LOCK_FILE);
    // The lock file is made once and stays; the lock needs no write, so an existing lock file
    // that refuses writing serves as well. A link is not followed.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    struct stat st;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = io_open_for_reading(path, st);
    } else if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) return IO_ERR_OPEN;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? IO_ERR_BUSY : IO_ERR_OPEN;
    }
    g_lock_fd = fd;
    note_presence(IO_LOCK_FILE, Presence::Regular);
    return IO_OK;
}

void io_unlock_workdir() {
    if (g_lock_fd < 0) return;
    // The lock belongs to the open file, which a child forked during the call shares: it is
    // released here, not only when the last descriptor of it closes.
    ::flock(g_lock_fd, LOCK_UN);
    ::close(g_lock_fd);
    g_lock_fd = -1;
}

// The child forgets the parent's call so that it neither writes the parent's files (at its
// exit, say) nor holds the parent's lock; its own calls are refused (the entry point's fork
// handler), since its copy of the engine holds that call halfway.
void io_abandon_after_fork() {
    // The streams' buffered records and the lock are the parent's call's: each descriptor is
    // closed without a write, and the stream (whose flush would write) is dropped unclosed.
    for (const int32_t unit : g_connected) {
        Unit& u = *g_units[unit];
        if (u.fd >= 0) ::close(u.fd);
        u.f = nullptr;
        g_units[unit].reset();
    }
    g_connected.clear();
    for (std::string& name : g_failed_open) name.clear();
    g_unwritten.clear();
    g_cut.clear();
    g_presence.reset();
    g_batch_names.reset();
    if (g_lock_fd >= 0) ::close(g_lock_fd);
    g_lock_fd = -1;
}

namespace {

// Hands every entry of the working directory to `each`; false when the directory cannot be
// read whole or holds more than IO_BATCH_DIRECTORY_CAP entries (a crowded directory costs
// more to read than the inquiries it would spare).
template <class Each>
bool list_workdir(Each each) {
    DIR* dir = ::opendir(g_workdir.empty() ? "." : g_workdir.c_str());
    if (!dir) return false;
    bool complete = true;
    errno = 0;
    std::size_t seen = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (++seen > IO_BATCH_DIRECTORY_CAP) {
            complete = false;
            break;
        }
        each(*e);
    }
    if (errno != 0) complete = false;
    ::closedir(dir);
    return complete;
}

}  // namespace

void io_presence_begin(std::initializer_list<std::string_view> always_asked) {
    g_presence = std::make_unique<PresenceRecord>();
    PresenceRecord& rec = *g_presence;
    rec.dir = g_workdir;
    for (std::string_view n : always_asked) rec.always_asked.emplace_back(n);
    // The directory is read once: a name it does not hold is no file until the call makes it.
    rec.listed = list_workdir([&rec](const dirent& e) {
        rec.known[e.d_name] = e.d_type == DT_REG ? Presence::Regular : Presence::Unknown;
    });
    if (!rec.listed) rec.known.clear();
}

void io_presence_end() { g_presence.reset(); }

void io_note_made(std::string_view name) {
    if (plain_file_name(name)) forget_presence(name);
}

IoDirectoryBatch::IoDirectoryBatch() {
    if (g_batch_names) return;
    // A presence record that holds the whole listing of the working directory answers every
    // deletion, test and size as the batch would: the directory is not read again.
    if (g_presence && g_presence->listed && g_presence->dir == g_workdir) return;
    auto names = std::make_unique<std::unordered_set<std::string>>();
    // Past the cap every deletion asks the system, as without a batch.
    if (!list_workdir([&names](const dirent& e) { names->insert(e.d_name); })) return;
    g_batch_names = std::move(names);
    owner_ = true;
}

IoDirectoryBatch::~IoDirectoryBatch() {
    if (owner_) g_batch_names.reset();
}

int io_rewind(int32_t unit) {
    Unit* u = unit_of(unit);
    if (!u) return is_stderr(unit) ? IO_OK : IO_ERR_UNIT;
    flush_unit(*u);
    std::rewind(u->f);
    u->writing = false;
    u->placed = 0;
    u->direct_tail = false;
    u->eof = false;
    u->open_end = false;
    return IO_OK;
}

int io_backspace(int32_t unit) {
    Unit* u = unit_of(unit);
    if (!u) return IO_ERR_UNIT;
    flush_unit(*u);
    const long pos = std::ftell(u->f);
    if (pos <= 0) return IO_OK;
    // The current record starts after the newline that ends the record before it: the last
    // newline before byte pos - 1 (the newline ending the previous record, or its last byte),
    // looked for block by block backwards from there.
    long p = 0;
    char block[4096];
    for (long end = pos - 1; end > 0 && p == 0;) {
        const long from = end > static_cast<long>(sizeof block) ? end - static_cast<long>(sizeof block) : 0;
        const std::size_t want = static_cast<std::size_t>(end - from);
        std::size_t got = 0;
        while (got < want) {
            const ssize_t n = ::pread(u->fd, block + got, want - got, static_cast<off_t>(from) + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // Bytes that cannot be read hold no newline.
        for (std::size_t k = got; k-- > 0;)
            if (block[k] == '\n') {
                p = from + static_cast<long>(k) + 1;
                break;
            }
        end = from;
    }
    std::fseek(u->f, p, SEEK_SET);
    u->writing = false;
    u->placed = p;
    u->direct_tail = false;
    u->eof = false;
    u->open_end = false;
    return IO_OK;
}

void io_route_console(int32_t unit) { g_console_unit = unit; }

int io_write_record(int32_t unit, std::string_view record) {
    if (is_stderr(unit)) {
        if (g_console_unit > 0 && unit_of(g_console_unit) != nullptr) return io_write_record(g_console_unit, record);
        return IO_OK;
    }
    Unit* u = unit_of(unit);
    if (!u) return unconnected_write(unit);
    if (u->access != IoAccess::Sequential) return IO_ERR_UNIT;
    // A file opened for reading only because it refuses writing keeps its old records, which
    // are not the ones the call meant it to hold.
    if (!may_write(*u)) return write_failed(*u);
    u->written = true;
    if (!u->writing && u->placed < 0) std::fseek(u->f, 0, SEEK_CUR);  // switching from reading to writing
    if (u->open_end) {
        // The file's last record had no newline: end it, so the new record starts a line.
        if (std::fputc('\n', u->f) == EOF) return write_failed(*u);
        u->open_end = false;
        u->length += 1;
    }
    // Records written one after another start where the last one ended: asking the stream
    // for its position would cost a system call per record.
    const long pos = u->writing && u->wpos >= 0 ? u->wpos : u->placed >= 0 ? u->placed : std::ftell(u->f);
    // The stream belongs to this layer alone (the engine runs one call at a time), so its
    // lock is not taken per record.
    if (fwrite_unlocked(record.data(), 1, record.size(), u->f) != record.size() ||
        putc_unlocked('\n', u->f) == EOF)
        return write_failed(*u);
    u->writing = true;
    u->placed = -1;
    u->eof = false;
    // The written record becomes the last one: what followed it is cut when the stream
    // next goes out.
    const long end = pos + static_cast<long>(record.size()) + 1;
    u->length = end;
    u->wpos = end;
    return IO_OK;
}

int io_read_record(int32_t unit, std::string& record) {
    Unit* u = unit_of(unit);
    if (!u || u->access != IoAccess::Sequential) return IO_ERR_UNIT;
    if (u->writing) {
        // What was written goes out before the read, and what followed it is cut.
        flush_unit(*u);
        u->writing = false;
    }
    u->placed = -1;
    static char* buf = nullptr;
    static std::size_t cap = 0;
    const ssize_t n = getline(&buf, &cap, u->f);
    if (n < 0) {
        record.clear();
        if (std::ferror(u->f)) return IO_ERR_SYSTEM;
        u->eof = true;
        return IO_END;
    }
    record.assign(buf, static_cast<std::size_t>(n));
    if (!record.empty() && record.back() == '\n')
        record.pop_back();
    else
        u->open_end = true;  // the last record of the file, without its newline
    // A record written with a carriage return before its newline reads without it.
    if (!record.empty() && record.back() == '\r') record.pop_back();
    return IO_OK;
}

// Direct-access records that follow one another at the end of the file (an audit that grows
// by a record at a time) go through the stream's buffer like sequential records; a record
// written anywhere else goes to its place with one positioned write (no seek, no read of the
// block around it, no size query), after the buffer is put out so the file holds every record
// in order. The layer keeps the file's length itself.
int io_write_direct(int32_t unit, int32_t recno, std::string_view record) {
    Unit* u = unit_of(unit);
    if (!u) return unconnected_write(unit);
    if (u->access != IoAccess::Direct || recno < 1) return IO_ERR_UNIT;
    if (!may_write(*u)) return write_failed(*u);
    u->written = true;
    const std::size_t recl = static_cast<std::size_t>(u->recl);
    std::string& line = direct_line(recl);
    line.replace(0, record.size() < recl ? record.size() : recl, record.substr(0, recl));
    const long width = u->recl + 1;
    const long off = (static_cast<long>(recno) - 1) * width;
    if (off == u->length) {
        // The next record at the end: the stream is put there once, then simply written on.
        if (!u->direct_tail) {
            flush_unit(*u);
            if (std::fseek(u->f, off, SEEK_SET) != 0) return write_failed(*u);
            u->direct_tail = true;
            u->writing = true;  // the stream writes: a read must position it first
            u->placed = -1;
            u->wpos = -1;
        }
        if (fwrite_unlocked(line.data(), 1, line.size(), u->f) != line.size()) return write_failed(*u);
        u->length = off + width;
        return IO_OK;
    }
    flush_unit(*u);
    const int fd = u->fd;
    // Records between the end of the file and recno are filled with blanks; the end moves
    // away from where the stream stands.
    if (u->length < off) {
        u->direct_tail = false;
        const std::string& blank = direct_blank(recl);
        for (long p = u->length - u->length % width; p < off; p += width) {
            if (!put_at(fd, blank.data(), blank.size(), p)) return write_failed(*u);
            if (p + width > u->length) u->length = p + width;
            // Written past the stream: the file holds these bytes, which a later sequential
            // record before them must cut.
            if (u->length > u->disk) u->disk = u->length;
        }
    }
    if (!put_at(fd, line.data(), line.size(), off)) return write_failed(*u);
    if (off + width > u->length) {
        u->length = off + width;
        u->direct_tail = false;
    }
    if (u->length > u->disk) u->disk = u->length;
    return IO_OK;
}

int io_read_direct(int32_t unit, int32_t recno, std::string& record) {
    Unit* u = unit_of(unit);
    if (!u || u->access != IoAccess::Direct || recno < 1) return IO_ERR_UNIT;
    flush_unit(*u);
    const long width = u->recl + 1;
    const long off = (static_cast<long>(recno) - 1) * width;
    if (off + u->recl > u->length) return IO_END;
    record.assign(static_cast<std::size_t>(u->recl), ' ');
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = ::pread(u->fd, record.data() + done, record.size() - done,
                                  static_cast<off_t>(off) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return IO_ERR_SYSTEM;
        done += static_cast<std::size_t>(n);
    }
    u->writing = false;
    return IO_OK;
}

int uwrite(int32_t unit, std::string_view fmt, OutList items) {
    if (!io_connected(unit)) return unconnected_write(unit);
    UnitSink s(unit);
    return write_records(s, fmt, items);
}

int uread(int32_t unit, std::string_view fmt, InList items) {
    if (!unit_of(unit)) return IO_ERR_UNIT;
    UnitSource s(unit);
    return read_records(s, fmt, items);
}

int uwrite_list(int32_t unit, OutList items) {
    if (!io_connected(unit)) return unconnected_write(unit);
    UnitSink s(unit);
    return write_list(s, items);
}

int uread_list(int32_t unit, InList items) {
    if (!unit_of(unit)) return IO_ERR_UNIT;
    UnitSource s(unit);
    return read_list(s, items);
}

int uwrite_direct(int32_t unit, int32_t recno, std::string_view fmt, OutList items) {
    OneRecord r;
    int st = write_records(r, fmt, items);
    if (st != IO_OK) return st;
    if (r.count() != 1) return IO_ERR_RECORD;
    return io_write_direct(unit, recno, r.rec);
}

}  // namespace qbx
