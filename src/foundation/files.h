// The file utilities built on the unit layer: the unit allocator, the audited open, close with
// keep or delete, existence, delete, copy.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error_codes.h"
#include "foundation/whole_names.h"
#include "records/units.h"


namespace qbx {

// Hands out a free unit from 60..99 and marks it; -1 when none is free (a unit that no open
// or transfer accepts).
void FIOGTU(int32_t& IU);
// Opens NAME on IU for sequential records and logs the open to "SESAME.TXT"; IER 0 after a
// successful open. A missing file is created: IER ERR_FILE_NOT_WRITTEN when it cannot be
// (a directory or a link in its place, a directory refusing new files; the unit layer names
// it among the files not written), IER 2300 when an existing file cannot be opened or the
// name is refused.
//
// OPENED_AS Fresh is for a file that is written anew from nothing: it leaves what FILEDEL of
// NAME and then SESAME would leave (for a name of at most 12 characters; a refused name is
// logged once), at less cost: a regular file in its place is written anew from its start
// (its old tail cut), not deleted and made again.
//
// OPENED_AS Whole is for a file that later calls read (a control file, a copy): the records
// go to a temporary name and replace NAME at the close only when all of them went out, so a
// write that fails (a full disk) leaves NAME as it was, never a part of the new file; NAME
// still holds the old file while the unit is open.
enum class OpenedAs : uint8_t { Found, Fresh, Whole };
void SESAME(int32_t IU, std::string_view NAME, OpenedAs OPENED_AS);
void SESAME(int32_t IU, std::string_view NAME);
// A unit from the pool with NAME opened on it through SESAME. False when no unit is free
// (IER 2239) or the open fails (SESAME's error, the unit's mark freed); IU is then 0.
bool open_pooled(int32_t& IU, std::string_view NAME, OpenedAs OPENED_AS);
bool open_pooled(int32_t& IU, std::string_view NAME);
// open_pooled for a writer or reader that must not disturb an error already in force (a user
// stop pending while the results are written): a successful open leaves IER as it was, and a
// failed one sets its own code only when no error was in force.
bool open_keeping_error(int32_t& IU, std::string_view NAME, OpenedAs OPENED_AS);
bool open_keeping_error(int32_t& IU, std::string_view NAME);
// open_pooled for a side file that is used when it can be: a file that cannot be opened is
// passed over (false, IU 0) and the run's error code stays as it was.
bool open_if_possible(int32_t& IU, std::string_view NAME);
// A unit from the pool with NAME opened on it by a plain open (KVPOPEN: no audit record in
// "SESAME.TXT", no error code), for a file that is read or written when it can be. False when
// no unit is free or the open fails (KVPOPEN's diagnosis is in the run log); IU is then 0 and
// the unit's mark freed.
bool open_plain_if_possible(int32_t& IU, std::string_view NAME);
// Opens NAME on IU without the audit; on failure logs a diagnosis and rewinds IU.
void KVPOPEN(int32_t IU, std::string_view NAME);
// KVPOPEN for a file written whole (as SESAME's Whole open): false, with the failure in the
// run log and NAME among the files not written, when it cannot be opened.
bool open_plain_whole(int32_t IU, std::string_view NAME);
// Writes RECORDS (each with its line end) as the whole content of NAME, in the same way:
// false when that fails, NAME then as it was and among the files not written.
bool write_file_whole(std::string_view NAME, const std::vector<std::string>& RECORDS);
// Closes IU keeping (MODE 0) or deleting the file; FILECLOSE also frees an allocator mark.
void KVPCLOSE(int32_t IU, int32_t MODE);
void FILECLOSE(int32_t IU, int32_t MODE);
// Closes the modelling stage's scratch files that are open: in a trial "KVPSCR.W1" (deleted) and
// "KVPSCR.W2" (kept), otherwise "DATARET.123" (deleted) and "QB50PRO.123" (kept).
void DELSCR();
// FILEXIST, file_exists and FILEDEL are for work and switch files, whose names have at most
// 12 characters: they read the first 12 characters of NAME (a longer blank-padded field is
// fine). A file named after a series is tested and deleted by its whole name with
// whole_name_exists and delete_whole_name; a name of more than 12 characters (not counting
// trailing blanks and NULs) reaching these three aborts the Debug build with the name and the
// calling place, since a cut name would test or delete another file.
void FILEXIST(std::string_view NAME, int32_t& IEX, const std::source_location& where = std::source_location::current());
// True when the file NAME exists in the working directory (FILEXIST without its flag).
bool file_exists(std::string_view name, const std::source_location& where = std::source_location::current());
void FILEDEL(std::string_view NAME, const std::source_location& where = std::source_location::current());

// The name of a file that belongs to one series: the series' name without its trailing blanks
// and NULs, a dot and EXT ("PASSENGERS" and "AC3" give "PASSENGERS.AC3"; up to 22 + 4
// characters).
std::string series_file_name(std::string_view series, std::string_view ext);
// The output series' name as the run names its files: DATSET.CURNAM cut to its LCURNM
// characters (at most 22); empty before the run has named its output.
std::string series_stem();
// The per-series file of the output series as the run names it: series_stem(), a dot and EXT.
std::string output_file_name(std::string_view ext);
// A series' name as a road of the run names its files by it: without trailing blanks and NULs,
// then cut to its first MOST bytes where no UTF-8 character is split. Run mode 0 names them by
// SHORT_FILE_STEM characters; the stored model's name keeps room for ".MOD" in its length.
std::string file_stem(std::string_view series, std::size_t most);
constexpr std::size_t SHORT_FILE_STEM = 8;
constexpr std::size_t WHOLE_FILE_STEM = 22;  // a series' whole name
// A whole file name cut to its first MOST bytes where no UTF-8 character is split; the cut
// may take the extension with it: the final model's copy of run modes 0 and 1 is named by
// MODEL_FILE_SHORT bytes ("__010412SALES.MOD" is kept as "__010412SALE"), from run mode 2 on
// by MODEL_FILE_LONG.
std::string cut_file_name(std::string_view name, std::size_t most);
constexpr std::size_t MODEL_FILE_SHORT = 12;
constexpr std::size_t MODEL_FILE_LONG = 18;
// whole_name_exists (foundation/whole_names.h) tests a file by its whole name.
// Deletes the file NAME by its whole name when it exists; true when a file went. A file open
// on a unit is closed there with deletion (its unit's mark freed); otherwise only a regular
// file is deleted (a link or a directory in its place stays). A refused name is logged and
// passed over, as FILEDEL does.
bool delete_whole_name(std::string_view name);
// Copies text file SRC over DST, record by record (each whole, whatever its length, less its
// trailing blanks), when SRC exists (an empty SRC leaves DST empty); DST is written whole (SESAME's Whole open). IER as SESAME sets it
// when a file cannot be opened; ERR_FILE_COPY when a record cannot be read or written or the
// closed copy does not hold every byte written.
void FILECOPY(std::string_view SRC, std::string_view DST);
// Copies SRC to DST byte for byte, where FILECOPY copies records (trimming their trailing
// blanks): for a host's file that is to come back exactly as the host left it. False when
// there is nothing to copy or the copy is not whole; a refused name is logged as FILEDEL's is.
bool copy_file_exact(std::string_view SRC, std::string_view DST);
constexpr int32_t ERR_FILE_COPY = 2410;
// Copies text file A (its first LA characters) over B (its first LB), record by record, each
// whole less its trailing blanks, when A exists and is another file. B is written whole (a
// temporary name, then a rename at the close): until the copy is complete B keeps its old
// bytes. A B that cannot be written (a link, a directory, a read-only file) is logged and named
// among the files not written, and keeps what it holds.
void COPYTXT(std::string_view A, int32_t LA, std::string_view B, int32_t LB);

// The end of a text file without reading the rest: its last n records (fewer when it holds
// fewer), each without its line end, and the byte offset at which the first of them starts.
// False when the file is missing, refused or open on a unit, does not end with a line end, or
// those records do not lie within its last 4096 bytes.
bool TAILRECS(std::string_view NAME, int32_t N, std::vector<std::string>& RECORDS, long& START);
// The identity of one write of a file, as one text: its size, a 64-bit digest of its bytes,
// its inode and its modification time in nanoseconds; empty when there is no such file (a
// symbolic link counts as none) or it cannot be read. A file rewritten since, even with the
// same content, almost surely has another stamp.
std::string FILESTAMP(std::string_view NAME);
// Whether the file NAME is still the very write that the stamp file STAMP records (its one
// record, as FILESTAMP gave it). False without a stamp file. A stamp file that is there but
// cannot be read as one whole record (empty, cut short, a link or a directory in its place:
// left by a write or a call that failed, or put there by a host) counts as naming NAME: the
// file is then taken for the engine's own, never for a host's.
bool stamp_names_file(std::string_view STAMP, std::string_view NAME);
// Appends one record (and its line end) to a text file, creating a missing one, as io_append
// does: false, with the file as it was, when the name is refused, is a symbolic link or
// anything but a regular file the engine may write, the file is open on a unit, or the record
// could not be written whole.
bool APPENDREC(std::string_view NAME, std::string_view RECORD);
void REWINDU(int32_t IU);
// LENTRM and lentrm (the length of a name without its trailing blanks) are declared in
// foundation/whole_names.h.
// Position of the first non-blank of S(1:N); N + 1 when all are blank.
void FIRSTNB(std::string_view S, int32_t N, int32_t& P);

// Private units of the file utilities, outside the allocator's pool, so that an audit write
// or a copy never disturbs a file another routine holds open on a pool unit.
constexpr int32_t UNIT_AUDIT = 901;
constexpr int32_t UNIT_COPY_IN = 902;
constexpr int32_t UNIT_COPY_OUT = 903;
constexpr int32_t UNIT_PLAIN_READER = 904;  // the plain data-file reader
constexpr int32_t UNIT_EXPORT = 905;        // the data-set export files ("CURRENT.ASC", "SIM.ASC")

// A stamp that follows its file through a call: after the engine stamps a file it wrote (its
// FILESTAMP kept in a stamp file), every later write of that file in the call stamps it again,
// whichever step makes the write, so that the stamp names the file's last write.
// From now on in this call, every close of a unit that keeps the file NAME (a write through a
// unit, a FILECOPY onto it) writes the file's new FILESTAMP whole into STAMP when the file has
// changed since the last stamp. When the stamp cannot be written both files are deleted (the
// stamp is then among the files not written), so that the file is never left behind without
// the stamp of its last write. WRITTEN is the stamp the caller has just written into STAMP.
// An empty NAME ends the follow; every call starts without one.
void follow_with_stamp(std::string_view NAME, std::string_view STAMP, std::string_view WRITTEN = {});

// The file helpers' part: the unit's file NAME was closed and kept. Stamps it again when it
// is the followed file and has changed since its last stamp.
void followed_file_closed(std::string_view NAME);

}  // namespace qbx
