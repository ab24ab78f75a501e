// Cutting text that may hold UTF-8 characters to a number of bytes without splitting one:
// series names are cut to the widths of file names and report columns.
#pragma once

#include <cstddef>
#include <string_view>

namespace qbx {

// How many leading bytes of s to keep when s is cut to at most n bytes without splitting a
// UTF-8 character: n itself, or less by the first bytes of the multi-byte character the cut
// would split. Bytes that do not form a UTF-8 character there are cut at n, as plain bytes.
inline std::size_t utf8_cut_length(std::string_view s, std::size_t n) {
    if (n >= s.size()) return s.size();
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    if (!continuation(s[n])) return n;
    std::size_t k = n;  // back to the lead byte: a character has at most three bytes after it
    for (int i = 0; i < 3 && k > 0 && continuation(s[k]); ++i) --k;
    const unsigned char lead = static_cast<unsigned char>(s[k]);
    std::size_t len = 0;  // the length the lead byte announces; 0 for no lead byte
    if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        len = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        len = 4;
    return len != 0 && k + len > n ? k : n;
}

// The head of s in at most n bytes, ending at a UTF-8 character boundary.
inline std::string_view utf8_head(std::string_view s, std::size_t n) { return s.substr(0, utf8_cut_length(s, n)); }

}  // namespace qbx
