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

// True when NAME is one of the blank-separated words of LIST.
inline bool listed_name(std::string_view list, std::string_view name) {
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find(' ', at);
        if (end == std::string_view::npos) end = list.size();
        if (end > at && list.substr(at, end - at) == name) return true;
        at = end + 1;
    }
    return false;
}

// True when NAME, the output series' name as the run names its files, is the name (before
// ".CSV") of one of the engine's own comma-separated tables (QBX_TABLE_NAMES): the series'
// forecast table "<name>.CSV" would be written over that table, or the table over it.
inline bool names_an_engine_table(std::string_view name) { return listed_name(QBX_TABLE_NAMES, name); }

// True when NAME, the output series' name as the run names its files, would give one of the
// series' own files ("<name>.TXT", "<name>.000", "<name>.MOD", "<name>.ASC", ...) the name of a
// file the engine keeps under a fixed name (QBX_FILE_NAMES: "MEM.TXT", the call history;
// "QUORBEX.TXT", the run log; ...) or of a rolling review's file of one origin
// ("ROLL0001.EQU" ...): the clean-up of the series' files would delete the engine's file, or
// a file of the series would be written over it (or it over the series' file).
inline bool names_an_engine_file(std::string_view name) {
    if (listed_name(QBX_FILE_NAMES, name)) return true;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return name.size() == 8 && name.substr(0, 4) == "ROLL" && digit(name[4]) && digit(name[5]) && digit(name[6]) &&
           digit(name[7]);
}

}  // namespace qbx
