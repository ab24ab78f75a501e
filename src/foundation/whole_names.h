// File names taken whole: the trimmed length of a name, the refusal of a name that is not a
// plain file name of the working directory, and the existence test by a name's whole length.
// A unit of its own below both the file utilities (foundation/files.h, which includes this
// header and builds on it) and the trace stack, which tests for the report page by its whole
// name: the two do not call each other through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

// Length of S(1:N) without trailing blanks and NULs; a carriage return before them ends it.
void LENTRM(std::string_view S, int32_t N, int32_t& L);
int32_t lentrm(std::string_view S, int32_t N);

// S with its control characters shown as '?', so that a logged name stays one line.
std::string printable_name(std::string_view S);

// True when NAME is not a plain file name of the working directory (a '/' or '\', a NUL or
// control character, "." or ".."); the refusal is written to the run log when it is open.
bool refused_file_name(std::string_view NAME);

// True when the file NAME (its trailing blanks and NULs aside) exists in the working directory,
// by its whole name, whatever its length; sets LEXIST. A name that is not a plain file name
// is refused as FILEXIST refuses it (no file, the refusal in the run log); an empty one is no
// file.
bool whole_name_exists(std::string_view name);

}  // namespace qbx
