// The per-series clean-up before a run: the files an earlier run left under the output
// series' name are removed, so that the host never finds an old table, page or model listing
// next to the new results.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "foundation/call_files.h"

namespace qbx {

// The endings of the per-series files INITIAM removes, in the order it removes them: those
// the registry of the call's files removes at the start.
inline constexpr auto INITEXT = call_file::names_removed_by<true, call_file::START>();

// Removes the files an earlier run left for the output series (DATSET.SERNAM(NSERIE), trimmed
// of blanks and NULs, cut to 8 characters in run mode 0): the stem with each ending of
// INITEXT (not for a name that begins with "VEZEDI"), "<stem>CRIT.CSV" and "<stem>001.LDR" to
// "<stem>099.LDR". A missing file is no error; the routine sets no error.
void INITIAM();

}  // namespace qbx
