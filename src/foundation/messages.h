// The error-message table: one row per error code the engine can stop with, and the lookup
// the error printer uses to turn a code into its text.
//
// A row holds the code right-justified in columns 1-5, a blank in column 6 and the message
// from column 7. Rows are stored as two pieces, columns 1-40 and columns 41-81, so a word may
// be split across them ("... REPORT ER" + "ROR TO KVP") and reads whole once assembled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// Rows of the table; rows past the listed ones stay blank. Room beyond the rows listed today
// for the codes later failures need.
constexpr int32_t MAXMSG = 200;

extern FArray<FChar<81>, MAXMSG> MSGTAB;

// Fills MSGTAB: every row blank, then each listed row from its two pieces.
void MAKEBJ1C();

// The first 60 characters of the listed row of CODE (the host's message field), taken from
// the constant list itself and not from MSGTAB: for a call refused while another call of the
// process is using MSGTAB. Blanks when no listed row carries the code.
std::string listed_host_message(int32_t code);

// The row of MSGTAB for an error code, by the printer's rule: the code field (columns 1-5,
// read with "(I5)") of every row is compared in table order and the last row that matches
// wins. Rows whose code field is blank are passed over: they would read as 0 and, coming
// after the listed rows, would otherwise hide the real row of code 0 (the clean finish)
// behind an empty one. Returns false when no row carries the code.
bool msg_lookup(int32_t code, FChar<81>& row);

// The message of a row: columns 7-81 without trailing blanks (leading blanks are kept).
std::string_view msg_row_text(const FChar<81>& row);

// The message for an error code, or nothing when the table has no row for it.
std::optional<std::string> msg_text(int32_t code);

// The detail of the error that ends the call: what the row's text cannot say, such as the
// argument, the value and the limit of a refused value ("DATAPROP(2) PERIODICITY 0 NOT IN
// 1..200"), or the file a write failed on. The step that raises the error sets it with the
// code; the run log gets the code and the whole detail at once. The error report puts the
// detail after the code in the host's 60 characters in place of the row's text, as far as it
// fits. A detail is kept only for the code it was set with: a later error of another code
// reports its row alone. Cleared at the start of every call.
void set_error_detail(int32_t code, std::string_view text);
void clear_error_detail();
// The detail set for CODE, empty when none was.
std::string_view error_detail(int32_t code);

// The host's 60 characters for ROW, the row of CODE: the code field (columns 1-6) and the
// detail of CODE when one was set, else the row's first 60 columns; blank-padded to 60.
std::string host_message(int32_t code, const FChar<81>& row);

}  // namespace qbx
