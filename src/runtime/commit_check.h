// A check the unit layer makes just before a whole write puts its new file in place (see
// io_open_whole, io_write_whole, io_copy_exact in iounit.h).
#pragma once

#include <string>
#include <string_view>

namespace qbx {

// Asked just before a whole write puts its finished temporary file (closed, at TEMP_PATH) in
// NAME's place; the rename keeps the file's inode and modification time, so what the check
// learns of the temporary file holds for NAME afterwards. False stops the write: NAME stays
// as it was and the temporary file goes. One check at a time; nullptr for none. Whole writes
// the check itself makes are asked about too, under their own names.
using IoBeforeCommit = bool (*)(std::string_view name, const std::string& temp_path);
void io_before_commit(IoBeforeCommit check);

}  // namespace qbx
