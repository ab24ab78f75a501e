// The deletion lines of the stage driver: before the driver removes an input series from the
// model it writes one line to the report that names the series and the reason. Each reason
// has a code (B1 .. B17, there are no B9 and B10) with a fixed prefix and an optional suffix;
// the series name sits between them in its full 22-character field (trailing blanks kept),
// except for B5, which names it cut at its last non-blank character.
//
// A line is written on the current report unit as one "(/)" write (two empty records) and
// then the text with "(200A)". The name is outside text: on an HTML page it is escaped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

// One row of the driver's deletion reasons (DELREASN).
struct DeletionReason {
    int32_t code;             // the number behind the "B"
    std::string_view prefix;  // text before the name, blanks kept
    std::string_view suffix;  // text after the name, blanks kept
    bool trimmed;             // the name cut at its last non-blank character
};

// The row of reason B<code>; null for a code the table does not hold.
const DeletionReason* deletion_reason(int32_t code);

// The text of the deletion line of reason B<code> for series name NAME (as printed, before
// any HTML escaping); empty for an unknown code.
std::string deletion_text(int32_t code, std::string_view name);

// Writes the deletion line of reason B<code> for series name NAME on the report unit.
void write_deletion_line(int32_t code, std::string_view name);

// Deletes input series K (1 .. NSERIE - 1) for reason B<code>: the line naming the series as
// it stands, then the deletion (DEL with call site SITE). True when the series is gone (the
// data set has one series fewer); false, with nothing written or deleted, for a K that is
// not an input, and false when the deletion refused the series.
bool delete_input(int32_t code, int32_t K, int32_t SITE);

}  // namespace qbx
