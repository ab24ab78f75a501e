// The text transcription: the data file copied into the run log with every character code
// raised by its column, and the recovery of such lines into plain text.
//
// The shift is a reversible layout of the log, not a protection: it takes no key.
#pragma once

#include <cstdint>

namespace qbx {

// MODE 1: writes " IN CRYPT  - 1 " to the run log, then every record of "FAST.DAT" (blank-padded
// or cut to 80 columns) with the code of column c raised by c (modulo 256), then
// " BYE FROM HERE ". Any other MODE: "RECOVERY.KVP" made of such lines becomes the plain
// records of "RECOVERY.ASC", and "RECOVERY.KVP" is deleted once "RECOVERY.ASC" holds them
// all. A record that cannot be read for a reason other than the end of the file ends the
// copy; the run log says so, and "RECOVERY.KVP" is then kept. Sets no error code.
void CRYPT(int32_t MODE);

}  // namespace qbx
