// The text transcription.
//
// Every record is read into one 80-column buffer with "(200A)" (a shorter record is padded
// with blanks, a longer one cut after column 80), shifted column by column on 8-bit codes
// with wrap-around, and written whole: mode 1 adds the column number, the recovery subtracts
// it, so the recovery undoes the transcription exactly.
#include "input/transcription.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/units.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t kColumns = 80;

// Adds SIGN times the column number to the code of every column, modulo 256.
void shift(FChar<kColumns>& buf, int32_t sign) {
    for (int32_t c = 1; c <= kColumns; ++c) {
        const int32_t code = static_cast<unsigned char>(buf(c)) + sign * c;
        buf(c) = static_cast<char>(static_cast<unsigned char>((code % 256 + 256) % 256));
    }
}

void log_line(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

// Copies the records of unit IN, shifted by SIGN, to unit OUT until the end of the file.
// False when the copy ended for another reason: a record that cannot be read (or a unit that
// could not be opened) or a record that cannot be written.
bool copy_shifted(int32_t in, int32_t out, int32_t sign) {
    FChar<kColumns> buf;
    int st = IO_OK;
    while ((st = uread(in, "(200A)", {buf})) == IO_OK) {
        shift(buf, sign);
        if (uwrite(out, "(200A)", {buf}) != IO_OK) return false;
    }
    return st == IO_END;
}

void to_run_log() {
    log_line(" IN CRYPT  - 1 ");
    if (!file_exists("FAST.DAT")) return;
    int32_t u = 0;
    FIOGTU(u);
    SESAME(u, "FAST.DAT");
    const bool whole = copy_shifted(u, UNITS.LOGU, 1);
    FILECLOSE(u, 0);
    if (!whole) log_line(" FAST.DAT COULD NOT BE READ TO ITS END: TRANSCRIPTION INCOMPLETE ");
    log_line(" BYE FROM HERE ");
}

void recover() {
    if (!file_exists("RECOVERY.KVP")) return;
    int32_t in = 0, out = 0;
    FIOGTU(in);
    SESAME(in, "RECOVERY.KVP");
    FIOGTU(out);
    FILEDEL("RECOVERY.ASC");  // an empty "RECOVERY.KVP" leaves an empty file, not an old one
    SESAME(out, "RECOVERY.ASC");
    bool whole = copy_shifted(in, out, -1);
    FILECLOSE(out, 0);
    const std::vector<std::string>& unwritten = io_unwritten();
    if (std::find(unwritten.begin(), unwritten.end(), "RECOVERY.ASC") != unwritten.end()) whole = false;
    // The shifted lines are deleted only once their plain form is safe.
    FILECLOSE(in, whole ? 1 : 0);
    if (!whole) log_line(" RECOVERY.KVP COULD NOT BE RECOVERED WHOLE: KEPT ");
}

}  // namespace

void CRYPT(int32_t MODE) {
    const int32_t ier = IER;  // no error code, whatever an open below reports
    if (MODE == 1) {
        to_run_log();
    } else {
        recover();
    }
    IER = ier;
}

}  // namespace qbx
