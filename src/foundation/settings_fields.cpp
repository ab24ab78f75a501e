#include "foundation/settings_fields.h"

#include <charconv>
#include <string>

namespace qbx {

namespace {

// True when TEXT is one whole number: an optional sign, digits with at most one point, and
// an optional exponent (E or D, with its own optional sign and digits).
bool one_number(std::string text) {
    for (char& c : text) {
        if (c == 'D' || c == 'd') c = 'E';
        if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'E' || c == 'e')) return false;
    }
    std::size_t from = !text.empty() && text[0] == '+' ? 1 : 0;
    double v = 0.0;
    const char* const end = text.data() + text.size();
    const auto r = std::from_chars(text.data() + from, end, v, std::chars_format::general);
    return r.ec != std::errc::invalid_argument && r.ptr == end;
}

}  // namespace

bool number_runs_past_field(std::string_view RECORD, int32_t FIRST, int32_t LAST) {
    const auto last = static_cast<std::size_t>(LAST);  // 0-based: the column after the field
    if (FIRST < 1 || LAST < FIRST || RECORD.size() <= last) return false;
    if (RECORD[last - 1] == ' ' || RECORD[last] == ' ') return false;
    std::size_t start = static_cast<std::size_t>(FIRST) - 1;
    while (start < last && RECORD[start] == ' ') ++start;
    std::size_t end = RECORD.find(' ', last);
    if (end == std::string_view::npos) end = RECORD.size();
    return one_number(std::string(RECORD.substr(start, end - start)));
}

bool field_holds_one_number(std::string_view RECORD, int32_t FIRST, int32_t LAST) {
    if (FIRST < 1 || LAST < FIRST || RECORD.size() < static_cast<std::size_t>(FIRST)) return false;
    std::string_view field = RECORD.substr(static_cast<std::size_t>(FIRST) - 1, static_cast<std::size_t>(LAST - FIRST + 1));
    const std::size_t from = field.find_first_not_of(' ');
    if (from == std::string_view::npos) return false;
    field = field.substr(from, field.find_last_not_of(' ') - from + 1);
    return field.find(' ') == std::string_view::npos && one_number(std::string(field));
}

}  // namespace qbx
