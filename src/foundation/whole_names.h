// The existence test of a file by its whole name, declared apart from the other file utilities
// (foundation/files.h, which includes this header; the routine is defined with them) so that
// the trace stack, which they stand on, can test for the report page without a circle.
#pragma once

#include <string_view>

namespace qbx {

// True when the file NAME (its trailing blanks and NULs aside) exists in the working directory,
// by its whole name, whatever its length; sets LEXIST. A name that is not a plain file name
// is refused as FILEXIST refuses it (no file, the refusal in the run log); an empty one is no
// file.
bool whole_name_exists(std::string_view name);

}  // namespace qbx
