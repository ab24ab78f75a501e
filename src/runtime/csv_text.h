// Text inside a double-quoted field of a comma-separated record.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/utf8.h"

namespace qbx {

// TEXT as it stands inside a double-quoted field: every double quote doubled, as comma-separated
// files have it, so a reader takes the field whole. Cut to at most WIDTH bytes, the field's
// columns, where neither a doubled quote nor a UTF-8 character is split.
inline std::string csv_quoted_text(std::string_view text, std::size_t width) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out.push_back(c);
        if (c == '"') out.push_back('"');
    }
    if (out.size() <= width) return out;
    std::size_t n = utf8_cut_length(out, width);
    std::size_t quotes = 0;  // the quotes that end the kept bytes come in pairs unless one was split
    while (quotes < n && out[n - 1 - quotes] == '"') ++quotes;
    if (quotes % 2 == 1) --n;
    out.resize(n);
    return out;
}

// TEXT as the first field of a record whose fields stand unquoted in WIDTH columns: as it
// stands, unless it begins with a double quote, which would make a reader take the rest of the
// record for one quoted field. Such a text is quoted within the same columns, as the quoted
// tables write their names: a double quote, the text with its quotes doubled (cut to fit) and
// padded with blanks, a double quote.
inline std::string csv_plain_field(std::string_view text, std::size_t width) {
    if (text.empty() || text.front() != '"' || width < 2) return std::string(text.substr(0, width));
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::string inner = csv_quoted_text(text, width - 2);
    inner.resize(width - 2, ' ');
    return '"' + inner + '"';
}

}  // namespace qbx
