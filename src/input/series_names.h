// The name the data import keeps of a host's series name. Inline and free of engine state, so
// that the command-line host can tell before a call which of its series names the engine would
// make one (and refuse).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quorbex.h"
#include "runtime/utf8.h"

namespace qbx {

// The characters a series name cannot keep: each becomes "_".
inline bool replaced_in_series_name(char c) {
    return c == ' ' || c == '#' || c == '.' || c == ',' || c == '*' || c == '/' || c == '?';
}

// How many bytes of a host's name (its trailing blanks gone) can become the series' name: all,
// or in run mode 0 the first 8 (fewer where the eighth byte would split a UTF-8 character).
inline std::size_t series_name_length(std::string_view name, bool mode_zero) {
    return mode_zero ? utf8_cut_length(name, 8) : name.size();
}

// The name a series keeps of its host name (trailing blanks gone): of the part
// series_name_length keeps, leading blanks dropped, cut to 14 bytes for a type other than 1
// (at a UTF-8 character boundary), trailing blanks dropped, "CON" as the output's name made
// "CONN", and each character replaced_in_series_name made "_". Empty for a blank name.
inline std::string cleaned_series_name(std::string_view name, int32_t type, bool output, bool mode_zero) {
    const auto without_trailing_blanks = [](std::string_view s) {
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        return s;
    };
    std::string_view kept = name.substr(0, series_name_length(name, mode_zero));
    const std::size_t first = kept.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    kept = without_trailing_blanks(kept.substr(first));
    if (type != 1 && kept.size() > 14) kept = without_trailing_blanks(kept.substr(0, utf8_cut_length(kept, 14)));
    std::string clean(output && kept == "CON" ? "CONN" : kept);
    for (char& c : clean)
        if (replaced_in_series_name(c)) c = '_';
    return clean;
}

// True when NAME, the output series' name as the run names its files, is the name (before
// ".CSV") of one of the engine's own comma-separated tables (QBX_TABLE_NAMES): the series'
// forecast table "<name>.CSV" would be written over that table, or the table over it.
inline bool names_an_engine_table(std::string_view name) {
    const std::string_view tables = QBX_TABLE_NAMES;
    for (std::size_t at = 0; at < tables.size();) {
        std::size_t end = tables.find(' ', at);
        if (end == std::string_view::npos) end = tables.size();
        if (tables.substr(at, end - at) == name) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace qbx
