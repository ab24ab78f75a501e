// The unit layer: numbered I/O units connected to files of the engine's working directory,
// with sequential text records (read, write, rewind, backspace, truncation after a write),
// fixed-length direct-access records, close with keep or delete, and inquiries by unit and
// by name. Unit 0 is standard error. The engine never changes the process's current
// directory: every name is resolved against the working directory kept here.
//
// Only plain file names are accepted: no '/' or '\', no control character, not "." or "..".
// A refused name behaves as a file that cannot be opened or does not exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/format.h"

struct stat;

namespace qbx {

constexpr int IO_ERR_NAME = 6;     // a name that is not a plain file name
constexpr int IO_ERR_OPEN = 7;     // an existing file cannot be opened, or is open on another unit
constexpr int IO_ERR_CREATE = 9;   // the file cannot be created: a directory, a link or another
                                   // non-file in its place, or a directory refusing new files
constexpr int IO_ERR_BUSY = 8;     // the working directory is locked by another call
constexpr int32_t IO_MAXUNIT = 999;

enum class IoAccess : uint8_t { Sequential, Direct };

// True for a name the engine may use as a file of its working directory.
bool plain_file_name(std::string_view name);

// The working directory (an absolute path); empty means the process's current directory.
void io_set_workdir(std::string_view path);
const std::string& io_workdir();
// The path of a plain name inside the working directory.
std::string io_path(std::string_view name);

// Connects a unit to a file, creating a missing file; a sequential file is positioned at its
// start, and its first write replaces the old content. An existing file that refuses writing
// (read-only, or marked so: no write permission at all, also for the superuser) is opened for
// reading, and every write to it fails with IO_ERR_SYSTEM (and counts the file as not
// written, below). A regular file with another name elsewhere (a hard link) is never written
// through: the unit's first write makes it a file of its own under this name, the other name
// keeping the old bytes. Opening
// the file already connected to the unit changes nothing; a unit connected to another file is
// closed first.
int io_open(int32_t unit, std::string_view name, IoAccess access = IoAccess::Sequential,
            int32_t recl = 0);
// io_open for a file that is to be written anew from nothing, with the result of deleting
// NAME (as io_remove does) and then opening it: a regular file in its place is written anew
// from its start instead, its old bytes cut behind the new records when the unit next puts
// its stream out (a read, rewind, size query or close), which leaves the same bytes at less
// cost. A file with another link is deleted and made anew, so the other name keeps its bytes.
// Sequential records only.
int io_open_replacing(int32_t unit, std::string_view name);
// A file written whole, for a file that later calls read (a control file): the records go to
// a temporary name in the working directory ("~" and NAME), which replaces NAME at the close
// only when every record went out. A write that fails leaves NAME as it was (and names it
// among the files not written). IO_ERR_CREATE, with NAME named so, when NAME holds what is
// never replaced: a link, a directory, a read-only file. While the unit is open, NAME still
// holds the old file. Sequential records only.
int io_open_whole(int32_t unit, std::string_view name);
// Writes BYTES as the whole content of NAME in the same way; false (NAME as it was, and
// named among the files not written) when that fails.
bool io_write_whole(std::string_view name, std::string_view bytes);
// Appends BYTES to NAME, creating a missing file; a last record without its line end is
// ended first. False when the name is refused, is a link or anything but a regular file the
// engine may write, the file is open on a unit, or the bytes could not all be written: the
// file then ends with its last whole record as before (a file the append created goes
// again). A file with another name elsewhere becomes a file of its own first.
bool io_append(std::string_view name, std::string_view bytes);
// Closes a unit, keeping or deleting its file; a unit that is not connected is left alone.
// IO_ERR_SYSTEM when a kept file does not hold what was written to it.
int io_close(int32_t unit, bool remove = false);
// Closes every unit and forgets the names of failed opens (no unit is left mid-call).
void io_close_all();
// Puts out what every connected unit's stream holds, so that a reader of the files by name
// sees every record written so far (the units stay connected).
void io_flush_all();

bool io_connected(int32_t unit);
// The name the unit was opened with (empty when it is not connected).
std::string io_unit_name(int32_t unit);
// The unit a file is connected to, 0 when none (names compared as resolved paths).
int32_t io_unit_of(std::string_view name);
bool io_exists(std::string_view name);
// True when anything is at NAME: a file, a link (not followed), a directory.
bool io_occupied(std::string_view name);
// The size of a regular file in bytes, -1 when there is none (links are not followed).
long io_file_size(std::string_view name);
// Deletes a file by name when it exists and is not connected; false when it could not. Only
// files are deleted: a directory or a symbolic link of that name stays (a link is never
// followed, removed nor replaced), and so does a file marked read-only.
bool io_remove(std::string_view name);
// Opens the regular file at PATH (a name resolved by io_path) for reading without waiting: a
// fifo, which an open for reading would wait at until some writer came, a device or a socket
// there is refused as soon as it is opened, and a symbolic link is not followed. The
// descriptor (closed on exec, blocking again, its inquiry in ST), or -1.
int io_open_for_reading(const std::string& path, struct stat& st);
// Copies the regular file SRC to DST byte for byte (no record is read, trimmed or cut),
// replacing DST whole (as io_write_whole); a symbolic link in either place is not followed. False when SRC is no
// regular file, a name is not plain, either file is connected to a unit, or DST could not be
// written whole (its name is then noted among the files not written).
bool io_copy_exact(std::string_view src, std::string_view dst);
// A second name DST for the regular file SRC, replacing a regular file at DST: a hard link,
// which needs no room on the disk, or where the file system has none a copy as io_copy_exact
// makes. False when SRC is no regular file, a name is not plain, or neither could be made.
bool io_keep_as(std::string_view src, std::string_view dst);
// True when A and B are names of one regular file (hard links of each other).
bool io_same_file(std::string_view a, std::string_view b);
// Renames the regular file SRC to DST, replacing a regular file the engine may write at DST
// (never a link, a directory or a read-only file). False, both names as they were, when that
// fails or either file is connected to a unit.
bool io_rename(std::string_view src, std::string_view dst);

// A run of deletions or existence tests by name. A call start deletes hundreds of work files
// that earlier calls may have left, and a switch scan tests the existence of some 140 switch
// files; in a fresh directory almost none of them exists. While a batch is open the working
// directory's names are read once, and io_remove, io_exists and io_file_size ask the system
// only about a name the directory holds (files the unit layer creates meanwhile are added); a
// name it does not hold is no file. Open a batch only around such runs: a file made by other
// means while it is open would be passed over.
// Batches do not nest (an inner one changes nothing), and a batch opened while a presence
// record (below) holds the whole listing of the working directory reads nothing: the record
// answers in its place. When the directory cannot be read, or
// holds more than IO_BATCH_DIRECTORY_CAP entries (reading it all would cost more than the
// deletions it spares), every deletion asks the system as without a batch.
constexpr std::size_t IO_BATCH_DIRECTORY_CAP = 2000;
class IoDirectoryBatch {
public:
    IoDirectoryBatch();
    ~IoDirectoryBatch();
    IoDirectoryBatch(const IoDirectoryBatch&) = delete;
    IoDirectoryBatch& operator=(const IoDirectoryBatch&) = delete;

private:
    bool owner_ = false;
};

// The presence record of a call. The files of the working directory change during a call only
// through the call itself (the directory is locked against other calls): while the record is
// open, the first existence test of a name asks the file system and later tests repeat the
// answer, which every open, close with deletion, deletion and copy of the unit layer keeps in
// step; a deletion of a name known to hold nothing asks nothing. The names given at the
// begin are asked afresh at every test (a file the user places to talk to a running call).
// Names are known for the directory that was the working directory at the begin: tests made
// while the layer points at another directory ask the file system, and a change made there
// makes the record forget everything. Sizes are asked, except of a name known to hold nothing
// (it has none). A file made by other means
// than this layer is announced with io_note_made.
void io_presence_begin(std::initializer_list<std::string_view> always_asked);
void io_presence_end();
void io_note_made(std::string_view name);

// Files not written as asked. Every write is checked: a write to a file opened for reading
// only, a write or flush the system refuses (a full disk), a close that cannot put out what
// was written, an open that cannot create the file (IO_ERR_CREATE: a link or a directory in
// the file's place, a directory that refuses new files) and a write on a unit whose open
// failed make the file's name one of these, each name once, until they are cleared. A caller
// that must produce its files asks at its end whether all were written; helpers that write
// files by other means report theirs with io_note_unwritten.
const std::vector<std::string>& io_unwritten();
void io_note_unwritten(std::string_view name);
void io_clear_unwritten();
// The files among them that were written in place and may hold a part of their records (a
// write or the close's put-out failed midway), each name once, in the order met.
const std::vector<std::string>& io_cut();

// The lock of the working directory: an exclusive advisory lock on IO_LOCK_FILE there, which
// is made when missing and never deleted while held (a deletion of it is refused). One call
// at a time works in a directory: IO_ERR_BUSY when another holder has the lock (another
// process, or another open of the file), IO_ERR_OPEN when the lock file cannot be opened (a
// link, a directory that refuses new files). The descriptor is closed on exec, so a program
// the host starts does not hold the lock on. Taking it again while held changes nothing.
constexpr const char* IO_LOCK_FILE = "QUORBEX.LCK";
int io_lock_workdir();
void io_unlock_workdir();
// In a child process forked while a call ran (in another thread of the parent): forgets the
// call's units, its directory records and its lock without a write, a deletion or a lock
// release, all of which belong to the parent, so that the child's own calls start afresh.
void io_abandon_after_fork();

int io_rewind(int32_t unit);
int io_backspace(int32_t unit);
int io_write_record(int32_t unit, std::string_view record);
// Records written on unit 0 go to UNIT (0: dropped), never to the process's standard error.
void io_route_console(int32_t unit);
int io_read_record(int32_t unit, std::string& record);
int io_write_direct(int32_t unit, int32_t recno, std::string_view record);
int io_read_direct(int32_t unit, int32_t recno, std::string& record);

// Formatted and free transfers on units.
int uwrite(int32_t unit, std::string_view fmt, OutList items);
int uread(int32_t unit, std::string_view fmt, InList items);
int uwrite_list(int32_t unit, OutList items);
int uread_list(int32_t unit, InList items);
int uwrite_direct(int32_t unit, int32_t recno, std::string_view fmt, OutList items);

}  // namespace qbx
