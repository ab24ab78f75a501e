#include "runtime/exact_real.h"

#include <algorithm>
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

namespace {

// Width and decimals of a descriptor of one F edit ("(F25.3)", "(1F12.2)"); false otherwise.
bool single_fixed_edit(std::string_view fixed, int& w, int& d) {
    std::size_t i = 0;
    const auto number = [&](int& out) {
        const auto r = std::from_chars(fixed.data() + i, fixed.data() + fixed.size(), out);
        if (r.ec != std::errc()) return false;
        i = static_cast<std::size_t>(r.ptr - fixed.data());
        return true;
    };
    if (i >= fixed.size() || fixed[i] != '(') return false;
    ++i;
    int repeat = 1;
    if (i < fixed.size() && fixed[i] >= '0' && fixed[i] <= '9' && !number(repeat)) return false;
    if (repeat != 1 || i >= fixed.size() || fixed[i] != 'F') return false;
    ++i;
    if (!number(w) || i >= fixed.size() || fixed[i] != '.') return false;
    ++i;
    return number(d) && i + 1 == fixed.size() && fixed[i] == ')' && w >= 1 && d >= 0;
}

// The count of significant digits a fixed-point text shows (its digits from the first that is
// not 0).
int shown_digits(std::string_view text) {
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        if (n > 0 || c != '0') ++n;
    }
    return n;
}

}  // namespace

std::string table_real_text(double v, std::size_t width, std::string_view fixed) {
    std::string field(width, ' ');
    write_internal(field.data(), width, fixed, {v});
    int w = 0, d = 0;
    if (!single_fixed_edit(fixed, w, d) || static_cast<std::size_t>(w) != width || w < 9) return field;
    constexpr int kShownDigits = 3;
    if (v == 0.0 || !std::isfinite(v)) return field;
    if (field.find('*') == std::string::npos && shown_digits(field) >= kShownDigits) return field;
    const std::string e = "(E" + std::to_string(w) + "." + std::to_string(std::min(7, w - 8)) + ")";
    std::string text(width, ' ');
    write_internal(text.data(), width, e, {v});
    return text.find('*') == std::string::npos ? text : field;
}

}  // namespace qbx
