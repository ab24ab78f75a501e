/*
 * Escapes outside text for HTML pages. html_escape swaps four characters for entities, and
 * escape_columns applies it to a 1-based inclusive column range of a fixed-column line.
 * line_for_unit does this only when report_is_html judges the unit's file name an HTML page.
 */
#include "report/html_text.h"

#include <algorithm>

#include "runtime/iounit.h"

namespace qbx {

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Clipping example: on a 10-character line, FIRST 0 and LAST 20 escape columns 1..10. An empty
// range returns the line unchanged, and entities lengthen it, shifting the later columns right.
std::string escape_columns(std::string_view line, int first, int last) {
    const int n = static_cast<int>(line.size());
    first = std::max(first, 1);
    last = std::min(last, n);
    if (first > last) return std::string(line);
    std::string out(line.substr(0, static_cast<size_t>(first - 1)));
    out += html_escape(line.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1)));
    out += line.substr(static_cast<size_t>(last));
    return out;
}

std::string line_for_unit(int32_t unit, std::string_view line, int first, int last) {
    return report_is_html(unit) ? escape_columns(line, first, last) : std::string(line);
}

// Only the text from the last dot on is compared, upper-cased in ASCII, so "report.Html" counts
// and a name without a dot does not.
bool report_is_html(int32_t unit) {
    const std::string name = io_unit_name(unit);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ext == ".HTM" || ext == ".HTML";
}

}  // namespace qbx
