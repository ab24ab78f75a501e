// The directory-change switch scan: when "SPATH.TXT" in the host's directory names the
// working directory of a call, the switch files the host left beside it are copied into the
// working directory, so that the call's options follow the work.
#pragma once

#include <cstdint>
#include <string_view>

namespace qbx {

// Copies every switch file of the host's directory (ORIGDIR) into TARGET(1:L), the call's
// working directory, and sets ITRIGGER(1..150) from the host's switch files with the derived
// rules of the directory-change scan. The copies and deletions of those rules act in TARGET:
// the host's directory is only read. A file a switch names twice is copied twice. The host's
// "ARRAY.API" (MODE above 0), and its "LIMITVAL.KVP" without "LIMITDBM.KVP", count as absent:
// the call start discards them before the scan. Nothing is copied when TARGET is the host's
// directory itself. Sets no error code.
void SWSCAN(std::string_view TARGET, int32_t L);

}  // namespace qbx
