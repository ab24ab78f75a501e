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

}  // namespace qbx
