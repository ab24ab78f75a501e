// A stamp that follows its file through a call: after the engine stamps a file it wrote (its
// FILESTAMP kept in a stamp file), every later write of that file in the call stamps it again,
// whichever step makes the write, so that the stamp names the file's last write.
#pragma once

#include <string_view>

namespace qbx {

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
