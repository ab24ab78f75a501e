#include "runtime/exact_real.h"

#include <charconv>
#include <cmath>

#include "runtime/format.h"

namespace qbx {

bool reads_back_as(std::string_view text, double v) {
    if (text.find('*') != std::string_view::npos) return false;
    double x = 0.0;
    if (read_list_internal(text, {x}) != IO_OK) return false;
    return x == v;
}

std::string exact_real_text(double v, std::size_t width, std::string_view fixed) {
    std::string field(width, ' ');
    write_internal(field.data(), width, fixed, {v});
    if (!std::isfinite(v) || reads_back_as(field, v)) return field;
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string text(buf, r.ptr);
    const std::size_t e = text.find('e');
    if (text.find('.') == std::string::npos) text.insert(e, ".0");
    text[text.find('e')] = 'E';
    if (text.size() > width) return field;
    return std::string(width - text.size(), ' ') + text;
}

}  // namespace qbx
