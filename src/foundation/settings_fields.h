// The fixed fields of a settings record ("ENGINE.KVP", and "ENGINE.GO", which becomes it): a
// value has the columns of its field, and a number written wider than them would be read
// cut (the four columns of "-0.25" read -0.2) if nothing looked past the field.
#pragma once

#include <cstdint>
#include <string_view>

namespace qbx {

// True when the number written in columns FIRST..LAST of RECORD goes on past column LAST:
// the field's last column and the one after it are not blank, and the text from the field's
// first character that is not blank to the next blank (or the record's end) is one number
// (digits, a point, a sign, an exponent with E or D), so that the field holds only its head.
// Text that merely follows the field (a note, a letter, a second number with its own sign or
// point, as "1.000.50" or " 0.5-0.5") is no part of the field's number.
bool number_runs_past_field(std::string_view RECORD, int32_t FIRST, int32_t LAST);

// True when columns FIRST..LAST of RECORD, blanks around them dropped, hold one number and
// nothing else: a field of its own beside the one before it ("   1.333" holds 1 and .333).
bool field_holds_one_number(std::string_view RECORD, int32_t FIRST, int32_t LAST);

}  // namespace qbx
